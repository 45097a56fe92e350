#!/usr/bin/env bash
# Configures and builds into ${BUILD_DIR:-build}. Extra arguments go to the build tool: options as they
# are (-j3, --target x), and bare names as targets (build.sh -j3 test_app test_state).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# Builds made with this script are for tests and ./run.sh: they accept the loopback endpoints of the
# stand-in panel (a release build configures CMake itself and leaves VARNEL_TEST_ENDPOINTS off).
TEST_ENDPOINTS=${VARNEL_TEST_ENDPOINTS:-ON}
# Builds for tests are not optimised: with clang a cold build of everything took an eighth less CPU time
# at -O0 than at -O1 and the test run the same time (the tests' time goes into Qt, which is optimised).
# ./run.sh and benchmarks want OPTIMIZE=-O2, each in a build folder of its own (./run.sh uses build-run;
# e.g. BUILD_DIR=build-bench OPTIMIZE=-O2 scripts/build.sh bench_groups).
OPTIMIZE=${OPTIMIZE:--O0}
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
# Builds for tests use clang when it is there: it compiles the test sources about a third faster than
# g++ and reads precompiled headers lazily, so the cold build of `./test.sh` takes a fifth less time. An
# optimised build (-O2: ./run.sh's, a benchmark's) keeps the system's compiler, as a release build does,
# so that figures compare across builds. CC and CXX, when set, decide; the choice is made when a build
# folder is first configured.
compilers=()
if [ -z "${CXX:-}" ] && [ -z "${CC:-}" ] && [ "$OPTIMIZE" != "-O2" ] && command -v clang++ >/dev/null && command -v clang >/dev/null; then
  compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" -DVARNEL_TEST_ENDPOINTS="$TEST_ENDPOINTS" \
    -DVARNEL_OPTIMIZE="$OPTIMIZE" "${compilers[@]}"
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
