#!/bin/sh
# What the arm64 machine of arm64-check.sh runs, as its first process, on the root the host
# shares with it: the lock-down and decoder tests, the game under Xvfb with a phone photo, the
# Debian package installed by apt and started with it. Writes /root/vm-result, one figure a
# line, the last "verdict: green" or "verdict: red"; the QtTest reports go to /root/vm-junit.
PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin:/usr/games
export PATH HOME=/root LANG=C.UTF-8
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
flavour=$(cat /root/vm-flavour)
result=/root/vm-result.part
: >"$result"
verdict=green
note() { echo "$*" | tee -a "$result"; }
bad() {
    note "FAILED: $*"
    verdict=red
}
note "uname -m: $(uname -m)"
note "getconf PAGESIZE: $(getconf PAGESIZE)"
note "kernel: $(uname -r)"
note "booted in: $(cut -d' ' -f1 /proc/uptime) s"

# The tests that need the lock-down, and the decoders of every offered format: namespace rows
# may not skip here, where namespaces exist.
build=/root/luminata/build-arm64
rm -rf /root/vm-junit
mkdir -p /root/vm-junit
started=$(cut -d' ' -f1 /proc/uptime)
# Of tst_decodeprocess, the lock-down's functions: its other rows make pictures of 35 and 96
# megapixels first, which takes the emulated processor longer than the whole rest.
lockdown="lockDownHolds trappedStatCallsAreAnswered withoutNamespacesDecodingStillWorks withoutTheFilterNothingIsDecoded"
lockdown="$lockdown onlyItsOwnDescriptorsAreOpen noEnvironmentAndNoTerminal theHelperDiesWithTheGame misbehavingHelpersFailTheLoad"
lockdown="$lockdown anEarlyHelperForOnePictureServesOnlyItsFormat"
# Of tst_phoneformats: every phone format, and the real photo; the decoder modules, loaded for
# one format or all, missing, or in a folder nobody else may read. The thumbnail rows' fixtures
# take the emulated processor longer than their maker waits.
phoneformats="decodes tiledSample aHelperToldTheFormatDecodesThatFormatAlone aHelperToldTheFormatLoadsOnlyItsModule"
phoneformats="$phoneformats aMissingModuleIsSaidAndItsFormatRefused aHelperInAFolderOfItsOwnersAloneLoadsItsModules"
for test in tst_decodeprocess tst_phoneformats tst_transport; do
    binary=$(find "$build/tests" -name "$test" -type f -perm -u+x | head -n1)
    [ -n "$binary" ] || { bad "no $test"; continue; }
    functions=
    [ "$test" = tst_decodeprocess ] && functions=$lockdown
    [ "$test" = tst_phoneformats ] && functions=$phoneformats
    # The emulated processor is tens of times slower than a real one: the tests' decodes get ten
    # times the game's budget (the game itself keeps its own).
    # shellcheck disable=SC2086 # the functions are words
    (cd "$(dirname "$binary")" && env XDG_CONFIG_HOME="/tmp/config-$test" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 \
        LUMINATA_REQUIRE_NAMESPACES=1 LUMINATA_BUDGET_FACTOR=10 "$binary" $functions -o "/root/vm-junit/$test.xml,junitxml" -o -,txt) \
        || bad "$test"
done
note "tests took: $(awk -v a="$started" -v b="$(cut -d' ' -f1 /proc/uptime)" 'BEGIN { printf "%.0f", b - a }') s"

# A private X server; $1 is the screenshot of the program's window, the rest its command line.
Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
xvfb=$!
export DISPLAY=:7
for _ in $(seq 1 300); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.2
done
photo=/root/shared/samples/example.heic
default_shot=/tmp/default.png
# Starts the program, waits for its window and (given a default screenshot) for the photo to
# replace the default picture there; leaves the last screenshot in $1.
shown() {
    shot=$1
    shift
    # The default picture's own run has nothing to compare with: one screenshot is all it takes.
    reference=
    [ "$shot" = "$default_shot" ] || reference=$default_shot
    XDG_CONFIG_HOME=/tmp/game-config timeout 600 "$@" 2>/tmp/game.err &
    game=$!
    started=$(cut -d' ' -f1 /proc/uptime)
    timeout 300 xdotool search --sync --onlyvisible --name '^ルミナータ$' >/dev/null || { kill "$game"; return 1; }
    seen=$(cut -d' ' -f1 /proc/uptime)
    changed=0
    for _ in $(seq 1 60); do
        sleep 2
        import -window root "$shot"
        [ -n "$reference" ] || break
        # compare prints the count of differing pixels first.
        changed=$(compare -metric AE -fuzz 10% "$reference" "$shot" null: 2>&1 |
            awk 'NR == 1 && $1 ~ /^[0-9.]+([eE][-+]?[0-9]+)?$/ { printf "%.0f", $1 }')
        [ "${changed:-0}" -gt 5000 ] && break
    done
    kill "$game" 2>/dev/null
    wait "$game" 2>/dev/null
    note "$*: window after $(awk -v a="$started" -v b="$seen" 'BEGIN { printf "%.0f", b - a }') s, $changed pixels differ from the default picture"
    [ -z "$reference" ] || [ "${changed:-0}" -gt 5000 ]
}
rm -f "$default_shot"
shown "$default_shot" "$build/luminata" || bad "the game showed no window"
shown "/root/vm-$flavour.png" "$build/luminata" "$photo" || bad "the game did not show the HEIC"
grep -q '^ルミナータ: ' /tmp/game.err && bad "the game could not load the HEIC: $(cat /tmp/game.err)"

# The package built in the root, installed by apt (everything it depends on is there already:
# this machine has no network), started with the photo, and purged. (Not --no-download: apt 3.0
# then takes the file's path for a relative one and refuses it.)
deb=$(ls /root/luminata_*_arm64.deb 2>/dev/null | head -n1)
if [ -z "$deb" ]; then
    bad "no package was built"
elif DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/tmp/apt.log 2>&1; then
    note "package: $(dpkg-query -W -f='${Package} ${Version} ${Architecture}' luminata) installed by apt"
    shown "/root/vm-$flavour-package.png" luminata "$photo" || bad "the installed game did not show the HEIC"
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq luminata >/dev/null 2>&1 || bad "apt could not purge the package"
else
    bad "apt could not install $deb: $(tail -n 3 /tmp/apt.log)"
fi
kill "$xvfb" 2>/dev/null

note "verdict: $verdict"
mv "$result" /root/vm-result
sync
echo o >/proc/sysrq-trigger
