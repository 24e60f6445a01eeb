# Sourced by the end-to-end checks (tests/*/e2e_*.sh and the other shell
# checks): a private folder and its cleanup, failure messages, bounded waits,
# a private X server and the windows on it, the picture comparisons.

# e2e_init <name> [mktemp template]: `fail` says <name>; makes $work, a private
# folder, and a trap that at the end runs the script's own e2e_on_cleanup (when
# it defines one), keeps the last screenshot $work/shot.png as $e2e_keep_shot
# (when set: for whoever looks into a failure), ends every process given to
# e2e_track and the X servers, and removes $work.
e2e_init() {
  e2e_name=$1
  if [ -n "${2:-}" ]; then work=$(mktemp -d "${TMPDIR:-/tmp}/$2"); else work=$(mktemp -d); fi
  e2e_pids=()
  trap e2e_cleanup EXIT
}
e2e_track() { e2e_pids+=("$@"); } # e2e_track <pid>...: ended at the end
e2e_cleanup() {
  if declare -F e2e_on_cleanup >/dev/null; then e2e_on_cleanup || true; fi
  if [ -n "${e2e_keep_shot:-}" ] && [ -s "$work/shot.png" ]; then cp "$work/shot.png" "$e2e_keep_shot" || true; fi
  local i
  for ((i = ${#e2e_pids[@]} - 1; i >= 0; i--)); do kill "${e2e_pids[i]}" 2>/dev/null || true; done
  chmod -R u+rwx "$work" 2>/dev/null || true
  rm -rf "$work"
  return 0
}

# fail <what went wrong>: says it, then the end of what the programs wrote
# (the *.log and stderr*.txt files in $work and one folder below), and ends
# the check with 1.
fail() {
  echo "$e2e_name: $*"
  local f
  for f in "$work"/*.log "$work"/stderr*.txt "$work"/*/stderr*.txt; do
    [ -s "$f" ] && { echo "--- ${f#"$work"/} (its end)"; tail -c 2000 "$f"; }
  done
  exit 1
}

# wait_until <seconds> <command...>: runs the command every 0.1 s until it
# succeeds (0) or the seconds are out (1).
wait_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}
alive() { kill -0 "$1" 2>/dev/null; } # alive <pid>
ended() { ! kill -0 "$1" 2>/dev/null; }
# wait_end <pid> <seconds> [what]: the process's exit code in rc, or fail
# when it has not ended in time.
wait_end() {
  wait_until "$2" ended "$1" || fail "${3:-the program} did not end within $2 s"
  rc=0
  wait "$1" || rc=$?
}

# start_xvfb <file> [WxHxD]: starts Xvfb (800x600x24 unless told), which writes
# its display number to <file> once it is ready (-displayfd: runs in parallel
# never collide); sets xvfb_pid and xvfb_display (":N"); fails (1) when no
# server comes up in 10 s.
start_xvfb() {
  Xvfb -displayfd 5 -screen 0 "${2:-800x600x24}" -nolisten tcp 5>"$1" >/dev/null 2>&1 &
  xvfb_pid=$!
  e2e_track "$xvfb_pid"
  wait_until 10 grep -qs '^[0-9][0-9]*$' "$1" || { echo "Xvfb did not start"; return 1; }
  xvfb_display=":$(head -n1 "$1")"
}
# e2e_display [WxHxD]: a private X server as $DISPLAY, or fail.
e2e_display() {
  start_xvfb "$work/display" "${1:-}" || fail "Xvfb did not start"
  export DISPLAY=$xvfb_display
}
# The programs draw in real windows and, where they play, on the dummy sound
# driver unless told. In the sanitizer build SDL loads the X server's GL
# driver for its renderer and unloads it at the end; what the driver keeps
# then shows as a leak in an unnamed module that no suppression can name. Our
# own code's leaks are checked by the unit tests on the dummy drivers; memory
# errors are still caught here.
e2e_real_window() {
  unset SDL_VIDEODRIVER SDL_AUDIODRIVER
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}

# last_key <window> <key>: a key that may close its window. xdotool presses
# it through XTEST when the window has the focus, but sends the release to the
# window, which is gone by then: the X server would keep the key held, and the
# next program to get the focus is told it went down. Released here too (a
# release of a key that is up is dropped by the server).
last_key() {
  timeout 10 xdotool key --window "$1" "$2" 2>/dev/null || true
  timeout 10 xdotool keyup "$2" 2>/dev/null || true
}

# window_of <pid or ""> <title pattern> [seconds]: the id of the visible
# top-level window with that title (of that process), within the seconds
# (20 unless told); empty when none came or the process ended first.
window_of() {
  local pid=$1 title=$2 end=$((SECONDS + ${3:-20})) w=""
  local by_pid=()
  [ -n "$pid" ] && by_pid=(--pid "$pid")
  while :; do
    w=$(xdotool search --all --onlyvisible "${by_pid[@]}" --name "$title" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && break
    [ -z "$pid" ] || alive "$pid" || break
    [ "$SECONDS" -lt "$end" ] || break
    sleep 0.2
  done
  echo "$w"
}

# windows_named <title>: the ids of the top-level windows with that exact
# title. xdotool's --name misses titles stored as UTF-8 (SDL's message box
# stores it so once the X server has fonts for it); xwininfo reads them all.
windows_named() {
  xwininfo -root -children 2>/dev/null | awk -v t="\"$1\":" '$2 == t { print $1 }'
}

# boxes_named <title>: the message boxes among them. The game's own window
# bears the same title ("RKT2") but is never smaller than the 640 x 480 court.
boxes_named() {
  local w h
  for w in $(windows_named "$1"); do
    h=$(xwininfo -id "$w" 2>/dev/null | awk '/Height:/ { print $2 }')
    [ -n "$h" ] && [ "$h" -lt 480 ] && echo "$w"
  done
  return 0
}

# free_udp_port: a UDP port nobody uses now.
free_udp_port() {
  python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("", 0)); print(s.getsockname()[1])'
}

# menu_banner <data folder> <out.png>: the menu page's title banner as the
# page shows it, between the frame's corners (picture x 40 to 549, drawn at
# screen x 65 to 574 of the page); sets banner_h to its height.
menu_banner() {
  banner_h=$(identify -format '%h' "$1/Menu/menu_hdr2.jpg")
  convert "$1/Menu/menu_hdr2.jpg" -crop "510x${banner_h}+40+0" +repage "$2"
}
# same_picture <shot> <WxH+X+Y> <reference> <limit> [extra convert options]:
# true when that part of the shot differs from the reference by less than the
# limit (normalised RMSE; the same decoder on both sides gives almost 0); the
# error in err. The options (e.g. a -resize) apply to the cut part.
same_picture() {
  local shot=$1 geo=$2 ref=$3 limit=$4
  shift 4
  convert "$shot" -crop "$geo" +repage "$@" "$work/crop.png"
  err=$(compare -metric RMSE "$work/crop.png" "$ref" null: 2>&1 | sed -E 's/.*\(([0-9.e-]+)\).*/\1/')
  awk -v e="$err" -v l="$limit" 'BEGIN { exit !(e < l) }'
}

# The settings a check starts the game with: windowed and silent, at a colour
# depth, then the check's own lines; own_line is a line of the player's own
# that every save must keep (own_line_kept <file> checks it, or fails).
own_line="; a line of the player's own that must survive the save"
e2e_settings() { # e2e_settings <file> <colour depth> [lines...]
  local file=$1 depth=$2
  shift 2
  printf '%s\n' '[Settings]' FullScreen=0 AudioEnabled=0 "ColorDepth=$depth" VerticalSync=1 "$@" >"$file"
}
own_line_kept() { grep -qxF -- "$own_line" "$1" || fail "own line lost${2:+ $2}"; }
# The players' keys as the shipped settings have them: the left player on
# the arrows with Right Ctrl, the right one on W A S D with Left Ctrl.
keys1=('[Keys1]' up=38 down=40 left=37 right=39 fire=163)
keys2=('[Keys2]' up=87 down=83 left=65 right=68 fire=162)

# brief_match <window> <pid> <seconds>: two players on this machine (the menu's
# second item) for the seconds, then Escape back to the menu; fails when the
# game ends in it.
brief_match() {
  xdotool key --window "$1" Down Return
  sleep "$3"
  alive "$2" || fail "the game ended in the match"
  xdotool key --window "$1" Escape
  sleep 0.5
}
