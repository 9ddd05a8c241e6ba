#!/usr/bin/env bash
# Finding a photo as a player does: the open dialog starts in the pictures folder showing the
# designed entry (JPEG only), the added entry shows every photo, a HEIC selected with the
# keyboard is previewed beside the list, and Enter puts it on the board.
source "$(dirname "$0")/e2e_lib.sh"

pictures=$(mktemp -d)
trap 'cleanup_app; rm -rf "$pictures"' EXIT
nine_colours "$pictures" 1200x900 +repage "PNG24:$pictures/nine.png"
heif-enc -q 90 "$pictures/nine.png" -o "$pictures/IMG_0412.HEIC" >/dev/null
convert -size 800x600 gradient:orange-purple "$pictures/IMG_0413.JPG"
convert -size 640x400 xc:skyblue "$pictures/screenshot.png"
rm "$pictures"/r?.png "$pictures/nine.png"
echo "XDG_PICTURES_DIR=\"$pictures\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"

# How much of the open dialog's right-hand part (where the preview sits) is near 'colour'.
preview_share() { # shot colour
    local dialog info x y w h
    dialog=$(xdotool search --onlyvisible --name '^画像を開く$' | head -n1)
    info=$(xwininfo -id "$dialog")
    x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    w=$(awk '/^ *Width:/ {print $2}' <<<"$info")
    h=$(awk '/^ *Height:/ {print $2}' <<<"$info")
    convert "$SHOTS/$1.png" -crop "$((w * 2 / 5))x${h}+$((x + w * 3 / 5))+$y" +repage \
        -fuzz 12% -fill white -opaque "$2" -fill black +opaque white -format '%[fx:mean]' info:
}
has_preview() { # shot
    awk -v r="$(preview_share "$1" '#ff0000')" -v b="$(preview_share "$1" '#0000ff')" \
        'BEGIN { exit !(r > 0.01 && b > 0.01) }' || { mismatch="no nine-colour preview in $1"; return 1; }
}

start_app
send_key ctrl+l
timeout 10 xdotool search --sync --onlyvisible --name '^画像を開く$' >/dev/null || fail "no open dialog"
sleep 0.5
shot finddialog-designed-entry
# The file type list: from the name field, Tab; four entries down is the added one.
xdotool key alt+n Tab
sleep 0.2
xdotool key Down Down Down Down
sleep 0.5
# Into the list, onto its first file: IMG_0412.HEIC.
xdotool key alt+n shift+Tab Home
shot_until finddialog-heic-preview has_preview finddialog-heic-preview || fail "$mismatch"
# Chosen by its name, as the dialog shows it.
xdotool key alt+n
type_text "IMG_0412.HEIC"
sleep 0.2
xdotool key Return
wait_gone '^画像を開く$' || fail "the dialog did not take the previewed file"
shot_until finddialog-heic-board photo_shown finddialog-heic-board || fail "the HEIC on the board: $mismatch"
end_with_f4
[ "$EXIT_CODE" = 0 ] || fail "the program did not end cleanly"
echo "e2e finddialog: all passed"
