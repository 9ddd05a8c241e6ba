#!/usr/bin/env bash
# Pictures that used to fail or hang: a 16-bit PNG and a 48-megapixel BMP load; a JPEG made to
# decode for minutes leaves the window alive, and Escape ends the wait.
source "$(dirname "$0")/e2e_lib.sh"

pictures=$(mktemp -d)
trap 'cleanup_app; rm -rf "$pictures"' EXIT
"$MAKEPICTURES" nine 6000 4000 "$pictures/deep.png" deep
"$MAKEPICTURES" nine 8000 6000 "$pictures/large.bmp"
"$MAKEPICTURES" slowjpeg "$pictures/slow.jpg" 20000

helper_running() { [ -n "$(app_helpers)" ]; }

start_app
for picture in deep.png large.bmp; do
    send_key ctrl+s
    open_and_type "$pictures/$picture"
    shot_until "large-$picture" photo_shown "large-$picture" || fail "$picture: $mismatch"
    cell_is_empty "large-$picture" 2 2 || fail "$picture: the board is not solved after loading"
done

settled_shot large-before-slow
open_and_type "$pictures/slow.jpg"
helper_running || fail "no decoder is at work on the slow picture"
# While the helper works, the window is drawn as it was before the dialog opened, not left
# with the dialog's remains.
shot_until large-during-slow same_shots large-during-slow large-before-slow \
    || fail "the window was not repainted while the picture decodes"
helper_running || fail "the decoder stopped before Escape"
press_cell 2 1 # held off: no move while the picture decodes
send_key Escape
for _ in $(seq 1 20); do
    helper_running || break
    sleep 0.1
done
helper_running && fail "Escape did not end the decoder"
shot_until large-after-escape same_shots large-after-escape large-before-slow \
    || fail "the slow picture or the held-off press changed the window"
press_cell 2 1 # and input is back
shot_until large-moved different_shots large-moved large-before-slow || fail "a press after Escape did nothing"

end_with_f4
[ "$EXIT_CODE" = 0 ] || fail "the program did not end cleanly"
echo "e2e largepictures: all passed"
