#!/usr/bin/env bash
# Configures and builds into ${BUILD_DIR:-build}. Extra arguments go to the build tool: options as they
# are (-j3, --target x), and bare names as targets (build.sh -j3 test_app test_state).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# Builds made with this script are for tests and ./run.sh: they accept the loopback endpoints of the
# stand-in panel (a release build configures CMake itself and leaves VARNEL_TEST_ENDPOINTS off).
TEST_ENDPOINTS=${VARNEL_TEST_ENDPOINTS:-ON}
# -O1 compiles about a third faster than -O2; benchmarks want OPTIMIZE=-O2 (and a build folder of their own,
# e.g. BUILD_DIR=build-bench OPTIMIZE=-O2 scripts/build.sh bench_groups).
OPTIMIZE=${OPTIMIZE:--O1}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DVARNEL_TEST_ENDPOINTS="$TEST_ENDPOINTS" \
    -DVARNEL_OPTIMIZE="$OPTIMIZE"
elif ! grep -q "^VARNEL_TEST_ENDPOINTS:BOOL=$TEST_ENDPOINTS\$" "$BUILD_DIR/CMakeCache.txt" ||
  ! grep -q "^VARNEL_OPTIMIZE:STRING=$OPTIMIZE\$" "$BUILD_DIR/CMakeCache.txt"; then
  cmake -S . -B "$BUILD_DIR" -DVARNEL_TEST_ENDPOINTS="$TEST_ENDPOINTS" -DVARNEL_OPTIMIZE="$OPTIMIZE" >/dev/null
fi
options=()
targets=()
takes_value=""
for arg in "$@"; do
  if [ -n "$takes_value" ] || [[ "$arg" == -* ]]; then
    options+=("$arg")
    case "$arg" in
      -j | --parallel | -t | --target | --config) takes_value=1 ;;
      *) takes_value="" ;;
    esac
  else
    targets+=("$arg")
  fi
done
if [ ${#targets[@]} -gt 0 ]; then
  options+=(--target "${targets[@]}")
fi
cmake --build "$BUILD_DIR" "${options[@]}"
