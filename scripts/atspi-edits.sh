#!/usr/bin/env bash
# Edits the comment of the shell's ticket page from the keyboard, as a user
# does, and listens on the AT-SPI bus to what a screen reader is told: the
# field's focus before its first caret move, a typed emoji and letter as
# inserted text, BackSpace as the removed letter at its offset in characters,
# and Ctrl+A as a selection change. Fails when one of them does not come,
# and when the emoji's length is not the one ui/widgets/access/text_events.h
# states: Qt 6.4's bridge counts a text-changed length in UTF-16 units (the
# emoji's is 2, where GTK says 1), which the offsets do not share. Prints
# every event with its length as told.
# Runs under Xvfb (display $VOZOR_XVFB_DISPLAY, any free one if unset) and a
# private D-Bus session.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/tour-under-xvfb.sh

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_RUNTIME_DIR="$work" "$tour" ticket >/dev/null 2>&1 &
/usr/bin/python3 - <<'PY'
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

sys.path.insert(0, "scripts")
from atspi_read import find_app  # noqa: E402

COMMENT = "Спасибо"
DEADLINE = time.monotonic() + 60


def find_field(node, depth=0):
    if node is None or depth > 60:
        return None
    if node.getRoleName() in ("text", "entry"):
        try:
            if node.queryText().getText(0, -1) == COMMENT:
                return node
        except NotImplementedError:
            pass
    for i in range(node.childCount):
        found = find_field(node.getChildAtIndex(i), depth + 1)
        if found is not None:
            return found
    return None


app = find_app("shell_tour", DEADLINE - time.monotonic(), with_window=True)
if app is None:
    sys.exit("the shell did not come on the bus")
field = find_field(app)
if field is None:
    sys.exit(f"no text input holds {COMMENT!r}")

told = []  # (kind, detail1, detail2, any_data) of the field, in order


def listen(event):
    if event.source != field:
        return
    kind = event.type
    if kind.startswith("object:state-changed:focused"):
        if event.detail1 == 1:
            told.append(("focus", 0, 0, ""))
        return
    data = event.any_data if isinstance(event.any_data, str) else ""
    told.append((kind, event.detail1, event.detail2, data))


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "50", *keys], check=True)


def typed(text):
    subprocess.run(["xdotool", "type", "--delay", "50", text], check=True)


def window_focused():
    found = subprocess.run(["xdotool", "search", "--name", "^Vozor Help Desk"],
                           capture_output=True, text=True, check=True).stdout.split()
    subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], check=True)


def has(kind, offset=None, data=None):
    return any(k == kind and (offset is None or o == offset) and (data is None or d == data)
               for k, o, _, d in told)


# Each step acts, then waits for what it must tell. "👍x" after the comment:
# the "x" stands at character 8, but at UTF-16 unit 9. xdotool types a
# letter the keymap lacks through a key it maps for the moment and maps back
# at once; on a loaded machine the client may read the key after that and
# get nothing, so the emoji is typed again while no text arrived at all.
steps = [
    ("the focus", lambda: (window_focused(), field.queryComponent().grabFocus()),
     lambda: has("focus")),
    ("End", lambda: key("End"), lambda: has("object:text-caret-moved")),
    ("typing an emoji", lambda: typed("👍"),
     lambda: has("object:text-changed:insert", 7, "👍"),
     lambda: not has("object:text-changed:insert")),
    ("typing a letter", lambda: typed("x"),
     lambda: has("object:text-changed:insert", 8, "x")),
    ("BackSpace", lambda: key("BackSpace"),
     lambda: has("object:text-changed:delete", 8, "x")),
    ("Ctrl+A", lambda: key("ctrl+a"), lambda: has("object:text-selection-changed")),
]
state = {"step": -1, "failed": None, "acted": 0.0, "tries": 0}
RETRY_AFTER = 5  # seconds without a sign that the keys arrived
TRIES = 3


def act():
    state["acted"] = time.monotonic()
    state["tries"] += 1
    steps[state["step"]][1]()


def run():
    if time.monotonic() > DEADLINE:
        name = steps[state["step"]][0] if state["step"] >= 0 else "the start"
        state["failed"] = f"{name} told nothing of what it should; told: {told}"
        pyatspi.Registry.stop()
        return False
    if state["step"] >= 0 and not steps[state["step"]][2]():
        step = steps[state["step"]]
        lost = len(step) > 3 and step[3]()
        if lost and state["tries"] < TRIES and time.monotonic() - state["acted"] > RETRY_AFTER:
            act()
        return True
    state["step"] += 1
    if state["step"] == len(steps):
        pyatspi.Registry.stop()
        return False
    state["tries"] = 0
    act()
    return True


pyatspi.Registry.registerEventListener(
    listen, "object:state-changed:focused", "object:text-changed",
    "object:text-caret-moved", "object:text-selection-changed")
GLib.timeout_add(100, run)
pyatspi.Registry.start()

for event in told:
    print(*event)
if state["failed"]:
    sys.exit(state["failed"])
# The length text_events.h states: the bridge's, in UTF-16 units.
EMOJI_LENGTH = 2
emoji = [n for kind, _, n, data in told if kind == "object:text-changed:insert" and data == "👍"]
if emoji[0] != EMOJI_LENGTH:
    sys.exit(f"the emoji was told with length {emoji[0]}, not {EMOJI_LENGTH} as text_events.h "
             "states of the bridge: the note there no longer holds")
kinds = [kind for kind, _, _, _ in told]
if "object:text-caret-moved" in kinds and kinds.index("focus") > kinds.index(
        "object:text-caret-moved"):
    sys.exit("the field's caret moved before its focus was told")
PY
