#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, run and test.
# Does nothing when every package is already present.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    qt6-image-formats-plugins qt6-translations-l10n qt6-qpa-plugins
    fonts-ipafont-gothic
    libbenchmark-dev
    xvfb xdotool x11-utils x11-xserver-utils openbox imagemagick
    libxcb1-dev libx11-dev libseccomp-dev
    libjpeg-turbo-progs python3
    libheif-dev libjxl-dev libheif-examples libavif-bin libjxl-tools
    desktop-file-utils appstream lintian dpkg-dev
    clang libclang-rt-14-dev
)

missing=()
for pkg in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
