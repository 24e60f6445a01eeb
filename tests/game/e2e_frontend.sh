#!/usr/bin/env bash
# The whole front end as a new player meets it, in a real window under Xvfb:
#   tour         start → the menu (checked against its pictures) → "Two Players
#                on this machine" → serve a point → Escape → the menu → change
#                the court → Credits → a key → ten idle seconds → an extra
#                screen → a key → Exit; exit code 0, the choices in Settings.ini
#   close-menu   the close box at the menu
#   close-match  the close box in a match
#   close-extra  the close box in an extra screen
#   bad-picture  a menu picture that cannot be read: a message naming it,
#                the settings saved, a non-zero exit, no hang
#   e2e_frontend.sh <scenario> <path to RKT2> <source data folder> <path to rkt2_xkey>
set -euo pipefail
scenario=$1
game=$2
data=$3
xkey=$4

. "$(dirname "$0")/../support/e2e.sh"
e2e_init "e2e $scenario"
e2e_keep_shot=${RKT2_E2E_KEEP:+$RKT2_E2E_KEEP.$scenario.png}

cp "$game" "$work/RKT2"
if [ "$scenario" = bad-picture ]; then
  # A copy of the data whose header picture is damaged.
  mkdir "$work/Data"
  for d in "$data"/*; do ln -s "$d" "$work/Data/$(basename "$d")"; done
  rm "$work/Data/Menu"; mkdir "$work/Data/Menu"
  for f in "$data"/Menu/*; do ln -s "$f" "$work/Data/Menu/$(basename "$f")"; done
  rm "$work/Data/Menu/menu_hdr2.jpg"
  head -c 300 "$data/Menu/menu_hdr2.jpg" > "$work/Data/Menu/menu_hdr2.jpg"
else
  ln -s "$data" "$work/Data"
fi
e2e_settings "$work/Settings.ini" 32 court=Classic Userconfig=normal AI=2 Multi=0 "$own_line" "${keys1[@]}" "${keys2[@]}"

e2e_display
e2e_real_window
(cd "$work" && exec ./RKT2 2>"$work/stderr.txt") &
game_pid=$!
e2e_track "$game_pid"

settings_kept() {
  own_line_kept "$work/Settings.ini"
  grep -qx 'FullScreen=0' "$work/Settings.ini" || fail "settings not written back"
}

if [ "$scenario" = bad-picture ]; then
  # The message box names the file; OK closes it and the game ends.
  named() { grep -q "menu_hdr2.jpg" "$work/stderr.txt" 2>/dev/null || ended "$game_pid"; }
  wait_until 10 named
  grep -q "menu_hdr2.jpg" "$work/stderr.txt" || fail "no message naming the picture"
  for _ in $(seq 20); do
    ended "$game_pid" && break
    box=$(boxes_named RKT2 | head -1)
    [ -n "$box" ] && xdotool key --window "$box" Return 2>/dev/null || true
    sleep 0.5
  done
  wait_end "$game_pid" 10 "the game"
  [ "$rc" != 0 ] || fail "the game ended with 0 after a picture error"
  settings_kept
  echo "e2e $scenario: message naming the picture, settings saved, exit $rc"
  exit 0
fi

wid=$(window_of "$game_pid" '^RKT2$')
[ -n "$wid" ] || fail "no game window"
eval "$(xdotool getwindowgeometry --shell "$wid")"

# What the menu page must show: its header banner at (25, 15) (between the
# frame's corners, which are drawn over it) and the bats picture at (455, 140),
# compared with the picture files themselves.
menu_banner "$data" "$work/banner.png"
convert "$data/Menu/menu_bats.jpg" "$work/bats.png"
same_as() { same_picture "$work/shot.png" "$2" "$1" 0.03; } # same_as <picture> <WxH+x+y> on the window
shows_menu() {
  same_as "$work/banner.png" "510x${banner_h}+$((X + 65))+$((Y + 15))" && same_as "$work/bats.png" "160x250+$((X + 455))+$((Y + 140))"
}
shot() { import -window root "$work/shot.png" 2>/dev/null || true; }
wait_for() { # wait_for <menu|other> [tries of 0.2 s]
  for _ in $(seq "${2:-50}"); do
    shot
    if [ -s "$work/shot.png" ]; then
      if shows_menu; then [ "$1" = menu ] && return 0; else [ "$1" = other ] && return 0; fi
    fi
    sleep 0.2
  done
  return 1
}
key() { xdotool key --window "$wid" "$@"; }
hold() { xdotool keydown --window "$wid" "$1"; sleep "${2:-0.3}"; xdotool keyup --window "$wid" "$1"; }
scores() { convert "$work/shot.png" -crop "640x40+$X+$((Y + 10))" +repage "$1"; }

wait_for menu || fail "the menu is not on screen (error $err)"
[ -n "${RKT2_E2E_MENU_SHOT:-}" ] && convert "$work/shot.png" -crop "640x480+$X+$Y" +repage "$RKT2_E2E_MENU_SHOT"

case "$scenario" in
close-menu)
  "$xkey" close "$wid"
  ;;
close-match)
  key Down Return # "MultiPlayer": two players
  wait_for other || fail "no match started"
  "$xkey" close "$wid"
  ;;
close-extra)
  key space # an extra screen at the next frame
  wait_for other || fail "no extra screen on Space"
  "$xkey" close "$wid"
  ;;
tour)
  # Two players on this machine; both serve keys, whoever holds the ball serves.
  key Down Return
  wait_for other || fail "no match started"
  sleep 2.5 # the boards glide in
  shot; scores "$work/before.png"
  hold Control_R; hold Control_L
  # Nobody moves: the ball leaves at an end within a few seconds.
  point=""
  for _ in $(seq 40); do
    sleep 0.25; shot; scores "$work/after.png"
    d=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 || true)
    # The boards slide out on the serve and come back with a new number.
    if [ "${d%% *}" -gt 0 ] 2>/dev/null; then
      sleep 1.5; shot; scores "$work/after.png"
      d=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 || true)
      [ "${d%% *}" -gt 0 ] 2>/dev/null && { point=yes; break; }
    fi
  done
  [ -n "$point" ] || fail "no point was scored after the serve"
  key Escape
  wait_for menu || fail "Escape in the match did not return to the menu"

  # A fresh menu: SinglePlayer has the focus. Court Theme (third) one to the right.
  key Down Down Right
  # Credits (fifth item).
  key Down Down Return
  wait_for other || fail "Credits did not start"
  key x
  wait_for menu || fail "a key did not end the credits"
  # Ten idle seconds: one of the demo, backstage or champion screens.
  wait_for other 90 || fail "no extra screen after ten idle seconds"
  key x
  wait_for menu || fail "a key did not end the extra screen"
  # Exit (sixth item, the focus is still on Credits). The game may close its
  # window before xdotool has sent Return's release, which xdotool reports as
  # an X error: the end is checked below instead.
  key Down
  key Return || true
  ;;
esac

wait_end "$game_pid" 10 "the game"
[ "$rc" = 0 ] || fail "game ended with $rc"
settings_kept
if [ "$scenario" = tour ]; then
  grep -qix 'court=Clay' "$work/Settings.ini" || fail "court change not saved: $(grep -i court= "$work/Settings.ini")"
  grep -qix 'Userconfig=topspin' "$work/Settings.ini" || fail "the court's physics setup not saved"
  grep -qx 'AI=2' "$work/Settings.ini" || fail "AI changed"
  grep -qx 'Multi=0' "$work/Settings.ini" || fail "Multi not saved"
fi
echo "e2e $scenario: OK"
