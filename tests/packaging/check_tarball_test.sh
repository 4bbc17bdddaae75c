#!/bin/bash
# packaging/linux/check-tarball.sh on small release folders made here with the build
# machine's gcc: one that passes, and one fault of each kind it must catch.
#
#   check_tarball_test.sh CHECK_TARBALL_SH
set -euo pipefail
check=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

origin="-Wl,-rpath,'\$ORIGIN' -Wl,--enable-new-dtags"
echo 'int answer(void) { return 42; }' >answer.c
printf '#include <stdio.h>\nint main(void) { puts("x"); return 0; }\n' >program.c
printf '#include <iostream>\nint main() { std::cout << "x"; }\n' >program.cpp
mkdir -p outside
gcc -shared -fPIC -nostdlib -Wl,-soname,libforeign.so.9 -o outside/libforeign.so.9 answer.c

# case  what the folder's lib/ holds                               expected
cases=(
    "fine|gcc -shared -fPIC -nostdlib $origin -o F/lib/libanswer.so.1 answer.c|pass"
    "no-run-path|gcc -shared -fPIC -nostdlib -o F/lib/libanswer.so.1 answer.c|not \$ORIGIN"
    "rpath|gcc -shared -fPIC -nostdlib -Wl,-rpath,'\$ORIGIN' -Wl,--disable-new-dtags -o F/lib/libanswer.so.1 answer.c|has an RPATH"
    "new-glibc|gcc $origin -o F/lib/program program.c|(at most 2.31)"
    "system-c++|g++ $origin -o F/lib/program program.cpp|the system's C++ runtime"
    "foreign-library|gcc -shared -fPIC -nostdlib $origin -o F/lib/libanswer.so.1 answer.c -Wl,--no-as-needed outside/libforeign.so.9|needs libforeign.so.9, which is neither"
    "no-elf|echo '#!/bin/sh' >F/lib/run|holds no ELF file"
)
failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name make expected <<<"$entry"
    rm -rf F && mkdir -p F/lib
    eval "$make"
    status=0
    output=$("$check" F 2>&1) || status=$?
    if [[ $expected == pass ]]; then
        [[ $status -eq 0 ]] || { echo "FAIL $name: rejected: $output"; failures=$((failures + 1)); continue; }
    elif [[ $status -ne 1 || $output != *"$expected"* ]]; then
        echo "FAIL $name: status $status, wanted 1 and \"$expected\"; said: $output"
        failures=$((failures + 1))
        continue
    fi
    echo "ok   $name"
done

# A tarball is unpacked and checked the same way.
rm -rf F && mkdir -p F/lib
eval "gcc -shared -fPIC -nostdlib $origin -o F/lib/libanswer.so.1 answer.c"
tar -czf fine.tar.gz F
if "$check" fine.tar.gz >/dev/null 2>&1; then echo "ok   tarball"; else echo "FAIL tarball"; failures=$((failures + 1)); fi
[[ $("$check" 2>&1 >/dev/null; echo $?) == *2 ]] && echo "ok   usage" || { echo "FAIL usage"; failures=$((failures + 1)); }
exit $((failures > 0))
