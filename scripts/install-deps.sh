#!/usr/bin/env bash
# Installs every Debian package that building, testing and taking screenshots need.
# Quick when everything is already there: dpkg is asked first, apt only for what is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential clang cmake ninja-build ccache pkg-config lld python3 clang-format g++-mingw-w64-x86-64-posix
  # Qt 6.4 and its QML modules; Qt's private headers for src/net/read_ahead.cpp alone
  qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-svg-dev qt6-httpserver-dev qt6-l10n-tools qt6-shadertools-dev
  qml6-module-qtqml-workerscript qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-shapes
  qml6-module-qtquick qml6-module-qtqml qml6-module-qttest
  # Qt's own texts (file dialogs, standard buttons) in the interface's languages
  qt6-translations-l10n
  # libraries
  qcoro-qt6-dev libyaml-cpp-dev libyaml-dev libquazip1-qt6-dev nlohmann-json3-dev libsqlite3-dev
  libzxing-dev libssl-dev libmozjs-102-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev lighttpd lighttpd-mod-webdav xvfb xauth
  # benchmarks that drive the client's window (xdotool, xwd) and load the machine beside it; xev, which
  # listens for the keys another program gets (tests/platform/x11_hotkeys_test.cpp)
  xdotool x11-apps x11-utils stress-ng
  # the desktop's real proxy setting in a session of the tests' own (tests/desktop_session)
  dbus-daemon dconf-service dconf-gsettings-backend libglib2.0-bin gsettings-desktop-schemas
  # values longer than one command-line argument, written through GSettings itself
  python3-gi gir1.2-glib-2.0
  # a window manager for the tests that need one on their X server (minimise, taps through the window)
  openbox
  # fonts for the screens
  fonts-noto-cjk fonts-noto-color-emoji fonts-jetbrains-mono fonts-dejavu-core fonts-material-design-icons-iconfont
  # the client's own fonts are made from the packages above at build time
  python3-fonttools
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
