#!/usr/bin/env bash
# Installs into a temporary prefix, checks the desktop entry, and starts the program through
# its link in bin/: it must find its own folder, its picture and its decoder there.
build=$1
source_dir=$2
export APP=$build/luminata SHOTS=$build/screenshots
source "$source_dir/tests/e2e/e2e_lib.sh"
prefix=$(mktemp -d)
pictures=$(mktemp -d)
trap 'cleanup_app; rm -rf "$prefix" "$pictures"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
lib=$(find "$prefix" -path '*/luminata/luminata' -type f)
folder=$(dirname "$lib")
[ -x "$lib" ] && [ -f "$folder/Test.bmp" ] || fail "program and picture not together"
[ -x "$folder/luminata-decode" ] || fail "no decoder beside the program"
[ -f "$folder/kelmo.hlp" ] || fail "no help document beside the program"
[ -e "$folder/luminata-decode-testhooks" ] && fail "the test build of the decoder was installed"
[ -L "$prefix/bin/luminata" ] || fail "no link in bin/"
for size in 32 64 128 256; do
    [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/luminata.png" ] || fail "no ${size}px icon"
done
desktop-file-validate "$prefix/share/applications/jp.luminata.Luminata.desktop"

# Started through the link from elsewhere, it builds its board, loads a picture through the
# installed decoder, shows its help, then F4 ends it.
nine_colours "$pictures" 600x450 "$pictures/photo.png"
cd /
start_app "$prefix/bin/luminata"
send_key ctrl+l
timeout 10 xdotool search --sync --onlyvisible --name '^画像を開く$' >/dev/null || fail "no open dialog"
[ -n "$(app_helpers "$folder/luminata-decode")" ] || fail "the installed decoder is not the one at work"
press_keys Escape
wait_gone '^画像を開く$' || fail "Escape did not close the dialog"
open_and_type "$pictures/photo.png"
shot_until install-photo photo_shown install-photo || fail "$mismatch"
# F1 shows the installed help document: the window takes the document's title, which a
# missing document would not give it.
send_key F1
timeout 10 xdotool search --sync --onlyvisible --name '^ルミナータ ヘルプ$' >/dev/null || fail "no help document shown"
end_with_f4
[ "$EXIT_CODE" = 0 ] || fail "the program did not end cleanly"
grep -q '^Top=' "$SETTINGS" || fail "no position kept"
echo "install: all passed"
