#!/usr/bin/env bash
# The game's window as a player on a large desktop uses it, under Xvfb
# (1280x1024, openbox as the window manager): resized, the picture is scaled to fit with its 4:3 shape and
# black bars; Alt+Enter switches to full screen and back; the size and the
# choice are kept in "Settings.ini" and come back at the next start.
#   e2e_window_scaling.sh <path to RKT2> <source data folder>
set -euo pipefail
game=$1
data=$2

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$*"; exit 1; }

cp "$game" "$work/RKT2"
ln -s "$data" "$work/Data"
printf '[Settings]\nFullScreen=0\nAudioEnabled=0\nColorDepth=16\nVerticalSync=1\n' > "$work/Settings.ini"

. "$(dirname "$0")/../support/xvfb.sh"
start_xvfb "$work/display" 1280x1024x24 || exit 1
export DISPLAY=$xvfb_display
# Full screen is the window manager's to grant, as on any desktop.
openbox >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
unset SDL_VIDEODRIVER SDL_AUDIODRIVER
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" # see e2e_rkt2.sh

start_game() {
  (cd "$work" && exec ./RKT2) &
  game_pid=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^RKT2$' | head -1)
  [ -n "$wid" ] || fail "no game window"
}
end_game() {
  timeout 10 xdotool key --window "$wid" Escape || true # the window may be gone before the key's release
  for _ in $(seq 100); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$game_pid" 2>/dev/null && fail "game did not end on Escape"
  wait "$game_pid" || fail "game ended with an error"
  game_pid=""
}
size_is() { # size_is <w> <h>: the window's size, as the X server has it
  local w h
  w=$(xwininfo -id "$wid" | awk '/Width:/ { print $2 }')
  h=$(xwininfo -id "$wid" | awk '/Height:/ { print $2 }')
  [ "$w" = "$1" ] && [ "$h" = "$2" ]
}
wait_size() { for _ in $(seq 150); do size_is "$1" "$2" && return 0; sleep 0.1; done; return 1; }
# resize_to <w> <h>: asks for the size and waits (bounded) until the window has it
resize_to() {
  timeout 10 xdotool windowsize "$wid" "$1" "$2" || true
  wait_size "$1" "$2" || fail "the window did not take the size $1x$2"
}

# The title banner, still on the menu page, at the picture's (25, 15) between
# the frame's corners (x 65..574): its place in the window follows the layout.
banner="$data/Menu/menu_hdr2.jpg"
bh=$(identify -format '%h' "$banner")
# Compared at half its size: a picture scaled by 1.4 has its text's edges
# sampled differently, which averaging hides; a layout 10 pixels off does not
# pass (error about 0.1 where it is, 0.24 ten pixels away).
convert "$banner" -crop "510x${bh}+40+0" +repage -resize "255x$((bh / 2))!" "$work/banner.png"
# banner_at <x> <y> <w> <h>: the picture's layout on screen; true when the
# banner shows there.
banner_at() {
  local x=$1 y=$2 w=$3 h=$4
  local cx=$((x + 65 * w / 640)) cy=$((y + 15 * h / 480)) cw=$((510 * w / 640)) ch=$((bh * h / 480))
  convert "$work/shot.png" -crop "${cw}x${ch}+${cx}+${cy}" +repage -resize "255x$((bh / 2))!" "$work/crop.png"
  err=$(compare -metric RMSE "$work/crop.png" "$work/banner.png" null: 2>&1 | sed -E 's/.*\(([0-9.e-]+)\).*/\1/')
  awk -v e="$err" 'BEGIN { exit !(e < 0.15) }'
}
# A key for the menu now and then: ten idle seconds start an extra screen.
poke() { timeout 10 xdotool key --window "$wid" Down Up || true; }
# black <x> <y> <w> <h>: the area of the screen is all black (a bar)
black() {
  local m
  m=$(convert "$work/shot.png" -crop "${3}x${4}+${1}+${2}" +repage -format '%[fx:maxima]' info:)
  awk -v m="$m" 'BEGIN { exit !(m == 0) }'
}
shows() { # shows <x> <y> <w> <h> [bars...]: waits until the picture is laid out there
  for _ in $(seq 50); do
    import -window "$wid" "$work/shot.png" 2>/dev/null || true
    [ -s "$work/shot.png" ] && banner_at "$@" && return 0
    sleep 0.2
  done
  return 1
}

start_game
wait_size 640 480 || fail "the first window is not 640x480"
shows 0 0 640 480 || fail "no menu at 640x480 (banner error $err)"

# Twice the size: a whole multiple, the whole window.
poke
resize_to 1280 960
shows 0 0 1280 960 || fail "the picture does not fill a 1280x960 window (banner error $err)"

# Wide: 666x500 in the middle, black bars left and right.
poke
resize_to 1000 500
shows 167 0 666 500 || fail "the picture is not fitted to a 1000x500 window (banner error $err)"
black 0 0 167 500 || fail "no black bar left of the picture"
black 833 0 167 500 || fail "no black bar right of the picture"

poke
# Alt+Enter: the desktop (5:4), the picture 1280x960 with bars above and below.
timeout 10 xdotool key --window "$wid" alt+Return
wait_size 1280 1024 || fail "Alt+Enter did not make the window full screen"
shows 0 32 1280 960 || fail "the picture is not fitted to the full screen (banner error $err)"
black 0 0 1280 32 || fail "no black bar above the picture in full screen"
# ... and back to the window as it was.
poke
timeout 10 xdotool key --window "$wid" alt+Return
wait_size 1000 500 || fail "Alt+Enter did not bring the window back"
shows 167 0 666 500 || fail "the picture is not back in the window (banner error $err)"

# The size the player leaves is the size of the next start.
resize_to 900 700
end_game
grep -qx 'WindowWidth=900' "$work/Settings.ini" || fail "window width not kept"
grep -qx 'WindowHeight=700' "$work/Settings.ini" || fail "window height not kept"
grep -qx 'FullScreen=0' "$work/Settings.ini" || fail "full screen not off"
start_game
wait_size 900 700 || fail "the next start is not 900x700"
shows 0 12 900 675 || fail "no fitted picture in the 900x700 window (banner error $err)"

# Full screen chosen with Alt+Enter is kept too.
timeout 10 xdotool key --window "$wid" alt+Return
wait_size 1280 1024 || fail "Alt+Enter did not make the window full screen"
end_game
grep -qx 'FullScreen=1' "$work/Settings.ini" || fail "the full-screen choice is not kept"
grep -qx 'WindowWidth=900' "$work/Settings.ini" || fail "the window's size was replaced by the desktop's"
start_game
wait_size 1280 1024 || fail "the next start is not full screen"
shows 0 32 1280 960 || fail "no picture in full screen at the next start (banner error $err)"
end_game
echo "e2e: window scaling, Alt+Enter and the kept choices OK"
