#!/usr/bin/env bash
# Configures and builds into ${BUILD_DIR:-build}. Extra arguments go to the build tool: options as they
# are (-j3, --target x), and bare names as targets (build.sh -j3 test_app test_state).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# Builds made with this script are for tests and ./run.sh: they accept the loopback endpoints of the
# stand-in panel (a release build configures CMake itself and leaves VARNEL_TEST_ENDPOINTS off).
TEST_ENDPOINTS=${VARNEL_TEST_ENDPOINTS:-ON}
# One build serves the tests and ./run.sh (both in build/ by default): the client ./run.sh starts is the
# one the tests ran against, its own code optimised at -O2 as a release has it, so a fault that shows
# only in optimised code (an inlined template with two bodies, say) fails a test instead of reaching the
# user. Test sources stay at -O0 (VARNEL_TEST_OPTIMIZE). MEASURE=1 makes a build for benchmarks instead:
# the system's compiler, QML compiled to C++ and optimised benchmarks, as a release build has them
# (e.g. BUILD_DIR=build-bench MEASURE=1 scripts/build.sh bench_groups).
OPTIMIZE=${OPTIMIZE:--O2}
MEASURE=${MEASURE:-}
if [ -n "$MEASURE" ]; then FOR_TESTS=OFF; else FOR_TESTS=ON; fi
# ccache keeps its cache below the home folder. Someone who points HOME elsewhere for a clean run (a
# fresh settings folder for the client) would move the cache with it and compile everything again; so
# unless CCACHE_DIR says otherwise, the cache stays where ccache keeps it for the account's own home.
if [ -z "${CCACHE_DIR:-}" ] && command -v ccache >/dev/null; then
  account_home=$(getent passwd "$(id -u)" | cut -d: -f6 || true)
  if [ -n "$account_home" ] && [ "$account_home" != "${HOME:-}" ] && [ -w "$account_home" ]; then
    CCACHE_DIR=$(env -u XDG_CACHE_HOME -u CCACHE_CONFIGPATH HOME="$account_home" ccache -k cache_dir)
    export CCACHE_DIR
  fi
fi
# Builds for tests (and so ./run.sh's) use clang when it is there: it compiles the test sources about a
# third faster than g++ and reads precompiled headers lazily, so the cold build of `./test.sh` takes a
# fifth less time. A build for measuring keeps the system's compiler, as a release build does, so that
# figures compare across builds. CC and CXX, when set, decide; the choice is made when a build folder is
# first configured.
compilers=()
if [ -z "${CXX:-}" ] && [ -z "${CC:-}" ] && [ -z "$MEASURE" ] && command -v clang++ >/dev/null && command -v clang >/dev/null; then
  compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DVARNEL_TEST_ENDPOINTS="$TEST_ENDPOINTS" \
    -DVARNEL_OPTIMIZE="$OPTIMIZE" -DVARNEL_FOR_TESTS="$FOR_TESTS" "${compilers[@]}"
elif ! grep -q "^VARNEL_TEST_ENDPOINTS:BOOL=$TEST_ENDPOINTS\$" "$BUILD_DIR/CMakeCache.txt" ||
  ! grep -q "^VARNEL_OPTIMIZE:STRING=$OPTIMIZE\$" "$BUILD_DIR/CMakeCache.txt" ||
  ! grep -q "^VARNEL_FOR_TESTS:BOOL=$FOR_TESTS\$" "$BUILD_DIR/CMakeCache.txt"; then
  cmake -S . -B "$BUILD_DIR" -DVARNEL_TEST_ENDPOINTS="$TEST_ENDPOINTS" -DVARNEL_OPTIMIZE="$OPTIMIZE" \
    -DVARNEL_FOR_TESTS="$FOR_TESTS" >/dev/null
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
