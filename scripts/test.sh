#!/usr/bin/env bash
# Installs what is missing, checks the code's layout, builds with warnings as
# errors, and runs every test: once in an optimised build and once under
# AddressSanitizer and UndefinedBehaviorSanitizer; then a short smoke run of
# every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Unformatted code fails first, before minutes of building.
scripts/check-format.sh

jobs=$(nproc 2>/dev/null || echo 2)
# The builds below are CI's: a warning fails them (scripts/build.sh).
export RKT2_WERROR=ON

scripts/build.sh release
ctest --test-dir build --output-on-failure -j"$jobs"
# The Debian package: built, checked by lintian, built again and compared
# byte for byte, installed with apt, started, removed (as root).
scripts/package.sh --try

scripts/build.sh asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j"$jobs"

# A short run of every fuzz target over its seeds (and what earlier runs kept),
# so the targets keep building and an input that once crashed stays fixed.
RKT2_FUZZ_SEED=${RKT2_FUZZ_SEED:-1} scripts/fuzz.sh "${RKT2_FUZZ_SECONDS:-15}"
