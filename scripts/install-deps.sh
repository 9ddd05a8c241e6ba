#!/usr/bin/env bash
# Installs the Debian packages the project needs, in four sets:
#   play   what building, playing and packaging need (make run, make build, make package)
#   test   what the tests, fuzzing and benchmarks add (make check, make test, make bench, make fuzz)
#   bench  the picture viewers the benchmarks measure the game against (make bench)
#   arm64  what the arm64 check adds on the developer's machine (scripts/arm64-check.sh)
# Usage: install-deps.sh [--dry-run] play|test|bench|arm64
#   'test' installs play and test; 'bench' and 'arm64' each add theirs to those two. --dry-run
#   prints the chosen sets, one "set: package" a line,
#   and installs nothing. Does nothing when every package is already present.
set -euo pipefail

play=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libseccomp-dev libheif-dev libjxl-dev libwebp-dev libavif-dev libdeflate-dev
    # At run time: Qt's picture formats, its translations, its X11 and Wayland platform plugins,
    # the face.
    qt6-image-formats-plugins qt6-translations-l10n qt6-qpa-plugins qt6-wayland fonts-ipafont-gothic
    # cpack's Debian generator reads library dependencies with dpkg-shlibdeps.
    dpkg-dev
)

test=(
    # A real X server and window manager, real input (xmodmap finds spare keycodes), screenshots.
    xvfb openbox xdotool x11-utils x11-xserver-utils imagemagick python3
    # A headless Wayland compositor without XWayland.
    sway
    # Photo fixtures and the bare decodes the benchmarks compare with.
    libjpeg-turbo-progs libheif-examples libavif-bin libjxl-tools
    # The package and its entries checked.
    desktop-file-utils appstream lintian
    # A clean Debian root for trying the set-up itself (scripts/clean-root.sh).
    debootstrap
    # Benchmarks (the window-mapping probe's libxcb comes with Qt's headers; the screen watcher
    # needs DAMAGE) and libFuzzer.
    libbenchmark-dev libxcb-damage0-dev
    clang libclang-rt-dev
    # llvm-symbolizer: the sanitizers' reports name their functions, which the leak
    # suppressions are matched against; without it they hold addresses alone.
    llvm
)

bench=(
    feh gpicview
    # libspng, to compare PNG's routes (bench/pngroutes)
    libspng-dev
)

arm64=(
    # The root's programs run by qemu-user (through binfmt_misc), its kernels by the system
    # emulator; the kernels' initramfs is an xz-packed module or two in a cpio archive; the
    # working tree goes to the root from git's list of its files.
    qemu-user-static qemu-system-arm cpio xz-utils git
)

# What differs between the releases (testing and unstable have no VERSION_ID, and take what
# the newest release takes). Debian 13 split libheif's codecs into plugins that libheif only
# recommends: the game needs the decoders, heif-enc (test fixtures) the encoders. Debian 12
# builds them into libheif itself.
release=$(. /etc/os-release 2>/dev/null && echo "${VERSION_ID:-}")
case "$release" in
12) ;;
*)
    play+=(libheif-plugin-libde265 libheif-plugin-dav1d)
    test+=(libheif-plugin-x265 libheif-plugin-aomenc)
    ;;
esac
# After Debian 13, pivot_root (which the clean-root script enters its roots with) moved from
# util-linux, which every Debian has, to util-linux-extra.
case "$release" in
12 | 13) ;;
*) test+=(util-linux-extra) ;;
esac

dry_run=0
if [ "${1:-}" = "--dry-run" ]; then
    dry_run=1
    shift
fi
case "${1:-}" in
play) sets=(play) ;;
test) sets=(play test) ;;
bench) sets=(play test bench) ;;
arm64) sets=(play test arm64) ;;
*)
    echo "usage: $0 [--dry-run] play|test|bench|arm64" >&2
    exit 2
    ;;
esac

wanted=()
for set in "${sets[@]}"; do
    declare -n list=$set
    for pkg in "${list[@]}"; do
        [ "$dry_run" = 1 ] && echo "$set: $pkg"
        wanted+=("$pkg")
    done
    unset -n list
done
[ "$dry_run" = 1 ] && exit 0

# One question to dpkg for all of them: this runs before every build.
# dpkg-query fails for packages it has never seen; those are the missing ones.
installed=$({ dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true; } | awk '/ install ok installed$/ {print $1}')
missing=()
for pkg in "${wanted[@]}"; do
    grep -qxF "$pkg" <<<"$installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing ${#missing[@]} missing packages: ${missing[*]}"
# Another apt run (an update in the background) holds the lock for a while: wait for it.
apt="DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600"
commands="$apt update -qq && $apt install -y -qq --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sh -c "$commands"
elif command -v sudo >/dev/null; then
    echo "(sudo asks for your password to install them)"
    sudo sh -c "$commands"
else
    # A Debian installed with a root password has no sudo.
    echo "(su asks for the administrator's (root) password to install them)"
    su root -c "$commands"
fi
