#!/usr/bin/env bash
# The game on arm64, checked before landing anything that touches the decoding helper (too slow
# for CI): a clean Debian 13 arm64 root made here (debootstrap, its programs run by qemu-user
# through binfmt_misc); the working tree built there as `make check` builds it; the tests that
# need no lock-down run under qemu-user, where the helper must refuse every picture; then
# Debian 13's arm64 kernels, with 4 KiB and with 16 KiB pages, booted in qemu-system-aarch64
# (TCG) on that root, where the lock-down and decoder tests run, the game starts under Xvfb
# with a phone photo and is photographed, and the Debian package built in the root is installed
# by apt and started. Figures go to SCRATCH/figures.txt; the last line is green or red.
#
# Run as root, on a machine that is not arm64 itself (an arm64 one needs no emulation). The
# scratch folder (default /var/tmp/luminata-arm64) is reused when given again: the root, its
# build and the kernels stay, and only what changed is built again.
# Usage: scripts/arm64-check.sh [SCRATCH]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=${1:-/var/tmp/luminata-arm64}
mkdir -p "$scratch"
root=$scratch/root
figures=$scratch/figures.txt
: >"$figures"
say() { echo "== $*"; }
figure() { echo "$*" | tee -a "$figures"; }
red() {
    echo "arm64-check: $*" >&2
    echo "arm64-check: RED"
    exit 1
}
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", b - a }'; }
now() { date +%s.%N; }
[ "$(id -u)" = 0 ] || red "run as root"
# The real phone photo is what the decoders and the game are proven on: without it the check
# could only go red an hour later, or pass on made-up pictures alone.
samples=$source_dir/../shared/samples
[ -s "$samples/example.heic" ] || red "no phone photo at $samples/example.heic (the shared folder beside the project)"
# Hours of emulation: at the lowest priority, so that the machine stays usable meanwhile.
renice -n 19 -p $$ >/dev/null
"$source_dir/scripts/install-deps.sh" arm64

# qemu-user runs the root's programs; F (fix binary) opens the emulator once, so that it works
# inside the root, where it is not installed.
binfmt=/proc/sys/fs/binfmt_misc
[ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
if [ ! -e "$binfmt/qemu-aarch64" ]; then
    cat /usr/lib/binfmt.d/qemu-aarch64.conf >"$binfmt/register"
fi
grep -q '^flags: .*F' "$binfmt/qemu-aarch64" || red "qemu-aarch64 is registered without the F flag"

# Runs a command in the root, as clean-root.sh does: a mount namespace of its own where the root
# is the real root (pivot_root), with /proc, /dev, /sys, a private /tmp and the source.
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
        cd "$root"
        mkdir -p .old-root
        pivot_root . .old-root
        cd /
        umount -l /.old-root
        rmdir /.old-root
        exec env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin:/usr/games \
            HOME=/root LANG=C.UTF-8 TERM=dumb "$@"
    ' inside "$root" "$@"
}

# 1. The root: Debian 13 for arm64, minbase, with its updates.
if [ ! -x "$root/usr/bin/apt-get" ]; then
    say "a clean Debian 13 arm64 root"
    start=$(now)
    rm -rf "$root"
    debootstrap --arch=arm64 --variant=minbase --include=git,make,ca-certificates trixie "$root" \
        http://deb.debian.org/debian >"$scratch/debootstrap.log" || red "debootstrap failed: $scratch/debootstrap.log"
    printf 'deb http://deb.debian.org/debian trixie-updates main\ndeb http://deb.debian.org/debian-security trixie-security main\n' \
        >>"$root/etc/apt/sources.list"
    figure "root made (debootstrap under qemu-user): $(seconds "$start" "$(now)") s"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
figure "root: Debian $(cat "$root/etc/debian_version"), $(inside "$root" dpkg --print-architecture); under qemu-user uname -m $(inside "$root" uname -m), getconf PAGESIZE $(inside "$root" getconf PAGESIZE)"

# 2. The working tree as it is (committed or not), the photos beside it, and what `make check`
# installs, by the project's own script.
say "the working tree and the packages make check installs"
mkdir -p "$root/root/luminata" "$root/root/shared/samples"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf - --) |
    tar -xf - -C "$root/root/luminata"
cp -a "$samples/." "$root/root/shared/samples/"
start=$(now)
inside "$root" /root/luminata/scripts/install-deps.sh test \
    >"$scratch/install.log" 2>&1 || red "installing the packages failed: $scratch/install.log"
figure "packages for make check: $(seconds "$start" "$(now)") s"

# 3. The build, emulated: every target `make run` and `make check` build.
say "building under qemu-user"
start=$(now)
inside "$root" sh -c 'cd /root/luminata && make build-tests BUILD=build-arm64 JOBS=2' \
    >"$scratch/build.log" 2>&1 || { tail -n 30 "$scratch/build.log" >&2; red "the build failed: $scratch/build.log"; }
figure "build under qemu-user (2 jobs, niced): $(seconds "$start" "$(now)") s"

# Sums QtTest's JUnit reports (one per test binary): passed, skipped, failed.
totals() {
    python3 - "$@" <<'EOF'
import sys, xml.etree.ElementTree as ET
passed = skipped = failed = 0
for path in sys.argv[1:]:
    for case in ET.parse(path).getroot().iter("testcase"):
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
        elif case.find("skipped") is not None:
            skipped += 1
        else:
            passed += 1
print(passed, skipped, failed)
EOF
}

# 4. Under qemu-user: what needs no lock-down. qemu-user implements no seccomp, so the helper
# must refuse every picture; the test says so, told that no filter can be set here.
say "tests under qemu-user"
# tst_transport is left to the arm64 machines: qemu-user keeps the descriptors that do not fit
# a message's room open, where the kernel closes them.
needs_lockdown='^(tst_decodeprocess|tst_helperprocess|tst_phoneformats|tst_pictureloader|tst_loadpicture|tst_longsession|tst_filepreview|tst_form1|tst_form2|tst_commandline|tst_words|e2e_.*|install_and_start|package|bench_runs_once|tst_transport)$'
start=$(now)
inside "$root" sh -c "cd /root/luminata/build-arm64 && ctest -j 2 --output-on-failure -E '$needs_lockdown' \
    --output-junit /root/qemu-user-ctest.xml" >"$scratch/qemu-user.log" 2>&1 || user_failed=1
inside "$root" sh -c 'cd /root/luminata/build-arm64 && LUMINATA_EXPECT_NO_FILTER=1 QT_QPA_PLATFORM=offscreen \
    ./tests/decoder/tst_decodeprocess aMachineThatCannotFilterDecodesNothing -o /root/qemu-user-refusal.xml,junitxml -o -,txt' \
    >>"$scratch/qemu-user.log" 2>&1 || user_failed=1
read -r passed skipped failed < <(totals "$root/root/qemu-user-ctest.xml")
read -r rp rs rf < <(totals "$root/root/qemu-user-refusal.xml")
figure "qemu-user: $(seconds "$start" "$(now)") s; ctest $passed passed, $skipped skipped, $failed failed; the helper refuses without a filter: $rp passed, $rf failed"
[ -z "${user_failed:-}" ] || red "tests failed under qemu-user: $scratch/qemu-user.log"

# 5. The Debian package, made by cpack from that build (the same options `make package` builds
# with, the tests aside: another emulated build would add half an hour), then lintian: no error,
# no warning.
say "the Debian package"
start=$(now)
inside "$root" sh -c 'cd /root/luminata && rm -rf /root/package && cpack -G DEB -B /root/package --config build-arm64/CPackConfig.cmake >/root/package.log 2>&1 &&
    deb=$(ls /root/package/luminata_*_arm64.deb) && cp "$deb" /root/ && lintian --fail-on error,warning "$deb"' \
    >"$scratch/lintian.log" 2>&1 || red "the package failed or lintian complained: $scratch/lintian.log, $root/root/package.log"
deb=$(cd "$root/root" && ls luminata_*_arm64.deb)
figure "package $deb: made and lintian-clean in $(seconds "$start" "$(now)") s"

# 6. The kernels, unpacked from Debian 13's packages, each with a small initramfs of the root's
# busybox that loads 9p and mounts the root through it.
say "kernels"
kernels=$scratch/kernels
mkdir -p "$kernels"
for flavour in arm64 arm64-16k; do
    [ -e "$kernels/$flavour/vmlinuz" ] && continue
    rm -rf "$kernels/$flavour" "$kernels/$flavour.debs"
    mkdir -p "$kernels/$flavour.debs" "$kernels/$flavour/unpacked"
    package=$(inside "$root" apt-cache depends "linux-image-$flavour" | awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ {print $2; exit}')
    inside "$root" sh -c "cd /tmp && apt-get download -qq $package busybox-static && tar -cf - *.deb" | tar -xf - -C "$kernels/$flavour.debs"
    for deb_file in "$kernels/$flavour.debs"/*.deb; do dpkg-deb -x "$deb_file" "$kernels/$flavour/unpacked"; done
    cp "$kernels/$flavour"/unpacked/boot/vmlinuz-* "$kernels/$flavour/vmlinuz"
done
# An initramfs: busybox, the 9p modules with what they need, and an init that mounts the root
# and hands over to the job.
initramfs() {
    local unpacked=$kernels/$1/unpacked tree=$kernels/$1/initramfs
    local modules
    modules=$(ls -d "$unpacked"/usr/lib/modules/*)
    rm -rf "$tree"
    mkdir -p "$tree/bin" "$tree/modules" "$tree/new" "$tree/proc" "$tree/sys" "$tree/dev"
    cp "$unpacked/usr/bin/busybox" "$tree/bin/busybox"
    # Each module after those it needs, as its own .modinfo names them (the package has no
    # modules.dep: depmod makes it when the package is installed).
    loaded=" "
    add_module() {
        case "$loaded" in *" $1 "*) return 0 ;; esac
        local file needed
        file=$(find "$modules/kernel" -name "$1.ko*" | head -n1)
        [ -n "$file" ] || red "no module $1 under $modules"
        xz -dc "$file" >"$tree/modules/$1.ko"
        for needed in $(tr '\0' '\n' <"$tree/modules/$1.ko" | sed -n 's/^depends=//p' | tr ',' ' '); do
            add_module "$needed"
        done
        loaded="$loaded$1 "
        echo "$1" >>"$tree/modules/order"
    }
    add_module 9pnet_virtio
    add_module 9p
    cat >"$tree/init" <<'EOF'
#!/bin/busybox sh
/bin/busybox mkdir -p /sbin /usr/bin /usr/sbin
/bin/busybox --install -s
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
for module in $(cat /modules/order); do insmod "/modules/$module.ko" || echo "init: $module did not load"; done
mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288,access=any root /new || { echo "init: no root"; poweroff -f; }
mount --move /dev /new/dev
umount /proc /sys
exec switch_root /new /bin/sh /root/vm-job.sh
EOF
    chmod +x "$tree/init"
    (cd "$tree" && find . | cpio -o -H newc --quiet | gzip -1) >"$kernels/$1/initrd.gz"
}

# 7. Each kernel booted on the root: what the job inside prints ends with its verdict.
cp "$source_dir/scripts/arm64-vm-job.sh" "$root/root/vm-job.sh"
for flavour in arm64 arm64-16k; do
    say "booting Debian 13's linux-image-$flavour"
    initramfs "$flavour"
    rm -f "$root/root/vm-result" "$root/root/vm-$flavour.png" "$root/root/vm-$flavour-package.png"
    echo "$flavour" >"$root/root/vm-flavour"
    start=$(now)
    timeout 5400 qemu-system-aarch64 -M virt -cpu max -smp 2 -m 2048 -nic none -nographic -no-reboot \
        -kernel "$kernels/$flavour/vmlinuz" -initrd "$kernels/$flavour/initrd.gz" \
        -append "console=ttyAMA0 rdinit=/init panic=-1" \
        -virtfs "local,path=$root,mount_tag=root,security_model=passthrough,id=root" \
        </dev/null >"$scratch/vm-$flavour.log" 2>&1 || true
    [ -s "$root/root/vm-result" ] || red "the $flavour machine gave no result: $scratch/vm-$flavour.log"
    while IFS= read -r line; do figure "$flavour: $line"; done <"$root/root/vm-result"
    read -r passed skipped failed < <(totals "$root"/root/vm-junit/*.xml)
    figure "$flavour: lock-down and decoder tests: $passed passed, $skipped skipped, $failed failed"
    figure "$flavour: boot to power-off $(seconds "$start" "$(now)") s"
    for shot in "vm-$flavour.png" "vm-$flavour-package.png"; do
        [ -s "$root/root/$shot" ] && cp "$root/root/$shot" "$scratch/$shot" && figure "$flavour: screenshot $scratch/$shot"
    done
    grep -qx 'verdict: green' "$root/root/vm-result" || red "the $flavour machine's job failed: $scratch/vm-$flavour.log"
done
echo "arm64-check: GREEN"
