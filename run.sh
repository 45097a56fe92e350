#!/usr/bin/env bash
# Installs what is missing, builds what it runs, and starts the client with the stand-in core and the
# stand-in provider panel beside it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
# What it runs is the build ./test.sh tests, in the same folder (build/): the client's own code and the
# stand-in core optimised (-O2), so the client started here is the one the tests ran against.
export BUILD_DIR=${BUILD_DIR:-build}
# Only what this script starts: the client, the stand-in core it runs and the stand-in panel (the QML
# modules, fonts and pictures are compiled into the client). Tests and benchmarks are ./test.sh's.
./scripts/build.sh varnel OrvaneCore standin_panel
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found. Run the client in a virtual display with:"
  echo "  xvfb-run -a -s '-screen 0 1280x800x24' ./run.sh"
  exit 1
fi
# The stand-in provider panel runs beside the client for as long as it does; in this build the
# client's built-in zones and configuration mirrors point at it through VARNEL_DEV_PANEL. It keeps its
# port and, in its state file, the sessions it gave from run to run: the client's stored sign-in and
# its managed profile's address stay good at the next run.
panel_port=${VARNEL_PANEL_PORT:-24783}
panel_state=${XDG_STATE_HOME:-$HOME/.local/state}/varnel/standin_panel.json
panel_port_file=$(mktemp)
"$BUILD_DIR/bin/standin_panel" --port "$panel_port" --port-file "$panel_port_file" \
  --state-file "$panel_state" >/dev/null &
panel_pid=$!
trap 'kill "$panel_pid" 2>/dev/null || true; rm -f "$panel_port_file"' EXIT
for _ in $(seq 50); do
  [ -s "$panel_port_file" ] && break
  kill -0 "$panel_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$panel_port_file" ]; then
  echo "The stand-in panel did not start (its message is above). When its port $panel_port is taken:" >&2
  echo "  VARNEL_PANEL_PORT=<free port> ./run.sh" >&2
  echo "then sign out and in again in the client, so that the managed profile follows the new port." >&2
  exit 1
fi
export VARNEL_DEV_PANEL="http://127.0.0.1:$(tr -d '[:space:]' < "$panel_port_file")"
echo "Stand-in panel at $VARNEL_DEV_PANEL (demo account: demo@varnel.test / varnel-demo)"
"$BUILD_DIR/bin/varnel" "$@"
