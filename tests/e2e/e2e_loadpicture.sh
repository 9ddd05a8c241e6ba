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

open_and_type() {
    send_key ctrl+l
    timeout 10 xdotool search --sync --onlyvisible --name '^画像を開く$' >/dev/null || fail "no open dialog"
    sleep 0.3
    # Slowly: xdotool remaps a spare key for every character outside the keymap (the Japanese
    # name), and a fast typist loses some of them.
    xdotool type --delay 60 "$1"
    sleep 0.2
    xdotool key Return
    sleep 0.8
}

start_app
send_key ctrl+s
shot load-scrambled

open_and_type "$pictures/写真.JPG"
shot load-photo
expected=("255,0,0" "0,255,0" "0,0,255" "255,255,0" "255,0,255" "0,255,255" "128,0,0" "0,128,0")
for k in 0 1 2 3 4 5 6 7; do
    colour=$(cell_colour load-photo $((k % 3)) $((k / 3)))
    near "$colour" "${expected[$k]}" || fail "piece $k shows $colour, not ${expected[$k]}"
done
cell_is_empty load-photo 2 2 || fail "the board is not solved after loading"

open_and_type "$pictures/broken.jpg"
shot load-broken
[ "$(difference "$SHOTS/load-photo.png" "$SHOTS/load-broken.png")" = 0 ] || fail "a broken file changed the window"
xdotool search --onlyvisible --name '^画像を開く$' >/dev/null 2>&1 && fail "the dialog is still open"

send_key ctrl+s
shot load-before-escape
send_key ctrl+l
timeout 10 xdotool search --sync --onlyvisible --name '^画像を開く$' >/dev/null || fail "no open dialog"
shot load-dialog
xdotool key Escape
shot load-after-escape
[ "$(difference "$SHOTS/load-before-escape.png" "$SHOTS/load-after-escape.png")" = 0 ] \
    || fail "Escape in the dialog changed the board"

end_with_f4
[ "$EXIT_CODE" = 0 ] || fail "the program did not end cleanly"
echo "e2e loadpicture: all passed"
