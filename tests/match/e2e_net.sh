#!/usr/bin/env bash
# Two copies of the game on one machine, each in its own folder with its own
# Settings.ini and on its own private Xvfb display: one hosts a single match
# from the menu ("Host Single Network Match"), the other joins it ("Join
# Network Match", at the host's address). Both scoreboard strips must then
# read the same (the host's ANN on the right, the client's CLEO on the left,
# on both machines); both players hold their serve key, the one with the ball
# serves, nobody moves, and the point must reach both boards alike. Escape on
# the client brings both back to their menus; both games then end with 0 and
# keep their settings (the host address included).
# RKT2_E2E_PROTOCOL=rollback plays the rollback protocol (the default one)
# with RKT2_NETSIM="delay=60ms jitter=10ms" on both machines and a match of
# one point: both boards must show the winner, and both machines' replays
# must verify with the same final state; "classic" (the default here) plays
# the classic protocol.
#   e2e_net.sh <path to RKT2> <source data folder> <path to rkt2_xkey> [screenshot folder]
set -euo pipefail
game=$1
data=$2
xkey=$3
shots=${4:-}

. "$(dirname "$0")/../support/e2e.sh"
e2e_init "e2e net"
e2e_on_cleanup() {
  # RKT2_E2E_KEEP=<folder>: the screenshots stay there for a look into a failure.
  [ -n "${RKT2_E2E_KEEP:-}" ] && cp "$work"/*.png "$RKT2_E2E_KEEP"/ 2>/dev/null
}

port=$(free_udp_port)
protocol=${RKT2_E2E_PROTOCOL:-classic}
case $protocol in
  classic) protocol_lines=(NetRollback=0 Userconfig=normal) ;;
  rollback) protocol_lines=(NetRollback=1 Userconfig=onepoint RecordReplays=1) ;;
  *) fail "unknown protocol $protocol" ;;
esac

machine() { # machine <name> <Multi> <DoubleName1> <DoubleName2> [NetHost]
  mkdir -p "$work/$1"
  cp "$game" "$work/$1/RKT2"
  if [ "$protocol" = rollback ]; then
    # The shipped data, with one physics setup more: a match of one point.
    mkdir -p "$work/$1/Data"
    for d in "$data"/*; do
      [ "$(basename "$d")" = Configs ] || ln -s "$d" "$work/$1/Data/"
    done
    cp -r "$data/Configs" "$work/$1/Data/Configs"
    printf '[GameConfig]\nPointsToWin=1\n' >"$work/$1/Data/Configs/onepoint.ini"
  else
    ln -s "$data" "$work/$1/Data"
  fi
  e2e_settings "$work/$1/Settings.ini" 32 court=Classic "${protocol_lines[@]}" "Multi=$2" "DoubleName1=$3" \
    "DoubleName2=$4" "NetPort=$port" "NetHost=${5:-}" "${keys1[@]}"
}
machine host 2 Ann Bob
machine client 3 Cleo Dan "127.0.0.1:$port"

e2e_real_window
declare -A display wid gpid
start() { # start <name>: its own X server, then the game in its folder
  start_xvfb "$work/$1.display" || fail "Xvfb did not start"
  display[$1]=$xvfb_display
  if [ "$protocol" = rollback ]; then
    (cd "$work/$1" && DISPLAY=${display[$1]} RKT2_NETSIM="delay=60ms jitter=10ms" exec ./RKT2 2>"$work/$1/stderr.txt") &
  else
    (cd "$work/$1" && DISPLAY=${display[$1]} exec ./RKT2 2>"$work/$1/stderr.txt") &
  fi
  gpid[$1]=$!
  e2e_track $!
  wid[$1]=$(DISPLAY=${display[$1]} window_of "${gpid[$1]}" '^RKT2$')
  [ -n "${wid[$1]}" ] || fail "no window for the $1"
}
# A command that fails on a machine's display (a window gone: the game ended)
# says so with both games' messages, rather than ending the script unexplained.
on() { local m=$1; shift; DISPLAY=${display[$m]} "$@" || fail "on the $m: $* failed (running: host $(running host && echo yes || echo no), client $(running client && echo yes || echo no))"; }
key() { on "$1" xdotool key --window "${wid[$1]}" "${@:2}"; }
shot() { on "$1" import -window root -crop 640x480+0+0 +repage "$work/$1.png"; }
# The scoreboards' text as it is drawn: pure white on Classic (the court's
# own lines are not), cut to its bounding box on each half of the top strip,
# so boards that came to rest a few pixels apart still compare equal.
boards() { # boards <machine> <tag>: <machine>.<tag>.left.png and .right.png
  shot "$1"
  cp "$work/$1.png" "$work/$1.$2.png"
  convert "$work/$1.png" -crop 320x50+0+5 +repage -fill black +opaque white -trim +repage "$work/$1.$2.left.png"
  convert "$work/$1.png" -crop 320x50+320+5 +repage -fill black +opaque white -trim +repage "$work/$1.$2.right.png"
}
same() { # same <a> <b>: the same pixels
  local d
  d=$(compare -metric AE "$1" "$2" null: 2>&1) || true
  [ "$d" = 0 ]
}
same_boards() { # same_boards <machine.tag> <machine.tag>
  same "$work/$1.left.png" "$work/$2.left.png" && same "$work/$1.right.png" "$work/$2.right.png"
}
running() { alive "${gpid[$1]}"; }

start host
start client
sleep 3 # both menus up
key host Down Return # "MultiPlayer" shows "Host Single Network Match": host
sleep 2
key client Down Return # "Join Network Match": search at the host's address and join
sleep 5 # the search, the join, the boards gliding in
running host && running client || fail "a game ended while joining"

boards host start
boards client start
same_boards host.start client.start || fail "the two machines' scoreboards differ at the start"
# Names on both boards: the left one is the client's, the right one the host's.
w=$(identify -format %w "$work/host.start.left.png")
[ "$w" -gt 20 ] || fail "no name on the left board"
same "$work/host.start.left.png" "$work/host.start.right.png" && fail "both boards read the same"

# Both hold their serve key; whoever has the ball serves once its delay is out.
on host xdotool keydown --window "${wid[host]}" Control_R
on client xdotool keydown --window "${wid[client]}" Control_R
sleep 2.5
on host xdotool keyup --window "${wid[host]}" Control_R
on client xdotool keyup --window "${wid[client]}" Control_R
sleep 6 # the ball passes an end; the host's score reaches the client
boards host point
boards client point
same_boards host.point client.point || fail "the two machines' scores differ after the point"
same_boards host.start host.point && fail "no point was scored"
if [ "$protocol" = rollback ]; then
  # The one point decided the match: the winner's board on both, alike.
  convert "$work/host.point.png" -crop 400x80+120+200 +repage -fill black +opaque white -trim +repage "$work/host.won.png"
  convert "$work/client.point.png" -crop 400x80+120+200 +repage -fill black +opaque white -trim +repage "$work/client.won.png"
  same "$work/host.won.png" "$work/client.won.png" || fail "the two machines show different results"
fi
if [ -n "$shots" ]; then
  cp "$work/host.point.png" "$shots/net_host.png"
  cp "$work/client.point.png" "$shots/net_client.png"
fi

# Escape on the client: both are back at their menus, not ended.
key client Escape
sleep 4
running host && running client || fail "a game ended instead of going back to its menu"
for m in host client; do
  "$xkey" focus "${wid[$m]}" >/dev/null 2>&1 || true
  DISPLAY=${display[$m]} "$xkey" close "${wid[$m]}"
done
for m in host client; do
  wait_end "${gpid[$m]}" 10 "the $m"
  [ "$rc" = 0 ] || fail "the $m ended with $rc"
done
grep -qx "NetHost=127.0.0.1:$port" "$work/client/Settings.ini" || fail "the client lost its host address"
grep -qx "DoubleName1=Ann" "$work/host/Settings.ini" || fail "the host's settings were not kept"
if [ "$protocol" = rollback ]; then
  grep -q "desync" "$work/host/stderr.txt" "$work/client/stderr.txt" && fail "the machines fell out of step"
  declare -A state
  for m in host client; do
    replay=$(ls "$work/$m/replays/"*.rkr 2>/dev/null | head -n 1)
    [ -n "$replay" ] || fail "the $m kept no replay"
    report=$("$game" --verify-replay "$replay" 2>&1) || fail "the $m's replay does not verify: $report"
    state[$m]=$(printf '%s\n' "$report" | sed -n 's/.*state \([0-9a-f]*\).*/\1/p' | head -n 1)
    [ -n "${state[$m]}" ] || fail "no state in the $m's report: $report"
  done
  [ "${state[host]}" = "${state[client]}" ] || fail "the replays end in different states: ${state[host]} ${state[client]}"
fi
echo "e2e net ($protocol): hosted, joined, served, scored on both, left"
