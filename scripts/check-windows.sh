#!/usr/bin/env bash
# Syntax-checks every Win32 source (src/**/windows/*.cpp) with the mingw-w64 cross compiler, so code
# that only the Windows build compiles is still checked on Linux. Fails on any error.
set -uo pipefail
cd "$(dirname "$0")/.."
CXX=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
if ! command -v "$CXX" >/dev/null 2>&1; then
  echo "check-windows: $CXX not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
mapfile -t sources < <(find src -path '*/windows/*.cpp' -type f | sort)
if [ ${#sources[@]} -eq 0 ]; then
  echo "check-windows: no Windows sources"
  exit 0
fi
failed=0
for source in "${sources[@]}"; do
  if "$CXX" -std=c++20 -fsyntax-only -Wall -Isrc "$source"; then
    echo "ok   $source"
  else
    echo "FAIL $source" >&2
    failed=1
  fi
done
exit $failed
