#!/usr/bin/env bash
# Loading a picture through the real file dialog: a photo, a broken file, and Escape.
source "$(dirname "$0")/e2e_lib.sh"

pictures=$(mktemp -d)
trap 'cleanup_app; rm -rf "$pictures"' EXIT
# A 1200 x 900 photo of nine flat colours, one per cell, with a Japanese name and an upper-case
# extension, and a file that only looks like a picture.
row() { convert -size 400x300 "xc:$1" "xc:$2" "xc:$3" +append "$4"; }
row '#ff0000' '#00ff00' '#0000ff' "$pictures/r0.png"
row '#ffff00' '#ff00ff' '#00ffff' "$pictures/r1.png"
row '#800000' '#008000' '#000080' "$pictures/r2.png"
convert "$pictures/r0.png" "$pictures/r1.png" "$pictures/r2.png" -append -quality 95 "$pictures/写真.JPG"
echo "not a picture" >"$pictures/broken.jpg"

near() { # "r,g,b" "r,g,b": within 40 on every channel
    awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, ","); split(b, y, ",");
        for (i = 1; i <= 3; i++) if (x[i] - y[i] > 40 || y[i] - x[i] > 40) exit 1 }'
}

# Chooses $1 in the open dialog by typing its name. Should a keystroke still go astray, the
# dialog answers with its own "file not found" box; then the name is typed again.
open_and_type() {
    send_key ctrl+l
    timeout 10 xdotool search --sync --onlyvisible --name '^画像を開く$' >/dev/null || fail "no open dialog"
    sleep 0.3
    local attempt
    for attempt in 1 2 3; do
        type_text "$1"
        sleep 0.2
        xdotool key Return
        wait_gone '^画像を開く$' && return 0
        [ "$(count_windows '^画像を開く$')" = 2 ] || break
        echo "the dialog did not find the typed name; typing it again" >&2
        xdotool key Return
        sleep 0.5
        xdotool key ctrl+a
    done
    shot load-dialog-stuck
    fail "the dialog did not take the name $1"
}

# True when every piece of shot $1 shows the colour of its cell of the photo; else says which
# does not in $mismatch.
photo_shown() {
    local k colour
    for k in 0 1 2 3 4 5 6 7; do
        colour=$(cell_colour "$1" $((k % 3)) $((k / 3)))
        near "$colour" "${expected[$k]}" || { mismatch="piece $k shows $colour, not ${expected[$k]}"; return 1; }
    done
}

start_app
send_key ctrl+s
shot load-scrambled

expected=("255,0,0" "0,255,0" "0,0,255" "255,255,0" "255,0,255" "0,255,255" "128,0,0" "0,128,0")
open_and_type "$pictures/写真.JPG"
shot_until load-photo photo_shown load-photo || fail "$mismatch"
cell_is_empty load-photo 2 2 || fail "the board is not solved after loading"

open_and_type "$pictures/broken.jpg"
shot_until load-broken same_shots load-broken load-photo || fail "a broken file changed the window"
xdotool search --onlyvisible --name '^画像を開く$' >/dev/null 2>&1 && fail "the dialog is still open"

send_key ctrl+s
settled_shot load-before-escape
send_key ctrl+l
timeout 10 xdotool search --sync --onlyvisible --name '^画像を開く$' >/dev/null || fail "no open dialog"
shot load-dialog
xdotool key Escape
wait_gone '^画像を開く$' || fail "Escape did not close the dialog"
shot_until load-after-escape same_shots load-after-escape load-before-escape \
    || fail "Escape in the dialog changed the board"

end_with_f4
[ "$EXIT_CODE" = 0 ] || fail "the program did not end cleanly"
echo "e2e loadpicture: all passed"
