#!/usr/bin/env bash
# Runs a command under a private headless Wayland compositor (sway, without XWayland), then
# stops it. sway will not run as root: run as root, the compositor runs as
# LUMINATA_WAYLAND_USER (nobody unless set) with a scratch home and runtime folder of its own,
# and the command as root, which reaches the compositor's socket all the same (and the program
# under test wherever it was built, which that user may not).
# Usage: with-sway.sh COMMAND [ARGS...]
set -euo pipefail

scratch=$(mktemp -d)
chmod 755 "$scratch"
runtime=$scratch/runtime
mkdir -m 700 "$runtime" "$scratch/client-runtime"
mkdir "$scratch/home"
cat >"$scratch/config" <<'EOF'
xwayland disable
output * resolution 1280x1024
EOF

as_user=()
if [ "$(id -u)" = 0 ]; then
    user=${LUMINATA_WAYLAND_USER:-nobody}
    chown -R "$user" "$scratch/runtime" "$scratch/home" "$scratch/config"
    as_user=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups --inh-caps=-all)
fi
environment=(env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$scratch/home" LANG=C.UTF-8 LC_ALL=C.UTF-8)

# The headless backend with the software renderer: no GPU, no seat, no input devices.
"${as_user[@]}" "${environment[@]}" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway --config "$scratch/config" >"$scratch/sway.log" 2>&1 &
sway_pid=$!
cleanup() {
    kill "$sway_pid" 2>/dev/null || true
    wait "$sway_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

socket=
for _ in $(seq 1 100); do
    socket=$(find "$runtime" -maxdepth 1 -name 'sway-ipc.*.sock' 2>/dev/null | head -n1)
    [ -n "$socket" ] && ls "$runtime"/wayland-* >/dev/null 2>&1 && break
    kill -0 "$sway_pid" 2>/dev/null || break
    sleep 0.05
done
display=$(cd "$runtime" && ls wayland-* 2>/dev/null | grep -v '\.lock$' | head -n1 || true)
if [ -z "$socket" ] || [ -z "$display" ]; then
    echo "with-sway: sway did not start" >&2
    cat "$scratch/sway.log" >&2
    exit 1
fi

# What the command is given: the compositor and its control socket, the test's own variables.
passed=()
for name in APP SHOTS MAKEPICTURES ROUNDS; do
    [ -n "${!name:-}" ] && passed+=("$name=${!name}")
done
"${environment[@]}" "${passed[@]}" XDG_RUNTIME_DIR="$scratch/client-runtime" \
    WAYLAND_DISPLAY="$runtime/$display" SWAYSOCK="$socket" "$@"
