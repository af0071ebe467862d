#!/usr/bin/python3
"""Reads the accessibility tree of the running client over AT-SPI.

Prints every showing node of the client's window as "role: name" (indented by
depth, with [disabled] and [read-only] where they hold) and ends with 1 when
the tree shows what a screen-reader user could not use:
- a node with no role, or a control, field, list or dialog with no name;
- a password field that reports its text;
- a ROLE:NAME given with --expect that no showing node has, or one given
  with --disabled or --read-only that does not read so.
With --where ROLE:NAME it prints only the screen position of that node's
centre ("x y"), for a click.
Usage: atspi_read.py [--app NAME] [--expect ROLE:NAME]... [--disabled ROLE:NAME]...
                     [--read-only ROLE:NAME]... [--where ROLE:NAME] [--timeout S]
"""
import argparse
import sys
import time

import pyatspi

# Roles a user acts on or reads a value from: they need a name.
NAMED_ROLES = {
    "push button", "toggle button", "check box", "radio button", "page tab", "menu item",
    "popup menu", "link", "combo box", "text", "password text", "entry", "list", "list item",
    "dialog", "scroll bar", "image",
}
# What Qt reports for an item that declares no role.
NO_ROLE = {"unknown", "invalid", "filler"}


# The application `name` on the bus, once it is there (with its window, if
# `with_window`), or None after `timeout` seconds.
def find_app(name, timeout, with_window=False):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name and (not with_window or app.childCount > 0):
                return app
        time.sleep(0.05)
    return None


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return None


def walk(node, depth, out):
    try:
        states = node.getState()
        showing = states.contains(pyatspi.STATE_SHOWING)
        role = node.getRoleName()
        name = node.name or ""
        count = node.childCount
    except Exception:  # a node that went away while read
        return
    if not showing and depth > 1:
        return
    entry = {
        "role": role, "name": name, "depth": depth, "node": node,
        "disabled": not states.contains(pyatspi.STATE_SENSITIVE),
        "read_only": states.contains(pyatspi.STATE_READ_ONLY)
                     and not states.contains(pyatspi.STATE_EDITABLE),
    }
    if role in ("password text", "text", "entry"):
        entry["value"] = text_of(node)
    out.append(entry)
    for i in range(count):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def named(node, wanted):
    role, _, name = wanted.partition(":")
    return node["role"] == role and node["name"] == name


def problems_of(nodes):
    """The faults of the showing nodes below the application and its frame."""
    found = []
    for node in nodes:
        if node["depth"] < 2:
            continue
        where = f'{node["role"]} "{node["name"]}"'
        if node["role"] in NO_ROLE:
            found.append(f"no role: {where}")
        elif node["role"] in NAMED_ROLES and not node["name"].strip():
            found.append(f"no name: {where}")
        if node["role"] == "password text" and node.get("value"):
            found.append(f"the password field {where} reports its text")
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", default="vozor-helpdesk")
    parser.add_argument("--expect", action="append", default=[])
    parser.add_argument("--disabled", action="append", default=[])
    parser.add_argument("--read-only", action="append", default=[])
    parser.add_argument("--where")
    parser.add_argument("--timeout", type=float, default=15)
    args = parser.parse_args()

    app = find_app(args.app, args.timeout)
    if app is None:
        print(f"atspi: {args.app} is not on the accessibility bus", file=sys.stderr)
        return 1
    nodes = []
    # The tree fills in as the window's items are first asked for.
    for _ in range(3):
        nodes = []
        walk(app, 0, nodes)
        time.sleep(0.3)
    if args.where:
        for node in nodes:
            if named(node, args.where):
                box = node["node"].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                print(box.x + box.width // 2, box.y + box.height // 2)
                return 0
        print(f"atspi: no {args.where}", file=sys.stderr)
        return 1
    for node in nodes:
        line = "  " * node["depth"] + f'{node["role"]}: {node["name"]}'
        if node["disabled"] and node["depth"] > 1:
            line += " [disabled]"
        if node["read_only"] and node["role"] in ("text", "entry"):
            line += " [read-only]"
        if node.get("value"):
            line += " = <value>" if node["role"] == "password text" else f' = {node["value"]!r}'
        print(line)
    failed = problems_of(nodes)
    for wanted in args.expect:
        if not any(named(n, wanted) for n in nodes):
            failed.append(f"missing {wanted}")
    for wanted in args.disabled:
        if not any(named(n, wanted) and n["disabled"] for n in nodes):
            failed.append(f"{wanted} does not read disabled")
    for wanted in args.read_only:
        if not any(named(n, wanted) and n["read_only"] for n in nodes):
            failed.append(f"{wanted} does not read read-only")
    for problem in failed:
        print(f"atspi: {problem}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
