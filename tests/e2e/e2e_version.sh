#!/usr/bin/env bash
# The version window: Ctrl+V opens it, Escape leaves it open, Enter closes it.
source "$(dirname "$0")/e2e_lib.sh"

start_app
send_key ctrl+v
VID=$(timeout 10 xdotool search --sync --onlyvisible --name '^ﾊﾞｰｼﾞｮﾝ情報$' | head -n1) || fail "no version window"
shot version-open
info=$(xwininfo -id "$VID")
[ "$(awk '/^ *Width:/ {print $2}' <<<"$info")x$(awk '/^ *Height:/ {print $2}' <<<"$info")" = 361x182 ] \
    || fail "the version window is not 361 x 182"
# No icon of its own for a window manager to draw: xprop shows an icon's size, and without one
# names the property alone, in words that carry no number.
if xprop -id "$VID" _NET_WM_ICON | grep -q '[0-9]'; then fail "the version window carries an icon"; fi

press_keys Escape
sleep 0.5
xdotool search --onlyvisible --name '^ﾊﾞｰｼﾞｮﾝ情報$' >/dev/null || fail "Escape closed the version window"

# The main window takes no input meanwhile: F4 does not end the program.
press_keys F4
sleep 0.5
kill -0 "$app_pid" || fail "F4 reached the main window under the version window"

xdotool windowactivate --sync "$VID" 2>/dev/null || true
press_keys Return
wait_gone '^ﾊﾞｰｼﾞｮﾝ情報$' || fail "Enter did not close the version window"

end_with_f4
[ "$EXIT_CODE" = 0 ] || fail "the program did not end cleanly"
echo "e2e version: all passed"
