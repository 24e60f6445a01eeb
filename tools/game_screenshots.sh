#!/usr/bin/env bash
# Takes the README's screenshots from the real game under Xvfb: the main menu
# and its options page, the credits, the screen the idle menu shows, and a
# match against a computer opponent on several courts.
#   tools/game_screenshots.sh <path to RKT2> [output folder]
set -euo pipefail
game=$(realpath "$1")
out=$(realpath "${2:-docs/screenshots}")
data=$(realpath "$(dirname "$0")/../data")
work=$(mktemp -d)
trap 'kill $gp $xp 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$game" "$work/RKT2"; ln -s "$data" "$work/Data"
printf '[Settings]\nFullScreen=0\nAudioEnabled=0\nColorDepth=32\ncourt=Classic\n' > "$work/Settings.ini"
Xvfb :97 -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 & xp=$!
export DISPLAY=:97; sleep 1
(cd "$work" && SDL_VIDEO_WINDOW_POS=0,0 exec ./RKT2 2>/dev/null) & gp=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^RKT2$' | head -1)
shot() { sleep "$2"; import -window root -crop 640x480+0+0 "$out/$1"; }
shot game_menu.png 3
# The options page (fourth item), then back.
xdotool key --window "$wid" Down Down Down Return
shot game_options.png 1
xdotool key --window "$wid" Escape Up Up Up
# Credits (fifth item) a few seconds in, then back.
xdotool key --window "$wid" Down Down Down Down Return
shot game_credits.png 9
xdotool key --window "$wid" x
sleep 1
xdotool key --window "$wid" Up Up Up Up
# Left alone, the menu shows one of its extra screens (Space: at once).
xdotool key --window "$wid" space
shot game_extra.png 12
xdotool key --window "$wid" x
sleep 1
# "SinglePlayer" has the focus; a fresh menu comes back on the opponent last
# played and on the court last chosen.
xdotool key --window "$wid" Right Right Right   # Axel Android
# "Court Theme" lists the courts in order: Arena Beach Classic Clay Neon (starts on Classic)
for c in "Classic 0" "Clay 1" "Neon 1" "Arena 1"; do
  set -- $c
  xdotool key --window "$wid" Down Down
  for _ in $(seq "$2"); do xdotool key --window "$wid" Right; done
  xdotool key --window "$wid" Up Up Return
  shot "game_$(echo "$1" | tr A-Z a-z).png" 6
  xdotool key --window "$wid" Escape
  sleep 1
done
xdotool key --window "$wid" Escape
# One picture of the four courts, half size.
cd "$out"
convert game_classic.png game_neon.png +append "$work/r1.png"
convert game_clay.png game_arena.png +append "$work/r2.png"
convert "$work/r1.png" "$work/r2.png" -append -resize 50% game_courts.png
rm -f game_classic.png game_neon.png game_clay.png game_arena.png
# The menu's pages and screens side by side, half size.
convert game_menu.png game_options.png +append "$work/m1.png"
convert game_credits.png game_extra.png +append "$work/m2.png"
convert "$work/m1.png" "$work/m2.png" -append -resize 50% game_screens.png
rm -f game_options.png game_credits.png game_extra.png
