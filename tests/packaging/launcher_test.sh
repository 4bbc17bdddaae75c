#!/usr/bin/env bash
# The installed launcher: where it runs the program, and the arguments the program receives.
# A stand-in program records its working directory and arguments; the launcher under test is
# the one the build configured, placed in a prefix with a space in its name.
#
#   tests/packaging/launcher_test.sh BUILD/packaging/bright-wobble-zoo
set -euo pipefail

launcher=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

prefix="$tmp/pre fix"
mkdir -p "$prefix/games" "$prefix/lib/games/bright-wobble-zoo" "$prefix/share/games/bright-wobble-zoo"
cp "$launcher" "$prefix/games/bright-wobble-zoo"
data="$prefix/share/games/bright-wobble-zoo"
program="$prefix/lib/games/bright-wobble-zoo/demo"
cat > "$program" <<'STANDIN'
#!/bin/sh
{ pwd -P; printf '%s\0' "$@"; } > "$RECORD"
exit "${STANDIN_STATUS:-0}"
STANDIN
chmod +x "$program"

start="$tmp/start here"
mkdir -p "$start"
export RECORD="$tmp/record"
failures=0

# check NAME INPUT... :: EXPECTED...: runs the launcher from $start with the arguments before
# "::" and compares what the program received with the arguments after it.
check() {
    local name=$1
    shift
    local input=() expected=()
    while [[ $1 != "::" ]]; do input+=("$1"); shift; done
    shift
    expected=("$@")
    rm -f "$RECORD"
    (cd "$start" && "$prefix/games/bright-wobble-zoo" "${input[@]}")
    if ! cmp -s "$RECORD" <(cd "$data" && pwd -P; printf '%s\0' "${expected[@]}"); then
        echo "FAIL $name: the program got" >&2
        od -c "$RECORD" >&2
        failures=$((failures + 1))
    fi
}

S=$start
nl=$'\n'
#     case                   arguments given                     :: arguments the program sees
check "no options"                                               ::
check "play options"         --windowed --scale 2 --sharp --loop :: --windowed --scale 2 --sharp --loop
check "render path"          --render clip.mp4 --fps 10          :: --render "$S/clip.mp4" --fps 10
check "render=path"          --render=frames/                    :: "--render=$S/frames/"
check "absolute path"        --render /out/show.mkv --lossless   :: --render /out/show.mkv --lossless
check "absolute =path"       --render=/out/x.webm                :: --render=/out/x.webm
check "space in path"        --render "two words.mp4"            :: --render "$S/two words.mp4"
check "dash-led path"        --render -x.mp4                     :: --render "$S/-x.mp4"
check "line feeds in path"   --render "a${nl}b.mp4${nl}"         :: --render "$S/a${nl}b.mp4${nl}"
check "value of --scale"     --scale --render x.mp4              :: --scale --render x.mp4
check "value of --fps"       --fps --render --render y           :: --fps --render --render "$S/y"
check "empty render paths"   --render "" --render=               :: --render "" --render=
check "render without value" --render                            :: --render
check "two renders"          --render a --render=b               :: --render "$S/a" "--render=$S/b"
# shellcheck disable=SC2016 # shell syntax as plain text, which must never be run
check "shell syntax"         '$(touch pwned)' '*' '`id`' '; exit 9' :: '$(touch pwned)' '*' '`id`' '; exit 9'
[[ ! -e "$start/pwned" && ! -e "$data/pwned" ]] || { echo "FAIL an argument was run" >&2; failures=$((failures + 1)); }

# The exit status is the program's; through a symbolic link from elsewhere it finds its files.
mkdir -p "$tmp/bin"
ln -s "$prefix/games/bright-wobble-zoo" "$tmp/bin/bwz"
status=0
(cd "$start" && STANDIN_STATUS=248 "$tmp/bin/bwz" --windowed) || status=$?
if [[ $status -ne 248 ]] || ! cmp -s "$RECORD" <(cd "$data" && pwd -P; printf '%s\0' --windowed); then
    echo "FAIL through a link: status $status" >&2
    failures=$((failures + 1))
fi

# Broken installations end with a message and status 1, and never run anything.
rmdir "$data"
status=0
message=$(cd "$start" && "$prefix/games/bright-wobble-zoo" 2>&1) || status=$?
if [[ $status -ne 1 || $message != *"data directory"* ]]; then
    echo "FAIL without data directory: status $status, \"$message\"" >&2
    failures=$((failures + 1))
fi
rm "$program"
status=0
message=$(cd "$start" && "$prefix/games/bright-wobble-zoo" 2>&1) || status=$?
if [[ $status -ne 1 || $message != *"program"*"missing"* ]]; then
    echo "FAIL without program: status $status, \"$message\"" >&2
    failures=$((failures + 1))
fi

[[ $failures -eq 0 ]]
