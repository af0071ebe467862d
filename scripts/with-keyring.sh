#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked
# gnome-keyring Secret Service, so nothing touches the user's own keyring.
set -euo pipefail
if [ "${1:-}" != "--inner" ]; then
  exec dbus-run-session -- "$0" --inner "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
shift
keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
# A throwaway login keyring, created and unlocked with a throwaway password.
env_lines=$(printf 'vozor-test' | XDG_DATA_HOME="$keyring_home" \
  gnome-keyring-daemon --unlock --daemonize --components=secrets)
# Nothing to export when the daemon's sockets are in their usual place.
[ -z "$env_lines" ] || eval "export $env_lines"
"$@"
