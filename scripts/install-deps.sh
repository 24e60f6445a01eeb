#!/usr/bin/env bash
# Installs what building, running and testing RKT2 needs on Debian 12.
# Only missing packages are fetched, so a second run takes a second or two.
#   scripts/install-deps.sh          everything (build, run, test, generate content)
set -euo pipefail

PACKAGES=(
  # toolchain (ccache: a second build of the same sources, as the package check
  # makes, only links; git: the last commit's time stamps the package)
  g++ cmake ninja-build pkg-config ccache git
  # the layout check (scripts/check-format.sh): Debian 12's clang-format, 14
  clang-format
  # game
  libsdl2-dev libsdl2-ttf-dev libxmp-dev libsndfile1-dev libenet-dev
  libfontconfig-dev libjpeg-dev
  libx11-dev
  fonts-liberation2 fonts-dejavu-core
  # settings editor
  libwxgtk3.2-dev libgtk-3-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils xdotool imagemagick libxtst-dev openbox
  # the network test between two namespaces (ip)
  iproute2
  # the installed game's checks: desktop entries, metainfo, the Debian package
  # (file: CPack's Debian generator needs it), lintian, the manual pages
  desktop-file-utils appstream dpkg-dev file lintian groff-base man-db
  # fuzzing (fuzz/, scripts/fuzz.sh): clang with its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # content generator (tools/)
  python3 python3-pil python3-numpy lame
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
