#!/usr/bin/env bash
# Photos as phones and new cameras save them: a HEIC, a JPEG XL, and an AVIF stored on its side
# with a rotation to show it upright, each typed into the real dialog, each on the board the
# right way up.
source "$(dirname "$0")/e2e_lib.sh"

pictures=$(mktemp -d)
trap 'cleanup_app; rm -rf "$pictures"' EXIT
# Plain 24-bit: heif-enc 1.15 misreads palette PNGs.
nine_colours "$pictures" 1200x900 +repage "PNG24:$pictures/upright.png"
heif-enc -q 90 "$pictures/upright.png" -o "$pictures/photo.heic" >/dev/null
cjxl "$pictures/upright.png" "$pictures/photo.jxl" -q 90 >/dev/null 2>&1
# Stored turned a quarter clockwise, with a quarter anticlockwise to show it: upright again.
convert "$pictures/upright.png" -rotate 90 "PNG24:$pictures/sideways.png"
avifenc --irot 1 --min 5 --max 15 "$pictures/sideways.png" "$pictures/photo.avif" >/dev/null

start_app
for picture in photo.heic photo.avif photo.jxl; do
    send_key ctrl+s
    open_and_type "$pictures/$picture"
    shot_until "phone-$picture" photo_shown "phone-$picture" || fail "$picture: $mismatch"
    cell_is_empty "phone-$picture" 2 2 || fail "$picture: the board is not solved after loading"
done

end_with_f4
[ "$EXIT_CODE" = 0 ] || fail "the program did not end cleanly"
echo "e2e phonephotos: all passed"
