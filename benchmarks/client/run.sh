#!/usr/bin/env bash
# The real client with many live connections, driven as a user drives it (drive.py: sign-in, the
# Welcome notice, the proxy's start, the dashboard, the connections page, close all), with the machine
# busy: the client, its core and the stand-in panel pinned to CPUs 0-3 with two stress-ng CPU workers
# beside them on the same CPUs. Prints a table of the UI thread's work, the input gap (how long a ping
# the window answers on its UI thread waited: xping.py) and the memory, with the conditions. About 11
# minutes with the defaults (build not counted).
#   benchmarks/client/run.sh [drive.py options]      e.g. --closed-seconds 60 --open-seconds 60
# Environment: BUILD_DIR (default build-bench, a build for measuring made here when missing targets),
# CLIENT_CPUS (default 0-3), STRESS_CPUS (stress-ng workers, default 2; 0 runs without them).
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/install-deps.sh
export BUILD_DIR=${BUILD_DIR:-build-bench}
MEASURE=1 ./scripts/build.sh -j3 varnel OrvaneCore standin_panel >/dev/null
cpus=${CLIENT_CPUS:-0-3}
stress_pid=""
cleanup() { if [ -n "$stress_pid" ]; then kill "$stress_pid" 2>/dev/null || true; wait "$stress_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ "${STRESS_CPUS:-2}" -gt 0 ]; then
  stress-ng --cpu "${STRESS_CPUS:-2}" --taskset "$cpus" --quiet &
  stress_pid=$!
  echo "stress-ng --cpu ${STRESS_CPUS:-2} --taskset $cpus beside the client"
fi
xvfb-run -a -s "-screen 0 1280x800x24" \
  python3 benchmarks/client/drive.py --bin-dir "$BUILD_DIR/bin" --cpus "$cpus" "$@"
