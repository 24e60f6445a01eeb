#!/usr/bin/env bash
# Builds the Debian package of RKT2 and RKT2_Tweak, reproducibly, in a fresh
# build folder of the programs alone:
#   scripts/package.sh          build-deb/rkt2_<version>_<arch>.deb
#   scripts/package.sh --try    ... then checks it as a distribution would:
#                               lintian (an error or a warning fails; pedantic
#                               tags are shown), both manual pages through
#                               groff, a second build in another fresh folder
#                               that must give the same bytes, and, as root or
#                               with sudo (CI), installs it with apt, runs the
#                               installed game and removes the package again
# Every file carries the last commit's time (SOURCE_DATE_EPOCH, unless set), so
# two builds of one commit agree. Compilation goes through ccache when it is
# installed: the second build then only links and packs.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
try=0
case "${1:-}" in
  --try) try=1 ;;
  "") ;;
  *) echo "usage: $0 [--try]" >&2; exit 2 ;;
esac

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null || true)
  # Not a git checkout (an unpacked tarball): the changelog's time.
  [ -n "$SOURCE_DATE_EPOCH" ] || SOURCE_DATE_EPOCH=$(stat -c %Y CHANGELOG.md)
fi
export SOURCE_DATE_EPOCH
jobs=$(nproc 2>/dev/null || echo 2)
launcher=()
if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# ccache serves the second build the first one's objects only when it sees the
# same build folder, as the compiler's prefix map names it: a folder's path left
# in an object would then make a miss and a difference, not pass unnoticed.
unset CCACHE_NOHASHDIR
export CCACHE_HASHDIR=1

build_deb() { # build_deb <folder>: a fresh optimised build of the programs, and their package
  local dir=$1
  rm -rf "$dir"
  mkdir -p "$dir"
  if ! { cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRKT2_TESTS=OFF -DRKT2_BENCH=OFF \
           "${launcher[@]}" &&
         cmake --build "$dir" -j"$jobs" &&
         (cd "$dir" && cpack -G DEB); } >"$dir/package.log" 2>&1; then
    tail -n 40 "$dir/package.log" >&2
    echo "package: the build in $dir failed (whole log: $dir/package.log)" >&2
    exit 1
  fi
  ls "$dir"/rkt2_*.deb
}

start=$(date +%s)
deb=$(build_deb build-deb)
echo "package: $deb"
[ "$try" = 1 ] || exit 0

# --- as a distribution checks it ----------------------------------------------
failed=0
# lintian: errors and warnings fail; info and pedantic tags are only shown.
if command -v lintian >/dev/null; then
  if lintian --display-info --pedantic --fail-on error,warning "$deb" 2>&1 |
       grep -v '^running with root privileges' >build-deb/lintian.txt; [ "${PIPESTATUS[0]}" = 0 ]; then
    echo "package: lintian: no error, no warning$( [ -s build-deb/lintian.txt ] && echo "; shown:")"
    sed 's/^/  /' build-deb/lintian.txt
  else
    sed 's/^/  /' build-deb/lintian.txt
    echo "package: lintian found errors or warnings (above)"
    failed=1
  fi
else
  echo "package: lintian is not installed (scripts/install-deps.sh installs it)"
  failed=1
fi

# The manual pages as shipped, through groff with every warning on.
pages=$(mktemp -d)
trap 'rm -rf "$pages"' EXIT
dpkg-deb -x "$deb" "$pages"
for page in RKT2 RKT2_Tweak; do
  file=$pages/usr/share/man/man6/$page.6.gz
  if [ ! -f "$file" ]; then
    echo "package: no manual page $page(6) in the package"
    failed=1
    continue
  fi
  warnings=$(gzip -dc "$file" | groff -ww -z -man 2>&1) || warnings="groff failed: $warnings"
  if [ -n "$warnings" ]; then
    echo "package: $page(6): $warnings"
    failed=1
  fi
done
for doc in copyright changelog.gz; do
  [ -f "$pages/usr/share/doc/rkt2/$doc" ] || { echo "package: no /usr/share/doc/rkt2/$doc in the package"; failed=1; }
done

# Reproducible: the same commit built again in another fresh folder.
again=$(build_deb build-deb-check)
if cmp -s "$deb" "$again"; then
  echo "package: built twice in two folders: the same bytes ($(stat -c %s "$deb") bytes, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
  rm -rf build-deb-check
else
  echo "package: built twice in two folders, the packages differ: $deb $again"
  if command -v diffoscope >/dev/null; then
    diffoscope --text - "$deb" "$again" | head -n 80 || true
  else
    # Without diffoscope: the members and files that differ.
    a=$pages/a b=$pages/b
    mkdir -p "$a" "$b"
    (cd "$a" && ar x "$top/$deb") && (cd "$b" && ar x "$top/$again")
    for m in "$a"/*; do cmp -s "$m" "$b/$(basename "$m")" || echo "  member $(basename "$m") differs"; done
    diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$again") | head -n 20 || true
    dpkg-deb -x "$again" "$b/tree"
    diff -rq "$pages/usr" "$b/tree/usr" | head -n 20 || true
  fi
  failed=1
fi
echo "package: built, checked and built again in $(( $(date +%s) - start )) s"
[ "$failed" = 0 ] || exit 1

# --- installed with apt ---------------------------------------------------------
SUDO=""
if [ "$(id -u)" != 0 ]; then
  command -v sudo >/dev/null && sudo -n true 2>/dev/null || { echo "package: not root and no sudo: not installed"; exit 0; }
  SUDO=sudo
fi
if dpkg-query -W -f='${Status}' rkt2 2>/dev/null | grep -q "install ok installed"; then
  echo "package: rkt2 is already installed here: not tried"
  exit 0
fi
trap 'rm -rf "$pages"; $SUDO apt-get remove -y -qq rkt2 >/dev/null 2>&1 || true' EXIT
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$PWD/$deb" >"$pages/apt.log" 2>&1 ||
  { cat "$pages/apt.log"; echo "package: apt could not install $deb"; exit 1; }
game=/usr/games/RKT2
version=$($game --version)
[[ "$version" =~ ^RKT2\ [0-9] ]] || { echo "package: installed RKT2 --version printed \"$version\""; exit 1; }
[ -x /usr/games/RKT2_Tweak ] || { echo "package: no /usr/games/RKT2_Tweak"; exit 1; }
[ -f /usr/share/rkt2/Courts/Classic/Court.ini ] || { echo "package: no data in /usr/share/rkt2"; exit 1; }
# The installed game finds its courts and physics setups: a recorded match on
# one of the shipped courts plays to the recorded end, headless.
replay=tests/replays/computer-2.rkr
(cd / && HOME="$pages" "$game" --verify-replay "$top/$replay" >"$pages/verify.log" 2>&1) ||
  { echo "package: the installed game did not verify $replay:"; cat "$pages/verify.log"; exit 1; }
if grep -q "is not here" "$pages/verify.log"; then
  echo "package: the installed game did not find the replay's court:"; cat "$pages/verify.log"; exit 1
fi
for f in /usr/share/man/man6/RKT2.6.gz /usr/share/doc/rkt2/copyright; do
  [ -f "$f" ] || { echo "package: $f not installed"; exit 1; }
done
echo "package: installed with apt, $version in /usr/games, a replay verified, removed"
