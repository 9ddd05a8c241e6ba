#!/usr/bin/env bash
# Runs a command on a private Xvfb display (and an openbox window manager with --wm),
# then stops both. Usage: with-xvfb.sh [--wm] COMMAND [ARGS...]
set -euo pipefail

use_wm=0
if [ "${1:-}" = "--wm" ]; then
    use_wm=1
    shift
fi

display_file=$(mktemp)
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$display_file" 2>/dev/null &
xvfb_pid=$!
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    rm -f "$display_file"
}
trap cleanup EXIT

for _ in $(seq 1 100); do
    [ -s "$display_file" ] && break
    sleep 0.05
done
if [ ! -s "$display_file" ]; then
    echo "with-xvfb: Xvfb did not start" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$display_file")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

if [ "$use_wm" = 1 ]; then
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
    # Wait until the window manager owns the screen.
    for _ in $(seq 1 100); do
        # The property holds the manager's window, a number xprop prints in hex.
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q '0x[0-9a-fA-F]' && break
        sleep 0.05
    done
fi

"$@"
