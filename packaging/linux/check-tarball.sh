#!/usr/bin/env bash
# Checks a Linux release, as a folder or a .tar.gz, before it is handed out:
#
#   packaging/linux/check-tarball.sh FOLDER|TARBALL
#
# Every ELF file in it must
#   - need no glibc symbol version above 2.31 (the oldest glibc it promises to start on),
#   - need no C++ runtime or libgcc of the system (they are linked in statically),
#   - need only libraries of the folder's lib/ or these of every desktop: the C library's
#     own (libc, libm, libdl, libpthread, librt, the loader) and libX11,
#   - find its libraries through the run path $ORIGIN alone (no RPATH, no other directory).
# Prints one line per file with the highest glibc version it needs, then the highest of all.
# Exit status: 0 passed; 1 a file failed (a line says which and why); 2 usage.
# readelf reads every architecture, so an arm64 release is checked on any machine.
set -euo pipefail

[[ $# -eq 1 && -e $1 ]] || { echo "usage: check-tarball.sh FOLDER|TARBALL" >&2; exit 2; }
folder=$1
if [[ -f $folder ]]; then
    unpacked=$(mktemp -d)
    trap 'rm -rf "$unpacked"' EXIT
    tar -xzf "$folder" -C "$unpacked"
    folder=$unpacked
fi

newest_allowed=2.31
system_libraries=" libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 librt.so.1 ld-linux-x86-64.so.2 ld-linux-aarch64.so.1 libX11.so.6 "

# a newer than b, for dotted versions
newer() { [[ $1 != "$2" && $(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n 1) == "$1" ]]; }

failures=0
fail() { echo "check-tarball: $1: $2" >&2; failures=$((failures + 1)); }
highest_all=0
elf_files=0
while IFS= read -r -d '' file; do
    [[ $(head -c 4 "$file" | od -An -c | tr -d ' ') == 177ELF ]] || continue
    elf_files=$((elf_files + 1))
    name=${file#"$folder"/}
    dynamic=$(readelf -d --wide "$file")
    versions=$(readelf -V --wide "$file" | sed -n 's/.*Name: \([A-Z_]*[0-9][0-9.]*\) .*/\1/p' | sort -u)
    highest=0
    for version in $versions; do
        case $version in
            GLIBC_PRIVATE) fail "$name" "needs GLIBC_PRIVATE" ;;
            GLIBC_[0-9]*)
                newer "${version#GLIBC_}" "$highest" && highest=${version#GLIBC_} ;;
            GLIBCXX_* | CXXABI_* | GCC_*) fail "$name" "needs the system's C++ runtime ($version)" ;;
        esac
    done
    newer "$highest" "$newest_allowed" && fail "$name" "needs glibc $highest (at most $newest_allowed)"
    newer "$highest" "$highest_all" && highest_all=$highest
    while read -r needed; do
        if [[ -e $folder/${name%/*}/$needed && ${name%/*} != "$name" ]] ||
            [[ $system_libraries == *" $needed "* ]]; then
            continue
        fi
        fail "$name" "needs $needed, which is neither in the folder nor a system library"
    done < <(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic")
    grep -q '(RPATH)' <<<"$dynamic" && fail "$name" "has an RPATH (only a RUNPATH of \$ORIGIN)"
    runpath=$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p' <<<"$dynamic")
    [[ $runpath == '$ORIGIN' ]] || fail "$name" "has the run path \"$runpath\", not \$ORIGIN"
    echo "$name: glibc $highest"
done < <(find "$folder" -type f -print0 | sort -z)

[[ $elf_files -gt 0 ]] || fail "$1" "holds no ELF file"
echo "highest glibc needed: $highest_all, by $elf_files ELF files"
[[ $failures -eq 0 ]] || { echo "check-tarball: $failures problem(s)" >&2; exit 1; }
