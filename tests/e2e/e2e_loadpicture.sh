#!/usr/bin/env bash
# Loading a picture through the real file dialog: a photo, a broken file, and Escape.
source "$(dirname "$0")/e2e_lib.sh"

pictures=$(mktemp -d)
trap 'cleanup_app; rm -rf "$pictures"' EXIT
# A 1200 x 900 photo of nine flat colours, one per cell, with a Japanese name and an upper-case
# extension, and a file that only looks like a picture.
nine_colours "$pictures" 1200x900 -quality 95 "$pictures/写真.JPG"
echo "not a picture" >"$pictures/broken.jpg"

start_app
send_key ctrl+s
shot load-scrambled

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
press_keys Escape
wait_gone '^画像を開く$' || fail "Escape did not close the dialog"
shot_until load-after-escape same_shots load-after-escape load-before-escape \
    || fail "Escape in the dialog changed the board"

end_with_f4
[ "$EXIT_CODE" = 0 ] || fail "the program did not end cleanly"

# A file whose name would retitle the terminal and clear it: its failure is told with the
# control characters made visible.
hostile="$XDG_CONFIG_HOME/x"$'\e]0;PWNED\a\e[2J'".png"
printf 'not a picture' >"$hostile"
start_app "$APP" "$hostile"
for _ in $(seq 1 40); do
    grep -q 'PWNED' "$XDG_CONFIG_HOME/stderr" && break
    sleep 0.25
done
grep -qF 'x\x1b]0;PWNED\x07\x1b[2J.png' "$XDG_CONFIG_HOME/stderr" || fail "the name was not made visible: $(cat -v "$XDG_CONFIG_HOME/stderr")"
if grep -q $'\e' "$XDG_CONFIG_HOME/stderr"; then fail "an escape character reached the terminal"; fi
end_with_f4
echo "e2e loadpicture: all passed"
