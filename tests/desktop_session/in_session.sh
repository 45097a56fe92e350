#!/usr/bin/env bash
# Runs a command in a desktop session of its own: a private home and configuration folder, the
# desktop's settings on the dconf back end behind a private session bus, and a virtual X display.
# What the command changes in the desktop's settings stays in that private folder: the folders are
# set before the bus starts, since dconf-service (started by the bus) writes where its environment
# says. Every tool is required: a missing one fails the run instead of skipping it.
set -euo pipefail
for tool in dbus-run-session xvfb-run gsettings xdotool; do
  command -v "$tool" >/dev/null || { echo "in_session.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done
[ -x /usr/libexec/dconf-service ] || { echo "in_session.sh: dconf-service is missing" >&2; exit 2; }

# Named as a test process's own temporary folder is (tests/support/private_temp.h): this shell's id and
# start time. CTest ends a run past its limit with SIGKILL, which runs no trap; the next test process
# to start then finds this shell gone and removes the folder.
stat=$(</proc/$$/stat)
read -ra fields <<<"${stat##*) }"
session="${TMPDIR:-/tmp}/vtest-$$-${fields[19]}"
mkdir -m 700 "$session"
trap 'rm -rf "$session"' EXIT
mkdir -p "$session/home" "$session/config" "$session/data" "$session/cache" "$session/runtime" "$session/tmp"
chmod 700 "$session/runtime"
# The temporary folder too: what a client the command ends leaves there (its private folder, its
# bootstrap runs' folders, which its next launch would sweep) goes with the session.
export TMPDIR="$session/tmp"
export HOME="$session/home" XDG_CONFIG_HOME="$session/config" XDG_DATA_HOME="$session/data"
export XDG_CACHE_HOME="$session/cache" XDG_RUNTIME_DIR="$session/runtime" GSETTINGS_BACKEND=dconf
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
status=0
xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$@" || status=$?
exit "$status"
