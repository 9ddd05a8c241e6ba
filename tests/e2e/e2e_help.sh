#!/usr/bin/env bash
# Help: F1 opens the help document at its contents in a window of its own beside the game; the
# game goes on meanwhile; F1 again brings back the same window; Escape closes it.
source "$(dirname "$0")/e2e_lib.sh"
HELP_TITLE='^ルミナータ ヘルプ$'

start_app
settled_shot help-before
send_key F1
HID=$(timeout 10 xdotool search --sync --onlyvisible --name "$HELP_TITLE" | head -n1) || fail "no help window"
settled_shot help-open
info=$(xwininfo -id "$HID")
help_x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
[ "$help_x" -ge $((X + WIDTH)) ] || fail "the help window covers the game (x $help_x)"

# The game goes on beside it: a piece moves.
xdotool windowactivate --sync "$WID" 2>/dev/null || true
press_cell 2 1
shot_until help-moved different_shots help-moved help-open || fail "a press on a piece did nothing while help is open"
cell_is_empty help-moved 2 1 || fail "the piece did not move into the empty cell"

send_key F1
sleep 0.5
[ "$(count_windows "$HELP_TITLE")" = 1 ] || fail "F1 again opened a second help window"

xdotool windowactivate --sync "$HID" 2>/dev/null || true
press_keys Escape
wait_gone "$HELP_TITLE" || fail "Escape did not close the help window"

end_with_f4
[ "$EXIT_CODE" = 0 ] || fail "the program did not end cleanly"
echo "e2e help: all passed"
