#!/usr/bin/env bash
# The set-up script's two package sets: a dry run lists them; they do not overlap; every program
# the tests, fuzzing and benchmarks call comes with the test set (the set `make test` installs,
# on top of the play set), and none of them with the play set alone.
# Usage: setup.sh SOURCE
set -euo pipefail
script=$1/scripts/install-deps.sh
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

listing=$("$script" --dry-run test)
play=$(sed -n 's/^play: //p' <<<"$listing" | sort)
test=$(sed -n 's/^test: //p' <<<"$listing" | sort)
[ -n "$play" ] && [ -n "$test" ] || fail "the dry run lists no play or no test set: $listing"
[ "$(grep -cv '^\(play\|test\): ' <<<"$listing")" = 0 ] || fail "the dry run prints more than the sets"
[ "$("$script" --dry-run play | sed -n 's/^play: //p' | sort)" = "$play" ] || fail "'play' lists more or less than the play set"
both=$(comm -12 <(echo "$play") <(echo "$test"))
[ -z "$both" ] || fail "in both sets: $both"
if "$script" --dry-run nonsense >/dev/null 2>&1; then fail "an unknown set was accepted"; fi
# The arm64 check's set comes on top of both, and shares nothing with them.
arm64_listing=$("$script" --dry-run arm64)
arm64=$(sed -n 's/^arm64: //p' <<<"$arm64_listing" | sort)
[ -n "$arm64" ] || fail "the dry run lists no arm64 set"
[ "$(grep -v '^arm64: ' <<<"$arm64_listing" | sed 's/^[a-z0-9]*: //' | sort)" = "$(sort <<<"$play"$'\n'"$test")" ] \
    || fail "'arm64' does not bring the play and test sets"
shared=$(comm -12 <(echo "$arm64") <(sort <<<"$play"$'\n'"$test"))
[ -z "$shared" ] || fail "in the arm64 set and another: $shared"

# On a machine that has none of them (dpkg has never heard of them), every package of the set
# is asked for, in one apt run, after the lists are updated; stand-ins record what would run.
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
printf '#!/bin/sh\nexit 1\n' >"$fake/dpkg-query"
printf '#!/bin/sh\necho "apt-get $*" >>"%s/calls"\n' "$fake" >"$fake/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$fake/sudo"
printf '#!/bin/sh\nshift 2; exec sh -c "$1"\n' >"$fake/su"
chmod +x "$fake"/*
PATH="$fake:$PATH" "$script" play >/dev/null || fail "the set-up script failed where nothing is installed"
[ "$(grep -c ' update' "$fake/calls")" = 1 ] || fail "no apt update: $(cat "$fake/calls")"
asked=$(grep ' install ' "$fake/calls" | tr ' ' '\n' | sort)
[ "$(comm -23 <(echo "$play") <(echo "$asked"))" = "" ] || fail "not asked for: $(comm -23 <(echo "$play") <(echo "$asked"))"
grep -q 'DPkg::Lock::Timeout=' "$fake/calls" || fail "apt does not wait for another run's lock"

# Every package each set brings, through its dependencies (as installed here).
closure() {
    apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
        --no-breaks --no-replaces --no-enhances "$@" 2>/dev/null | grep -v '^ ' | sed 's/:.*//' | sort -u
}
play_brings=$(closure $play)
test_brings=$(closure $play $test)
arm64_brings=$(closure $play $test $arm64)

# The Debian package a program comes from (Debian's own, whatever else is on the PATH; dpkg
# may know it under /bin rather than /usr/bin).
owner() {
    local path
    path=$(PATH=/usr/sbin:/usr/bin:/sbin:/bin command -v "$1") || fail "$1 is not installed"
    path=$(readlink -f "$path")
    { dpkg -S "$path" || dpkg -S "${path#/usr}"; } 2>/dev/null | head -n1 | cut -d: -f1
}
essential() { [ "$(dpkg-query -W -f='${Essential}' "$1" 2>/dev/null)" = yes ]; }
# What even a minimal Debian root (debootstrap's minbase) has: essential and required packages.
in_minbase() { essential "$1" || [ "$(dpkg-query -W -f='${Priority}' "$1" 2>/dev/null)" = required ]; }

# Every program the test, packaging, fuzzing and set-up scripts call, read from the scripts
# themselves: each must come with a set (or with every Debian), so that a program installed
# here by hand fails here, not on a newcomer's machine.
# The arm64 check may call what its own set brings too; the others, only what the test set does.
# Its programs are judged where its set is installed (a developer's machine that ran it), not
# on a clean root that has only the test set.
words() { python3 "$(dirname "$0")/commandwords.py" "$@"; }
scripts=()
for file in "$1"/tests/e2e/*.sh "$1"/tests/packaging/*.sh "$1"/scripts/*.sh; do
    case "$file" in */scripts/arm64-*.sh) ;; *) scripts+=("$file") ;; esac
done
arm64_words=
arm64_installed=$({ dpkg-query -W -f='${Status}\n' $arm64 2>/dev/null || true; } | grep -cx 'install ok installed' || true)
if [ "$arm64_installed" = "$(wc -l <<<"$arm64")" ]; then
    arm64_words=$(words "$1"/scripts/arm64-*.sh | sed 's/^/arm64:/')
fi
for program in $(words "${scripts[@]}") $arm64_words; do
    brings=$test_brings
    case "$program" in arm64:*) program=${program#arm64:} brings=$arm64_brings ;; esac
    case "$(type -t "$program" || true)" in
    builtin | keyword) continue ;;
    esac
    package=$(owner "$program")
    [ -n "$package" ] || fail "no package owns $program, which the scripts call"
    in_minbase "$package" || grep -qxF "$package" <<<"$brings" \
        || fail "$program ($package), which the scripts call, comes with no set"
done

# What the tests, fuzzing and benchmarks run beyond building.
for program in Xvfb openbox xdotool xwininfo xprop convert compare import python3 djpeg \
               heif-enc avifenc cjxl desktop-file-validate appstreamcli lintian clang++; do
    package=$(owner "$program")
    [ -n "$package" ] || fail "no package owns $program"
    grep -qxF "$package" <<<"$test_brings" || fail "$program ($package) does not come with the test set"
    if grep -qxF "$package" <<<"$play_brings"; then fail "$program ($package) comes with the play set"; fi
done
# What building and packaging run: the play set.
for program in cmake cpack c++ pkg-config dpkg-shlibdeps dpkg-deb gzip readelf; do
    package=$(owner "$program")
    [ -n "$package" ] || fail "no package owns $program"
    essential "$package" || grep -qxF "$package" <<<"$play_brings" || fail "$program ($package) does not come with the play set"
done
# Libraries the benchmarks link: Google Benchmark with the test set; libxcb, for the probe
# that waits for the window, already comes with Qt's headers.
package=$(dpkg -S /usr/include/benchmark/benchmark.h | cut -d: -f1)
grep -qxF "$package" <<<"$test_brings" || fail "Google Benchmark ($package) does not come with the test set"
if grep -qxF "$package" <<<"$play_brings"; then fail "Google Benchmark ($package) comes with the play set"; fi
package=$(dpkg -S /usr/include/xcb/xcb.h | cut -d: -f1)
grep -qxF "$package" <<<"$test_brings" || fail "libxcb's headers ($package) do not come with the test set"
echo "setup: $(wc -l <<<"$play") packages to play, $(wc -l <<<"$test") more to test, $(wc -l <<<"$arm64") more for arm64 ($([ -n "$arm64_words" ] && echo "its programs judged" || echo "not installed: its programs not judged")); all passed"
