#!/usr/bin/env bash
# The Debian package: built from the build folder, its control fields, its files, lintian, the
# software-centre entry and the desktop entry, the version in every place that shows it; then
# unpacked and started with a photo given on the command line (relative, Japanese, with a
# space), and with a broken one.
# Usage: package.sh BUILD SOURCE VERSION FORTIFIED (the project's version, as CMake has it;
# whether the build is optimised, so that _FORTIFY_SOURCE applies: yes or no)
build=$1
source_dir=$2
version=$3
fortified=$4
export APP=$build/luminata SHOTS=$build/screenshots
source "$source_dir/tests/e2e/e2e_lib.sh"
work=$(mktemp -d)
trap 'cleanup_app; rm -rf "$work"' EXIT

cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >/dev/null || fail "cpack failed"
deb=$(ls "$work"/out/luminata_"$version"_*.deb) || fail "no luminata_${version}_<arch>.deb"
[ "$(basename "$deb")" = "luminata_${version}_$(dpkg --print-architecture).deb" ] || fail "package named $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = luminata ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
depends=$(field Depends)
# Patterns: the libraries' package names carry their ABI, which differs between releases.
for needed in 'libqt6widgets6(t64)?' 'libqt6gui6(t64)?' libseccomp2 libheif1 'libjxl0\.[0-9]+' 'libavif[0-9]+' libc6 \
              fonts-ipafont-gothic qt6-image-formats-plugins qt6-translations-l10n qt6-qpa-plugins; do
    grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
# Where libheif's codecs are plugins, the HEVC decoder is asked for by name.
if [ -d "$(pkg-config --variable=libdir libheif)/libheif/plugins" ]; then
    grep -qE "(^|, )libheif-plugin-libde265( |,|$)" <<<"$depends" || fail "Depends lacks the HEVC plugin: $depends"
fi

# The names alone, as tar lists them (no column of a verbose listing to count).
contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -tf -)
for path in ./usr/lib/luminata/luminata ./usr/lib/luminata/luminata-decode ./usr/lib/luminata/Test.bmp \
            ./usr/lib/luminata/decoders/heic.so ./usr/lib/luminata/decoders/avif.so ./usr/lib/luminata/decoders/jxl.so \
            ./usr/lib/luminata/kelmo.hlp ./usr/games/luminata ./usr/share/applications/jp.luminata.Luminata.desktop \
            ./usr/share/metainfo/jp.luminata.Luminata.metainfo.xml ./usr/share/man/man6/luminata.6.gz \
            ./usr/share/icons/hicolor/256x256/apps/luminata.png ./usr/share/doc/luminata/copyright; do
    grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
grep -q 'testhooks' <<<"$contents" && fail "the package carries the test build of the decoder"
# The program in one place: Debian's games live in /usr/games, and nothing in /usr/bin.
grep -q '^\./usr/bin/' <<<"$contents" && fail "the package has /usr/bin: $(grep '^\./usr/bin/' <<<"$contents")"
[ "$(grep -c '/luminata$' <<<"$contents")" = 2 ] || fail "more than the program and its link: $(grep '/luminata$' <<<"$contents")"

# Judged by lintian's exit code, not by reading its report.
lintian --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"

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
    [ "$fortified" = no ] || grep -qE '__[a-z_]+_chk@' <<<"$symbols" || fail "$name: no fortified functions"
done
appstreamcli validate --no-net "$root/usr/share/metainfo/jp.luminata.Luminata.metainfo.xml" || fail "metainfo"
desktop-file-validate "$root/usr/share/applications/jp.luminata.Luminata.desktop" || fail "desktop entry"
grep -qx 'Exec=luminata %f' "$root/usr/share/applications/jp.luminata.Luminata.desktop" || fail "no Exec=luminata %f"
[ "$(readlink "$root/usr/games/luminata")" = ../lib/luminata/luminata ] || fail "/usr/games/luminata is no link to the program"

# The version, written once in CMake, in every place that shows it: the command line (which
# works without a display), the software-centre entry, the manual page, the help document and
# the changelog; tst_form2 checks the version window's line.
[ "$(env -u DISPLAY "$root/usr/games/luminata" --version)" = "ルミナータ Ver $version" ] || fail "--version"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/jp.luminata.Luminata.metainfo.xml" || fail "metainfo version"
zcat "$root/usr/share/man/man6/luminata.6.gz" | head -n1 | grep -qF "\"ルミナータ $version\"" || fail "manual page version"
grep -qF "（Ver $version）" "$root/usr/lib/luminata/kelmo.hlp" || fail "help document version"
zcat "$root/usr/share/doc/luminata/changelog.gz" | head -n1 | grep -qF "luminata ($version)" || fail "changelog version"
for file in "$root/usr/share/metainfo/jp.luminata.Luminata.metainfo.xml" "$root/usr/lib/luminata/kelmo.hlp"; do
    grep -q '@PROJECT_VERSION@' "$file" && fail "$file: the version was not filled in"
done

# Opened with a photo, as a file manager does, from the photo's folder with a relative name.
mkdir -p "$work/写真 フォルダー"
nine_colours "$work/写真 フォルダー" 900x600 "$work/写真 フォルダー/夏の 思い出.png"
cd "$work/写真 フォルダー"
start_app "$root/usr/games/luminata" "夏の 思い出.png"
shot_until package-argument photo_shown package-argument || fail "the photo given on the command line: $mismatch"
cell_is_empty package-argument 2 2 || fail "the board is not solved"
end_with_f4
[ "$EXIT_CODE" = 0 ] || fail "the program did not end cleanly"

# A phone's photo named on the command line: the helper started for it loads that format's
# decoder module, from the package's own folder.
nine_colours "$work" 900x600 +repage "PNG24:$work/nine.png"
heif-enc -q 90 "$work/nine.png" -o "$work/写真.heic" >/dev/null || fail "heif-enc failed"
avifenc --min 5 --max 15 "$work/nine.png" "$work/写真.avif" >/dev/null || fail "avifenc failed"
cjxl "$work/nine.png" "$work/写真.jxl" -q 90 >/dev/null 2>&1 || fail "cjxl failed"
for format in heic avif jxl; do
    start_app "$root/usr/games/luminata" "$work/写真.$format"
    shot_until "package-$format" photo_shown "package-$format" \
        || fail "the $format photo given on the command line: $mismatch; $(cat "$XDG_CONFIG_HOME/stderr")"
    end_with_f4
    [ "$EXIT_CODE" = 0 ] || fail "the program did not end cleanly after the $format photo"
done

# A broken photo leaves the default picture, one line on standard error, and the game goes on.
echo "not a picture" >broken.jpg
start_app "$APP" # the build's own, for the default picture to compare with
settled_shot package-default
end_with_f4
start_app "$root/usr/games/luminata" broken.jpg
for _ in $(seq 1 50); do
    grep -q 'broken.jpg' "$XDG_CONFIG_HOME/stderr" && break
    sleep 0.1
done
[ "$(grep -c 'broken.jpg' "$XDG_CONFIG_HOME/stderr")" = 1 ] || fail "not one line on standard error about broken.jpg"
shot_until package-broken same_shots package-broken package-default || fail "a broken photo changed the window"
end_with_f4
[ "$EXIT_CODE" = 0 ] || fail "the program did not end cleanly after a broken photo"
echo "package: all passed"
