#!/usr/bin/env bash
# Measures the running game as a player without a GPU would run it: under its
# own Xvfb (1024x768x24, or 1920x1080x24 with --fullscreen), dummy audio, the
# default display settings (windowed, 16-bit, VerticalSync on). Reaches the
# menu and a match against a computer opponent with xdotool and prints, for
# each state over MEASURE_SECONDS (20): CPU-seconds per second of the game and
# of the X server, frames per second (passes of the game's loop: polls that
# found no event), screen updates per second (presents that sent the X server
# something: a frame that changed nothing sends nothing), peak resident memory (VmHWM),
# threads; and the median of 10 warm starts to the window's map and to the
# first presented frame. When `slimevolley` is installed it is measured the
# same way in the same run, with the ratios. Beside the game's start-up the
# script times a bare SDL program that opens a window and shows one filled
# frame: the floor SDL and the X server set on this machine, which no game on
# them can start under.
#
# A desktop has a D-Bus session bus; a bare Xvfb has none, and without one
# every SDL program tries to launch a bus at start. So the script starts a
# session bus of its own (dbus-daemon) and measures everything under it, as
# on a desktop, and the start-ups once more without it; each with its floor
# and the ratio to it.
#
#   scripts/measure.sh [--fullscreen] [--window WxH] [--depth 16|32] [path to RKT2]   (default build/bin/RKT2)
# --window gives RKT2's window that size (the picture scaled to fit; the X
# server is made large enough for it).
#
# Presents are counted by a small preloaded library (built here with cc) that
# wraps the SDL calls that show a frame, so any build, and the other game, is
# counted the same way without help from the program.
set -euo pipefail
cd "$(dirname "$0")/.."
fullscreen=0
depth=16
window=640x480
game=build/bin/RKT2
while [ $# -gt 0 ]; do
  case "$1" in
    --fullscreen) fullscreen=1 ;;
    --depth) depth=$2; shift ;;
    --window) window=$2; shift ;;
    -h|--help) sed -n '2,23p' "$0"; exit 0 ;;
    *) game=$1 ;;
  esac
  shift
done
seconds=${MEASURE_SECONDS:-20}
settle=${MEASURE_SETTLE:-3}
starts=${MEASURE_STARTS:-10}
game=$(readlink -f "$game")
[ -x "$game" ] || { echo "no game at $game (build it: scripts/build.sh release)" >&2; exit 2; }
data=$(dirname "$game")/Data
[ -d "$data" ] || { echo "no Data folder beside $game" >&2; exit 2; }
for tool in Xvfb xdotool xdpyinfo cc; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install xvfb xdotool x11-utils gcc)" >&2; exit 2; }
done
screen=1024x768x24
[ "$fullscreen" = 1 ] && screen=1920x1080x24
ww=${window%x*} wh=${window#*x}
[[ "$ww" =~ ^[0-9]+$ && "$wh" =~ ^[0-9]+$ ]] || { echo "--window takes WxH, e.g. 1280x960" >&2; exit 2; }
[ "$fullscreen" = 0 ] && { [ "$ww" -gt 1024 ] || [ "$wh" -gt 768 ]; } && screen=1920x1080x24

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
bus_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "${MEASURE_KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT

# --- the present counter -----------------------------------------------------
# A shared page of four numbers: presents so far, the wall-clock times (ns)
# when the first window was made and the first frame shown, and the polls for
# events that found none (one a pass of a game's loop).
cat > "$work/count.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
static volatile uint64_t *page;
static __thread int depth;
static void init(void) {
  if (page) return;
  const char *f = getenv("MEASURE_COUNT_FILE");
  int fd = f ? open(f, O_RDWR) : -1;
  if (fd < 0) return;
  void *p = mmap(0, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p != MAP_FAILED) page = p;
}
static uint64_t now_ns(void) {
  struct timespec t; clock_gettime(CLOCK_REALTIME, &t);
  return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}
static void presented(void) {
  init();
  if (!page || depth > 1) return; /* a present made inside another one counts once */
  if (page[2] == 0) page[2] = now_ns();
  __atomic_add_fetch(&page[0], 1, __ATOMIC_RELAXED);
}
static void window_made(void) { init(); if (page && page[1] == 0) page[1] = now_ns(); }
#define NEXT(name) static void *next; if (!next) next = dlsym(RTLD_NEXT, name)
/* SDL 2 and 1.2 alike */
int SDL_PollEvent(void *e) { NEXT("SDL_PollEvent"); int x = ((int (*)(void *))next)(e); init(); if (x == 0 && page) __atomic_add_fetch(&page[3], 1, __ATOMIC_RELAXED); return x; }
/* SDL 2 */
void SDL_RenderPresent(void *r) { NEXT("SDL_RenderPresent"); ++depth; ((void (*)(void *))next)(r); presented(); --depth; }
int SDL_UpdateWindowSurface(void *w) { NEXT("SDL_UpdateWindowSurface"); ++depth; int x = ((int (*)(void *))next)(w); presented(); --depth; return x; }
int SDL_UpdateWindowSurfaceRects(void *w, const void *r, int n) { NEXT("SDL_UpdateWindowSurfaceRects"); ++depth; int x = ((int (*)(void *, const void *, int))next)(w, r, n); presented(); --depth; return x; }
void SDL_GL_SwapWindow(void *w) { NEXT("SDL_GL_SwapWindow"); ++depth; ((void (*)(void *))next)(w); presented(); --depth; }
void *SDL_CreateWindow(const char *t, int x, int y, int w, int h, uint32_t f) { NEXT("SDL_CreateWindow"); void *r = ((void *(*)(const char *, int, int, int, int, uint32_t))next)(t, x, y, w, h, f); if (r && !(f & 8u)) window_made(); return r; }
/* SDL 1.2 */
int SDL_Flip(void *s) { NEXT("SDL_Flip"); ++depth; int x = ((int (*)(void *))next)(s); presented(); --depth; return x; }
void SDL_UpdateRect(void *s, int x, int y, unsigned w, unsigned h) { NEXT("SDL_UpdateRect"); ++depth; ((void (*)(void *, int, int, unsigned, unsigned))next)(s, x, y, w, h); presented(); --depth; }
void SDL_UpdateRects(void *s, int n, void *r) { NEXT("SDL_UpdateRects"); ++depth; ((void (*)(void *, int, void *))next)(s, n, r); presented(); --depth; }
void SDL_GL_SwapBuffers(void) { NEXT("SDL_GL_SwapBuffers"); ++depth; ((void (*)(void))next)(); presented(); --depth; }
void *SDL_SetVideoMode(int w, int h, int b, uint32_t f) { NEXT("SDL_SetVideoMode"); void *r = ((void *(*)(int, int, int, uint32_t))next)(w, h, b, f); if (r) window_made(); return r; }
C
cc -O2 -shared -fPIC -o "$work/count.so" "$work/count.c" -ldl

# --- the floor: a bare SDL window with one frame, presented as the game does --
cat > "$work/floor.c" <<'C'
#include <SDL.h>
int main(void) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window *w = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
  SDL_Surface *s = w ? SDL_GetWindowSurface(w) : NULL;
  if (!s) return 1;
  SDL_FillRect(s, NULL, SDL_MapRGB(s->format, 32, 48, 64));
  SDL_UpdateWindowSurface(w);
  for (SDL_Event e;;) { while (SDL_PollEvent(&e)) if (e.type == SDL_QUIT) return 0; SDL_Delay(10); }
}
C
floor=""
if command -v sdl2-config >/dev/null && cc -O2 -o "$work/floor" "$work/floor.c" $(sdl2-config --cflags --libs) 2>/dev/null; then
  floor=$work/floor
fi
count_file=$work/count
reset_count() { head -c 4096 /dev/zero > "$count_file"; }
# read_count <index>: one number of the shared page
read_count() { od -An -t u8 -j $(($1 * 8)) -N 8 "$count_file" | tr -d ' '; }

# --- the X server ------------------------------------------------------------
for n in $(seq 140 199); do
  if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then display=":$n"; break; fi
done
Xvfb "$display" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER SDL_FRAMEBUFFER_ACCELERATION

# --- the session bus ------------------------------------------------------------
unset DBUS_SESSION_BUS_ADDRESS
bus_address=""
if command -v dbus-daemon >/dev/null; then
  bus_info=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 2>/dev/null || true)
  bus_address=$(sed -n 1p <<<"$bus_info")
  bus_pid=$(sed -n 2p <<<"$bus_info")
fi
[ -n "$bus_address" ] || echo "no session bus (apt-get install dbus): everything is measured without one" >&2
bus_on() { [ -n "$bus_address" ] && export DBUS_SESSION_BUS_ADDRESS=$bus_address || true; }
bus_off() { unset DBUS_SESSION_BUS_ADDRESS; }

# --- helpers -----------------------------------------------------------------
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; } # utime + stime (the name has no spaces here)
status_field() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
now_ns() { date +%s%N; }
rows=()
# measure_state <name> <pid>: one row of the table
measure_state() {
  local name=$1 pid=$2 seconds=${3:-$seconds} settle=${4:-$settle}
  sleep "$settle"
  local c0 x0 f0 u0 t0 c1 x1 f1 u1 t1
  c0=$(cpu_ticks "$pid"); x0=$(cpu_ticks "$xvfb_pid"); f0=$(read_count 3); u0=$(read_count 0); t0=$(now_ns)
  sleep "$seconds"
  c1=$(cpu_ticks "$pid"); x1=$(cpu_ticks "$xvfb_pid"); f1=$(read_count 3); u1=$(read_count 0); t1=$(now_ns)
  local hwm threads
  hwm=$(status_field "$pid" VmHWM); threads=$(status_field "$pid" Threads)
  rows+=("$(awk -v n="$name" -v c=$((c1 - c0)) -v x=$((x1 - x0)) -v f=$((f1 - f0)) -v u=$((u1 - u0)) -v dt=$((t1 - t0)) \
    -v hz="$ticks" -v m="$hwm" -v th="$threads" 'BEGIN {
      s = dt / 1e9
      printf "%s|%.4f|%.4f|%.1f|%.1f|%.1f|%s", n, c / hz / s, x / hz / s, f / s, u / s, m / 1024, th }')")
}
# start_app <dir> <command...>: starts it with the counter; sets app_pid and app_t0
start_app() {
  local dir=$1; shift
  reset_count
  app_t0=$(now_ns)
  (cd "$dir" && MEASURE_COUNT_FILE=$count_file LD_PRELOAD=$work/count.so HOME=$work/home exec ${MEASURE_WRAP:-} "$@" \
     >>"$work/app.log" 2>&1 </dev/null) &
  app_pid=$!
}
stop_app() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}
# wait_first_frame: until the first present (at most 10 s)
wait_first_frame() {
  for _ in $(seq 1000); do
    [ "$(read_count 2)" != 0 ] && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1 # it died (Slime Volley's SDL 1.2 sometimes does at start)
    sleep 0.01
  done
  return 1
}
# starts_of <command...>: median ms to the window's map and to the first frame over warm starts
starts_of() {
  local dir=$1; shift
  local maps=() firsts=() tries=0
  while [ "${#firsts[@]}" -lt "$starts" ]; do
    tries=$((tries + 1))
    [ "$tries" -gt $((starts * 2)) ] && { echo "no frame from $*" >&2; return 1; }
    start_app "$dir" "$@"
    if ! wait_first_frame; then
      echo "$*: a start without a frame (retried)" >&2
      stop_app
      continue
    fi
    maps+=($(( ($(read_count 1) - app_t0) / 1000 ))); firsts+=($(( ($(read_count 2) - app_t0) / 1000 )))
    stop_app
  done
  med() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.1f", m / 1000 }'; }
  echo "$(med "${maps[@]}")|$(med "${firsts[@]}")"
}
key() { xdotool key --window "$1" "$2" 2>/dev/null; sleep 0.3; }
find_window() { # find_window <title regex>
  timeout 20 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1
}

# --- RKT2 --------------------------------------------------------------------
mkdir -p "$work/home" "$work/rkt2"
ln -s "$data" "$work/rkt2/Data"
cp "$game" "$work/rkt2/RKT2"
write_settings() {
  # AI=4: the menu opens with "SinglePlayer" focused on the strongest
  # opponent, so Enter starts a match against the computer.
  cat > "$work/rkt2/Settings.ini" <<INI
[Settings]
FullScreen=$fullscreen
WindowWidth=$ww
WindowHeight=$wh
AudioEnabled=1
ColorDepth=$depth
VerticalSync=1
AI=4
INI
}
write_settings
# Start-ups without the bus first, then under it; the game and the floor in
# turn within each, so that a change of load touches both alike.
bus_off
starts_of "$work/rkt2" ./RKT2 > "$work/starts"; rkt2_starts_nobus=$(cat "$work/starts")
floor_starts_nobus=""
[ -n "$floor" ] && floor_starts_nobus=$(starts_of "$work" "$floor")
bus_on
rkt2_starts="" floor_starts=""
if [ -n "$bus_address" ]; then
  starts_of "$work/rkt2" ./RKT2 > "$work/starts"; rkt2_starts=$(cat "$work/starts")
  [ -n "$floor" ] && floor_starts=$(starts_of "$work" "$floor")
fi
write_settings
start_app "$work/rkt2" ./RKT2
wid=$(find_window '^RKT2$')
[ -n "$wid" ] || { echo "no RKT2 window" >&2; cat "$work/app.log" >&2; exit 1; }
# The menu starts an extra screen (demo, backstage, champion) after ten idle
# seconds: its row is measured within them, 1 s settle and at most 8 s.
measure_state "RKT2 menu" "$app_pid" $((seconds < 8 ? seconds : 8)) 1
key "$wid" Return
measure_state "RKT2 match vs computer" "$app_pid"
stop_app

# --- Slime Volley, when installed --------------------------------------------
sv=""
if [ "$fullscreen" = 0 ] && [ -x /usr/games/slimevolley ]; then
  sv=/usr/games/slimevolley
  svdir=/usr/share/games/slimevolley
  starts_of "$svdir" "$sv" > "$work/starts"; sv_starts=$(cat "$work/starts")
  start_app "$svdir" "$sv"
  wid=$(find_window '^Slime Volley$')
  [ -n "$wid" ] || { echo "no Slime Volley window" >&2; exit 1; }
  measure_state "Slime Volley menu" "$app_pid"
  # Play..., left player 1, right player 1, three steps of its kind to the
  # computer, back up to "Start game".
  for k in Return Down Right Return Return Return Up Return; do key "$wid" "$k"; done
  measure_state "Slime Volley play vs computer" "$app_pid"
  stop_app
fi

# --- the table ---------------------------------------------------------------
echo
echo "Xvfb $screen, dummy audio, ${depth}-bit, VerticalSync on, $([ "$fullscreen" = 1 ] && echo full screen || echo "windowed $window"); ${seconds} s per state (the RKT2 menu: at most 8); load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
printf '| %-30s | %9s | %9s | %7s | %9s | %9s | %7s |\n' state "CPU s/s" "X CPU s/s" "fps" "updates/s" "VmHWM MiB" threads
printf '|%s|%s|%s|%s|%s|%s|%s|\n' "--------------------------------" "-----------" "-----------" "---------" "-----------" "-----------" "---------"
for r in "${rows[@]}"; do
  IFS='|' read -r n c x f u m t <<<"$r"
  printf '| %-30s | %9s | %9s | %7s | %9s | %9s | %7s |\n' "$n" "$c" "$x" "$f" "$u" "$m" "$t"
done
echo
echo "(the states $([ -n "$bus_address" ] && echo "under a session bus" || echo "without a session bus"))"
echo
# first_ratio <game starts> <floor starts>: the first frames' ratio
first_ratio() {
  local g f
  g=${1#*|} f=${2#*|}
  awk -v g="$g" -v f="$f" 'BEGIN { if (f > 0) printf "%.2f", g / f; else printf "-" }'
}
echo "start-up, median of $starts warm starts: window map ms | first frame ms"
if [ -n "$bus_address" ]; then
  echo " under a session bus (as on a desktop):"
  echo "  RKT2:         ${rkt2_starts//|/ | }"
  [ -n "$floor_starts" ] && echo "  bare SDL window (the floor): ${floor_starts//|/ | }" &&
    echo "  first frame, RKT2 / floor: $(first_ratio "$rkt2_starts" "$floor_starts")"
fi
echo " without a session bus:"
echo "  RKT2:         ${rkt2_starts_nobus//|/ | }"
[ -n "$floor_starts_nobus" ] && echo "  bare SDL window (the floor): ${floor_starts_nobus//|/ | }" &&
  echo "  first frame, RKT2 / floor: $(first_ratio "$rkt2_starts_nobus" "$floor_starts_nobus")"
[ -n "$sv" ] && echo " Slime Volley ($([ -n "$bus_address" ] && echo "under the bus" || echo "without a bus")): ${sv_starts//|/ | }"
if [ -n "$sv" ]; then
  echo
  echo "ratios RKT2 / Slime Volley (CPU, X CPU, VmHWM): menu, then play"
  echo "  (goals: play CPU <= 0.5, its X CPU not above the last round's, VmHWM <= 1.15; the menu <= 0.01 CPU-s/s itself)"
  for i in 0 1; do
    IFS='|' read -r _ c x _ _ m _ <<<"${rows[$i]}"
    IFS='|' read -r _ sc sx _ _ sm _ <<<"${rows[$((i + 2))]}"
    awk -v c="$c" -v x="$x" -v m="$m" -v sc="$sc" -v sx="$sx" -v sm="$sm" \
      'function r(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" } BEGIN { print "  " r(c, sc) "  " r(x, sx) "  " r(m, sm) }'
  done
fi
