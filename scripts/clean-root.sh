#!/usr/bin/env bash
# A newcomer's set-up tried on a clean Debian root made here (debootstrap, minbase): the README's
# first installs, a clone of this repository's committed HEAD, `make test`, then `make run` with
# its window seen on a private X server and a screenshot; then the Debian package built there is
# installed by apt on a second clean root, started, and purged. Figures (packages, download,
# times) are printed at the end and kept in SCRATCH/figures.txt.
#
# The roots are real roots of a mount namespace of their own (pivot_root), not chroots: the
# decoding helper's user namespaces, which the kernel refuses inside a chroot, work there as on
# a machine. With --chroot they are plain chroots instead, as a container without user
# namespaces is. Run as root. The scratch folder (reused when given again) is yours to remove.
# With --package, on a SCRATCH where a run got past `make test`, only the package stage runs.
# 'testing' is the Debian that comes next, as the mirror has it today.
# Usage: scripts/clean-root.sh [--package] [--chroot] 13|12|testing [SCRATCH]
set -euo pipefail
package_only=0
plain_chroot=0
while [ $# -gt 0 ]; do
    case "$1" in
    --package) package_only=1 ;;
    --chroot) plain_chroot=1 ;;
    *) break ;;
    esac
    shift
done
case "${1:-}" in
13) suite=trixie ;;
12) suite=bookworm ;;
testing) suite=testing ;;
*)
    echo "usage: $0 [--package] [--chroot] 13|12|testing [SCRATCH]" >&2
    exit 2
    ;;
esac
release=$1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=${2:-$(mktemp -d "/tmp/luminata-root$release.XXXXXX")}
mkdir -p "$scratch"
base=$scratch/base
figures=$scratch/figures.txt
[ "$package_only" = 1 ] || : >"$figures"
say() { echo "== $*"; }
figure() { echo "$*" | tee -a "$figures"; }

if [ ! -x "$base/usr/bin/apt-get" ]; then
    say "a clean Debian $release ($suite) root, minbase"
    rm -rf "$base"
    debootstrap --variant=minbase "$suite" "$base" http://deb.debian.org/debian >"$scratch/debootstrap.log"
    if [ "$suite" != testing ]; then
        # A Debian as installed takes its point and security updates; debootstrap names only
        # the release itself (a bookworm root without them decodes with an older libheif).
        printf 'deb http://deb.debian.org/debian %s-updates main\ndeb http://deb.debian.org/debian-security %s-security main\n' \
            "$suite" "$suite" >>"$base/etc/apt/sources.list"
    else
        # A mirror's copy of testing may be older than its Release file's Valid-Until date;
        # apt in this root alone is told to take it all the same.
        echo 'Acquire::Check-Valid-Until "false";' >"$base/etc/apt/apt.conf.d/99luminata-clean-root"
    fi
fi
fresh() { # a new copy of the clean root
    rm -rf "$1"
    cp -a "$base" "$1"
    cp /etc/resolv.conf "$1/etc/resolv.conf"
}

# Runs a command as root in root $1, with a clean environment, in a mount namespace where that
# root is the real root, and a process namespace that ends, with all it runs, when unshare does.
inside() {
    local root=$1
    shift
    unshare --mount --pid --fork --kill-child --propagation private /bin/sh -e -c '
        root=$1; shift
        mount --bind "$root" "$root"
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount --rbind /sys "$root/sys"
        mount -t tmpfs tmpfs "$root/tmp"
        mkdir -p "$root/tmp/.X11-unix" "$root/mnt/source"
        [ -d /tmp/.X11-unix ] && mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
        mount --bind -o ro "$SOURCE" "$root/mnt/source"
        set -- env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin:/usr/games \
            HOME=/root LANG=C.UTF-8 TERM=dumb ${REQUIRE_NAMESPACES:+LUMINATA_REQUIRE_NAMESPACES=1} "$@"
        [ "$PLAIN_CHROOT" = 1 ] && exec chroot "$root" "$@"
        cd "$root"
        mkdir -p .old-root
        pivot_root . .old-root
        cd /
        umount -l /.old-root
        rmdir /.old-root
        exec "$@"
    ' inside "$root" "$@"
}
export SOURCE=$source_dir PLAIN_CHROOT=$plain_chroot
# Namespaces are required of the lock-down tests where the caller requires them (CI does), but
# never in a plain chroot, where the kernel refuses them.
if [ "${LUMINATA_REQUIRE_NAMESPACES:-}" = 1 ] && [ "$plain_chroot" = 0 ]; then
    export REQUIRE_NAMESPACES=1
else
    export REQUIRE_NAMESPACES=
fi

seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", b - a }'; }
installed_count() { inside "$1" dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed'; }
# What apt would install for a set, without installing it.
cost() {
    inside "$root" apt-get install --no-install-recommends --assume-no "$@" 2>/dev/null |
        grep -E 'newly installed|Need to get|After this operation' | tr '\n' ' ' || true
}

# An X server of this machine's (a clean root has none before `make test`), whose socket the
# roots share.
mkdir -p /tmp/.X11-unix
display_file=$scratch/display
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$display_file" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
    [ -s "$display_file" ] && break
    sleep 0.05
done
display=$(head -n1 "$display_file")
[ -n "$display" ] || { echo "clean-root: Xvfb did not start" >&2; exit 1; }
# Waits for the main window on display $1, takes a screenshot into $2; fails when none shows.
window_seen() {
    DISPLAY=:$1 timeout 600 xdotool search --sync --onlyvisible --name '^ルミナータ$' >/dev/null || return 1
    sleep 1
    DISPLAY=:$1 import -window root "$2"
}

# Ends what a background 'inside' ($1) runs: unshare (which may be $1 itself) takes its whole
# process namespace with it.
end_inside() {
    pkill -TERM -P "$1" 2>/dev/null || true
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

root=$scratch/root
if [ "$package_only" = 0 ]; then
    fresh "$root"
    figure "Debian $release ($(inside "$root" cat /etc/debian_version)), minbase: $(installed_count "$root") packages"
    inside "$root" apt-get update -qq
    say "the README's first installs: git and make"
    inside "$root" sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq git make >/dev/null'
    figure "with git and make: $(installed_count "$root") packages"
    play=$(inside "$root" /mnt/source/scripts/install-deps.sh --dry-run play | sed -n 's/^play: //p')
    both=$(inside "$root" /mnt/source/scripts/install-deps.sh --dry-run test | sed 's/^[a-z]*: //')
    figure "make run would install: $(cost $play)"
    figure "make test would install: $(cost $both)"

    say "git clone, make run: from the clone to the game's window"
    inside "$root" git clone -q /mnt/source /root/luminata
    start=$(date +%s.%N)
    inside "$root" sh -c "cd /root/luminata && DISPLAY=:$display XDG_CONFIG_HOME=/tmp/config timeout 900 make run >/root/make-run.log 2>&1" &
    run=$!
    if ! window_seen "$display" "$scratch/make-run.png"; then
        end_inside "$run"
        tail -n 40 "$root/root/make-run.log" >&2
        echo "clean-root: no window from make run on Debian $release" >&2
        exit 1
fi
figure "git clone to the game's window with make run: $(seconds "$start" "$(date +%s.%N)") s (screenshot: $scratch/make-run.png)"
figure "after make run: $(installed_count "$root") packages"
end_inside "$run"

say "make test"
start=$(date +%s.%N)
if ! inside "$root" sh -c 'cd /root/luminata && make test WERROR=ON' >"$scratch/make-test.log" 2>&1; then
    tail -n 60 "$scratch/make-test.log" >&2
    echo "clean-root: make test failed on Debian $release; the log: $scratch/make-test.log" >&2
    exit 1
fi
figure "make test: $(seconds "$start" "$(date +%s.%N)") s ($(grep -E 'tests passed|tests failed' "$scratch/make-test.log" | tr '\n' ' '))"
figure "after make test: $(installed_count "$root") packages"

fi

say "the package, installed by apt alone on another clean root"
deb=$(cd "$root/root/luminata" && inside "$root" sh -c 'cd /root/luminata && make package >/root/package.log 2>&1 && ls build-package/luminata_*.deb')
package_root=$scratch/package-root
fresh "$package_root"
cp "$root/root/luminata/$deb" "$package_root/root/"
inside "$package_root" apt-get update -qq
before=$(inside "$package_root" dpkg-query -W -f='${Package}\n' | sort)
inside "$package_root" sh -c "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /root/$(basename "$deb") >/dev/null"
figure "the package: $(inside "$package_root" luminata --version | head -n1), $(inside "$package_root" dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed') packages installed with it"
# Shows the installed program's window, started with arguments $2..., in screenshot $1.
package_window() {
    local shot=$1
    shift
    inside "$package_root" sh -c "DISPLAY=:$display XDG_CONFIG_HOME=/tmp/config timeout 30 luminata $* 2>/root/luminata.err" &
    local run=$!
    window_seen "$display" "$shot" || { end_inside "$run"; echo "clean-root: the installed program showed no window" >&2; exit 1; }
    sleep 2
    DISPLAY=:$display import -window root "$shot"
    end_inside "$run"
}
package_window "$scratch/package-default.png"
# A phone's kind of photo, so that the decoders the package asks for are tried: the program's
# own picture mirrored, as a HEIC made here, so that the window can only match its default if
# the photo was not shown.
convert "$package_root/usr/lib/luminata/Test.bmp" -flop "$scratch/picture.png"
heif-enc -q 90 "$scratch/picture.png" -o "$package_root/root/写真.heic" >/dev/null 2>&1
package_window "$scratch/package.png" /root/写真.heic
# A picture it could not load is told on standard error, after the program's name.
if grep -q '^ルミナータ: ' "$package_root/root/luminata.err"; then
    echo "clean-root: the installed program could not load the HEIC: $(cat "$package_root/root/luminata.err")" >&2
    exit 1
fi
# The mirrored photo changes much of the board and preview (about 25,000 pixels); one not shown, none.
# compare prints the count first, in whatever words its release adds ("25600 (0.39)").
changed=$(compare -metric AE -fuzz 10% "$scratch/package-default.png" "$scratch/package.png" null: 2>&1 |
    awk 'NR == 1 && $1 ~ /^[0-9.]+([eE][-+]?[0-9]+)?$/ { printf "%.0f", $1 }' || true)
[ "${changed:-0}" -gt 5000 ] || { echo "clean-root: the HEIC did not reach the window (pixels changed: $changed)" >&2; exit 1; }
figure "the installed program showed its window with a HEIC named on its command line ($scratch/package.png; $changed pixels differ from its default picture's)"

# Purged with what it brought: nothing of it is left, and of the packages apt installed for it
# only what Debian protects stays: the init system, which a minimal root lacks and a
# recommendation pulls in, with what it depends on, and what apt itself recommends.
inside "$package_root" sh -c 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq luminata >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y -qq -o APT::AutoRemove::RecommendsImportant=false \
        -o APT::AutoRemove::SuggestsImportant=false >/dev/null'
after=$(inside "$package_root" dpkg-query -W -f='${Package}\n' | sort)
left=$(comm -13 <(echo "$before") <(echo "$after"))
# What apt itself keeps: the packages Debian protects (essential or protected ones, the init
# system among them) and what they depend on or recommend.
protected=$(inside "$package_root" dpkg-query -W -f='${Package} ${Essential} ${Protected}\n' | awk '/ yes/ {print $1}')
kept=$(inside "$package_root" apt-cache depends --recurse --installed --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances $protected | grep -v '^ ' | sed 's/:.*//' | sort -u)
stray=$(comm -23 <(echo "$left" | sed '/^$/d') <(echo "$kept" | sed '/^$/d'))
[ -z "$stray" ] || { echo "clean-root: the purge left packages: $stray" >&2; exit 1; }
inside "$package_root" dpkg-query -W luminata >/dev/null 2>&1 && { echo "clean-root: dpkg still knows luminata" >&2; exit 1; }
files=$(inside "$package_root" sh -c 'ls -d /usr/lib/luminata /usr/games/luminata /usr/share/doc/luminata 2>/dev/null' || true)
[ -z "$files" ] || { echo "clean-root: the purge left $files" >&2; exit 1; }
figure "purged: no file of the program left; of what apt installed for it $(echo $left | wc -w) packages stay, all of them kept by Debian's protected ones: $(echo $left)"
say "Debian $release: all green"
