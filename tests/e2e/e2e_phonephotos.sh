#!/usr/bin/env bash
# Photos as phones and new cameras save them: a HEIC, a JPEG XL, an AVIF stored on its side
# with a rotation to show it upright, and HEIF files with thumbnails good and bad, each typed
# into the real dialog, each on the board the right way up.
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

# Thumbnails: a true one (which the board takes), and makeheif's, whose top-left cell is white
# so that the board tells whether it was taken: it must be where it is a scaled copy of the
# photo, turned as the photo is, and must not be where its proportions or its turn differ.
heif-enc -q 90 -t 320 "$pictures/upright.png" -o "$pictures/thumb.heic" >/dev/null
"$MAKEHEIF" "$pictures/marked.heic" heic 1200x900 1 400x300 1
"$MAKEHEIF" "$pictures/square-thumb.heic" heic 1200x900 1 400x400 1
"$MAKEHEIF" "$pictures/turned-thumb.avif" avif 1200x900 6 400x300 6
"$MAKEHEIF" "$pictures/unturned-thumb.heic" heic 1200x900 6 400x300 1
# The major brand libheif's own pictures carry, with 'heic' among the compatible ones.
"$MAKEHEIF" "$pictures/plain.heic" heic 1200x900 1
python3 -c 'import sys; d = bytearray(open(sys.argv[1], "rb").read()); assert d[4:12] == b"ftypheic"; d[8:12] = b"mif1"; open(sys.argv[2], "wb").write(d)' \
    "$pictures/plain.heic" "$pictures/brand.heif"

upright="0 1 2 3 4 5 6 7"
turned="6 3 0 7 4 1 8 5" # the fixture turned a quarter clockwise
# picture, the cell each piece shows, the piece that shows the thumbnail's white mark (-1: none)
fixtures=(
    "photo.heic|$upright|-1"
    "photo.avif|$upright|-1"
    "photo.jxl|$upright|-1"
    "thumb.heic|$upright|-1"
    "marked.heic|$upright|0"
    "square-thumb.heic|$upright|-1"
    "turned-thumb.avif|$turned|2"
    "unturned-thumb.heic|$turned|-1"
    "brand.heif|$upright|-1"
)

start_app
for fixture in "${fixtures[@]}"; do
    IFS='|' read -r picture cells marked <<<"$fixture"
    send_key ctrl+s
    open_and_type "$pictures/$picture"
    shot_until "phone-$picture" photo_shown "phone-$picture" "$cells" "$marked" || fail "$picture: $mismatch"
    cell_is_empty "phone-$picture" 2 2 || fail "$picture: the board is not solved after loading"
done

end_with_f4
[ "$EXIT_CODE" = 0 ] || fail "the program did not end cleanly"
echo "e2e phonephotos: all passed"
