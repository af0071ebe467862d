#!/usr/bin/env bash
# Runs a command inside a private D-Bus session whose accessibility bus is up,
# so that Qt's bridge comes on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON) and sends
# its events.
set -euo pipefail
if [ "${1:-}" != "--inner" ]; then
  exec dbus-run-session -- "$0" --inner "$@"
fi
shift
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher=$!
trap 'kill "$launcher" 2>/dev/null || true' EXIT
gdbus wait --session --timeout 30 org.a11y.Bus
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
