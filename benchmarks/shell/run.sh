#!/usr/bin/env bash
# Start-up figures of the client: the first frame of the home shell after the process starts (median
# of 5) and the resident memory 10 s after the start, on the software scene graph in a virtual display.
#   benchmarks/shell/run.sh        (builds bench_shell and the client first)
set -euo pipefail
cd "$(dirname "$0")/../.."
export BUILD_DIR=${BUILD_DIR:-build}
./scripts/build.sh bench_shell varnel OrvaneCore standin_panel >/dev/null
exec xvfb-run -a -s "-screen 0 1280x800x24" "$BUILD_DIR/bin/bench_shell" --benchmark_counters_tabular=true "$@"
