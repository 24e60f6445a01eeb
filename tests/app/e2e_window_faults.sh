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

. "$(dirname "$0")/../support/e2e.sh"
e2e_init "e2e $scenario"

cp "$game" "$work/RKT2"
[ "$scenario" = box-wraps ] || ln -s "$data" "$work/Data"
# A port nobody else uses in this run, held by another program for the
# scenarios where hosting must fail.
port=$(free_udp_port)
e2e_settings "$work/Settings.ini" 32 court=Classic Userconfig=normal AI=0 Multi=1 "NetPort=$port" "$own_line"
case "$scenario" in fullscreen-nowm*) : > "$work/Settings.ini" ;; esac
[ "$scenario" = fullscreen-nowm-texture ] && export RKT2_PRESENT=texture

screen=800x600x24
[ "$scenario" = box-wraps ] && screen=640x480x24
e2e_display "$screen"
e2e_real_window
export SDL_AUDIODRIVER=dummy

case "$scenario" in
signal-* | box-placement)
  # Another program holds the port before the game starts: hosting fails.
  python3 -c "import socket, time; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(('', $port)); time.sleep(120)" &
  e2e_track $!
  port_held() { ss -uln 2>/dev/null | grep -q ":$port "; }
  wait_until 5 port_held || fail "the port $port could not be held"
  ;;
esac
(cd "$work" && exec ./RKT2 2>"$work/stderr.txt" >/dev/null) &
game_pid=$!
e2e_track "$game_pid"

settings_saved() {
  own_line_kept "$work/Settings.ini"
  grep -qx 'NetPort=[0-9]*' "$work/Settings.ini" && grep -qx 'FullScreen=0' "$work/Settings.ini" ||
    fail "the settings were not written back"
}
box_window() { # the game's message box, within 10 s
  local _
  for _ in $(seq 100); do
    xdotool search --classname '^rkt2-message$' 2>/dev/null | head -1 | grep . && return 0
    sleep 0.1
  done
  return 0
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
  last_key "$box" Return
  wait_end "$game_pid" 10 "the game"
  [ "$rc" = 1 ] || fail "ended with $rc, not 1, without its data"
  echo "e2e $scenario: box ${bw}x${bh}+${bx}+${by} inside the screen, Enter closed it"
  exit 0
fi

# The game's own window (by its class: the message box bears the same title).
game_window() {
  wid=$(xdotool search --all --onlyvisible --pid "$game_pid" --classname '^RKT2$' 2>/dev/null | head -1 || true)
  [ -n "$wid" ] || ended "$game_pid"
}
find_window() {
  wait_until 20 game_window || fail "no game window"
  [ -n "$wid" ] || fail "the game ended before its window showed"
}
find_window
sleep 1 # the menu's first frames
# A display that presents through a GL renderer makes its window anew.
find_window

# The menu's banner, drawn at (25, 15) of the 640 x 480 picture (compared
# between the frame's corners, x 65 to 574), at scale 1 in a 640 x 480 window.
menu_banner "$data" "$work/banner.png"
shows_banner() { # shows_banner <x> <y>: the window's corner on the screen
  same_picture "$work/shot.png" "510x${banner_h}+$(($1 + 65))+$(($2 + 15))" "$work/banner.png" 0.03
}

case "$scenario" in
destroyed-match | destroyed-menu)
  if [ "$scenario" = destroyed-match ]; then
    xdotool key --window "$wid" Return # "SinglePlayer": the first computer opponent
    sleep 3                            # the match runs
    alive "$game_pid" || fail "the game ended in the match"
  else
    sleep 2 # the menu at rest sends nothing to the X server
  fi
  xdotool windowclose "$wid"
  wait_end "$game_pid" 10 "the game"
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
  wait_until 10 grep -q "cannot host" "$work/stderr.txt" || fail "hosting did not fail"
  sleep 1 # the box waits
  alive "$game_pid" || fail "the game ended on the failure"
  kill -s "$sig" "$game_pid"
  wait_end "$game_pid" 5 "the game"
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
  last_key "$box" Escape
  no_box() { ! xdotool search --classname '^rkt2-message$' >/dev/null 2>&1; }
  wait_until 5 no_box || fail "Escape did not close the box"
  alive "$game_pid" || fail "the game ended with the box"
  sleep 1
  # The failed host still waits for a client: Escape leaves it for the menu,
  # where Escape ends the game.
  xdotool key --window "$wid" Escape
  sleep 0.5
  alive "$game_pid" || fail "Escape on the failed host ended the game"
  last_key "$wid" Escape
  wait_end "$game_pid" 10 "the game"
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
  last_key "$wid" Escape
  wait_end "$game_pid" 10 "the game"
  [ "$rc" = 0 ] || fail "ended with $rc"
  echo "e2e $scenario: the window ${gw}x${gh} shows the whole picture"
  ;;
*) fail "no such scenario" ;;
esac
