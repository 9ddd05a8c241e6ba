#!/usr/bin/env bash
# What set-up costs a new user, measured on a clean Debian 12 root made here (debootstrap,
# minbase) in a scratch folder: the packages, download and disk that `make run` installs and
# those that `make test` adds, then the time from `git clone` to the game's window, following
# the README's steps. Run as root, on a display (scripts/with-xvfb.sh); the scratch folder is
# yours to remove.
# Usage: scripts/with-xvfb.sh scripts/measure-setup.sh [SCRATCH]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-$(mktemp -d /tmp/luminata-setup.XXXXXX)}
root=$scratch/root
mkdir -p "$root"
if [ ! -x "$root/usr/bin/apt-get" ]; then
    echo "== making a clean Debian 12 root in $root"
    debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >/dev/null
fi

mounts=()
bind() {
    mkdir -p "$root$2"
    mount --bind "$1" "$root$2"
    mounts=("$root$2" "${mounts[@]}")
}
cleanup() {
    for mounted in "${mounts[@]}"; do umount -l "$mounted" 2>/dev/null || true; done
}
trap cleanup EXIT
mount -t proc proc "$root/proc" && mounts=("$root/proc")
bind /dev /dev
bind "$source_dir" /mnt/source
bind /tmp/.X11-unix /tmp/.X11-unix
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

inside() { chroot "$root" env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/games HOME=/root LANG=C.UTF-8 "$@"; }

inside apt-get update -qq
# What apt would install for a set, without installing it.
cost() {
    inside apt-get install --no-install-recommends --assume-no "$@" 2>/dev/null |
        grep -E 'newly installed|Need to get|After this operation' | tr '\n' ' ' || true
    echo
}
play=$(inside /mnt/source/scripts/install-deps.sh --dry-run play | sed -n 's/^play: //p')
both=$(inside /mnt/source/scripts/install-deps.sh --dry-run test | sed 's/^[a-z]*: //')
echo "== make run installs (the play set):"
cost $play
echo "== make test installs (both sets):"
cost $both

echo "== the README's steps, timed from git clone to the window"
inside apt-get install -y -qq git make >/dev/null
inside rm -rf /root/luminata /root/luminata/build
start=$(date +%s.%N)
inside git clone -q /mnt/source /root/luminata
inside sh -c 'cd /root/luminata && make build >/root/build.log 2>&1'
built=$(date +%s.%N)
inside sh -c "cd /root/luminata && DISPLAY=$DISPLAY XDG_CONFIG_HOME=/tmp/config ./build/luminata" &
game=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^ルミナータ$' | head -n1) || true
shown=$(date +%s.%N)
sleep 1
import -window root "$scratch/window.png"
pkill -P "$game" || true # the program, a child of the chroot's shell
wait "$game" || true
[ -n "$window" ] || { echo "no window; see $root/root/build.log" >&2; exit 1; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }
echo "git clone to a built program: $(seconds "$start" "$built") s; to the window: $(seconds "$start" "$shown") s (screenshot: $scratch/window.png)"
echo "installed in the root now: $(inside dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed') packages"
