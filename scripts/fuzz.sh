#!/usr/bin/env bash
# Builds every libFuzzer target of fuzz/ with clang and runs each for SECONDS
# (default 60) or ten million executions, then prints a table: target, executions, coverage, findings.
#   scripts/fuzz.sh [SECONDS]
# RKT2_FUZZ_SEED fixes libFuzzer's random seed (CI uses one, so that a smoke
# run on a fresh machine tries the same inputs as one tried here);
# RKT2_FUZZ_TARGETS="a b" runs only those targets.
# Corpora are kept between runs outside the source tree, in
# ${RKT2_FUZZ_DIR:-$HOME/.cache/rkt2-fuzz}/<target>; seeds are made afresh
# from the shipped data/ each run; what a target finds lands in
# .../findings/<target>/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
root=${RKT2_FUZZ_DIR:-$HOME/.cache/rkt2-fuzz}
build=build-fuzz

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRKT2_FUZZ=ON \
    -DRKT2_TESTS=OFF -DRKT2_BENCH=OFF -DRKT2_TWEAK=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null

# Seeds from the shipped data: the real files each reader is made for.
seeds=$root/seeds
rm -rf "$seeds"
mkdir -p "$seeds"/{settings,physics_setup,court,sound_list,sample,picture,motd,discovery,net_receive,replay}
cp dist/Settings.ini "$seeds/settings/"
cp data/Configs/*.ini "$seeds/physics_setup/"
for c in data/Courts/*/; do
  n=$(basename "$c")
  ini=$(find "$c" -maxdepth 1 -iname court.ini | head -1)
  rct=$(find "$c" -maxdepth 1 -iname '*.rct' | head -1)
  [ -n "$ini" ] || continue
  # First byte: where Court.ini ends and the rectangles begin.
  python3 - "$ini" "${rct:-/dev/null}" "$seeds/court/$n" <<'PY'
import sys
ini = open(sys.argv[1], 'rb').read()
rct = open(sys.argv[2], 'rb').read()
size = 1 + len(ini) + len(rct)
b0 = min(255, round(len(ini) * 255 / max(1, size - 1)))
open(sys.argv[3], 'wb').write(bytes([b0]) + ini + rct)
PY
  for sb in "$c"*.sb; do cp "$sb" "$seeds/sound_list/${n}_$(basename "$sb")"; done
done
find data/Courts -iname '*.wav' -size -48k | head -12 | while read -r w; do
  cp "$w" "$seeds/sample/$(echo "$w" | tr '/' '_')"
done
for p in data/Menu/menu_ball.bmp data/Menu/frame_UpperLeft.bmp; do
  { printf '\0'; cat "$p"; } > "$seeds/picture/$(basename "$p")"
done
for p in data/Menu/mallet4.jpg data/Menu/frame_Top.jpg data/Menu/frame_Left.jpg; do
  { printf '\1'; cat "$p"; } > "$seeds/picture/$(basename "$p")"
done
cp data/Menu/menu_motd.txt "$seeds/motd/"
# The recorded matches and the refused files beside their tests.
cp tests/replays/*.rkr tests/replays/bad/*.rkr "$seeds/replay/"
# Inputs that once crashed a reader stay in every run, beside their tests.
for f in tests/audio/fixtures/fuzz_*; do cp "$f" "$seeds/sample/"; done
for f in tests/gfx/fixtures/fuzz_*.bmp; do { printf '\0'; cat "$f"; } > "$seeds/picture/$(basename "$f")"; done

printf '%-16s %14s %10s %9s\n' target executions coverage findings
status=0
seed=()
[ -n "${RKT2_FUZZ_SEED:-}" ] && seed=(-seed="$RKT2_FUZZ_SEED")
for bin in "$build"/bin/fuzz_*; do
  t=${bin##*/fuzz_}
  if [ -n "${RKT2_FUZZ_TARGETS:-}" ] && [[ " $RKT2_FUZZ_TARGETS " != *" $t "* ]]; then continue; fi
  corpus=$root/$t
  findings=$root/findings/$t
  mkdir -p "$corpus" "$findings" "$seeds/$t"
  dict=()
  [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="fuzz/dict/$t.dict")
  log=$root/$t.log
  # Readers get 1 MB inputs at most and must answer each within a second.
  # A run ends at SECONDS or at ten million executions, whichever comes first.
  "$bin" -max_total_time="$seconds" -runs=10000000 -max_len=1048576 -timeout=1 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "${seed[@]}" "${dict[@]}" "$corpus" "$seeds/$t" >"$log" 2>&1 || true
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo "?")
  found=$(find "$findings" -type f | wc -l)
  printf '%-16s %14s %10s %9s\n' "$t" "${execs:-?}" "${cov:-?}" "$found"
  [ "$found" = 0 ] || status=1
done
[ $status = 0 ] || echo "findings are in $root/findings (logs beside them)"
exit $status
