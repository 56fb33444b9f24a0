#!/usr/bin/env bash
# The desktop of one test, run as pid 1 of the test's own pid and mount namespaces (see
# sandbox.mjs): the test's hosts file, an X server with a window manager, a session bus and an
# unlocked Secret Service. It prints one JSON line once all of it is ready, then stays until
# its standard input closes; when it ends, the kernel ends everything inside with it.
#
#   sandbox.sh TEST_DIR HOSTS_FILE [DISPLAY]
#
# With DISPLAY (a display of the person's own), no X server or window manager is started.
set -euo pipefail
dir=$1 display=${3:-}
mount --bind "$2" /etc/hosts

# The services' own state lives in the test's folders (the same ones the program gets).
export HOME=$dir/home XDG_RUNTIME_DIR=$dir/run XDG_CONFIG_HOME=$dir/home/.config \
  XDG_DATA_HOME=$dir/home/.local/share XDG_CACHE_HOME=$dir/home/.cache \
  XDG_STATE_HOME=$dir/home/.local/state TMPDIR=$dir/tmp
logs=$dir/logs
mkdir -p "$logs"

fail() {
  echo "sandbox: $*" >&2
  for f in "$logs"/*.log; do [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done
  exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

if [ -n "$display" ]; then
  export DISPLAY=$display
else
  # The X server picks a free display itself and writes its number once it accepts clients.
  # Tests running side by side share the world's /tmp and network, so their X servers start
  # one at a time: two picking the same free display at once would leave one of them without it.
  exec 9>"${dir%/*/*}/xvfb-start.lock"
  flock 9
  Xvfb -displayfd 3 -nolock -nolisten tcp -screen 0 1920x1080x24 3>"$dir/display" 9>&- \
    >"$logs/xvfb.log" 2>&1 &
  wait_for 100 test -s "$dir/display" || fail "Xvfb did not start"
  export DISPLAY=:$(head -n 1 "$dir/display")
  wait_for 100 xprop -root || fail "the X server does not answer on $DISPLAY"
  exec 9>&-

  # Without a window manager, maximize, focus and frames do nothing.
  openbox --sm-disable >"$logs/openbox.log" 2>&1 &
  wait_for 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "openbox did not take the display"
fi

dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" \
  --print-address=4 4>"$dir/bus" >"$logs/dbus.log" 2>&1 &
wait_for 100 test -s "$dir/bus" || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$dir/bus")

# A real Secret Service with its login keyring unlocked by a password of this test.
echo -n "e2e-keyring-password" |
  gnome-keyring-daemon --foreground --unlock --components=secrets >"$logs/keyring.log" 2>&1 &
wait_for 100 sh -c 'dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q true' ||
  fail "gnome-keyring did not take the Secret Service name"

printf '{"display":"%s","bus":"%s"}\n' "$DISPLAY" "$DBUS_SESSION_BUS_ADDRESS"
# Stay until the test lets go (or dies): then everything in this pid namespace ends.
read -r _ || true
