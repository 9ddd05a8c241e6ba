# Helpers for the end-to-end tests: the real program on Xvfb, driven by real X input.
# Expects APP (the built program) and SHOTS (a folder for screenshots).
set -euo pipefail

CLIENT_HEIGHT=201
export XDG_CONFIG_HOME
XDG_CONFIG_HOME=$(mktemp -d)
SETTINGS="$XDG_CONFIG_HOME/ルミナータ.conf"
mkdir -p "$SHOTS"
app_pid=

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The program's own decoding helpers (children of the started program, never found by name
# across the machine: another copy may run beside it), one process id a line; with $1, only
# those whose program is that file.
app_helpers() {
    local child exe
    [ -n "$app_pid" ] || return 0
    for child in $(pgrep -P "$app_pid" || true); do
        exe=$(readlink "/proc/$child/exe" 2>/dev/null) || continue
        case "$exe" in
        */luminata-decode) [ -z "${1:-}" ] || [ "$exe" = "$1" ] && echo "$child" ;;
        esac
    done
    return 0
}

# Starts the program (or $1, with the arguments that follow) and waits for its main window;
# sets WID.
start_app() {
    local program=${1:-$APP}
    shift || true
    "$program" "$@" >"$XDG_CONFIG_HOME/stdout" 2>"$XDG_CONFIG_HOME/stderr" &
    app_pid=$!
    WID=$(timeout 20 xdotool search --sync --onlyvisible --name '^ルミナータ$' | head -n1) \
        || fail "the main window did not appear"
    xdotool windowactivate --sync "$WID" 2>/dev/null || true
    sleep 0.3
    read_geometry
}

# X, Y: the window's client origin on screen; BOARD_X, BOARD_Y: the board's origin below the menu bar.
read_geometry() {
    # xwininfo, not xdotool: under a reparenting window manager xdotool adds the frame twice.
    local info
    info=$(xwininfo -id "$WID")
    X=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    Y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    WIDTH=$(awk '/^ *Width:/ {print $2}' <<<"$info")
    HEIGHT=$(awk '/^ *Height:/ {print $2}' <<<"$info")
    BOARD_X=$X
    BOARD_Y=$((Y + HEIGHT - CLIENT_HEIGHT))
}

# Waits for the program to end; sets EXIT_CODE. Not for $(...): only this shell can wait.
wait_exit() {
    EXIT_CODE=0
    timeout 20 tail --pid="$app_pid" -f /dev/null || fail "the program did not end"
    wait "$app_pid" || EXIT_CODE=$?
    [ "$EXIT_CODE" = 0 ] || tail -n 30 "$XDG_CONFIG_HOME/stderr" >&2
}

# Presses F4 until the program ends (a slow build may still be busy); sets EXIT_CODE.
end_with_f4() {
    for _ in 1 2 3 4 5; do
        send_key F4
        for _ in $(seq 1 20); do
            kill -0 "$app_pid" 2>/dev/null || { wait_exit; return; }
            sleep 0.25
        done
    done
    fail "F4 did not end the program"
}

# How many visible windows have the name $1.
count_windows() {
    { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; } | wc -l
}

# Waits until no visible window has the name $1.
wait_gone() {
    for _ in $(seq 1 40); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.25
    done
    return 1
}

shot() {
    sleep 0.3
    import -window root "$SHOTS/$1.png"
}

# Takes shot $1 once the screen has stopped changing.
settled_shot() {
    shot "$1"
    for _ in $(seq 1 20); do
        cp "$SHOTS/$1.png" "$SHOTS/$1.previous.png"
        shot "$1"
        same_shots "$1" "$1.previous" && break
    done
    rm -f "$SHOTS/$1.previous.png"
}

# Takes shot $1 until the command that follows judges it right, for up to five seconds: a busy
# machine (a sanitizer build, say) may take a moment to draw.
shot_until() {
    local name=$1
    shift
    for _ in $(seq 1 20); do
        shot "$name"
        "$@" && return 0
        sleep 0.25
    done
    return 1
}

# True when shots $1 and $2 are the same, pixel for pixel.
same_shots() {
    [ "$(difference "$SHOTS/$1.png" "$SHOTS/$2.png")" = 0 ]
}

different_shots() {
    ! same_shots "$@"
}

# The inside of board cell (col, row) of screenshot $1, as a PNG on stdout.
cell() {
    convert "$SHOTS/$1.png" -crop "70x57+$((BOARD_X + 80 * $2 + 5))+$((BOARD_Y + 67 * $3 + 5))" +repage png:-
}

# How many pixels differ between two pictures. compare prints the count first, in whatever
# words its release adds ("12", "12 (0.0003)", "1.2e+06"); it exits 2 when it cannot compare.
difference() {
    local out status=0
    out=$(compare -metric AE "$1" "$2" null: 2>&1) || status=$?
    [ "$status" -le 1 ] || fail "compare could not compare $1 and $2: $out"
    awk 'NR == 1 && $1 ~ /^[0-9.]+([eE][-+]?[0-9]+)?$/ { printf "%.0f\n", $1; found = 1 } END { exit !found }' <<<"$out" \
        || fail "compare gave no count for $1 and $2: $out"
}

# How many pixels differ between cell ($2,$3) of shot $1 and cell ($5,$6) of shot $4.
cell_difference() {
    cell "$1" "$2" "$3" >"$XDG_CONFIG_HOME/a.png"
    cell "$4" "$5" "$6" >"$XDG_CONFIG_HOME/b.png"
    difference "$XDG_CONFIG_HOME/a.png" "$XDG_CONFIG_HOME/b.png"
}

# True when cell ($2,$3) of shot $1 is one flat colour: the empty cell.
cell_is_empty() {
    local deviation
    deviation=$(cell "$1" "$2" "$3" | convert - -format '%[fx:standard_deviation]' info:)
    awk -v d="$deviation" 'BEGIN { exit !(d < 0.01) }'
}

# The colour at the centre of cell ($2,$3) of shot $1, as "r,g,b".
cell_colour() {
    cell "$1" "$2" "$3" | convert - -crop 1x1+35+28 -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}

# Presses keys, each argument a key or a combination ("F1", "ctrl+l", "alt+n"), by keycode:
# the keycode whose unmodified keysym is the key named. Left to itself, xdotool picks any
# keycode and level that gives the keysym and adds the modifiers that level needs; with some
# keyboard maps F1 then arrives as Alt+F1. xdotool reads a one-digit number as a digit's
# keysym, so a key whose keycode is below 10 (Escape) is given a spare keycode of its own, and
# keeps it: a busy program reads the key after the mapping, and would find it gone were it
# taken back at once.
press_keys() {
    local map combination key symbol code codes
    local -a sent=() parts spare
    map=$(xmodmap -pke)
    mapfile -t spare < <(awk '$1 == "keycode" && $NF == "=" && $2 >= 10 { print $2 }' <<<"$map")
    for combination in "$@"; do
        case "$combination" in
        --*) sent+=("$combination"); continue ;;
        esac
        IFS=+ read -ra parts <<<"$combination"
        codes=
        for key in "${parts[@]}"; do
            case "$key" in
            ctrl) symbol=Control_L ;;
            alt) symbol=Alt_L ;;
            shift) symbol=Shift_L ;;
            super) symbol=Super_L ;;
            *) symbol=$key ;;
            esac
            code=$(awk -v s="$symbol" '$1 == "keycode" && $2 >= 10 && $3 == "=" && $4 == s { print $2; exit }' <<<"$map")
            if [ -z "$code" ]; then
                awk -v s="$symbol" '$1 == "keycode" && $3 == "=" && $4 == s { found = 1 } END { exit !found }' <<<"$map" \
                    || fail "no key of this keyboard map gives $symbol unmodified"
                code=${spare[0]}
                spare=("${spare[@]:1}")
                xmodmap -e "keycode $code = $symbol $symbol"
                map=$(xmodmap -pke)
            fi
            codes+=${codes:++}$code
        done
        sent+=("$codes")
    done
    xdotool key "${sent[@]}"
}

# Sends keys to the main window once it has the focus.
send_key() {
    xdotool windowactivate --sync "$WID" 2>/dev/null || true
    xdotool windowfocus --sync "$WID" 2>/dev/null || true
    sleep 0.1
    press_keys --clearmodifiers "$@"
    sleep 0.2
}

# Types $1 with real key events. Characters outside the keymap (a Japanese name) get a spare
# keycode of their own first: left to itself, xdotool remaps one keycode per character while
# typing, and a busy client reads some of those keys after the mapping has already moved on.
type_text() {
    local spare symbols i
    mapfile -t spare < <(xmodmap -pke | awk '$NF == "=" { print $2 }')
    mapfile -t symbols < <(python3 -c '
import sys
print("\n".join(sorted({"U%04X" % ord(c) for c in sys.argv[1] if ord(c) > 127})))' "$1")
    for i in "${!symbols[@]}"; do
        if [ -n "${symbols[i]}" ]; then
            xmodmap -e "keycode ${spare[i]} = ${symbols[i]} ${symbols[i]}"
        fi
    done
    xdotool type --delay 30 "$1"
    for i in "${!symbols[@]}"; do
        if [ -n "${symbols[i]}" ]; then
            xmodmap -e "keycode ${spare[i]} ="
        fi
    done
}

press_cell() { # col row [button]
    xdotool mousemove --sync $((BOARD_X + 80 * $1 + 40)) $((BOARD_Y + 67 * $2 + 33)) click "${3:-1}"
    sleep 0.2
}

# Draws a picture of nine flat colours, one per cell, in folder $1 at size $2 ("WxH"); the
# remaining arguments are ImageMagick's output options and file.
nine_colours() {
    local folder=$1 size=$2 cell_w cell_h
    shift 2
    cell_w=$((${size%x*} / 3))
    cell_h=$((${size#*x} / 3))
    row() { convert -size "${cell_w}x${cell_h}" "xc:$1" "xc:$2" "xc:$3" +append "$4"; }
    row '#ff0000' '#00ff00' '#0000ff' "$folder/r0.png"
    row '#ffff00' '#ff00ff' '#00ffff' "$folder/r1.png"
    row '#800000' '#008000' '#000080' "$folder/r2.png"
    convert "$folder/r0.png" "$folder/r1.png" "$folder/r2.png" -append "$@"
}
# The colours of cells 0 to 8 of that picture.
expected=("255,0,0" "0,255,0" "0,0,255" "255,255,0" "255,0,255" "0,255,255" "128,0,0" "0,128,0" "0,0,128")

near() { # "r,g,b" "r,g,b": within 40 on every channel
    awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, ","); split(b, y, ",");
        for (i = 1; i <= 3; i++) if (x[i] - y[i] > 40 || y[i] - x[i] > 40) exit 1 }'
}

# True when every piece of shot $1 shows the colour of its cell of that picture; else says
# which does not in $mismatch. $2, when given: the cell of the picture each piece shows (eight
# numbers, for a picture shown turned); $3: a piece that shows white instead.
photo_shown() {
    local k colour want
    local -a cells=(${2:-0 1 2 3 4 5 6 7})
    for k in 0 1 2 3 4 5 6 7; do
        want=${expected[${cells[$k]}]}
        [ "$k" = "${3:--1}" ] && want="255,255,255"
        colour=$(cell_colour "$1" $((k % 3)) $((k / 3)))
        near "$colour" "$want" || { mismatch="piece $k shows $colour, not $want"; return 1; }
    done
}

# Chooses $1 in the open dialog by typing its name. Should a keystroke still go astray, the
# dialog answers with its own "file not found" box; then the name is typed again.
open_and_type() {
    send_key ctrl+l
    timeout 10 xdotool search --sync --onlyvisible --name '^画像を開く$' >/dev/null || fail "no open dialog"
    sleep 0.3
    local attempt
    for attempt in 1 2 3; do
        type_text "$1"
        sleep 0.2
        press_keys Return
        wait_gone '^画像を開く$' && return 0
        [ "$(count_windows '^画像を開く$')" = 2 ] || break
        echo "the dialog did not find the typed name; typing it again" >&2
        press_keys Return
        sleep 0.5
        press_keys ctrl+a
    done
    shot load-dialog-stuck
    fail "the dialog did not take the name $1"
}

cleanup_app() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    rm -rf "$XDG_CONFIG_HOME"
}
trap cleanup_app EXIT
