# The demo's screen without a display: a virtual X screen that is itself a VNC server (Xvnc), on
# 127.0.0.1 only. Sourced by scripts/run.sh, and by the test of this screen.
#
# start_vnc_screen FOLDER: starts the screen, its files in FOLDER, on the first port from 5900 that
# no other program holds, and adds the process of Xvnc to the array STARTED at once (the programs
# that the caller stops). Its clients are let in by an X cookie of this run, its viewers by a
# password of this run. Sets XAUTHORITY and DISPLAY for the clients, VNC_PORT and VNC_PASSWORD.
# Returns 1 when the screen did not start (the reason in FOLDER/xvnc.log). Checks each step
# itself: a caller's `set -e` does not hold in a function whose status the caller tests.
start_vnc_screen() {
  local home=$1 cookie display="" candidate display_file vnc
  # The monitor's screen is the framebuffer of Xvnc, which a viewer reads as it stands: no copy
  # that lags behind. Xvnc reads the password from a file that is removed at once: it keeps it
  # open, and reads it again through that descriptor at each viewer's log-in.
  VNC_PASSWORD=$(head -c 4 /dev/urandom | od -An -tx1 | tr -d ' \n')
  cookie=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
  export XAUTHORITY="$home/Xauthority"
  (
    umask 077
    : > "$XAUTHORITY" &&
      # The server takes every cookie of the file whatever its display; the clients' entry, for
      # the display that Xvnc chooses, follows below.
      add_x_cookie :0 "$cookie" &&
      printf '%s\n' "$VNC_PASSWORD" | vncpasswd -f > "$home/vnc-password"
  ) || return 1
  exec 3< "$home/vnc-password" || return 1
  rm -f "$home/vnc-password"
  for candidate in $(seq 5900 5919); do
    display_file=$(mktemp "$home/vnc-display.XXXXXX") || break
    setsid Xvnc -displayfd 1 -geometry 1280x800 -depth 24 -nolisten tcp -auth "$XAUTHORITY" \
      -interface 127.0.0.1 -rfbport "$candidate" -SecurityTypes VncAuth -PasswordFile /proc/self/fd/3 \
      -AlwaysShared -desktop "Monitor cucina" > "$display_file" 2> "$home/xvnc.log" &
    vnc=$!
    # Xvnc writes its display once it listens for X clients and viewers, or ends.
    for _ in $(seq 100); do
      display=$(tr -dc 0-9 < "$display_file")
      [ -n "$display" ] || ! kill -0 "$vnc" 2>/dev/null && break
      sleep 0.1
    done
    rm -f "$display_file"
    if [ -n "$display" ]; then
      STARTED+=("$vnc")
      VNC_PORT=$candidate
      break
    fi
    kill "$vnc" 2>/dev/null || true
    wait "$vnc" 2>/dev/null || true
  done
  exec 3<&-
  [ -n "$display" ] || return 1
  add_x_cookie ":$display" "$cookie" || return 1
  export DISPLAY=":$display"
}

# add_x_cookie DISPLAY COOKIE: adds the cookie for the display to the file $XAUTHORITY. xauth reads
# the command on its standard input (printf is the shell's own), so the cookie is on no command
# line: every account of the machine can read those in /proc while a program runs.
add_x_cookie() {
  printf 'add %s MIT-MAGIC-COOKIE-1 %s\n' "$1" "$2" | xauth -q -f "$XAUTHORITY" source -
}
