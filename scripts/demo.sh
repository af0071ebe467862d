#!/usr/bin/env bash
# Sets up and builds like run.sh, then starts the demo portal with its sample
# data and the client against it. The client trusts the portal's CA and runs
# with a home, a session bus, a keyring and an instance of its own, so the
# user's own settings, session and keyring entries are untouched, and a client
# of the user's that runs (in the tray, say) is neither found nor shown. When
# the client ends ("Закрыть" in its tray menu, or Ctrl+C here) the portal stops
# and every file of the demo goes, downloads included.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh vozor-helpdesk vozor-fakeportal
dir=${VOZOR_BUILD_DIR:-build}
client="$dir/src/app/vozor-helpdesk"
portal="$dir/tests/fakeportal/vozor-fakeportal"

demo=$(mktemp -d /tmp/vozor-demo-XXXXXX)
portal_pid=""
client_group=""
stop() {
  # TERM: a job started in the background here ignores INT. The client's side
  # (its bus, keyring and the client) is a process group of its own, and may
  # outlive the client for a moment.
  if [ -n "$client_group" ]; then
    kill -TERM -- "-$client_group" 2>/dev/null || true
    # All of it gone before its folder goes (KILL after 5 s).
    for _ in $(seq 50); do
      kill -0 -- "-$client_group" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL -- "-$client_group" 2>/dev/null || true
    wait "$client_group" 2>/dev/null || true
  fi
  if [ -n "$portal_pid" ]; then
    kill -TERM "$portal_pid" 2>/dev/null || true
    wait "$portal_pid" 2>/dev/null || true
  fi
  rm -rf "$demo"
}
trap stop EXIT
trap 'exit 130' INT TERM

"$portal" >"$demo/portal.log" 2>&1 &
portal_pid=$!
for _ in $(seq 100); do
  grep -q '^CA file:' "$demo/portal.log" && break
  kill -0 "$portal_pid" 2>/dev/null || break
  sleep 0.1
done
address=$(sed -n 's/^Fake portal: *//p' "$demo/portal.log")
ca=$(sed -n 's/^CA file: *//p' "$demo/portal.log")
accounts=$(sed -n 's/^Accounts: *//p' "$demo/portal.log")
if [ -z "$address" ] || [ -z "$ca" ]; then
  echo "demo: the demo portal did not start:" >&2
  cat "$demo/portal.log" >&2
  exit 1
fi

home="$demo/home"
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/.local/state" "$home/Downloads"
mkdir -m 700 "$demo/runtime"
# The display stays the user's: its authority file under the real home, and a
# Wayland socket in the real runtime folder.
if [ -z "${XAUTHORITY:-}" ] && [ -f "$HOME/.Xauthority" ]; then
  export XAUTHORITY="$HOME/.Xauthority"
fi
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ] &&
  [ -n "${XDG_RUNTIME_DIR:-}" ]; then
  export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
fi

cat <<EOF
Demo portal: $address (its sample tickets, notifications and files)
Sign in as:  ${accounts:-ivanov / secret}
Quit with "Закрыть" in the client's tray menu, or Ctrl+C here.
EOF

# In the background, so that Ctrl+C here runs the trap at once; in a session of
# its own, so that the trap reaches all of it. Its temporary files stay in the
# demo's folder.
mkdir "$demo/tmp"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
  XDG_RUNTIME_DIR="$demo/runtime" VOZOR_INSTANCE_DIR="$demo/runtime" \
  SSL_CERT_FILE="$ca" TMPDIR="$demo/tmp" \
  setsid bash scripts/with-keyring.sh "$client" -server "$address" &
client_group=$!
wait "$client_group" || true
