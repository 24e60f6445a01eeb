#!/usr/bin/env bash
# Starts the real game in a real window under Xvfb and plays it as a player
# would: checks by screenshot that the menu page shows, starts a match, leaves
# it, ends the game with Escape, and checks that it wrote its settings back.
#   e2e_rkt2.sh <path to RKT2> <source data folder>
set -euo pipefail
game=$1
data=$2

. "$(dirname "$0")/../support/e2e.sh"
e2e_init "e2e window"
e2e_keep_shot=${RKT2_E2E_SHOT:+$RKT2_E2E_SHOT.last}

cp "$game" "$work/RKT2"
ln -s "$data" "$work/Data"
e2e_settings "$work/settings.INI" 32 "$own_line"

e2e_display
e2e_real_window
(cd "$work" && exec ./RKT2 2>"$work/stderr.txt") &
game_pid=$!
e2e_track "$game_pid"

wid=$(window_of "$game_pid" '^RKT2$')
[ -n "$wid" ] || fail "no game window"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$WIDTH" = 640 ] && [ "$HEIGHT" = 480 ] || fail "window is ${WIDTH}x${HEIGHT}"

# Waits (at most 10 s) until the screen shows the menu page: its title banner
# drawn at (25, 15) at its own size, compared with the picture file itself
# between the frame's corners (x 65 to 574 on screen), which are drawn over it.
menu_banner "$data" "$work/banner.png"
shows_banner() { same_picture "$work/shot.png" "510x${banner_h}+$((X + 65))+$((Y + 15))" "$work/banner.png" 0.02; }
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
wait_for yes || fail "the menu page is not on screen (banner error $err)"
[ -n "${RKT2_E2E_SHOT:-}" ] && cp "$work/shot.png" "$RKT2_E2E_SHOT"

# Hidden and shown again, the window must get its whole picture back, not only
# the rows that change: the banner is still, so it only shows if it is resent.
xdotool windowunmap --sync "$wid"
xdotool windowmap --sync "$wid"
wait_for yes || fail "the menu page did not come back after the window was shown again (banner error $err)"

# Enter: "SinglePlayer" has the focus and starts a match against the shown
# (first) computer opponent; Escape leaves it and a fresh menu comes back.
xdotool key --window "$wid" Return
wait_for no || fail "no match started"
[ -n "${RKT2_E2E_MATCH_SHOT:-}" ] && cp "$work/shot.png" "$RKT2_E2E_MATCH_SHOT"
xdotool key --window "$wid" Escape
wait_for yes || fail "the match did not return to the menu"

# Whether the game ended is checked next.
last_key "$wid" Escape
wait_end "$game_pid" 10 "the game, on Escape,"
[ $rc = 0 ] || fail "the game ended with $rc"

# Written back in place (the existing file, whatever its case), own line kept.
[ ! -e "$work/Settings.ini" ] || fail "a second settings file was made"
grep -qx 'FullScreen=0' "$work/settings.INI" || fail "FullScreen=0 not written back"
grep -qx 'NetPort=4000' "$work/settings.INI" || fail "NetPort=4000 not written"
own_line_kept "$work/settings.INI"
echo "e2e: window, menu page, a match, Escape and settings write-back OK"
