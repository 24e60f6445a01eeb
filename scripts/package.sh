#!/usr/bin/env bash
# Builds the Debian package of RKT2 and RKT2_Tweak from the optimised build:
#   scripts/package.sh          build/rkt2_<version>_<arch>.deb
#   scripts/package.sh --try    ... then install it with apt, run the installed
#                               RKT2 --version and remove the package again
#                               (needs root or sudo; CI does this)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh release >/dev/null
(cd build && cpack -G DEB >/dev/null)
deb=$(ls -t build/rkt2_*.deb | head -1)
echo "package: $deb"
[ "${1:-}" = --try ] || exit 0

SUDO=""
if [ "$(id -u)" != 0 ]; then
  command -v sudo >/dev/null && sudo -n true 2>/dev/null || { echo "package: not root and no sudo: not installed"; exit 0; }
  SUDO=sudo
fi
if dpkg-query -W -f='${Status}' rkt2 2>/dev/null | grep -q "install ok installed"; then
  echo "package: rkt2 is already installed here: not tried"
  exit 0
fi
trap '$SUDO apt-get remove -y -qq rkt2 >/dev/null 2>&1 || true' EXIT
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$PWD/$deb" >/dev/null
version=$(/usr/bin/RKT2 --version)
[[ "$version" =~ ^RKT2\ [0-9] ]] || { echo "package: installed RKT2 --version printed \"$version\""; exit 1; }
[ -f /usr/share/rkt2/Courts/Classic/Court.ini ] || { echo "package: no data in /usr/share/rkt2"; exit 1; }
echo "package: installed with apt, $version, removed"
