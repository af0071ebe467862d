#!/usr/bin/env bash
# Reads the profile page through AT-SPI, as a screen reader would: under Xvfb
# and a private D-Bus session with the accessibility bus, shows the page with
# sample data (a typed current password) and prints every text input the bus
# reports, with its text; fails when the password shows up anywhere.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${VOZOR_BUILD_DIR:-build}
shots="$dir/tests/ui/pages/account/account_page_shots"
[ -x "$shots" ] || cmake --build "$dir" --target account_page_shots

if [ "${1:-}" != "--inner" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" --inner
fi

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
sleep 1
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_RUNTIME_DIR="$work" "$shots" --hold >/dev/null 2>&1 &
sleep 3
/usr/bin/python3 - <<'PY'
import sys
import pyatspi

desktop = pyatspi.Registry.getDesktop(0)
inputs, leaked = [], []

def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except Exception:
        return ""

def walk(node, depth=0):
    if node is None or depth > 40:
        return
    role = node.getRoleName()
    text = text_of(node)
    if "secret" in (node.name or "") or "secret" in text:
        leaked.append((role, node.name, text))
    if role in ("text", "password text", "entry"):
        inputs.append((role, text))
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), depth + 1)

for app in desktop:
    if app is not None and "page_shots" in (app.name or ""):
        walk(app)
for role, text in inputs:
    print(f"{role}: {text!r}")
if not inputs:
    sys.exit("atspi: no text input found")
if leaked:
    sys.exit(f"atspi: the password is readable: {leaked}")
print(f"{len(inputs)} inputs, no password text")
PY
