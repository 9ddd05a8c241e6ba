#!/usr/bin/env bash
# End-to-end on Wayland without XWayland (run by scripts/with-sway.sh): the program is closed
# through the compositor ROUNDS times in a row; each close ends the process with its exit code
# 0, and the position stored on X11 stays as it was, as Wayland never tells a program where its
# window is. (The close goes the way of the menu's and F4's from the window's close event on.
# Keys are not typed here: sway 1.10 dies of wtype's virtual keyboard.)
set -euo pipefail
: "${APP:?}" "${WAYLAND_DISPLAY:?}" "${SWAYSOCK:?}"
rounds=${ROUNDS:-20}
# How long a close may take before it counts as a hang (a hang never ends).
deadline_ms=5000

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

export XDG_CONFIG_HOME
XDG_CONFIG_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
settings="$XDG_CONFIG_HOME/ルミナータ.conf"
printf '[Setting]\nTop=3000\nLeft=4500\n' >"$settings"
cp "$settings" "$XDG_CONFIG_HOME/stored"

now_ms() { date +%s%3N; }

# True when the compositor's tree holds a window of process $1: read as JSON, not as text laid
# out one way.
read -r -d '' holds_pid <<'EOF' || true
import json, sys
def nodes(node):
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from nodes(child)
sys.exit(0 if any(n.get("pid") == int(sys.argv[1]) for n in nodes(json.load(sys.stdin))) else 1)
EOF
has_window_of() {
    swaymsg -r -t get_tree 2>/dev/null | python3 -c "$holds_pid" "$1"
}

# Starts the program and waits until the compositor shows its window; sets pid.
start() {
    "$APP" >"$XDG_CONFIG_HOME/out" 2>"$XDG_CONFIG_HOME/err" &
    pid=$!
    for _ in $(seq 1 200); do
        has_window_of "$pid" && return 0
        kill -0 "$pid" 2>/dev/null || { cat "$XDG_CONFIG_HOME/err" >&2; fail "the program ended before its window showed"; }
        sleep 0.1
    done
    fail "no window of the program in the compositor's tree"
}

# Waits for the program to end after a close; sets took (ms). Not for $(...): only this shell
# can wait for the program.
ended() {
    local started=$1 code=0
    while kill -0 "$pid" 2>/dev/null; do
        [ $(($(now_ms) - started)) -lt $deadline_ms ] || {
            kill -9 "$pid" 2>/dev/null || true
            fail "$2: the program was still running ${deadline_ms} ms after the close"
        }
        sleep 0.02
    done
    wait "$pid" || code=$?
    [ "$code" = 0 ] || { cat "$XDG_CONFIG_HOME/err" >&2; fail "$2: exit code $code"; }
    cmp -s "$settings" "$XDG_CONFIG_HOME/stored" || fail "$2: the stored position changed: $(cat "$settings")"
    took=$(($(now_ms) - started))
}

longest=0
for round in $(seq 1 "$rounds"); do
    start
    started=$(now_ms)
    swaymsg "[pid=$pid] kill" >/dev/null || fail "the compositor could not close the window"
    ended "$started" "compositor close $round"
    [ "$took" -gt "$longest" ] && longest=$took
done
echo "closed through the compositor $rounds times; the longest close took $longest ms"
