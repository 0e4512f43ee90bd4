#!/usr/bin/env bash
# Sets up the machine (Debian packages, and the build of the two programs it runs, through
# scripts/setup.sh), then starts the bundled demonstration server and the monitor against it.
# Without a display ($DISPLAY and $WAYLAND_DISPLAY empty) the monitor runs on a virtual X screen
# that is itself a VNC server (Xvnc) on 127.0.0.1 only; the address and the password of the run
# are printed. Ctrl+C or SIGTERM stops everything it started. JOBS=n limits the parallel compile
# jobs.
# Usage: scripts/run.sh [--mode italian|chinese] [--start-stop on|off] [--area N] [--push-seconds S]
#                       [--ping-seconds S] [--next-course-seconds S]
set -euo pipefail
cd "$(dirname "$0")/.."

AREA=1
SERVER_ARGS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --mode | --start-stop | --area | --push-seconds | --ping-seconds | --next-course-seconds)
      [ $# -ge 2 ] || { echo "Option $1 needs a value." >&2; exit 2; }
      [ "$1" = --area ] && AREA="$2"
      SERVER_ARGS+=("$1" "$2")
      shift 2
      ;;
    *) echo "Unknown option: $1" >&2; exit 2 ;;
  esac
done

BUILD_DIR=build
TARGETS="kitchen-monitor km-demo-server" scripts/setup.sh "$BUILD_DIR"
SERVER_BIN="$PWD/$BUILD_DIR/tests/support/pos_server/km-demo-server"
MONITOR_BIN="$PWD/$BUILD_DIR/app/kitchen-monitor"

# Every file the demo writes (preferences, operators cache, log) stays under build/demo-home/.
DEMO_HOME="$PWD/$BUILD_DIR/demo-home"
# shellcheck source=scripts/demo_home.sh
. scripts/demo_home.sh
use_demo_home "$DEMO_HOME" || { echo "The demo's home $DEMO_HOME cannot be made." >&2; exit 1; }

# Every program started here, stopped when the script ends for any reason: the monitor's end,
# Ctrl+C (which reaches the script alone: the programs started in the background ignore it, and the
# X server, which would not, runs in a session of its own) or SIGTERM. The last started stops first,
# so that the monitor goes before its screen and the server: the monitor closes its link, the server
# answering, and the server then goes down with no link left. Each program that has not ended
# STOP_SECONDS after its SIGTERM (the monitor waits a second at most for the server's answer) is
# killed.
STARTED=()
STOP_SECONDS=10
stop_all() {
  trap - EXIT INT TERM
  local i pid tenth
  for ((i = ${#STARTED[@]} - 1; i >= 0; i--)); do
    pid=${STARTED[i]}
    kill "$pid" 2>/dev/null || true
    for ((tenth = 0; tenth < STOP_SECONDS * 10; tenth++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$SERVER_BIN" "${SERVER_ARGS[@]}" &
STARTED+=($!)
sleep 0.5
kill -0 "${STARTED[0]}" 2>/dev/null || { echo "The demo server did not start." >&2; exit 1; }
# How to see a server's close on the monitor: the server stopped as a server is, and started again
# by hand (this script then leaves it running when it ends).
echo "The demo server runs as process ${STARTED[0]}: 'kill ${STARTED[0]}' stops it as a server going down;"
echo "'$SERVER_BIN${SERVER_ARGS[*]:+ ${SERVER_ARGS[*]}}' starts it again."

echo "Press COLLEGA on the monitor: it finds the demo server on work area $AREA."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # shellcheck source=scripts/vnc_screen.sh
  . scripts/vnc_screen.sh
  if ! start_vnc_screen "$DEMO_HOME"; then
    echo "The VNC screen did not start (see $DEMO_HOME/xvnc.log)." >&2
    exit 1
  fi
  echo "No display: the monitor runs on a virtual screen that is a VNC server."
  echo "The monitor's screen: connect a VNC viewer to 127.0.0.1:$VNC_PORT (password $VNC_PASSWORD)."
fi

"$MONITOR_BIN" &
monitor=$!
STARTED+=("$monitor")
code=0
wait "$monitor" || code=$?
exit "$code"
