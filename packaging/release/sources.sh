# The SDL stack's sources for scripts/release.sh: sourced, not run. Fetches the source
# packages that packaging/sources.manifest names for a target from Debian's archive with
# apt-get source, through a sources list and apt state of its own under the release cache, so
# the system's apt configuration and lists are neither read nor changed. apt checks the
# signed index (Debian's archive keyring) and the size and SHA-256 of every file it fetches;
# dpkg-source checks them again against the .dsc when a package is unpacked.
#
# Needs: release_cache (the cache directory), manifest (the manifest's path), say and die.

# The manifest's lines for TARGET, as "package suite version", in the manifest's order.
manifest_entries() {
    local target=$1 package suite version targets
    while read -r package suite version targets; do
        [[ -z $package || $package == \#* ]] && continue
        [[ " $targets " == *" $target "* ]] && echo "$package $suite $version"
    done <"$manifest"
}

# The .dsc's file name of a source package: Debian's file names leave out the epoch.
dsc_name() {
    echo "${1}_${2#*:}.dsc"
}

# apt with the release's own sources list (release_sources_list) and state, never the
# system's.
private_apt() {
    local tool=$1
    shift
    local state=$release_cache/apt
    "$tool" -o Dir::Etc::SourceList="$release_sources_list" -o Dir::Etc::SourceParts=/nonexistent \
        -o Dir::State::Lists="$state/lists" -o Dir::Cache="$state/cache" \
        -o Dir::Etc::Trusted=/nonexistent -o Dir::Etc::TrustedParts=/nonexistent \
        -o APT::Get::List-Cleanup=false -o APT::Sandbox::User=root -o Acquire::Languages=none "$@"
}

# Fetches TARGET's source packages into $release_cache/sources unless all are there already,
# and prints that directory. A version the archive no longer has stops with its name.
fetch_sources() {
    local target=$1 dir=$release_cache/sources missing=() package suite version
    mkdir -p "$dir"
    while read -r package suite version; do
        [[ -f $dir/$(dsc_name "$package" "$version") ]] || missing+=("$package $suite $version")
    done < <(manifest_entries "$target")
    if [[ ${#missing[@]} -eq 0 ]]; then
        echo "$dir"
        return
    fi

    local state=$release_cache/apt suites=() began=$SECONDS
    mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
    for entry in "${missing[@]}"; do
        read -r package suite version <<<"$entry"
        [[ " ${suites[*]} " == *" $suite "* ]] || suites+=("$suite")
    done
    # A list of this run's own: releases of other targets may fetch into the same cache at
    # the same time (apt's lock on the lists keeps their updates apart).
    release_sources_list=$(mktemp "$state/sources.XXXXXX.list")
    trap 'rm -f "$release_sources_list"' EXIT
    for suite in "${suites[@]}"; do
        echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
            "http://deb.debian.org/debian $suite main" >>"$release_sources_list"
    done
    say "fetching the index of ${suites[*]}"
    private_apt apt-get -qq update >&2 || die 4 "could not fetch the archive's index (network?)"

    # madison's lines: "package | version | archive suite/main Sources", the columns padded.
    local lost=()
    for entry in "${missing[@]}"; do
        read -r package suite version <<<"$entry"
        private_apt apt-cache madison "$package" 2>/dev/null |
            awk -F' [|] ' -v v="$version" -v s="$suite/main Sources" \
                '{ gsub(/^ +| +$/, "", $2) } $2 == v && index($3, s) { found = 1 } END { exit !found }' ||
            lost+=("$package $version ($suite)")
    done
    if [[ ${#lost[@]} -gt 0 ]]; then
        for entry in "${lost[@]}"; do
            say "the archive no longer has $entry: move its line in packaging/sources.manifest to a version it has"
        done
        die 1 "${#lost[@]} source package(s) of the manifest are not in the archive"
    fi
    local requests=()
    for entry in "${missing[@]}"; do
        read -r package suite version <<<"$entry"
        requests+=("$package=$version")
    done
    say "fetching ${requests[*]}"
    (cd "$dir" && private_apt apt-get -qq --download-only source "${requests[@]}" >&2) ||
        die 4 "apt-get source failed for ${requests[*]}"
    say "sources fetched in $((SECONDS - began)) s"
    echo "$dir"
}

# Unpacks PACKAGE VERSION from the source directory into DEST (replacing it), each file
# checked against the .dsc.
unpack_source() {
    local sources=$1 package=$2 version=$3 dest=$4
    rm -rf "$dest"
    # The .dsc itself was checked against the signed index when it was fetched; its
    # uploader's signature would need the developers' keyring, so dpkg-source's warning
    # about it goes to the log with the rest.
    dpkg-source --require-strong-checksums -x "$sources/$(dsc_name "$package" "$version")" "$dest" \
        >"$dest.unpack.log" 2>&1 || { cat "$dest.unpack.log" >&2; die 1 "could not unpack $package $version"; }
}
