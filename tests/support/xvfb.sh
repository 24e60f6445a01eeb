# Sourced by the end-to-end checks: a private X server on a free display.
# start_xvfb <file> [WxHxD]: starts Xvfb (800x600x24 unless told), which writes its display number to <file>
# once it is ready (-displayfd: runs in parallel never collide); sets
# xvfb_pid and xvfb_display (":N"); fails when no server comes up in 10 s.
start_xvfb() {
  Xvfb -displayfd 5 -screen 0 "${2:-800x600x24}" -nolisten tcp 5>"$1" >/dev/null 2>&1 &
  xvfb_pid=$!
  local _
  for _ in $(seq 100); do grep -qs '^[0-9][0-9]*$' "$1" && break; sleep 0.1; done
  grep -qs '^[0-9][0-9]*$' "$1" || { echo "Xvfb did not start"; return 1; }
  xvfb_display=":$(head -n1 "$1")"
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
