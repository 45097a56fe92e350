#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/check-format.sh
export BUILD_DIR=${BUILD_DIR:-build}
./scripts/build.sh
export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
# A third of the suites' time is spent waiting (on timers, child processes and the stand-in core): one
# job more than there are cores keeps the machine busy, which on two cores ends the run minutes sooner.
ctest --output-on-failure -j "$(($(nproc) + 1))" --timeout 300 "$@"
