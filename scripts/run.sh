#!/usr/bin/env bash
# Sets up the machine (Debian packages, and the build of the two programs it runs, through
# scripts/setup.sh), then starts the bundled demonstration server and the monitor against it.
# Without a display ($DISPLAY and $WAYLAND_DISPLAY empty) both run under a virtual X server
# (xvfb-run), whose screen a VNC server on 127.0.0.1 makes reachable; the address and the password
# of the run are printed. JOBS=n limits the parallel compile jobs.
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
TARGETS="kitchen-monitor km-demo-server" scripts/setup.sh "$BUILD_DIR"
SERVER_BIN="$PWD/$BUILD_DIR/tests/support/pos_server/km-demo-server"
MONITOR_BIN="$PWD/$BUILD_DIR/app/kitchen-monitor"

# Every file the demo writes (preferences, operators cache, log) stays under build/demo-home/,
# apart from any real installation: a saved server address would also skip the demo server's
# announcement.
DEMO_HOME="$PWD/$BUILD_DIR/demo-home"
export HOME="$DEMO_HOME"
export XDG_DATA_HOME="$DEMO_HOME/data" XDG_CONFIG_HOME="$DEMO_HOME/config"
export XDG_CACHE_HOME="$DEMO_HOME/cache" XDG_STATE_HOME="$DEMO_HOME/state"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
chmod 700 "$DEMO_HOME"
# A desktop session's own runtime folder holds its display's socket: it stays.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$DEMO_HOME/runtime"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
fi

"$SERVER_BIN" --area "$AREA" --mode "$MODE" --push-seconds "$PUSH" &
SERVER=$!
trap 'kill "$SERVER" 2>/dev/null || true' EXIT
sleep 0.5
kill -0 "$SERVER" 2>/dev/null || { echo "The demo server did not start." >&2; exit 1; }

echo "Press COLLEGA on the monitor: it finds the demo server on work area $AREA."
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$MONITOR_BIN"
  exit 0
fi

# Inside xvfb-run: a VNC server for its screen, on loopback only and with a password of this run,
# then the monitor. The password file is read once and removed by x11vnc. The server compares the
# screen itself (-noxdamage): the X damage hints of a virtual screen miss parts of what changed, and
# a viewer would keep them stale.
monitor_on_vnc() {
  local password port_file port="" vnc
  password=$(head -c 4 /dev/urandom | od -An -tx1 | tr -d ' \n')
  port_file=$(mktemp "$DEMO_HOME/vnc-port.XXXXXX")
  (umask 077 && printf '%s\n' "$password" > "$DEMO_HOME/vnc-password")
  x11vnc -display "$DISPLAY" -localhost -autoport 5900 -passwdfile "rm:$DEMO_HOME/vnc-password" \
    -forever -shared -norc -noxdamage -quiet > "$port_file" 2> "$DEMO_HOME/x11vnc.log" &
  vnc=$!
  for _ in $(seq 100); do
    port=$(sed -n 's/^PORT=//p' "$port_file")
    [ -n "$port" ] || ! kill -0 "$vnc" 2>/dev/null && break
    sleep 0.1
  done
  rm -f "$port_file"
  if [ -n "$port" ]; then
    echo "The monitor's screen: connect a VNC viewer to 127.0.0.1:$port (password $password)."
  else
    echo "The VNC server did not start (see $DEMO_HOME/x11vnc.log): the screen is not reachable." >&2
  fi
  local code=0
  "$MONITOR_BIN" || code=$?
  kill "$vnc" 2>/dev/null || true
  return "$code"
}
export DEMO_HOME MONITOR_BIN

echo "No display: the monitor runs on a virtual screen (Xvfb)."
# The function goes as text: xvfb-run's shell does not pass exported functions on.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$(declare -f monitor_on_vnc); monitor_on_vnc"
