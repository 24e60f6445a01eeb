#!/usr/bin/env bash
# The game's window as a player on a large desktop uses it, under Xvfb
# (1280x1024, openbox as the window manager): resized, the picture is scaled to fit with its 4:3 shape and
# black bars; Alt+Enter switches to full screen and back; the size and the
# choice are kept in "Settings.ini" and come back at the next start.
#   e2e_window_scaling.sh <path to RKT2> <source data folder>
set -euo pipefail
game=$1
data=$2

. "$(dirname "$0")/../support/e2e.sh"
e2e_init "e2e window scaling"

cp "$game" "$work/RKT2"
ln -s "$data" "$work/Data"
e2e_settings "$work/Settings.ini" 16

e2e_display 1280x1024x24
# Full screen is the window manager's to grant, as on any desktop.
openbox >"$work/openbox.log" 2>&1 &
e2e_track $!
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_until 5 wm_ready || fail "openbox did not start"
e2e_real_window

start_game() {
  (cd "$work" && exec ./RKT2 2>>"$work/stderr.txt") &
  game_pid=$!
  e2e_track "$game_pid"
  wid=$(window_of "$game_pid" '^RKT2$')
  [ -n "$wid" ] || fail "no game window"
}
end_game() {
  last_key "$wid" Escape
  wait_end "$game_pid" 10 "the game, on Escape,"
  [ "$rc" = 0 ] || fail "the game ended with $rc"
}
size_is() { # size_is <w> <h>: the window's size, as the X server has it
  local w h
  w=$(xwininfo -id "$wid" | awk '/Width:/ { print $2 }')
  h=$(xwininfo -id "$wid" | awk '/Height:/ { print $2 }')
  [ "$w" = "$1" ] && [ "$h" = "$2" ]
}
wait_size() { wait_until 15 size_is "$1" "$2"; }
# resize_to <w> <h>: asks for the size and waits (bounded) until the window has it
resize_to() {
  timeout 10 xdotool windowsize "$wid" "$1" "$2" || true
  wait_size "$1" "$2" || fail "the window did not take the size $1x$2"
}

# The title banner, still on the menu page, at the picture's (25, 15) between
# the frame's corners (x 65..574): its place in the window follows the layout.
# Compared at half its size: a picture scaled by 1.4 has its text's edges
# sampled differently, which averaging hides; a layout 10 pixels off does not
# pass (error about 0.1 where it is, 0.24 ten pixels away).
menu_banner "$data" "$work/banner1.png"
bh=$banner_h
convert "$work/banner1.png" -resize "255x$((bh / 2))!" "$work/banner.png"
# banner_at <x> <y> <w> <h>: the picture's layout on screen; true when the
# banner shows there.
banner_at() {
  local x=$1 y=$2 w=$3 h=$4
  local cx=$((x + 65 * w / 640)) cy=$((y + 15 * h / 480)) cw=$((510 * w / 640)) ch=$((bh * h / 480))
  same_picture "$work/shot.png" "${cw}x${ch}+${cx}+${cy}" "$work/banner.png" 0.15 -resize "255x$((bh / 2))!"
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
