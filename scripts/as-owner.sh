#!/usr/bin/env bash
# Runs a command of this checkout as the user who owns the checkout, when root runs it in a
# checkout of another user's (play.sh and test.sh, after root has installed the packages):
#
#   scripts/as-owner.sh COMMAND [ARGUMENT...]    # as root, from the top of the checkout
#
# Root's build would leave build/ root's, and the owner's own ./play.sh could no longer build;
# and building as root there runs, as root, whatever the owner's tree holds. So the command
# runs as the owner, with the owner's groups (audio, video), home and runtime directory: on a
# desktop the display and the sound are the owner's. Build directories that an earlier root
# run left root's are given back first (chown without following any symbolic link, and only
# what root owns). Run by anyone else, or in a checkout of root's, the command runs as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

uid=$(stat -c %u .)
if [[ $(id -u) -ne 0 || $uid -eq 0 ]]; then
    exec "$@"
fi

# The owner's account where it has one: name, group, groups and home. A uid without an
# account (a checkout unpacked from elsewhere) runs with the checkout's group alone.
if account=$(getent passwd "$uid"); then
    IFS=: read -r name _ _ gid _ home _ <<<"$account"
    groups=(--init-groups)
else
    name=$uid
    gid=$(stat -c %g .)
    home=$PWD
    groups=(--clear-groups)
fi
if [[ -d /run/user/$uid ]]; then
    environment=(XDG_RUNTIME_DIR="/run/user/$uid") # the owner's sound server and Wayland
else
    environment=(-u XDG_RUNTIME_DIR) # root's is no use to the owner
fi
environment+=(HOME="$home" USER="$name" LOGNAME="$name")

for build in build build-*; do
    if [[ -d $build && ! -L $build && -n $(find "$build" -user 0 -print -quit) ]]; then
        echo "as-owner: giving $build/ back to its owner (uid $uid): root's earlier build left it root's" >&2
        chown -R -P --from=0 "$uid:$gid" -- "$build"
    fi
done
echo "as-owner: building and running as the checkout's owner, $name (uid $uid), not as root" >&2
exec setpriv --reuid="$uid" --regid="$gid" "${groups[@]}" --inh-caps=-all \
    env "${environment[@]}" "$@"
