#!/usr/bin/env bash
# Installs the Debian packages the build needs when any is missing, then configures and builds.
# Usage: scripts/setup.sh [build-dir [extra cmake arguments...]]   (default: build; JOBS=n limits the
# parallel compile jobs, by default one per processor; TARGETS="a b" builds only those targets and
# what they need, by default everything)
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-svg-dev libqt6opengl6-dev
  qcoro-qt6-dev
  libboost-json1.81-dev
  libgmp-dev libpugixml-dev zlib1g-dev libsodium-dev libcups2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # A WebSocket server that no one here wrote, which fragments its messages, for the link's tests.
  python3-autobahn
  cups-daemon cups openssl
  # unshare, for the tests that ask the system's resolver a name server of their own in namespaces
  # of their own (an essential package, always there: named so that it stays).
  util-linux
  xvfb xauth
  # The demo's screen without a display, a virtual X screen that is a VNC server, and its password
  # tool; the test of that screen.
  tigervnc-standalone-server tigervnc-tools
  # The window road test: X input through XTest, the screen read through xcb.
  xdotool libxcb1-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

BUILD_DIR="${1:-build}"
shift || true
# Optimised without debug information, which costs a quarter of the compile time.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" "$@"
read -ra targets <<< "${TARGETS:-all}"
cmake --build "$BUILD_DIR" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"
