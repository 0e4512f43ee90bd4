#!/usr/bin/env bash
# Sets up the machine (Debian packages and the build, through scripts/setup.sh), then starts the
# bundled demonstration server and the monitor against it. Without a display ($DISPLAY and
# $WAYLAND_DISPLAY empty) both run under a virtual X server (xvfb-run).
# Usage: scripts/run.sh [--mode italian|chinese] [--area N] [--push-seconds S]
set -euo pipefail
cd "$(dirname "$0")/.."

MODE=italian
AREA=1
PUSH=30
while [ $# -gt 0 ]; do
  case "$1" in
    --mode) MODE="$2"; shift 2 ;;
    --area) AREA="$2"; shift 2 ;;
    --push-seconds) PUSH="$2"; shift 2 ;;
    *) echo "Unknown option: $1" >&2; exit 2 ;;
  esac
done

BUILD_DIR=build
scripts/setup.sh "$BUILD_DIR"

# The monitor keeps its preferences apart from any real installation: a saved server address
# would skip the demo server's announcement.
export XDG_DATA_HOME="$PWD/$BUILD_DIR/demo-home/data"
export XDG_CONFIG_HOME="$PWD/$BUILD_DIR/demo-home/config"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"

"$BUILD_DIR/tests/support/pos_server/km-demo-server" --area "$AREA" --mode "$MODE" --push-seconds "$PUSH" &
SERVER=$!
trap 'kill "$SERVER" 2>/dev/null || true' EXIT

echo "Press COLLEGA on the monitor: it finds the demo server on work area $AREA."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running the monitor under Xvfb (xvfb-run), so its window is not visible here."
  xvfb-run -a -s "-screen 0 1280x800x24" "$BUILD_DIR/app/kitchen-monitor"
else
  "$BUILD_DIR/app/kitchen-monitor"
fi
