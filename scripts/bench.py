#!/usr/bin/env python3
"""Start-up, loading, play and memory of the puzzle against its baselines, in one table.

Every figure is the median of interleaved runs with min and max; every ratio is taken pair by
pair within the same run, since the machine is shared and noisy. Needs an X display (run it
under scripts/with-xvfb.sh) for the start-up figures.
"""
import argparse
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw).stdout


def summary(values):
    return statistics.median(values), min(values), max(values)


def row(name, unit, values, ratios=None, target=None):
    med, lo, hi = summary(values)
    line = f"| {name} | {med:.2f} {unit} | {lo:.2f} | {hi:.2f} |"
    if ratios:
        rm, rlo, rhi = summary(ratios)
        verdict = "" if target is None else (" ✓" if rm <= target else " ✗")
        line += f" {rm:.3f} ({rlo:.3f}–{rhi:.3f}){verdict} | {'' if target is None else '≤ ' + str(target)} |"
    else:
        line += " | |"
    return line


def screen_settles(bench, program, env, quiet_ms=2000, timeout_ms=20000):
    """Exec to the screen's last change before quiet_ms of none: (ms, hash), or None when
    nothing changed (a viewer that refused the file and ended)."""
    result = subprocess.run([os.path.join(bench, "screenwait"), str(quiet_ms), str(timeout_ms), *program], env=env,
                            capture_output=True, text=True)
    if result.returncode != 0:
        return None
    last, _first, _changes, digest = result.stdout.split()
    return float(last), digest


def differing_pixels(first, second):
    """Pixels of two screenshots of one size that differ by more than a fifth in a channel."""
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "20%", first, second, "null:"],
                            capture_output=True, text=True)
    if result.returncode == 2:
        raise SystemExit(f"bench: cannot compare {first} and {second}: {result.stderr}")
    return float(re.match(r"\s*([0-9.eE+-]+)", result.stderr).group(1))


def viewer_shows(bench, command, path, twin, pictures, env):
    shots = []
    for n, file in enumerate((twin, path)):
        shot = os.path.join(pictures, f"shot{n}.ppm")
        result = subprocess.run([os.path.join(bench, "screenwait"), "--shot", shot, "2000", "20000", *command, file],
                                env=env, capture_output=True, text=True)
        if result.returncode != 0:
            return False  # it ended without showing anything
        shots.append(shot)
    black = os.path.join(pictures, "black.ppm")
    if not os.path.exists(black):
        with open(shots[0], "rb") as shot:
            header = shot.readline() + shot.readline() + shot.readline()
        width, height = (int(v) for v in header.split()[1:3])
        with open(black, "wb") as out:
            out.write(header + bytes(3 * width * height))
    drawn = differing_pixels(shots[0], black)
    return drawn > 0 and differing_pixels(shots[0], shots[1]) <= 0.3 * drawn


def photo_set(pictures, scale):
    """The photos a player might open, made from one photo-like source: (key, title, path,
    extra arguments of the bare decode, the same picture as a lossless PNG)."""
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "samples", "example.heic")
    source = os.path.join(pictures, "source.png")
    w, h = 4032 // scale, 3024 // scale
    if os.path.exists(sample):
        # libheif's sample photo brought up to a phone's size, with a little grain so that it
        # compresses as a photo does, not as a smooth enlargement.
        run(["heif-convert", sample, os.path.join(pictures, "sample.png")])
        first = sorted(f for f in os.listdir(pictures) if f.startswith("sample") and f.endswith(".png"))[0]
        run(["convert", os.path.join(pictures, first), "-resize", f"{w}x{h}!", "-attenuate", "0.08",
             "+noise", "Gaussian", source])
    else:
        run(["convert", os.path.join(pictures, "phone.png"), "-resize", f"{w}x{h}!", source])

    def made(name, *command):
        path = os.path.join(pictures, name)
        run([part.replace("OUT", path) for part in command])
        return path
    photos = [
        ("heic", f"HEIC {w}×{h}, no thumbnail", made("p.heic", "heif-enc", "-q", "80", source, "-o", "OUT"), [], source),
        ("heic-thumb", f"HEIC {h}×{w} with a thumbnail",
         made("t.heic", "sh", "-c", f'convert "{source}" -rotate 90 "{pictures}/r.png" && '
              f'heif-enc -q 80 -t 320 "{pictures}/r.png" -o OUT'), ["--thumbnail"], os.path.join(pictures, "r.png")),
        ("heic-small", f"HEIC {2592 // scale}×{1944 // scale}",
         made("s.heic", "sh", "-c", f'convert "{source}" -resize {2592 // scale}x{1944 // scale}! "{pictures}/s.png" && '
              f'heif-enc -q 80 "{pictures}/s.png" -o OUT'), [], os.path.join(pictures, "s.png")),
        ("avif-small", f"AVIF {800 // scale}×{533 // scale}",
         made("s.avif", "sh", "-c", f'convert "{source}" -resize {800 // scale}x{533 // scale}! "{pictures}/a.png" && '
              f'avifenc -s 8 "{pictures}/a.png" OUT >/dev/null'), [], os.path.join(pictures, "a.png")),
        ("jpeg", "the same as JPEG (q 92)", made("p.jpg", "convert", source, "-quality", "92", "OUT"), [], source),
        ("png", "the same as PNG", source, [], source),
        ("jxl", "the same as JPEG XL", made("p.jxl", "cjxl", source, "OUT", "-q", "85"), [], source),
        ("avif", "the same as AVIF", made("p.avif", "avifenc", "-s", "8", "--min", "20", "--max", "30", source, "OUT"), [],
         source),
        ("webp", f"WebP {4096 // scale}×{4096 // scale}",
         made("p.webp", "sh", "-c", f'convert "{source}" -resize {4096 // scale}x{4096 // scale}! "{pictures}/w.png" && '
              f'convert "{pictures}/w.png" -quality 85 OUT'), [], os.path.join(pictures, "w.png")),
    ]
    if os.path.exists(sample):
        photos.append(("tiled", "libheif's tiled sample 1280×854 with a thumbnail", sample, ["--thumbnail"],
                       os.path.join(pictures, first)))
    return photos


def bare_decode(bench, key, path, extra, env):
    """The bare library's decode of the photo at the board's size, in its own process (ms)."""
    if key == "jpeg":
        command = ["djpeg", "-scale", "1/8", path]
    elif key == "png":
        ms, _, _ = run([os.path.join(bench, "loadbench"), "--read", path], env=env).split()
        return float(ms)
    elif key.startswith("avif"):
        command = ["avifdec", "-j", "all", path, path + ".y4m"]
    else:
        command = [os.path.join(bench, "barephotodecode"), *extra, path]
    t0 = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return (time.perf_counter() - t0) * 1000


def exec_to_photo(build, bench, pictures, scale, rounds, before, env):
    """Exec of each program with a photo to that photo complete on the screen, against the
    viewers a player might use instead, interleaved round by round."""
    photos = photo_set(pictures, scale)
    programs = [("ours", [os.path.join(build, "luminata")])]
    if before:
        programs.append(("before", [os.path.join(before, "luminata")]))
    viewers = [(name, command) for name, command in (("feh", ["feh"]), ("gpicview", ["gpicview"]))
               if shutil.which(command[0])]
    missing = [name for name in ("feh", "gpicview") if name not in dict(viewers)]
    programs += viewers
    # The game shows its own picture for a file of the same name that holds none: a photo that
    # ends the same way was not shown.
    blank = {}
    os.makedirs(os.path.join(pictures, "blank"), exist_ok=True)
    for key, _, path, *_ in photos:
        empty = os.path.join(pictures, "blank", os.path.basename(path))
        with open(empty, "w") as garbage:
            garbage.write("no picture here\n" * 4)
        for name, command in programs[:len(programs) - len(viewers)]:
            settled = screen_settles(bench, command + [empty], env)
            blank[(name, key)] = settled[1] if settled else None
    # A viewer shows a photo when its screen then looks like its screen for the same picture
    # as a lossless PNG; a refusal looks nothing like it.
    cannot = {(name, key) for name, command in viewers for key, _, path, _, twin in photos
              if not viewer_shows(bench, command, path, twin, pictures, env)}
    times = {(name, key): [] for name, _ in programs for key, *_ in photos}
    plain, bare = [], {key: [] for key, *_ in photos}
    for r in range(rounds):
        settled = screen_settles(bench, [os.path.join(bench, "baseline")], env)
        plain.append(settled[0])
        for key, _, path, extra, _ in photos:
            order = programs[r % len(programs):] + programs[:r % len(programs)]
            for name, command in order:
                if (name, key) in cannot:
                    continue
                settled = screen_settles(bench, command + [path], env)
                if name in ("ours", "before") and (settled is None or settled[1] == blank[(name, key)]):
                    raise SystemExit(f"bench: {name} did not show {path}")
                if settled is None:
                    raise SystemExit(f"bench: {name} showed {path} once, then not")
                times[(name, key)].append(settled[0])
            bare[key].append(bare_decode(bench, key, path, extra, env))
    return photos, [name for name, _ in programs], times, cannot, plain, bare, missing


def print_exec_to_photo(result):
    photos, names, times, cannot, plain, bare, missing = result
    viewers = [n for n in names if n not in ("ours", "before")]
    print()
    print("Exec to the photo complete on the screen (ms, median of the rounds); the targets: at most "
          "the fastest viewer that shows it where that viewer needs 150 ms or more, else 1.5 times it; "
          "at most 1.1 times the longer of a plain Qt program's exec to its window and the bare "
          "library's decode at the board's size.")
    if missing:
        print(f"(not installed, left out: {', '.join(missing)}; `make bench` installs them)")
    print()
    print("| photo | " + " | ".join(names) + " | ÷ fastest viewer | target | bare decode | "
          "÷ longer of plain Qt and bare | target |")
    print("|---|" + "---|" * len(names) + "---|---|---|---|---|")
    plain_ms = statistics.median(plain)
    for key, title, *_ in photos:
        cells = []
        for name in names:
            values = times[(name, key)]
            cells.append("cannot" if (name, key) in cannot and not values else f"{statistics.median(values):.0f}")
        shown = [statistics.median(times[(v, key)]) for v in viewers if times[(v, key)] and (v, key) not in cannot]
        ours = statistics.median(times[("ours", key)])
        bare_ms = statistics.median(bare[key])
        floor = max(plain_ms, bare_ms)
        if shown:
            fastest = min(shown)
            limit = 1.0 if fastest >= 150 else 1.5
            ratio = ours / fastest
            viewer_cells = f"{ratio:.2f}{' ✓' if ratio <= limit else ' ✗'} | ≤ {limit}"
        else:
            viewer_cells = "no viewer shows it |"
        ratio2 = ours / floor
        print(f"| {title} | " + " | ".join(cells) + f" | {viewer_cells} | {bare_ms:.0f} | "
              f"{ratio2:.2f}{' ✓' if ratio2 <= 1.1 else ' ✗'} | ≤ 1.1 |")
    print(f"| a plain Qt program of the same window: exec to its window complete | {plain_ms:.0f} ms | | | | | | |")


def open_previewed(bench, before, photos, rounds, env):
    """Enter in the open dialog, with the photo selected and its preview shown, to the board
    painted: ms per photo, for this build and the earlier one where it has the measure."""
    builds = [("ours", bench)] + ([("before", os.path.join(before, "bench"))] if before else [])
    chosen = [p for p in photos if p[0] in ("jpeg", "heic", "heic-thumb", "png")]
    figures = {(name, key): [] for name, _ in builds for key, *_ in chosen}
    for _ in range(rounds):
        for key, _, path, *_ in chosen:
            for name, folder in builds:
                result = subprocess.run([os.path.join(folder, "loadbench"), "--open-previewed", path], env=env,
                                        capture_output=True, text=True)
                if result.returncode == 0:
                    figures[(name, key)].append(float(result.stdout.split()[0]))
                elif name == "ours":
                    raise SystemExit(f"bench: Open of the previewed {path} failed: {result.stderr}")
    return builds, chosen, figures


def print_open_previewed(result):
    builds, chosen, figures = result
    print()
    print("| Enter in the open dialog, preview shown, to the board painted | "
          + " | ".join(name for name, _ in builds) + " | target |")
    print("|---|" + "---|" * len(builds) + "---|")
    for key, title, *_ in chosen:
        cells = []
        for name, _ in builds:
            values = figures[(name, key)]
            cells.append(f"{statistics.median(values):.1f} ms ({min(values):.1f}–{max(values):.1f})" if values else "–")
        ours = figures[("ours", key)]
        verdict = " ✓" if statistics.median(ours) <= 20 else " ✗"
        print(f"| {title} | " + " | ".join(cells) + f" | ≤ 20 ms{verdict} |")


def png_routes(bench, path, rounds):
    """The PNG routes on the same file, in one process: lists of ms for Qt's reader and libspng
    (whole picture), Qt's reader and the helper's own route (at the board's size)."""
    program = os.path.join(bench, "pngroutes")
    if not os.path.exists(program):
        return None
    figures = [[], [], [], []]
    for line in run([program, path, str(rounds)]).splitlines():
        for column, value in zip(figures, line.split()):
            column.append(float(value))
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=25)
    parser.add_argument("--scale", type=int, default=1, help="divide the picture sizes (tests use 10)")
    parser.add_argument("--big", action="store_true", help="also a 200-megapixel HEIC (minutes to encode)")
    parser.add_argument("--rounds", type=int, default=5, help="rounds of exec to photo on screen")
    parser.add_argument("--before", help="an earlier build folder, measured beside this one")
    parser.add_argument("--only-photos", action="store_true", help="only exec to photo and Open of a previewed file")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    bench = os.path.join(build, "bench")
    env = dict(os.environ, XDG_CONFIG_HOME=tempfile.mkdtemp())
    pictures = tempfile.mkdtemp()
    run([os.path.join(bench, "makebenchpictures"), pictures, str(args.scale)])
    before = os.path.abspath(args.before) if args.before else None
    rounds = 1 if args.runs == 1 else args.rounds
    photo_figures = exec_to_photo(build, bench, pictures, args.scale, rounds, before, env)
    open_figures = open_previewed(bench, before, photo_figures[0], rounds, env)
    png_source = next(p[2] for p in photo_figures[0] if p[0] == "png")
    png_figures = png_routes(bench, png_source, max(rounds, 3 if args.runs > 1 else 1))

    def print_png_routes():
        print()
        if png_figures is None:
            print("(PNG's routes not compared: libspng is not installed; `make bench` installs it)")
            return
        qt, spng, qt_board, ours = png_figures
        print("| PNG of the photo, one process | median | min | max | ÷ Qt's reader, same size | |")
        print("|---|---|---|---|---|---|")
        print(row("Qt's reader (libpng), whole picture to RGB", "ms", qt))
        print(row("libspng, whole picture to RGB", "ms", spng, [b / a for a, b in zip(qt, spng)]))
        print(row("Qt's reader at the board's size (the helper's route before)", "ms", qt_board))
        print(row("libdeflate, own unfiltering and shrinking, at the board's size (the helper's route)", "ms", ours,
                  [b / a for a, b in zip(qt_board, ours)]))

    if args.only_photos:
        print(f"Machine: {platform.machine()}, {os.cpu_count()} cores, {platform.platform()}; {rounds} rounds")
        print_exec_to_photo(photo_figures)
        print_open_previewed(open_figures)
        print_png_routes()
        return 0
    jpg, bmp, gif = (os.path.join(pictures, f"photo.{e}") for e in ("jpg", "bmp", "gif"))
    phone_png = os.path.join(pictures, "phone.png")
    heic, avif, jxl = (os.path.join(pictures, f"phone.{e}") for e in ("heic", "avif", "jxl"))
    run(["heif-enc", "-q", "85", phone_png, "-o", heic])
    run(["avifenc", "-s", "8", "--min", "20", "--max", "30", phone_png, avif])
    run(["cjxl", phone_png, jxl, "-q", "85"])

    # One warm-up start of each, so that every measured run finds the same warm caches.
    for program in (os.path.join(build, "luminata"), os.path.join(bench, "baseline")):
        run([os.path.join(bench, "mapwait"), "0", program], env=env)

    start_ours, start_base, start_ratio = [], [], []
    rss_ours, rss_base, rss_ratio = [], [], []
    for i in range(args.runs):
        order = [("ours", os.path.join(build, "luminata")), ("base", os.path.join(bench, "baseline"))]
        if i % 2:
            order.reverse()
        got = {}
        for name, program in order:
            micros, rss = run([os.path.join(bench, "mapwait"), "500", program], env=env).split()
            got[name] = (int(micros) / 1000, int(rss))
        start_ours.append(got["ours"][0])
        start_base.append(got["base"][0])
        start_ratio.append(got["ours"][0] / got["base"][0])
        rss_ours.append(got["ours"][1] / 1024)
        rss_base.append(got["base"][1] / 1024)
        rss_ratio.append(got["ours"][1] / got["base"][1])

    stalls = {}

    def load(mode, path, *more):
        ms, kb, helper_kb, *stall = run([os.path.join(bench, "loadbench"), mode, path, *more], env=env).split()
        if stall:
            stalls.setdefault(os.path.basename(path), []).append(float(stall[0]))
        return float(ms), int(kb) / 1024, int(helper_kb) / 1024

    # Each picture: the whole command with the helper started when the dialog opened (the
    # player takes half a second to choose), the same with the dialog answered at once (a
    # cold helper), and its reference in the same round.
    figures_path = {"jpg": jpg, "bmp": bmp, "gif": gif, "heic": heic, "avif": avif, "jxl": jxl}
    figures = {name: {k: [] for k in ("ours", "cold", "ref", "ratio", "cold_ratio", "mem", "helper")}
               for name in ("jpg", "bmp", "gif", "heic", "avif", "jxl")}
    with open(os.devnull, "wb") as null:
        for _ in range(args.runs):
            for name, path in (("jpg", jpg), ("bmp", bmp), ("gif", gif), ("heic", heic), ("avif", avif), ("jxl", jxl)):
                f = figures[name]
                ours, mem, helper = load("--chosen", path)
                cold, _, _ = load("--load", path)
                reference = {"jpg": ["djpeg", "-scale", "1/8", jpg]}.get(
                    name, [os.path.join(bench, "barephotodecode"), path])
                if name in ("jpg", "heic", "avif", "jxl"):
                    t0 = time.perf_counter()
                    subprocess.run(reference, stdout=null, check=True)
                    ref = (time.perf_counter() - t0) * 1000
                else:
                    ref, _, _ = load("--read", path)
                f["ours"].append(ours), f["cold"].append(cold), f["ref"].append(ref)
                f["ratio"].append(ours / ref), f["cold_ratio"].append(cold / ref)
                f["mem"].append(mem), f["helper"].append(helper)

    # Phone photos: the decoder alone, from the request to the checked reply at the board's size,
    # against the fastest bare decode of the same file in its own process; and a photo with a
    # covering thumbnail against the same photo without one (the route every photo took before
    # thumbnails were used).
    thumb_heic = os.path.join(pictures, "thumb.heic")
    run(["heif-enc", "-q", "85", "-t", "320", phone_png, "-o", thumb_heic])
    bare = os.path.join(bench, "barephotodecode")
    routes = [
        ("thumb", "HEIC 4032×3024 with a 320×240 thumbnail", [thumb_heic],
         [bare, "--thumbnail", thumb_heic], "bare libheif decode of the thumbnail"),
        ("heic", "HEIC 4032×3024, no thumbnail", [heic], [bare, heic], "bare libheif decode, its own threads"),
        ("avif", "AVIF 4032×3024", [avif], ["avifdec", "-j", "all", avif, os.path.join(pictures, "out.y4m")],
         "`avifdec -j all` to YUV"),
        ("jxl", "JPEG XL 4032×3024", [jxl], [bare, jxl], "bare libjxl decode, two-thread runner"),
        ("jpg", "JPEG 6000×4000", [jpg], ["djpeg", "-scale", "1/8", jpg], "`djpeg -scale 1/8`"),
    ]
    sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "samples", "example.heic")
    if os.path.exists(sample):
        routes.append(("tiled", "libheif's tiled sample 1280×854 with a thumbnail", [sample],
                       [bare, "--thumbnail", sample], "bare libheif decode of the thumbnail"))
        # On a 2x screen the board needs more than its 320×212 thumbnail: the tiles decode.
        routes.append(("tiled2x", "libheif's tiled sample at a 2× screen's size (456×378)", [sample, "2"],
                       [bare, sample], "bare libheif decode of the tiles, its own threads"))
    big = os.path.join(pictures, "big.heic")
    if args.scale == 1 and args.big:
        run([os.path.join(build, "tests", "decodehelper", "makeheif"), big, "heic", "16000x12500", "1", "512x400", "1"])
        routes.append(("big", "HEIC 16000×12500 (200 MP) with a 512×400 thumbnail", [big],
                       [bare, "--thumbnail", big], "bare libheif decode of the thumbnail"))
    photo = {name: {k: [] for k in ("ours", "ref", "ratio", "helper")} for name, *_ in routes}
    thumb_vs_full = []
    with open(os.devnull, "wb") as null:
        for _ in range(args.runs):
            for name, _, request, reference, _ in routes:
                f = photo[name]
                ours, _, helper = load("--request", *request)
                t0 = time.perf_counter()
                subprocess.run(reference, stdout=null, stderr=null, check=True)
                ref = (time.perf_counter() - t0) * 1000
                f["ours"].append(ours), f["ref"].append(ref), f["ratio"].append(ours / ref), f["helper"].append(helper)
            thumb_vs_full.append(photo["thumb"]["ours"][-1] / photo["heic"]["ours"][-1])
            for name, path in (("thumb", thumb_heic), ("big", big)):
                if name in photo:
                    t0 = time.perf_counter()
                    run([os.path.join(bench, "loadbench"), "--startup", path], env=env)
                    photo[name].setdefault("startup", []).append((time.perf_counter() - t0) * 1000)

    # The open dialog's preview: from a selection to the preview on screen (the dialog waits
    # for the selection to rest first), and how long the dialog's event loop took to answer an
    # event meanwhile.
    phone_jpg = os.path.join(pictures, "phone.jpg")
    run(["convert", phone_png, "-quality", "90", phone_jpg])
    previews = {name: {"ms": [], "answer": []} for name in ("jpg", "thumb")}
    for _ in range(args.runs):
        for name, path in (("jpg", phone_jpg), ("thumb", thumb_heic)):
            ms, answer, _ = run([os.path.join(bench, "loadbench"), "--preview", path], env=env).split()
            previews[name]["ms"].append(float(ms)), previews[name]["answer"].append(float(answer))

    play = json.loads(run([os.path.join(bench, "bench_play"), "--benchmark_format=json",
                           "--benchmark_repetitions=" + str(max(args.runs, 1)),
                           "--benchmark_report_aggregates_only=true",
                           "--benchmark_min_time=" + ("0.01" if args.runs == 1 else "0.2")], env=env))
    medians = {}
    for b in play["benchmarks"]:
        if b.get("aggregate_name", "median") == "median":
            medians[b["run_name"]] = b

    print(f"Machine: {platform.machine()}, {os.cpu_count()} cores, {platform.platform()}; "
          f"{args.runs} interleaved runs; pictures scaled 1/{args.scale}")
    print()
    print("| figure | median | min | max | ratio to baseline, median (min–max) | target |")
    print("|---|---|---|---|---|---|")
    print(row("start-up: exec to window mapped, ルミナータ", "ms", start_ours, start_ratio, 1.10))
    print(row("start-up: the plain baseline program", "ms", start_base))
    for name, title, reference, target in (
            ("jpg", "JPEG 6000×4000", "`djpeg -scale 1/8` on the same file", 1.20),
            ("bmp", "BMP 6000×4000", "bare full QImageReader read of the BMP", 1.25),
            ("gif", "GIF 4000×3000", "bare full QImageReader read of the GIF", 1.25),
            ("heic", "HEIC 4032×3024", "bare libheif decode of the HEIC, own process", 1.25),
            ("avif", "AVIF 4032×3024", "bare libheif decode of the AVIF, own process", 1.25),
            ("jxl", "JPEG XL 4032×3024", "bare libjxl decode of the JPEG XL, own process", 1.25)):
        f = figures[name]
        print(row(f"{title} load, helper started when the dialog opened", "ms", f["ours"], f["ratio"], target))
        print(row(f"{title} load, dialog answered at once (cold helper)", "ms", f["cold"], f["cold_ratio"]))
        print(row(f"{title} load: the window's longest wait to answer an event, choice to board", "ms",
                  stalls[os.path.basename(figures_path[name])]))
        print(row(reference, "ms", f["ref"]))
        print(row(f"{title} load: the game's peak memory added", "MB", f["mem"]))
        print(row(f"{title} load: the helper's own peak memory", "MB", f["helper"]))
    for name, title, _, _, reference in routes:
        f = photo[name]
        print(row(f"{title}: request to reply", "ms", f["ours"], f["ratio"], 1.20))
        print(row(f"  {reference}", "ms", f["ref"]))
        print(row(f"  the helper's peak memory", "MB", f["helper"]))
    for name, title, *_ in routes:
        if "startup" in photo[name]:
            target = 500 if name == "big" else None
            med, lo, hi = summary(photo[name]["startup"])
            verdict = "" if target is None else (" ✓" if med < target else " ✗")
            print(f"| {title}: exec of the program to the photo on screen | {med:.2f} ms | {lo:.2f} | {hi:.2f} | "
                  f"{verdict} | {'< 500 ms' if target else ''} |")
    for name, title in (("jpg", "JPEG 4032×3024"), ("thumb", "HEIC 4032×3024 with a thumbnail")):
        med, lo, hi = summary(previews[name]["ms"])
        print(f"| preview of a {title}: selection to preview on screen | {med:.2f} ms | {lo:.2f} | {hi:.2f} | "
              f"{' ✓' if med <= 150 else ' ✗'} | ≤ 150 ms |")
        med, lo, hi = summary(previews[name]["answer"])
        print(f"| the dialog answering an event while that preview is made (longest) | {med:.2f} ms | {lo:.2f} | "
              f"{hi:.2f} | {' ✓' if med <= 16 else ' ✗'} | ≤ 16 ms |")
    med, lo, hi = summary(thumb_vs_full)
    print(f"| the covering thumbnail against the same photo without one | {med:.3f} | {lo:.3f} | {hi:.3f} | "
          f"{med:.3f}{' ✓' if med <= 0.1 else ' ✗'} | ≤ 0.1 |")
    for name, label in (("TryMove", "TryMove alone"), ("ShuffleOnTheWindow", "one Start (501 attempts) on the window")):
        b = medians.get(name)
        if b:
            print(f"| {label} | {b['real_time']:.3f} {b['time_unit']} | | | | {'< 1 ms' if 'Shuffle' in name else ''} |")
    print(row("idle resident memory, ルミナータ", "MB", rss_ours, rss_ratio, 1.10))
    print(row("idle resident memory, baseline", "MB", rss_base))
    print_exec_to_photo(photo_figures)
    print_open_previewed(open_figures)
    print_png_routes()
    return 0


if __name__ == "__main__":
    sys.exit(main())
