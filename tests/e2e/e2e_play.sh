#!/usr/bin/env bash
# Start-up, moves, shuffle, exit and the kept position, in a real window.
source "$(dirname "$0")/e2e_lib.sh"

start_app
settled_shot play-start
[ "$WIDTH" = 414 ] || fail "window is $WIDTH wide"
cell_is_empty play-start 2 2 || fail "the empty cell is not empty at start"
for c in "0 0" "1 1" "2 1" "1 2"; do
    ! cell_is_empty play-start $c || fail "cell $c is empty at start"
done

# Piece 0 is not beside the empty cell: nothing moves.
press_cell 0 0
settled_shot play-illegal
same_shots play-start play-illegal || fail "a press on a piece away from the empty cell changed the screen"

# Piece 5 above the empty cell slides down, with the right button.
press_cell 2 1 3
shot_until play-moved cell_is_empty play-moved 2 1 || fail "(2,1) is not empty after the move"
[ "$(cell_difference play-start 2 1 play-moved 2 2)" = 0 ] || fail "piece 5 did not land on (2,2)"

# Ctrl+S scrambles the board.
send_key ctrl+s
shot_until play-shuffled different_shots play-moved play-shuffled || fail "Ctrl+S changed nothing"

# F4 saves the position and ends the program.
end_with_f4
[ "$EXIT_CODE" = 0 ] || fail "F4 did not end the program cleanly"
grep -q '^Top=' "$SETTINGS" && grep -q '^Left=' "$SETTINGS" || fail "no position in $SETTINGS"
first_x=$X first_y=$Y

# The next start opens where the last one ended; closing the window saves again.
start_app
[ "$X,$Y" = "$first_x,$first_y" ] || fail "reopened at $X,$Y, not $first_x,$first_y"
saved=$(cat "$SETTINGS")
# Alt+F4 is the window manager's close command: a close request, like the close box.
send_key alt+F4
wait_exit
[ "$EXIT_CODE" = 0 ] || fail "closing the window did not end the program cleanly"
[ "$(cat "$SETTINGS")" = "$saved" ] || fail "the position moved between runs"

# A position stored elsewhere is used.
printf '[Setting]\nTop=3000\nLeft=4500\n' >"$SETTINGS"
start_app
end_with_f4
grep -q '^Top=3000$' "$SETTINGS" && grep -q '^Left=4500$' "$SETTINGS" || fail "stored position not kept: $(cat "$SETTINGS")"

# Without its default picture the program says why and ends with code 1.
lonely=$(mktemp -d)
cp "$APP" "$lonely/"
"$lonely/luminata" 2>"$lonely/err" &
app_pid=$!
WID=$(timeout 20 xdotool search --sync --onlyvisible --name '^ルミナータ$' | head -n1) || fail "no error window"
shot play-no-picture
# Return until it ends: on a loaded machine the message can take seconds to have the focus.
for _ in $(seq 1 20); do
    kill -0 "$app_pid" 2>/dev/null || break
    send_key Return
    sleep 1
done
wait_exit
[ "$EXIT_CODE" = 1 ] || fail "a missing picture did not end with code 1"
grep -q 'Test.bmp' "$lonely/err" || fail "the report does not name Test.bmp"
grep -q '^Top=3000$' "$SETTINGS" || fail "the settings changed"
rm -rf "$lonely"
echo "e2e play: all passed"
