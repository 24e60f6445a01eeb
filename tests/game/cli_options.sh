#!/usr/bin/env bash
# The game's command line as a player may mistype it: every row ends at once,
# without a display to open a window on (a game that tried would say so and
# end with 1), with the exit code and the text of the table.
#   cli_options.sh <path to RKT2>
set -uo pipefail
game=$1
. "$(dirname "$0")/../support/e2e.sh"
e2e_init "cli options"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
status=0
# arguments | exit code | stdout has | stderr has
while IFS='|' read -r args code out err; do
  args=$(echo "$args" | sed -E 's/^ +| +$//g'); code=$(echo "$code" | tr -d ' ')
  out=$(echo "$out" | sed -E 's/^ +| +$//g'); err=$(echo "$err" | sed -E 's/^ +| +$//g')
  # shellcheck disable=SC2086
  (cd "$work" && timeout 10 "$game" $args >"$work/out" 2>"$work/err"); rc=$?
  why=""
  [ "$rc" = "$code" ] || why="exit $rc, not $code"
  [ -z "$out" ] || grep -qF -- "$out" "$work/out" || why="$why; stdout lacks \"$out\""
  [ -z "$err" ] || grep -qF -- "$err" "$work/err" || why="$why; stderr lacks \"$err\""
  [ "$code" = 2 ] && [ -s "$work/out" ] && why="$why; a refusal printed on stdout"
  if [ -n "$why" ]; then
    echo "FAIL RKT2 $args: $why"; echo "--- stderr"; head -c 600 "$work/err"; status=1
  else
    echo "ok   RKT2 $args -> $rc"
  fi
done <<'TABLE'
--bogus                    | 2 |                | unknown option --bogus
--verfy-replay game.rkr    | 2 |                | unknown option --verfy-replay
-x                         | 2 |                | Usage: RKT2
game.rkr                   | 2 |                | Usage: RKT2
--replay                   | 2 |                | --replay needs one replay file
--version --bogus          | 2 |                | Usage: RKT2
--help                     | 0 | Usage: RKT2    |
--version                  | 0 | RKT2           |
TABLE
# Nothing was written where it ran: no settings, no replays.
[ -z "$(ls -A "$work" | grep -v -e '^out$' -e '^err$')" ] || { echo "FAIL: files left: $(ls -A "$work")"; status=1; }
exit $status
