#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client with the stand-in core beside it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
export BUILD_DIR=${BUILD_DIR:-build}
./scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found. Run the client in a virtual display with:"
  echo "  xvfb-run -a -s '-screen 0 1280x800x24' ./run.sh"
  exit 1
fi
exec "$BUILD_DIR/bin/varnel" "$@"
