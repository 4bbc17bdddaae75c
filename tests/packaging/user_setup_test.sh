#!/usr/bin/env bash
# play.sh and test.sh as a desktop user and as root run them, with stand-ins for apt-get,
# dpkg-query, apt-cache, sudo and cmake (nothing is installed, nothing really built): a user
# installs only what is missing, through sudo and saying so, or, with no sudo or a sudo that
# refuses, is given the one command to run as root and nothing is built; root in a user's
# checkout installs, then builds and plays as that user, and gives back a build/ that an
# earlier root run left root's. Run by root, the user is uid 65534 (nobody); run by a user, the
# user is that user and root's case is skipped.
#
#   tests/packaging/user_setup_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
failures=0
jobs=$(env -i nproc) # as play.sh sees it, in the clean environment of each run
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if [[ $(id -u) -eq 0 ]]; then
    user=65534
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
    user=$(id -u)
    as_user=()
fi

# The system's commands without sudo, and the stand-ins in front of them.
mirror=$tmp/mirror
mkdir "$mirror"
for dir in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
    for command in "$dir"/*; do
        name=${command##*/}
        [[ $name == sudo || -e $mirror/$name || ! -x $command ]] || ln -s "$command" "$mirror/$name"
    done
done
fake=$tmp/fake
mkdir "$fake" "$tmp/sudo" "$tmp/refusing-sudo"
# Installed is every package but those in $MISSING that apt-get has not installed since.
cat >"$fake/dpkg-query" <<'EOF'
#!/bin/bash
[[ " $MISSING " != *" ${!#} "* || " $(<"$LOG.installed") " == *" ${!#} "* ]] &&
    echo "install ok installed"
EOF
cat >"$fake/apt-cache" <<'EOF'
#!/bin/bash
echo "  Candidate: 1.0"
EOF
cat >"$fake/apt-get" <<'EOF'
#!/bin/bash
echo "apt-get $* (uid $(id -u), ${VIA:-direct})" >>"$LOG"
[[ $(id -u) -eq 0 || $VIA == sudo ]] || { echo "apt-get: not root" >&2; exit 100; }
[[ $1 != install ]] || echo "${*:5}" >>"$LOG.installed"
EOF
cat >"$fake/useradd" <<'EOF'
#!/bin/bash
echo "useradd $*" >>"$LOG"
EOF
# cmake -S . -B DIR sets a tree up; cmake --build DIR makes the stand-in program there.
cat >"$fake/cmake" <<'EOF'
#!/bin/bash
echo "cmake $* (uid $(id -u))" >>"$LOG"
if [[ $1 == --build ]]; then
    printf '#!/bin/sh\necho "played by uid $(id -u): $*"\n' >"$2/demo"
    chmod +x "$2/demo"
else
    mkdir -p "$4" && touch "$4/CMakeCache.txt"
fi
EOF
cat >"$fake/ctest" <<'EOF'
#!/bin/bash
echo "ctest (uid $(id -u))" >>"$LOG"
EOF
cat >"$tmp/sudo/sudo" <<'EOF'
#!/bin/bash
echo "sudo $*" >>"$LOG"
VIA=sudo exec "$@"
EOF
cat >"$tmp/refusing-sudo/sudo" <<'EOF'
#!/bin/bash
echo "sudo $*" >>"$LOG"
echo "$USER is not in the sudoers file." >&2
exit 1
EOF
chmod +x "$fake"/* "$tmp"/sudo/sudo "$tmp"/refusing-sudo/sudo

# run NAME WHO SUDO MISSING COMMAND...: a fresh checkout of the scripts owned by the user (by
# root for WHO root-own), and COMMAND run in it by WHO (user, root, root-own, or root-left-build:
# root, in a checkout with a build/ of root's) with SUDO (sudo, refusing-sudo or none) on the
# PATH and MISSING packages; leaves status, out, err, log and checkout.
case_number=0
run() {
    local name=$1 who=$2 sudo=$3
    MISSING=$4
    shift 4
    case_number=$((case_number + 1))
    checkout=$tmp/checkout-$case_number
    mkdir -p "$checkout/scripts"
    cp "$source_dir/play.sh" "$source_dir/test.sh" "$checkout/"
    cp "$source_dir/scripts/install-deps.sh" "$source_dir/scripts/as-owner.sh" "$checkout/scripts/"
    if [[ $who == root-left-build ]]; then
        mkdir "$checkout/build" && touch "$checkout/build/CMakeCache.txt" "$checkout/build/music.wav"
        who=root
    fi
    if [[ $who == root-own ]]; then
        who=root
    elif [[ $(id -u) -eq 0 ]]; then
        chown -R "$user:$user" "$checkout"
        [[ ! -e $checkout/build ]] || chown -R 0:0 "$checkout/build"
    fi
    LOG=$tmp/log-$case_number
    : >"$LOG" && : >"$LOG.installed" && chmod 666 "$LOG" "$LOG.installed"
    local path=$fake:$mirror runner=("${as_user[@]}")
    [[ $sudo == none ]] || path=$tmp/$sudo:$path
    [[ $who == user ]] || runner=()
    status=0
    (cd "$checkout" && "${runner[@]}" env -i PATH="$path" HOME=/nonexistent USER=someone \
        LOG="$LOG" MISSING="$MISSING" "$@" >"$tmp/out" 2>"$tmp/err") || status=$?
    out=$(<"$tmp/out")
    err=$(<"$tmp/err")
    log=$(<"$LOG")
    current=$name
}
expect() { # expect STATUS: the case ended with STATUS
    [[ $status -eq $1 ]] || fail "$current: status $status, not $1; stderr: $err"
}
has() { # has TEXT WHERE: WHERE (out, err or log) contains TEXT
    [[ ${!2} == *"$1"* ]] || fail "$current: no \"$1\" in its $2: ${!2}"
}
lacks() {
    [[ ${!2} != *"$1"* ]] || fail "$current: \"$1\" in its $2: ${!2}"
}
owned_by_user() { # every file of the checkout is the user's
    local others
    others=$(find "$checkout" ! -user "$user")
    [[ -z $others ]] || fail "$current: not the user's: $others"
}
root_command() { # the one command for root, naming PACKAGES; nothing built
    has "there is no sudo to install them; run this as root:" err
    has "    su -c 'apt-get update && apt-get install --no-install-recommends $1'" err
    lacks cmake log
    [[ ! -e $checkout/build ]] || fail "$current: built though packages are missing"
}

run "a user, two packages missing" user sudo "cmake libx11-dev" ./play.sh --windowed
expect 0
has "install-deps: installing through sudo: cmake libx11-dev" err
has "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends cmake libx11-dev" log
has "apt-get install -y -qq --no-install-recommends cmake libx11-dev (uid $user, sudo)" log
has "cmake --build build -j$jobs --target demo music (uid $user)" log
has "played by uid $user: --windowed" out
owned_by_user

run "a user, nothing missing" user sudo "" ./play.sh
expect 0
lacks sudo log
lacks install-deps err
has "played by uid $user:" out

# An entry with two names ("the first the archive has") is named by its first.
run "a user without sudo" user none "cmake libsdl1.2-compat-dev libsdl1.2-dev" ./play.sh
expect 1
has "install-deps: missing Debian packages: cmake libsdl1.2-compat-dev or libsdl1.2-dev" err
root_command "cmake libsdl1.2-compat-dev"
lacks apt-get log

run "a user whom sudo refuses" user refusing-sudo "libpng-dev" ./play.sh
expect 1
has "is not in the sudoers file" err
has "installing through sudo failed; run this as root:" err
has "su -c 'apt-get update && apt-get install --no-install-recommends libpng-dev'" err
lacks cmake log

run "the tests, a user without sudo" user none "file xvfb" ./test.sh
expect 1
root_command "xvfb file"
lacks ctest log

if [[ $(id -u) -eq 0 ]]; then
    run "root in a user's checkout that an earlier root run built in" root-left-build none \
        "cmake" ./play.sh --mute
    expect 0
    has "install-deps: installing: cmake" err
    has "apt-get install -y -qq --no-install-recommends cmake (uid 0, direct)" log
    has "as-owner: giving build/ back to its owner (uid $user)" err
    has "as-owner: building and running as the checkout's owner" err
    has "cmake --build build -j$jobs --target demo music (uid $user)" log
    has "played by uid $user: --mute" out
    [[ $(grep -c "^cmake .*(uid $user)$" "$LOG") -eq $(grep -c "^cmake " "$LOG") ]] ||
        fail "$current: cmake run as root: $log"
    owned_by_user

    run "root in a checkout of root's" root-own none "" ./play.sh
    expect 0
    lacks as-owner err
    has "played by uid 0:" out
fi

if [[ $failures -gt 0 ]]; then
    echo "$failures failed" >&2
    exit 1
fi
echo "play.sh and test.sh as a user and as root: all cases passed"
