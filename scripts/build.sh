#!/usr/bin/env bash
# Configures and builds one flavour of the project.
#   scripts/build.sh [release|asan]
# Warnings are errors where CI builds (CI set, as CI services do, or
# RKT2_WERROR=ON, as scripts/test.sh sets); a player's build only warns, so a
# newer compiler's new warnings never stop the game from building.
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
jobs=$(nproc 2>/dev/null || echo 2)
case "$flavour" in
  release) dir=build;      args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    dir=build-asan; args=(-DCMAKE_BUILD_TYPE=Debug -DRKT2_SANITIZE=ON -DRKT2_BENCH=OFF) ;;
  *) echo "usage: $0 [release|asan]" >&2; exit 2 ;;
esac
werror=${RKT2_WERROR:-}
[ -n "$werror" ] || { [ -n "${CI:-}" ] && werror=ON || werror=OFF; }
args+=(-DRKT2_WERROR="$werror")
# Through ccache when it is installed (and no launcher is chosen already): the
# package check's builds of the same sources then only link.
if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir" -j"$jobs"
