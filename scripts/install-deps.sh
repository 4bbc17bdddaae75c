#!/usr/bin/env bash
# Installs from Debian what building and playing the demo needs; with --test also what the
# tests need. Idempotent: when everything is present it only checks and returns at once.
set -euo pipefail

packages=(g++ cmake make pkg-config libsdl1.2-compat-dev libsdl-image1.2-dev
          libsdl-mixer1.2-dev libpng-dev libx11-dev)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(libgtest-dev libbenchmark-dev xvfb x11-apps imagemagick ffmpeg sox openbox xdotool
               dpkg-dev lintian desktop-file-utils groff-base file clang libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$package")
    fi
done
if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

echo "Installing: ${missing[*]}" >&2
if [[ $(id -u) -ne 0 ]]; then
    echo "install-deps: need root to install packages (run as root or with sudo)" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
