#!/usr/bin/env bash
# RKT2 started the way a careless or unlucky player might, one case of the
# table below per run, in a real window under a private Xvfb display:
#   e2e_hostile_start.sh <case> <RKT2> <RKT2_Tweak> <source data folder> <rkt2_xkey>
#   e2e_hostile_start.sh --list      the cases, one per line
#
# Every case ends in bounded time with a clear message where something is
# wrong, and leaves "Settings.ini" whole: written back when it can be, kept
# byte for byte (and of the same kind) when it cannot.
set -euo pipefail

# case | what is wrong | what the game must do | settings afterwards | stderr must say
cases() {
  cat <<'TABLE'
no-display            | no DISPLAY and no WAYLAND_DISPLAY     | refuse | saved | no display
no-audio              | sound on, the audio device missing    | play   | saved | no sound
data-missing          | no data folder                        | refuse | kept  | data folder
data-empty            | an empty data folder                  | refuse | kept  | data folder
data-unreadable       | a data folder nobody may read         | refuse | kept  | data folder
settings-empty        | "Settings.ini" empty                  | play   | written |
settings-binary       | "Settings.ini" of random bytes        | play   | grown |
settings-50mb         | "Settings.ini" of 50 MB               | play   | grown |
settings-directory    | a folder named "Settings.ini"         | play   | kept  | Unable to write
settings-fifo         | a pipe named "Settings.ini"           | play   | kept  | Unable to write
settings-devzero      | "Settings.ini" a link to /dev/zero    | play   | kept  | Unable to write
settings-readonly     | "Settings.ini" read-only              | play   | kept  | Unable to write
settings-readonly-dir | the game's folder read-only           | play   | kept  | Unable to write
court-ini-fifo        | the court's "Court.ini" a pipe        | match  | saved |
court-ini-directory   | the court's "Court.ini" a folder      | match  | saved |
court-files-broken    | background a broken link, sounds pipes| match  | saved | not shown
three-programs-a      | two games and the editor, closed: game, game, editor | share | whole |
three-programs-b      | ... closed: editor, game, game        | share | whole |
three-programs-c      | ... closed: game, editor, game        | share | whole |
TABLE
}

if [ "${1:-}" = --list ]; then cases | cut -d'|' -f1 | tr -d ' '; exit 0; fi

case_name=$1
game=$2
tweak=$3
data=$(cd "$4" && pwd)
xkey=$5

row=$(cases | awk -F'|' -v c="$case_name" '{ n = $1; gsub(/ /, "", n) } n == c')
[ -n "$row" ] || { echo "no such case: $case_name"; exit 2; }
trim() { sed -E 's/^ +| +$//g'; }
expect=$(echo "$row" | cut -d'|' -f3 | trim)
after=$(echo "$row" | cut -d'|' -f4 | trim)
says=$(echo "$row" | cut -d'|' -f5 | trim)

. "$(dirname "$0")/../support/e2e.sh"
e2e_init "hostile start $case_name"
chmod 755 "$work"
app="$work/app"
mkdir "$app"

# --- the folder the player starts from --------------------------------------

cp "$game" "$app/RKT2"
cp "$tweak" "$app/RKT2_Tweak"
link_data() { ln -s "$data" "$app/Data"; }
e2e_settings "$app/Settings.ini" 16 court=Classic Userconfig=normal "$own_line"
run_as=()
unset SDL_VIDEODRIVER SDL_AUDIODRIVER
case "$case_name" in
no-display) link_data ;;
no-audio)
  link_data
  sed -i 's/^AudioEnabled=0/AudioEnabled=1/' "$app/Settings.ini"
  # ALSA with a device that does not exist: the same as a machine without a card.
  export SDL_AUDIODRIVER=alsa AUDIODEV=rkt2-no-such-device
  ;;
data-missing) ;;
data-empty) mkdir "$app/Data" ;;
data-unreadable)
  mkdir "$app/Data"
  for d in "$data"/*; do ln -s "$d" "$app/Data/$(basename "$d")"; done
  chmod 000 "$app/Data"
  # Permissions do not stop root: the game then runs as an ordinary user.
  if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null || { echo "setpriv missing: case skipped"; exit 0; }
    run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  ;;
settings-*) link_data ;;
court-*)
  mkdir -p "$app/Data/Courts/Hostile"
  for d in "$data"/*; do [ "$(basename "$d")" = Courts ] || ln -s "$d" "$app/Data/$(basename "$d")"; done
  for d in "$data"/Courts/*; do ln -s "$d" "$app/Data/Courts/$(basename "$d")"; done
  cp "$data"/Courts/Classic/* "$app/Data/Courts/Hostile/"
  sed -i 's/^court=Classic/court=Hostile/' "$app/Settings.ini"
  ;;
three-programs-*) link_data ;;
esac
settings="$app/Settings.ini"
hostile="$app/Data/Courts/Hostile"
case "$case_name" in
settings-empty) : > "$settings" ;;
settings-binary) head -c 4096 /dev/urandom > "$settings" ;;
settings-50mb) { cat "$settings"; yes '; a very long file of comments, line after line' | head -c 50000000; } > "$work/big" && mv "$work/big" "$settings" ;;
settings-directory) rm "$settings"; mkdir "$settings" ;;
settings-fifo) rm "$settings"; mkfifo "$settings" ;;
settings-devzero) rm "$settings"; ln -s /dev/zero "$settings" ;;
settings-readonly) chmod 444 "$settings" ;;
settings-readonly-dir) chmod 555 "$app" ;;
court-ini-fifo) rm "$hostile/Court.ini"; mkfifo "$hostile/Court.ini" ;;
court-ini-directory) rm "$hostile/Court.ini"; mkdir "$hostile/Court.ini" ;;
court-files-broken)
  rm "$hostile/lawn.rct"; ln -s nowhere "$hostile/lawn.rct"
  for f in Ace.sb ace1.wav Classic.xm; do rm "$hostile/$f"; mkfifo "$hostile/$f"; done
  ;;
esac
# What the settings are before the start: kind, and content of a plain file.
kind_of() { stat -c '%F' "$settings" 2>/dev/null | sed 's/regular empty file/regular file/' || echo missing; }
kind_before=$(kind_of)
before_sum=""
[ -f "$settings" ] && [ ! -L "$settings" ] && before_sum=$(md5sum < "$settings")
before_size=$(stat -L -c %s "$settings" 2>/dev/null || echo 0)

# --- the display ------------------------------------------------------------

e2e_display
unset WAYLAND_DISPLAY
if [ "$case_name" = no-display ]; then unset DISPLAY; fi
# The X server's GL driver, loaded and unloaded by SDL, shows as a leak no
# suppression can name; the unit tests check our own code for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

start() { # start <name> <program>: runs it in the player's folder
  (cd "$app" && exec "${run_as[@]}" "./$2" 2>"$work/stderr.$1.txt" >/dev/null) &
  e2e_track $!
  eval "pid_$1=$!"
}
# A message box may stand in the way of the end: OK it.
ok_boxes() {
  local box
  for box in $(DISPLAY=$xvfb_display boxes_named RKT2); do
    DISPLAY=$xvfb_display xdotool key --window "$box" Return 2>/dev/null || true
  done
}
ended_past_boxes() { ended "$1" || { ok_boxes; false; }; }
wait_end_past_boxes() { # wait_end_past_boxes <pid> <seconds>: its exit code in rc
  wait_until "$2" ended_past_boxes "$1" || fail "the program did not end within $2 s"
  rc=0
  wait "$1" || rc=$?
}
# While two games and the editor share the file, a reader never finds it
# half-written: every snapshot is whole.
watch_settings() {
  while :; do
    if [ -f "$settings" ]; then
      cp "$settings" "$work/snap" 2>/dev/null || continue
      if [ -s "$work/snap" ] && ! { grep -q '^\[Settings\]' "$work/snap" && [ "$(tail -c1 "$work/snap" | od -An -c | tr -d ' ')" = '\n' ]; }; then
        cp "$work/snap" "$work/torn"
      fi
    fi
    sleep 0.01
  done
}

# --- the run ----------------------------------------------------------------

case "$expect" in
refuse)
  start game RKT2
  wait_end_past_boxes "$pid_game" 15
  [ "$case_name" = no-display ] || [ "$rc" != 0 ] || fail "ended with 0 although it could not start"
  ;;
play | match)
  start game RKT2
  wid=$(window_of "$pid_game" '^RKT2$')
  [ -n "$wid" ] || fail "no game window"
  [ "$expect" != match ] || brief_match "$wid" "$pid_game" 2 # two players on this court
  if [ "$case_name" = no-audio ]; then
    # The sound device is tried once the first frame is on screen: closed
    # before that, the game would rightly never have tried it.
    wait_until 15 grep -qi -- "$says" "$work/stderr.game.txt" || fail "stderr does not say \"$says\" within 15 s"
    alive "$pid_game" || fail "the game ended instead of playing silent"
  fi
  "$xkey" close "$wid"
  wait_end_past_boxes "$pid_game" 15
  [ "$rc" = 0 ] || fail "ended with $rc"
  ;;
share)
  watch_settings & watcher=$!
  e2e_track "$watcher"
  start game1 RKT2; start game2 RKT2; start editor RKT2_Tweak
  w1=$(window_of "$pid_game1" '^RKT2$'); w2=$(window_of "$pid_game2" '^RKT2$')
  we=$(window_of "$pid_editor" '^RKT2 Tweaker$')
  [ -n "$w1" ] && [ -n "$w2" ] && [ -n "$we" ] || fail "not all three windows came up"
  # The first game starts a match, so that it has played before it ends.
  brief_match "$w1" "$pid_game1" 1
  case "$case_name" in
  three-programs-a) order="game1 game2 editor" ;;
  three-programs-b) order="editor game2 game1" ;;
  three-programs-c) order="game2 editor game1" ;;
  esac
  for p in $order; do
    case $p in game1) w=$w1 ;; game2) w=$w2 ;; editor) w=$we ;; esac
    "$xkey" close "$w"
    pid_var=pid_$p
    wait_end_past_boxes "${!pid_var}" 15
    [ "$rc" = 0 ] || fail "$p ended with $rc"
    own_line_kept "$settings" "after $p ended"
  done
  kill "$watcher" 2>/dev/null || true
  if [ -e "$work/torn" ]; then fail "a reader found the file half-written: $(head -c 300 "$work/torn")"; fi
  ;;
esac

# --- what it left and what it said -------------------------------------------

all_stderr=$(cat "$work"/stderr.*.txt)
if [ -n "$says" ]; then
  grep -qi -- "$says" <<<"$all_stderr" || fail "stderr does not say \"$says\""
fi
[ "$(kind_of)" = "$kind_before" ] || fail "\"Settings.ini\" was a $kind_before, is now a $(kind_of)"
case "$after" in
kept)
  [ -z "$before_sum" ] || [ "$(md5sum < "$settings")" = "$before_sum" ] || fail "\"Settings.ini\" changed"
  # Said once, although the menu and the program's end both tried to save.
  if [ "$says" = "Unable to write" ]; then
    n=$(grep -c "^RKT2: Unable to write" "$work/stderr.game.txt" || true)
    [ "$n" = 1 ] || fail "the failed save was said $n times"
  fi
  ;;
saved | written | grown | whole)
  grep -q '^\[Settings\]' "$settings" || fail "no settings written"
  if [ "$after" = saved ] || [ "$after" = whole ]; then
    grep -qx 'FullScreen=0' "$settings" || fail "the settings were not written back"
    own_line_kept "$settings"
  fi
  # A big or odd file keeps what it held: the writer only adds its keys.
  if [ "$after" = grown ] && [ "$(stat -c %s "$settings")" -lt "$before_size" ]; then
    fail "\"Settings.ini\" shrank"
  fi
  ;;
esac
if ls -A "$app" | grep -q '^\.Settings\.ini\.'; then fail "a temporary settings file was left behind"; fi
echo "hostile start $case_name: $expect, settings $after${says:+, said \"$says\"}"
