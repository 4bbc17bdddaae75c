# Fresh Debian systems for the release checks: sourced by check-release.sh,
# check-linux-release.sh and check-arm64-release.sh, which define say MESSAGE and
# die STATUS MESSAGE and set keep (true: a run's systems stay, unmounted). Nothing here runs
# on its own.
#
#   fresh_system BASE ROOT ARCHIVES RELEASE   a copy of BASE at ROOT (an empty directory),
#                                             mounted and set up for apt
#   set_up_apt ROOT RELEASE                   apt in ROOT set up for a test system
#   mount_system ROOT ARCHIVES                /proc, /sys, /dev, a /tmp of its own and apt's
#                                             package cache (ARCHIVES) mounted in ROOT
#   unmount_system ROOT                       what mount_system mounted there, undone
#   in_root ROOT COMMAND                      a shell command as root in ROOT, in a clean
#                                             environment
#   undo_systems                              on the way out: ends what still runs in this
#                                             run's systems, unmounts everything, removes
#                                             (or keeps) the systems; fails if a mount stays
#   network_fault LOG                         whether apt or debootstrap failed to download
#   fetching ROOT WHAT COMMAND                a step in ROOT that downloads packages: a
#                                             failure to reach the mirror ends the run with
#                                             status 4, any other failure with 1 (die)
#   stage NAME COMMAND...                     runs and times one step; a failure is noted in
#                                             failed and the next steps run

# Every system (roots) and mount (mounts, newest last) this run made.
roots=()
mounts=()

# A failed download, told apart from a failure of the project by what apt or debootstrap said.
network_pattern='Could not resolve|Temporary failure resolving|Failed to fetch|Failed getting release|'
network_pattern+='Unable to connect|Connection failed|Connection timed out|Network is unreachable|'
network_pattern+="Couldn't download|Some index files failed|Cannot initiate the connection|No route to host"
network_fault() { grep -qE "$network_pattern" "$1"; }

# The host's /dev is a slave mount there: unmounting it never reaches the host's own.
mount_system() {
    local root=$1 archives=$2
    mount -t proc proc "$root/proc" && mounts+=("$root/proc")
    mount -t sysfs sysfs "$root/sys" && mounts+=("$root/sys")
    mount --rbind /dev "$root/dev" && mounts+=("$root/dev")
    mount --make-rslave "$root/dev"
    mount -t tmpfs tmpfs "$root/tmp" && mounts+=("$root/tmp")
    mount --bind "$archives" "$root/var/cache/apt/archives" && mounts+=("$root/var/cache/apt/archives")
}

unmount_system() {
    local root=$1 i kept=()
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        if [[ ${mounts[i]} == "$root/"* ]]; then
            umount -R "${mounts[i]}"
        else
            kept=("${mounts[i]}" "${kept[@]}")
        fi
    done
    mounts=("${kept[@]}")
}

# A copy of BASE, mounted and set up for apt. The caller records ROOT in roots first, so that
# it goes whatever happens here.
fresh_system() {
    local base=$1 root=$2 archives=$3 release=$4
    cp -a "$base/." "$root/"
    mount_system "$root" "$archives"
    set_up_apt "$root" "$release"
}

# An apt that fetches the release's updates and starts no services, and a dpkg without fsync.
set_up_apt() {
    local root=$1 release=$2 mirror
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    # A mirror's copy of unstable (and of a stable release's updates) can be past its Valid-Until.
    echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99check-release"
    # No fsync for every file dpkg unpacks: the system lives for one run.
    echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/99check-release"
    if [[ $release != sid ]]; then
        mirror=$(awk '$1 == "deb" { print $2; exit }' "$root/etc/apt/sources.list")
        {
            echo "deb $mirror $release-updates main"
            echo "deb ${mirror%/debian}/debian-security $release-security main"
        } >>"$root/etc/apt/sources.list"
    fi
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
}

in_root() {
    chroot "$1" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c "$2"
}

# Called by the sourcing script's EXIT trap, with errexit off.
undo_systems() {
    local status=0 root pid i
    for root in "${roots[@]}"; do
        # What still runs inside a system of this run (a server a test left behind) was
        # started by this run, and would keep its mounts busy.
        for pid in $(ls /proc | grep -E '^[0-9]+$'); do
            [[ $(readlink "/proc/$pid/root" 2>/dev/null) == "$root" ]] && kill -KILL "$pid" 2>/dev/null
        done
    done
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount -R "${mounts[i]}" 2>/dev/null || umount -R -l "${mounts[i]}" 2>/dev/null ||
            say "could not unmount ${mounts[i]}"
    done
    for root in "${roots[@]}"; do
        if findmnt -rn -o TARGET | grep "^$root/" >/dev/null; then
            say "still mounted under $root; left in place"
            status=1
        elif $keep; then
            say "kept $root"
        else
            rm -rf --one-file-system "$root"
        fi
    done
    return "$status"
}

# (apt-get update that reaches no mirror only warns, and keeps the old index: still a fault.)
fetching() {
    local log=$1/tmp/fetch.log status=0
    in_root "$1" "$3" >"$log" 2>&1 || status=$?
    if network_fault "$log"; then
        tail -n 3 "$log" >&2
        die 4 "the package mirror was unreachable while $2"
    fi
    [[ $status -eq 0 ]] || { cat "$log" >&2; die 1 "$2 failed"; }
}

failed=()
stage() {
    local name=$1 began=$SECONDS
    shift
    say "$name"
    if "$@"; then
        say "$name: passed in $((SECONDS - began)) s"
    else
        say "$name: FAILED after $((SECONDS - began)) s"
        failed+=("$name")
    fi
}
