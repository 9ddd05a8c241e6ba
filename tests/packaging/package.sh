#!/usr/bin/env bash
# The Debian package: built from the build folder, its control fields, its files, lintian, the
# software-centre entry and the desktop entry; then unpacked and started with a photo given on
# the command line (relative, Japanese, with a space), and with a broken one.
build=$1
source_dir=$2
export APP=$build/luminata SHOTS=$build/screenshots
source "$source_dir/tests/e2e/e2e_lib.sh"
work=$(mktemp -d)
trap 'cleanup_app; rm -rf "$work"' EXIT

cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >/dev/null || fail "cpack failed"
deb=$(ls "$work"/out/luminata_1.00_*.deb) || fail "no luminata_1.00_<arch>.deb"
[ "$(basename "$deb")" = "luminata_1.00_$(dpkg --print-architecture).deb" ] || fail "package named $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = luminata ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.00 ] || fail "Version: $(field Version)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
depends=$(field Depends)
for needed in libqt6widgets6 libqt6gui6 libseccomp2 libheif1 libjxl0.7 libc6 fonts-ipafont-gothic qt6-image-formats-plugins \
              qt6-translations-l10n qt6-qpa-plugins; do
    grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for path in ./usr/lib/luminata/luminata ./usr/lib/luminata/luminata-decode ./usr/lib/luminata/Test.bmp \
            ./usr/lib/luminata/kelmo.hlp ./usr/bin/luminata ./usr/share/applications/jp.luminata.Luminata.desktop \
            ./usr/share/metainfo/jp.luminata.Luminata.metainfo.xml ./usr/share/man/man6/luminata.6.gz \
            ./usr/share/icons/hicolor/256x256/apps/luminata.png ./usr/share/doc/luminata/copyright; do
    grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
grep -q 'testhooks' <<<"$contents" && fail "the package carries the test build of the decoder"

report=$(lintian "$deb" 2>&1 | grep -v 'running with root privileges')
echo "$report"
grep -q '^E:' <<<"$report" && fail "lintian reports errors"

root="$work/root"
dpkg-deb -x "$deb" "$root"
# Both programs carry Debian's hardening: full RELRO bound at start, PIE, the stack protector
# and the checked buffer functions of _FORTIFY_SOURCE.
for program in "$root/usr/lib/luminata/luminata" "$root/usr/lib/luminata/luminata-decode"; do
    name=$(basename "$program")
    readelf -lW "$program" | grep -q GNU_RELRO || fail "$name: no RELRO"
    readelf -dW "$program" | grep -qE 'FLAGS.*BIND_NOW' || fail "$name: not bound at start (partial RELRO)"
    readelf -dW "$program" | grep -qE 'FLAGS_1.*PIE' || fail "$name: not position-independent"
    symbols=$(readelf --dyn-syms -W "$program")
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name: no stack protector"
    grep -qE '__[a-z_]+_chk@' <<<"$symbols" || fail "$name: no fortified functions"
done
appstreamcli validate --no-net "$root/usr/share/metainfo/jp.luminata.Luminata.metainfo.xml" || fail "metainfo"
desktop-file-validate "$root/usr/share/applications/jp.luminata.Luminata.desktop" || fail "desktop entry"
grep -qx 'Exec=luminata %f' "$root/usr/share/applications/jp.luminata.Luminata.desktop" || fail "no Exec=luminata %f"

# Without a display, --version still answers.
[ "$(env -u DISPLAY "$root/usr/bin/luminata" --version)" = "ルミナータ Ver 1.00" ] || fail "--version"

# Opened with a photo, as a file manager does, from the photo's folder with a relative name.
mkdir -p "$work/写真 フォルダー"
nine_colours "$work/写真 フォルダー" 900x600 "$work/写真 フォルダー/夏の 思い出.png"
cd "$work/写真 フォルダー"
start_app "$root/usr/bin/luminata" "夏の 思い出.png"
shot_until package-argument photo_shown package-argument || fail "the photo given on the command line: $mismatch"
cell_is_empty package-argument 2 2 || fail "the board is not solved"
end_with_f4
[ "$EXIT_CODE" = 0 ] || fail "the program did not end cleanly"

# A broken photo leaves the default picture, one line on standard error, and the game goes on.
echo "not a picture" >broken.jpg
start_app "$APP" # the build's own, for the default picture to compare with
settled_shot package-default
end_with_f4
start_app "$root/usr/bin/luminata" broken.jpg
for _ in $(seq 1 50); do
    grep -q 'broken.jpg' "$XDG_CONFIG_HOME/stderr" && break
    sleep 0.1
done
[ "$(grep -c 'broken.jpg' "$XDG_CONFIG_HOME/stderr")" = 1 ] || fail "not one line on standard error about broken.jpg"
shot_until package-broken same_shots package-broken package-default || fail "a broken photo changed the window"
end_with_f4
[ "$EXIT_CODE" = 0 ] || fail "the program did not end cleanly after a broken photo"
echo "package: all passed"
