# The demo's home: every file that the demo's programs write (preferences, operators cache, log)
# stays in one folder, apart from any real installation; a saved server address there would also
# skip the demo server's announcement. Sourced by scripts/run.sh, and by the real-window tests,
# which run the monitor in a home made the same way.
#
# use_demo_home FOLDER: sets HOME and the XDG folders in FOLDER and makes them, the folder itself
# readable by its owner alone; XDG_RUNTIME_DIR too where it is not set (a desktop session's own
# holds its display's socket: it stays). Returns 1 when a folder cannot be made. Checks each step
# itself: a caller's `set -e` does not hold in a function whose status the caller tests.
use_demo_home() {
  local home=$1
  export HOME="$home"
  export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
  export XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" || return 1
  chmod 700 "$home" || return 1
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$home/runtime"
    mkdir -p "$XDG_RUNTIME_DIR" || return 1
    chmod 700 "$XDG_RUNTIME_DIR" || return 1
  fi
}
