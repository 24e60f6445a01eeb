#!/usr/bin/env bash
# What the window system can do to the game, under a private Xvfb display
# without a window manager:
#   destroyed-match   the game's window destroyed from outside (xdotool
#                     windowclose) during a match: exit 0, "Settings.ini"
#                     written, the match's replay written
#   destroyed-menu    the same at the menu at rest (nothing is being drawn)
#   signal-TERM, signal-INT, signal-HUP
#                     the signal while the box "hosting failed" waits: the game
#                     ends at once (exit 0), the settings saved
#   box-placement     the game's window moved away from the corner; hosting
#                     fails: the box is over the game's window and inside the
#                     screen, Escape closes it and the game goes on
#   box-wraps         no data folder, a 640 x 480 screen: the box's long line
#                     is wrapped, the box is inside the screen; Enter closes it
#   fullscreen-nowm   an empty "Settings.ini" (full screen): no window manager
#                     grants it, and the whole picture is fitted to the window
#                     the game really has
#   fullscreen-nowm-texture
#                     the same through the renderer's texture (a GL renderer,
#                     as on a machine with a GPU)
#   e2e_window_faults.sh <scenario> <path to RKT2> <source data folder>
# RKT2_E2E_SHOT=<file>: a screenshot of what the scenario checks is kept there.
set -euo pipefail
scenario=$1
game=$2
data=$(cd "$3" && pwd)

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
blocker_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$blocker_pid" ] && kill "$blocker_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "e2e $scenario: $*"
  [ -f "$work/stderr.txt" ] && { echo "--- stderr"; head -c 2000 "$work/stderr.txt"; }
  exit 1
}

cp "$game" "$work/RKT2"
[ "$scenario" = box-wraps ] || ln -s "$data" "$work/Data"
# A port nobody else uses in this run, held by another program for the
# scenarios where hosting must fail.
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("", 0)); print(s.getsockname()[1])')
cat > "$work/Settings.ini" <<INI
[Settings]
FullScreen=0
AudioEnabled=0
ColorDepth=32
VerticalSync=1
court=Classic
Userconfig=normal
AI=0
Multi=1
NetPort=$port
; a line of the player's own that must survive the save
INI
case "$scenario" in fullscreen-nowm*) : > "$work/Settings.ini" ;; esac
[ "$scenario" = fullscreen-nowm-texture ] && export RKT2_PRESENT=texture

. "$(dirname "$0")/../support/xvfb.sh"
screen=800x600x24
[ "$scenario" = box-wraps ] && screen=640x480x24
start_xvfb "$work/display" "$screen" || exit 1
export DISPLAY=$xvfb_display
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" # see e2e_rkt2.sh

case "$scenario" in
signal-* | box-placement)
  # Another program holds the port before the game starts: hosting fails.
  python3 -c "import socket, time; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(('', $port)); time.sleep(120)" &
  blocker_pid=$!
  for _ in $(seq 50); do ss -uln 2>/dev/null | grep -q ":$port " && break; sleep 0.1; done
  ;;
esac
(cd "$work" && exec ./RKT2 2>"$work/stderr.txt" >/dev/null) &
game_pid=$!

alive() { kill -0 "$game_pid" 2>/dev/null; }
wait_end() { # wait_end <seconds>: the exit code in rc, or fail
  for _ in $(seq $(( $1 * 10 ))); do alive || break; sleep 0.1; done
  alive && fail "the game did not end within $1 s"
  rc=0
  wait "$game_pid" || rc=$?
  game_pid=""
}
settings_saved() {
  grep -qx "; a line of the player's own that must survive the save" "$work/Settings.ini" || fail "own line lost"
  grep -qx 'NetPort=[0-9]*' "$work/Settings.ini" && grep -qx 'FullScreen=0' "$work/Settings.ini" ||
    fail "the settings were not written back"
}
box_window() { # the game's message box, within 10 s
  local b=""
  for _ in $(seq 100); do
    b=$(xdotool search --classname '^rkt2-message$' 2>/dev/null | head -1 || true)
    [ -n "$b" ] && break
    sleep 0.1
  done
  echo "$b"
}
geometry() { # geometry <window>: X Y WIDTH HEIGHT as the X server has them
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$X $Y $WIDTH $HEIGHT"
}
shot() { import -window root "$work/shot.png" 2>/dev/null || true; }
keep_shot() { [ -n "${RKT2_E2E_SHOT:-}" ] && cp "$work/shot.png" "$RKT2_E2E_SHOT" || true; }

if [ "$scenario" = box-wraps ]; then
  box=$(box_window)
  [ -n "$box" ] || fail "no message box"
  read -r bx by bw bh < <(geometry "$box")
  shot; keep_shot
  [ "$bx" -ge 0 ] && [ "$by" -ge 0 ] && [ $((bx + bw)) -le 640 ] && [ $((by + bh)) -le 480 ] ||
    fail "the box ${bw}x${bh}+${bx}+${by} is not inside the 640x480 screen"
  xdotool key --window "$box" Return || true # the box may be gone before the key's release
  wait_end 10
  [ "$rc" = 1 ] || fail "ended with $rc, not 1, without its data"
  echo "e2e $scenario: box ${bw}x${bh}+${bx}+${by} inside the screen, Enter closed it"
  exit 0
fi

find_window() {
  wid=""
  for _ in $(seq 100); do
    wid=$(xdotool search --onlyvisible --pid "$game_pid" --classname '^RKT2$' 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    alive || fail "the game ended before its window showed"
    sleep 0.2
  done
  [ -n "$wid" ] || fail "no game window"
}
find_window
sleep 1 # the menu's first frames
# A display that presents through a GL renderer makes its window anew.
find_window

# The menu's banner, drawn at (25, 15) of the 640 x 480 picture (compared
# between the frame's corners, x 65 to 574), at scale 1 in a 640 x 480 window.
banner="$data/Menu/menu_hdr2.jpg"
bh=$(identify -format '%h' "$banner")
convert "$banner" -crop "510x${bh}+40+0" +repage "$work/banner.png"
shows_banner() { # shows_banner <x> <y>: the window's corner on the screen
  convert "$work/shot.png" -crop "510x${bh}+$(($1 + 65))+$(($2 + 15))" +repage "$work/crop.png"
  err=$(compare -metric RMSE "$work/crop.png" "$work/banner.png" null: 2>&1 | sed -E 's/.*\(([0-9.e-]+)\).*/\1/')
  awk -v e="$err" 'BEGIN { exit !(e < 0.03) }'
}

case "$scenario" in
destroyed-match | destroyed-menu)
  if [ "$scenario" = destroyed-match ]; then
    xdotool key --window "$wid" Return # "SinglePlayer": the first computer opponent
    sleep 3                            # the match runs
    alive || fail "the game ended in the match"
  else
    sleep 2 # the menu at rest sends nothing to the X server
  fi
  xdotool windowclose "$wid"
  wait_end 10
  [ "$rc" = 0 ] || fail "ended with $rc after its window was destroyed"
  settings_saved
  if [ "$scenario" = destroyed-match ]; then
    ls "$work"/replays/*.rkr >/dev/null 2>&1 || fail "the match's replay was not written"
    replay_too=" and the replay"
  fi
  grep -q "BadWindow" "$work/stderr.txt" && fail "an X error was reported"
  echo "e2e $scenario: exit 0, settings${replay_too:-} written"
  ;;
signal-*)
  sig=${scenario#signal-}
  xdotool key --window "$wid" Down Return # "MultiPlayer": host a double match (Multi=1)
  for _ in $(seq 100); do grep -q "cannot host" "$work/stderr.txt" && break; sleep 0.1; done
  grep -q "cannot host" "$work/stderr.txt" || fail "hosting did not fail"
  sleep 1 # the box waits
  alive || fail "the game ended on the failure"
  kill -s "$sig" "$game_pid"
  wait_end 5
  [ "$rc" = 0 ] || fail "ended with $rc on SIG$sig"
  settings_saved
  echo "e2e $scenario: SIG$sig ended the game during the box, settings saved"
  ;;
box-placement)
  # Away from the corner, as a window manager or the player may have put it.
  xdotool windowmove --sync "$wid" 150 90 || true
  read -r gx gy gw gh < <(geometry "$wid")
  [ "$gx" = 150 ] && [ "$gy" = 90 ] || fail "the window did not move (at $gx,$gy)"
  xdotool key --window "$wid" Down Return
  box=$(box_window)
  [ -n "$box" ] || fail "no message box"
  sleep 0.5
  read -r bx by bw bh < <(geometry "$box")
  shot; keep_shot
  [ "$bx" -ge 0 ] && [ "$by" -ge 0 ] && [ $((bx + bw)) -le 800 ] && [ $((by + bh)) -le 600 ] ||
    fail "the box ${bw}x${bh}+${bx}+${by} is not inside the 800x600 screen"
  # Centred over the game's window (a pixel of rounding either way).
  dx=$(( (bx + bw / 2) - (gx + gw / 2) )); dy=$(( (by + bh / 2) - (gy + gh / 2) ))
  [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] ||
    fail "the box ${bw}x${bh}+${bx}+${by} is not over the window ${gw}x${gh}+${gx}+${gy}"
  xdotool key --window "$box" Escape || true
  for _ in $(seq 50); do xdotool search --classname '^rkt2-message$' >/dev/null 2>&1 || break; sleep 0.1; done
  xdotool search --classname '^rkt2-message$' >/dev/null 2>&1 && fail "Escape did not close the box"
  alive || fail "the game ended with the box"
  sleep 1
  timeout 10 xdotool key --window "$wid" Escape || true # back at the menu: Escape ends the game
  wait_end 10
  [ "$rc" = 0 ] || fail "ended with $rc"
  settings_saved
  echo "e2e $scenario: box ${bw}x${bh}+${bx}+${by} over the window ${gw}x${gh}+${gx}+${gy}, Escape closed it"
  ;;
fullscreen-nowm | fullscreen-nowm-texture)
  read -r gx gy gw gh < <(geometry "$wid")
  ok=""
  for _ in $(seq 25); do
    shot
    if shows_banner "$gx" "$gy"; then ok=yes; break; fi
    sleep 0.2
  done
  keep_shot
  [ -n "$ok" ] || fail "the window ${gw}x${gh}+${gx}+${gy} does not show the whole picture fitted (banner error $err)"
  timeout 10 xdotool key --window "$wid" Escape || true
  wait_end 10
  [ "$rc" = 0 ] || fail "ended with $rc"
  echo "e2e $scenario: the window ${gw}x${gh} shows the whole picture"
  ;;
*) fail "no such scenario" ;;
esac
