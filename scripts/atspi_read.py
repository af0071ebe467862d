#!/usr/bin/python3
"""Reads the accessibility tree of the running client over AT-SPI.

Prints every showing node of the client's window as "role: name" (indented by
depth) and ends with 1 when a text given with --expect is not the name of a
showing node with the role given (role:name; a password field matches by its
description, as the bridge drops its name), or when a password field reports
a value. With --where ROLE:NAME it prints only the screen position of that
node's centre ("x y"), for a click.
Usage: atspi_read.py [--expect ROLE:NAME]... [--where ROLE:NAME] [--timeout S]
"""
import argparse
import sys
import time

import pyatspi

APP_NAME = "vozor-helpdesk"


def find_app(timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == APP_NAME:
                return app
        time.sleep(0.2)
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
        description = node.description or ""
        count = node.childCount
    except Exception:  # a node that went away while read
        return
    if not showing and depth > 1:
        return
    entry = {"role": role, "name": name, "description": description, "depth": depth,
             "node": node}
    if role in ("password text", "text", "entry"):
        entry["value"] = text_of(node)
    out.append(entry)
    for i in range(count):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def named(node, role, name):
    """A password field carries its name as its description: the bridge drops it."""
    return node["role"] == role and name in (node["name"], node["description"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--expect", action="append", default=[])
    parser.add_argument("--where")
    parser.add_argument("--timeout", type=float, default=15)
    args = parser.parse_args()

    app = find_app(args.timeout)
    if app is None:
        print("atspi: the client is not on the accessibility bus", file=sys.stderr)
        return 1
    nodes = []
    # The tree fills in as the window's items are first asked for.
    for _ in range(3):
        nodes = []
        walk(app, 0, nodes)
        time.sleep(0.3)
    if args.where:
        role, _, name = args.where.partition(":")
        for node in nodes:
            if named(node, role, name):
                box = node["node"].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                print(box.x + box.width // 2, box.y + box.height // 2)
                return 0
        print(f"atspi: no {role}: {name}", file=sys.stderr)
        return 1
    failed = False
    for node in nodes:
        line = "  " * node["depth"] + f'{node["role"]}: {node["name"]}'
        if node["description"] and node["description"] != node["name"]:
            line += f' ({node["description"]})'
        if node.get("value"):
            line += " = <value>" if node["role"] == "password text" else f' = {node["value"]!r}'
        print(line)
        if node["role"] == "password text" and node.get("value"):
            print(f'atspi: the password field "{node["name"]}" reports its value', file=sys.stderr)
            failed = True
    for wanted in args.expect:
        role, _, name = wanted.partition(":")
        if not any(named(n, role, name) for n in nodes):
            print(f"atspi: missing {role}: {name}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
