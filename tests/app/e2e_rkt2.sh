#!/usr/bin/env bash
# Starts the real game in a real window under Xvfb, takes a screenshot, checks
# that it shows what the session drew, then ends the game with Escape and checks
# that it left and wrote its settings back.
#   e2e_rkt2.sh <path to RKT2> <source data folder>
set -euo pipefail
game=$1
data=$2

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cp "$game" "$work/RKT2"
ln -s "$data" "$work/Data"
cat > "$work/settings.INI" <<'INI'
[Settings]
FullScreen=0
AudioEnabled=0
ColorDepth=32
VerticalSync=1
; a line of the player's own that must survive the save
INI

# A free display number of our own.
for n in $(seq 90 130); do
  if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then display=":$n"; break; fi
done
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

unset SDL_VIDEODRIVER SDL_AUDIODRIVER
(cd "$work" && exec ./RKT2) &
game_pid=$!

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^RKT2$' | head -1)
[ -n "$wid" ] || { echo "no game window"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 640 ] && [ "$HEIGHT" = 480 ] || { echo "window is ${WIDTH}x${HEIGHT}"; exit 1; }

# The showcase draws a green court with a white centre line at (40,150)-(600,450)
# and a caption; wait until the picture is on screen (at most 10 s).
pixel() { convert "$work/shot.png" -format "%[pixel:p{$1,$2}]" info:; }
ok=0
for _ in $(seq 50); do
  import -window root "$work/shot.png" 2>/dev/null || true
  if [ -s "$work/shot.png" ]; then
    court=$(pixel $((X + 60)) $((Y + 440)))
    line=$(pixel $((X + 40 + 280)) $((Y + 440)))
    above=$(pixel $((X + 5)) $((Y + 300)))
    if [ "$court" = "srgb(30,107,58)" ] && [ "$line" = "srgb(255,255,255)" ] && [ "$above" = "srgb(0,0,0)" ]; then
      ok=1; break
    fi
  fi
  sleep 0.2
done
[ $ok = 1 ] || { echo "screen does not show the court: court=$court line=$line outside=$above"; exit 1; }
[ -n "${RKT2_E2E_SHOT:-}" ] && cp "$work/shot.png" "$RKT2_E2E_SHOT"

xdotool key --window "$wid" Escape
for _ in $(seq 100); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$game_pid" 2>/dev/null; then echo "game did not end on Escape"; exit 1; fi
wait "$game_pid"; rc=$?; game_pid=""
[ $rc = 0 ] || { echo "game ended with $rc"; exit 1; }

# Written back in place (the existing file, whatever its case), own line kept.
[ ! -e "$work/Settings.ini" ] || { echo "a second settings file was made"; exit 1; }
grep -qx 'FullScreen=0' "$work/settings.INI"
grep -qx 'NetPort=4000' "$work/settings.INI"
grep -qx "; a line of the player's own that must survive the save" "$work/settings.INI"
echo "e2e: window, picture, Escape and settings write-back OK"
