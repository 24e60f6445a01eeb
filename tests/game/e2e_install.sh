#!/usr/bin/env bash
# The installed game, as a player of a packaged copy meets it: `cmake --install`
# into a DESTDIR made read-only afterwards, a HOME without .config, a real
# window under Xvfb.
#   e2e_install.sh <build folder> <rkt2_xkey>
# Checks: both programs in /usr/games (none in /usr/bin), --version; both
# desktop entries and the metainfo validate (appstreamcli only where
# installed), and each entry's program is in /usr/games; the manual pages
# (groff finds nothing to warn of, where installed), the licence and the
# changelog in place; the game started as /usr/games/RKT2 from anywhere plays
# a match, and keeps its settings in ~/.config/rkt2/Settings.ini; a second
# start reads them back and plays on the player's own court from
# ~/.local/share/rkt2/Courts/; the installed RKT2_Tweak edits the same file,
# and its "Launch RKT" starts the installed game, which finds its data and
# the same settings; nothing is written in the installed tree.
set -euo pipefail
build=$(cd "$1" && pwd)
xkey=$2

. "$(dirname "$0")/../support/e2e.sh"
e2e_init "e2e install"

root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 || fail "cmake --install failed"
bin=$root/usr/games
[ -x "$bin/RKT2" ] && [ -d "$root/usr/share/rkt2/Courts" ] || fail "RKT2 or its data not installed"
[ -x "$bin/RKT2_Tweak" ] || fail "RKT2_Tweak not installed in /usr/games"
[ ! -e "$root/usr/bin" ] || fail "programs in /usr/bin: $(ls "$root/usr/bin")"
chmod -R a-w "$root"

version=$("$bin/RKT2" --version) || fail "--version failed"
[[ "$version" =~ ^RKT2\ [0-9]+\.[0-9]+ ]] || fail "--version printed \"$version\""

apps=$root/usr/share/applications
for d in "$apps"/io.rkt2.rkt2.desktop "$apps"/io.rkt2.rkt2_tweak.desktop; do
  [ -f "$d" ] || fail "missing $d"
  desktop-file-validate "$d" >"$work/validate.log" 2>&1 || fail "desktop-file-validate $(basename "$d")"
  # The entry names a program that the installed tree has in /usr/games, a
  # folder on the PATH of every Debian session.
  exec_line=$(sed -n 's/^Exec=//p' "$d")
  [ -x "$bin/${exec_line%% *}" ] || fail "$(basename "$d") starts \"$exec_line\", which is not in /usr/games"
done
for size in 48x48 128x128 256x256; do
  [ -f "$root/usr/share/icons/hicolor/$size/apps/io.rkt2.rkt2.png" ] || fail "no $size icon"
done
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/io.rkt2.rkt2.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli validate"
else
  echo "e2e install: appstreamcli not installed, metainfo not validated"
fi

# The documents: a manual page per program, the licence and the changelog.
for page in RKT2 RKT2_Tweak; do
  man=$root/usr/share/man/man6/$page.6.gz
  gzip -t "$man" 2>/dev/null || fail "no manual page $man"
  gzip -dc "$man" | grep -q "^\.TH $page 6 " || fail "$man is not the page of $page in section 6"
  if command -v groff >/dev/null; then
    warnings=$(gzip -dc "$man" | groff -ww -z -man 2>&1)
    [ -z "$warnings" ] || fail "groff warns of $page(6): $warnings"
  fi
done
grep -q '^License: MIT' "$root/usr/share/doc/rkt2/copyright" || fail "no MIT licence in /usr/share/doc/rkt2/copyright"
gzip -dc "$root/usr/share/doc/rkt2/changelog.gz" | grep -q '^rkt2 (2\.0) ' || fail "no 2.0 entry in the changelog"

# --- a player with a fresh home -----------------------------------------------
export HOME=$work/home
mkdir -p "$HOME"
unset XDG_CONFIG_HOME
e2e_real_window
export SDL_AUDIODRIVER=dummy
settings=$HOME/.config/rkt2/Settings.ini
e2e_display

game_title='^RKT2$'
wait_ok() { # wait_ok <pid> <what>: ended with 0 within 15 s
  wait_end "$1" 15 "$2"
  [ "$rc" = 0 ] || fail "$2 ended with $rc"
}
play() { # play <log> [match]: start the installed game from /, maybe a match, close it
  (cd / && exec "$bin/RKT2" >"$work/$1" 2>&1) &
  local pid=$!
  e2e_track "$pid"
  local wid
  wid=$(window_of "$pid" "$game_title")
  [ -n "$wid" ] || fail "no game window"
  [ "${2:-}" != match ] || brief_match "$wid" "$pid" 1.5
  "$xkey" close "$wid"
  wait_ok "$pid" "the game"
}

play game1.log match
[ -f "$settings" ] || fail "no settings in $settings"
grep -q '^\[Settings\]' "$settings" || fail "the settings file holds no settings"

# A second start reads them back: a court chosen in the file stays chosen. The
# court is the player's own, in ~/.local/share/rkt2/Courts/ (a court the menu
# does not list would be replaced by the one it shows).
mkdir -p "$HOME/.local/share/rkt2/Courts/Mine"
cp "$root"/usr/share/rkt2/Courts/Clay/* "$HOME/.local/share/rkt2/Courts/Mine/"
sed -i 's/^court=.*/court=Mine/' "$settings"
grep -qx 'court=Mine' "$settings" || fail "no court line to change"
play game2.log match
grep -qx 'court=Mine' "$settings" || fail "the second start did not keep the player's court: $(grep -i '^court=' "$settings")"

# The installed editor edits the same file: it writes it again when closed.
echo "; the player's own line" >>"$settings"
before=$(stat -c %Y.%s "$settings"); sleep 1.1
(cd / && exec "$bin/RKT2_Tweak" >"$work/tweak.log" 2>&1) &
tweak_pid=$!
e2e_track "$tweak_pid"
we=$(window_of "$tweak_pid" '^RKT2 Tweaker$')
[ -n "$we" ] || fail "no editor window"
"$xkey" close "$we"
wait_ok "$tweak_pid" "the editor"
[ "$(stat -c %Y.%s "$settings")" != "$before" ] || fail "the editor did not write $settings"
grep -qx 'court=Mine' "$settings" || fail "the editor lost the court"
grep -qx "; the player's own line" "$settings" || fail "the editor lost the player's line"

# "Launch RKT" (Enter) in the installed editor starts the installed game from
# the editor's folder, /usr/games: it finds its data (else it would end with a
# message instead of its window) and the player's settings, which it keeps.
(cd / && exec "$bin/RKT2_Tweak" >"$work/tweak2.log" 2>&1) &
tweak_pid=$!
e2e_track "$tweak_pid"
we=$(window_of "$tweak_pid" '^RKT2 Tweaker$')
[ -n "$we" ] || fail "no editor window the second time"
# Focus in the port field, then a real Enter: the default button.
xdotool mousemove --window "$we" 250 96 click 1
"$xkey" focus "$we"
"$xkey" key Return
wait_ok "$tweak_pid" "the editor after Launch RKT"
wl=$(window_of "" "$game_title")
[ -n "$wl" ] || fail "Launch RKT in the installed editor started no game window"
launched=$(xdotool getwindowpid "$wl")
e2e_track "$launched"
[ "$(readlink "/proc/$launched/exe")" = "$bin/RKT2" ] || fail "the editor started $(readlink "/proc/$launched/exe"), not $bin/RKT2"
"$xkey" close "$wl"
wait_until 15 ended "$launched" || fail "the launched game did not end"
grep -qx 'court=Mine' "$settings" || fail "the launched game lost the player's court"
[ ! -e "$bin/Settings.ini" ] || fail "the launched game wrote its settings beside the program"

if find "$root" -iname 'settings.ini' -newer "$work/install.log" | grep -q .; then
  fail "a settings file was written in the installed tree"
fi
echo "e2e install: $version installed in /usr/games with its manual pages and licence, settings in ~/.config/rkt2, read back, shared with the editor, which starts the installed game"
