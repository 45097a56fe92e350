#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (clang, -O1) in a build folder
# of its own and runs the test suites through CTest. The run is clean when CTest passes and no
# sanitizer report was written.
#
#   scripts/sanitize.sh                  build, then run every suite
#   scripts/sanitize.sh -R test_bridge   arguments go to ctest
#   SANITIZE_BUILD_ONLY=1 scripts/sanitize.sh
#   SANITIZE_TIMEOUT_SCALE=6 scripts/sanitize.sh   every test's time limit six times its own (default 4)
#
# Not part of ./test.sh: a cold build and a run under the sanitizers take several times the time
# budget of a CI run on two cores. Run it before declaring memory or lifetime work done.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-asan}
JOBS=${JOBS:-3}
TEST_JOBS=${TEST_JOBS:-4}
mkdir -p "$BUILD_DIR"
LOG=${SANITIZE_LOG:-$BUILD_DIR/sanitize.log}

if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
  echo "sanitize.sh: clang is needed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

# Objects built with the sanitizers are never shared with the everyday build; a cache of their own
# keeps them from pushing the everyday build's objects out of the shared cache, and still makes a
# second run quick.
export CCACHE_DIR=${SANITIZE_CCACHE_DIR:-$PWD/$BUILD_DIR/ccache}
mkdir -p "$CCACHE_DIR"

# -O1 with frame pointers: exact stacks at a bearable speed. NDEBUG comes with the build type, as in
# the everyday test build. clang 14's check of calls through function pointers (-fsanitize=function,
# part of "undefined") cannot compile some inline functions ("Cannot represent a difference across
# sections"), so it is left out.
sanitize="-fsanitize=address,undefined -fno-sanitize=function -fno-omit-frame-pointer -fno-optimize-sibling-calls"
# The sanitizers slow the suites several times over, and a machine with other work on it more: limits
# made for the everyday build are too short here. Every test's own time limit is multiplied by this
# (CTest's --timeout below only covers a test without one). Changing it reconfigures; nothing is
# compiled again.
TIMEOUT_SCALE=${SANITIZE_TIMEOUT_SCALE:-4}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARNEL_TEST_ENDPOINTS=ON \
    -DVARNEL_OPTIMIZE=-O1 -DVARNEL_TEST_OPTIMIZE=-O1 -DVARNEL_FOR_TESTS=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DVARNEL_TEST_TIMEOUT_SCALE="$TIMEOUT_SCALE"
elif ! grep -q "^VARNEL_TEST_TIMEOUT_SCALE:STRING=$TIMEOUT_SCALE\$" "$BUILD_DIR/CMakeCache.txt"; then
  cmake -S . -B "$BUILD_DIR" -DVARNEL_TEST_TIMEOUT_SCALE="$TIMEOUT_SCALE" >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$JOBS"
if [ -n "${SANITIZE_BUILD_ONLY:-}" ]; then
  exit 0
fi

# Every report ends its process, so a fault fails the test that met it, and is also written to a file
# of its own: a report from a child process (a stand-in core, a helper a test starts) is found there
# even when the test that started it passed. Leaks are not looked for: Qt, fontconfig and the script
# engine keep allocations for the life of the process, which the leak checker reports at every exit.
reports="$PWD/$BUILD_DIR/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:halt_on_error=1:log_path=$reports/asan}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan}
export QT_QPA_PLATFORM=offscreen

status=0
if ! (cd "$BUILD_DIR" && ctest --output-on-failure -j "$TEST_JOBS" --timeout 900 "$@") 2>&1 | tee "$LOG"; then
  status=1
fi
if [ -n "$(ls -A "$reports")" ]; then
  echo "sanitize.sh: sanitizer reports in $reports:" >&2
  for report in "$reports"/*; do
    echo "==== $report" >&2
    cat "$report" >&2
  done
  status=1
fi
exit "$status"
