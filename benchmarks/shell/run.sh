#!/usr/bin/env bash
# Start-up figures of the client: the first frame of the sign-in stage after a first start (median of
# 5, each in a new home) and of the dashboard after a returning user's start (median of 5 in a home
# signed in once before), the resident memory 10 s after the start, and the memory after a first
# sign-in through the sign-in stage with the Welcome notice up and over 2 minutes after closing it
# (the stand-in panel beside it; xdotool and xwd), on the software scene graph in a virtual display.
# About 4 minutes.
# Measured on a build for measuring (build-bench: -O2, the system compiler, QML compiled to C++, as a
# release has them) unless BUILD_DIR says else.
#   benchmarks/shell/run.sh        (builds bench_shell and the client first)
set -euo pipefail
cd "$(dirname "$0")/../.."
export BUILD_DIR=${BUILD_DIR:-build-bench}
export MEASURE=1
./scripts/build.sh bench_shell varnel OrvaneCore standin_panel >/dev/null
exec xvfb-run -a -s "-screen 0 1280x800x24" "$BUILD_DIR/bin/bench_shell" --benchmark_counters_tabular=true "$@"
