#!/usr/bin/env bash
# Finding a photo as a player does: the open dialog starts in the pictures folder showing the
# designed entry (JPEG only), at a size that shows names and sizes beside the preview; the added
# entry shows every photo, a HEIC selected with the keyboard is previewed beside the list, so is
# a name typed in the name field, and Enter puts it on the board. The dialog's size is kept for
# the next run in a section of its own, beside the window position.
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
    # Black all but the pixels near the colour, then those white: not the other way round, where
    # the dialog's light grey, near white, would count as well.
    convert "$SHOTS/$1.png" -crop "$((w * 2 / 5))x${h}+$((x + w * 3 / 5))+$y" +repage \
        -fuzz 12% -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:mean]' info:
}
has_preview() { # shot
    awk -v r="$(preview_share "$1" '#ff0000')" -v b="$(preview_share "$1" '#0000ff')" \
        'BEGIN { exit !(r > 0.01 && b > 0.01) }' || { mismatch="no nine-colour preview in $1"; return 1; }
}
# The sky-blue screenshot previewed, and the nine colours no longer.
has_sky_preview() { # shot
    awk -v s="$(preview_share "$1" '#87ceeb')" -v r="$(preview_share "$1" '#ff0000')" \
        'BEGIN { exit !(s > 0.05 && r < 0.001) }' || { mismatch="no sky-blue preview alone in $1"; return 1; }
}
dialog_size() {
    local info
    info=$(xwininfo -id "$(xdotool search --onlyvisible --name '^画像を開く$' | head -n1)")
    echo "$(awk '/^ *Width:/ {print $2}' <<<"$info") $(awk '/^ *Height:/ {print $2}' <<<"$info")"
}

start_app
send_key ctrl+l
timeout 10 xdotool search --sync --onlyvisible --name '^画像を開く$' >/dev/null || fail "no open dialog"
sleep 0.5
shot finddialog-designed-entry
read -r width height <<<"$(dialog_size)"
[ "$width" -ge 780 ] && [ "$height" -ge 480 ] || fail "the dialog opened at ${width}x$height, under 780x480"
# The file type list: from the name field, Tab; four entries down is the added one.
press_keys alt+n Tab
sleep 0.2
press_keys Down Down Down Down
sleep 0.5
# Into the list, onto its first file: IMG_0412.HEIC. Coming in, the list only marks a file; End
# and Home select one, which Open would take.
press_keys alt+n shift+Tab End Home
shot_until finddialog-heic-preview has_preview finddialog-heic-preview || fail "$mismatch"
# A name typed in the name field: its preview replaces the one of the file selected before.
press_keys alt+n ctrl+a
type_text "screenshot.png"
shot_until finddialog-typed-preview has_sky_preview finddialog-typed-preview || fail "$mismatch"
# Chosen by its name, as the dialog shows it; previewed again before Enter takes it.
press_keys ctrl+a
type_text "IMG_0412.HEIC"
shot_until finddialog-typed-heic-preview has_preview finddialog-typed-heic-preview || fail "$mismatch"
press_keys Return
wait_gone '^画像を開く$' || fail "the dialog did not take the previewed file"
shot_until finddialog-heic-board photo_shown finddialog-heic-board || fail "the HEIC on the board: $mismatch"
end_with_f4
[ "$EXIT_CODE" = 0 ] || fail "the program did not end cleanly"
# Kept for the next run, in a section of its own; the window position still written beside it.
grep -qx "Width=$width" "$SETTINGS" && grep -qx "Height=$height" "$SETTINGS" \
    || fail "the dialog's size is not kept: $(cat "$SETTINGS")"
grep -qx '\[OpenDialog\]' "$SETTINGS" && grep -q '^Top=' "$SETTINGS" && grep -q '^Left=' "$SETTINGS" \
    || fail "settings as written: $(cat "$SETTINGS")"

# The next run opens it at that size; the player makes it larger, cancels and quits; the run
# after opens it larger.
open_dialog() {
    start_app
    send_key ctrl+l
    timeout 10 xdotool search --sync --onlyvisible --name '^画像を開く$' >/dev/null || fail "no open dialog"
    sleep 0.5
}
open_dialog
[ "$(dialog_size)" = "$width $height" ] || fail "the next run opened the dialog at $(dialog_size), not ${width}x$height"
xdotool windowsize --sync "$(xdotool search --onlyvisible --name '^画像を開く$' | head -n1)" 900 640
sleep 0.3
[ "$(dialog_size)" = "900 640" ] || fail "the window manager gave the dialog $(dialog_size), not 900x640"
press_keys Escape
wait_gone '^画像を開く$' || fail "Escape did not close the dialog"
end_with_f4
open_dialog
shot finddialog-kept-size
[ "$(dialog_size)" = "900 640" ] || fail "the dialog opened at $(dialog_size) after a restart, not 900x640"
press_keys Escape
wait_gone '^画像を開く$' || fail "Escape did not close the dialog"
end_with_f4
echo "e2e finddialog: all passed"
