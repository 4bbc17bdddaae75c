#!/usr/bin/env bash
# Checks that a Windows release folder (an unpacked zip) holds every DLL its program needs:
#
#   packaging/windows/check-dlls.sh FOLDER
#
# For the .exe and every DLL in FOLDER, the DLLs it imports (its import table, as objdump
# prints it) and the DLL names it holds as strings (what it may load by name with
# LoadLibrary: sdl12-compat's SDL2.dll stands in no import table). Each must be in FOLDER, or
# a system or optional DLL of packaging/windows/system-dlls.txt. Prints one line for each
# one missing, naming it and who needs it, and exits 1 if any is; 0 when all are there.
set -euo pipefail

folder=${1:?usage: check-dlls.sh FOLDER}
list=$(dirname "$0")/system-dlls.txt
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || objdump=objdump

declare -A known=() present=()
while read -r kind name; do
    [[ -z $kind || $kind == \#* ]] && continue
    known[${name,,}]=$kind
done <"$list"
shopt -s nullglob nocaseglob
files=("$folder"/*.exe "$folder"/*.dll)
[[ ${#files[@]} -gt 0 ]] || { echo "check-dlls: no .exe or .dll in $folder" >&2; exit 1; }
for file in "$folder"/*.dll; do
    present[$(basename "${file,,}")]=1
done

missing=0
for file in "${files[@]}"; do
    self=$(basename "${file,,}")
    imports=$("$objdump" -p "$file" | sed -n 's/^\tDLL Name: //p')
    # strings joins a name to a printable byte before it ("dkernel32.dll"): a name that is
    # neither present nor listed is tried once more without its first character.
    named=$({ strings -a "$file"; strings -a -e l "$file"; } | grep -ioE '[a-z0-9_.-]+\.dll' || true)
    declare -A seen=()
    while read -r how name; do
        [[ -z $name ]] && continue
        name=${name,,}
        if [[ $how == named && -z ${present[$name]:-} && -z ${known[$name]:-} ]]; then
            short=${name:1}
            [[ -n ${present[$short]:-} || -n ${known[$short]:-} ]] && name=$short
        fi
        [[ $name == "$self" || -n ${seen[$name]:-} ]] && continue
        seen[$name]=1
        if [[ -z ${present[$name]:-} && -z ${known[$name]:-} ]]; then
            if [[ $how == imports ]]; then
                echo "missing: $name, imported by $(basename "$file")"
            else
                echo "missing: $name, loaded by name by $(basename "$file")"
            fi
            missing=$((missing + 1))
        fi
    done < <(sed 's/^/imports /' <<<"$imports"; sed 's/^/named /' <<<"$named")
    unset seen
done
[[ $missing -eq 0 ]] || { echo "check-dlls: $missing DLL(s) missing from $folder" >&2; exit 1; }
