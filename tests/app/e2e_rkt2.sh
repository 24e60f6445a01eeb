#!/usr/bin/env bash
# Starts the real game in a real window under Xvfb and plays it as a player
# would: checks by screenshot that the menu page shows, starts a match, leaves
# it, ends the game with Escape, and checks that it wrote its settings back.
#   e2e_rkt2.sh <path to RKT2> <source data folder>
set -euo pipefail
game=$1
data=$2

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  # Keep the last screenshot for whoever looks into a failure.
  [ -n "${RKT2_E2E_SHOT:-}" ] && [ -s "$work/shot.png" ] && cp "$work/shot.png" "$RKT2_E2E_SHOT.last"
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

. "$(dirname "$0")/../support/xvfb.sh"
start_xvfb "$work/display" || exit 1
export DISPLAY=$xvfb_display

unset SDL_VIDEODRIVER SDL_AUDIODRIVER
# In the sanitizer build: SDL loads the X server's GL driver for its renderer and
# unloads it at the end; what the driver keeps then shows as a leak in an
# unnamed module that no suppression can name. Our own code's leaks are checked
# by the unit tests on the dummy driver; memory errors are still caught here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
(cd "$work" && exec ./RKT2) &
game_pid=$!

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^RKT2$' | head -1)
[ -n "$wid" ] || { echo "no game window"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 640 ] && [ "$HEIGHT" = 480 ] || { echo "window is ${WIDTH}x${HEIGHT}"; exit 1; }

# Waits (at most 10 s) until the screen shows the menu page: its title banner
# drawn at (25, 15) at its own size, compared with the picture file itself
# between the frame's corners (x 65 to 574 on screen), which are drawn over it.
banner="$data/Menu/menu_hdr2.jpg"
bh=$(identify -format '%h' "$banner")
convert "$banner" -crop "510x${bh}+40+0" +repage "$work/banner.png"
shows_banner() {
  convert "$work/shot.png" -crop "510x${bh}+$((X + 65))+$((Y + 15))" +repage "$work/crop.png"
  # Normalised RMSE; the same decoder on both sides gives almost 0.
  err=$(compare -metric RMSE "$work/crop.png" "$work/banner.png" null: 2>&1 | sed -E 's/.*\(([0-9.e-]+)\).*/\1/')
  awk -v e="$err" 'BEGIN { exit !(e < 0.02) }'
}
wait_for() { # wait_for <yes|no>: until the banner is (or is no longer) on screen
  for _ in $(seq 50); do
    import -window root "$work/shot.png" 2>/dev/null || true
    if [ -s "$work/shot.png" ]; then
      if shows_banner; then [ "$1" = yes ] && return 0; else [ "$1" = no ] && return 0; fi
    fi
    sleep 0.2
  done
  return 1
}
wait_for yes || { echo "the menu page is not on screen (banner error $err)"; exit 1; }
[ -n "${RKT2_E2E_SHOT:-}" ] && cp "$work/shot.png" "$RKT2_E2E_SHOT"

# Hidden and shown again, the window must get its whole picture back, not only
# the rows that change: the banner is still, so it only shows if it is resent.
xdotool windowunmap --sync "$wid"
xdotool windowmap --sync "$wid"
wait_for yes || { echo "the menu page did not come back after the window was shown again (banner error $err)"; exit 1; }

# Enter: "SinglePlayer" has the focus and starts a match against the shown
# (first) computer opponent; Escape leaves it and a fresh menu comes back.
xdotool key --window "$wid" Return
wait_for no || { echo "no match started"; exit 1; }
[ -n "${RKT2_E2E_MATCH_SHOT:-}" ] && cp "$work/shot.png" "$RKT2_E2E_MATCH_SHOT"
xdotool key --window "$wid" Escape
wait_for yes || { echo "the match did not return to the menu"; exit 1; }

# The game may close its window before xdotool has sent the key's release
# (an X error for xdotool): whether it ended is checked next.
xdotool key --window "$wid" Escape || true
for _ in $(seq 100); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$game_pid" 2>/dev/null; then echo "game did not end on Escape"; exit 1; fi
wait "$game_pid"; rc=$?; game_pid=""
[ $rc = 0 ] || { echo "game ended with $rc"; exit 1; }

# Written back in place (the existing file, whatever its case), own line kept.
[ ! -e "$work/Settings.ini" ] || { echo "a second settings file was made"; exit 1; }
grep -qx 'FullScreen=0' "$work/settings.INI"
grep -qx 'NetPort=4000' "$work/settings.INI"
grep -qx "; a line of the player's own that must survive the save" "$work/settings.INI"
echo "e2e: window, menu page, a match, Escape and settings write-back OK"
