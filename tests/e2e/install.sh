#!/usr/bin/env bash
# Installs into a temporary prefix, checks the desktop entry, and starts the program through
# its link in bin/: it must find its own folder and its picture there.
set -euo pipefail
build=$1
source_dir=$2
prefix=$(mktemp -d)
config=$(mktemp -d)
trap 'rm -rf "$prefix" "$config"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
lib=$(find "$prefix" -path '*/luminata/luminata' -type f)
[ -x "$lib" ] && [ -f "$(dirname "$lib")/Test.bmp" ] || { echo "FAIL: program and picture not together"; exit 1; }
[ -L "$prefix/bin/luminata" ] || { echo "FAIL: no link in bin/"; exit 1; }
for size in 32 64 128 256; do
    [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/luminata.png" ] || { echo "FAIL: no ${size}px icon"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/luminata.desktop"

# Started through the link from elsewhere, it builds its board, then F4 ends it.
cd /
XDG_CONFIG_HOME=$config "$prefix/bin/luminata" &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^ルミナータ$' | head -n1) || { echo "FAIL: no window"; exit 1; }
xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool key --clearmodifiers F4
wait "$pid"
grep -q '^Top=' "$config/ルミナータ.conf"
echo "install: all passed"
