#!/usr/bin/env bash
# Checks that every C/C++ file of the tree is laid out as .clang-format says.
#   scripts/check-format.sh          names the files that are off; fails if any
#   scripts/check-format.sh --fix    formats them in place
# The files: what git tracks under src/, tests/, bench/, fuzz/ and tools/
# (every one ours: nothing vendored or generated; tools/ holds none today but
# is covered should one come). Table fragments (*.inc, one row a line, read
# only inside their includer) are left as written. The formatter: the one
# scripts/install-deps.sh installs, Debian 12's clang-format 14; other
# versions lay out some lines differently, so another one is refused rather
# than trusted (CLANG_FORMAT=<program> picks a 14 installed elsewhere).
set -euo pipefail
cd "$(dirname "$0")/.."
want=14

fix=""
case "${1:-}" in
"") ;;
--fix) fix=yes ;;
*) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

cf=${CLANG_FORMAT:-}
if [ -z "$cf" ]; then
  for c in clang-format-$want clang-format; do
    if command -v "$c" >/dev/null; then cf=$c; break; fi
  done
fi
[ -n "$cf" ] || { echo "check-format: clang-format $want is not installed (scripts/install-deps.sh installs it)" >&2; exit 2; }
version=$("$cf" --version | sed -nE 's/.*version ([0-9]+)\..*/\1/p')
if [ "$version" != "$want" ]; then
  echo "check-format: $cf is version ${version:-unknown}, the tree is laid out by version $want" \
    "(scripts/install-deps.sh installs it; CLANG_FORMAT=<program> names another copy)" >&2
  exit 2
fi
# A key this version does not know makes it refuse every file: say so once.
if ! err=$("$cf" --style=file --assume-filename=src/x.cpp --dump-config 2>&1 >/dev/null); then
  echo "check-format: clang-format $want does not accept .clang-format:" >&2
  echo "$err" >&2
  exit 2
fi

dirs=(src tests bench fuzz tools)
pattern='\.(c|cc|cpp|cxx|h|hh|hpp|hxx)$'
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- "${dirs[@]}" | grep -E "$pattern" || true)
else # an unpacked source archive: every such file
  mapfile -t files < <(find "${dirs[@]}" -type f 2>/dev/null | grep -E "$pattern" | sort || true)
fi
[ ${#files[@]} -gt 0 ] || { echo "check-format: no C/C++ files found" >&2; exit 2; }

# One run over all files; the files named in its complaints are the ones off.
mapfile -t off < <("$cf" --style=file --dry-run "${files[@]}" 2>&1 |
  sed -nE 's/^(.*):[0-9]+:[0-9]+: (warning|error): code should be clang-formatted.*/\1/p' | sort -u)

if [ ${#off[@]} -eq 0 ]; then
  echo "check-format: ${#files[@]} files laid out as .clang-format says (clang-format $version)"
  exit 0
fi
if [ -n "$fix" ]; then
  "$cf" --style=file -i "${off[@]}"
  echo "check-format: formatted ${#off[@]} file(s) with clang-format $version:"
  printf '  %s\n' "${off[@]}"
  exit 0
fi
echo "check-format: ${#off[@]} of ${#files[@]} files are not laid out as .clang-format says:"
printf '  %s\n' "${off[@]}"
echo "To fix them: scripts/check-format.sh --fix (or $cf -i <file>); to see what differs: $cf --dry-run <file>"
exit 1
