#!/usr/bin/env bash
# Asks every text input of the shell, in the states given (all that hold a
# text input by default), every text question a screen reader asks over
# AT-SPI: the character, word, sentence and line at, before and after every
# offset from 0 to past the end, and the attribute run there. Offsets and
# counts are characters (code points), as Python counts a str. Fails when a
# question gets no answer in time, the count is not the value's characters,
# an answer does not hold its offset or lies outside the text, a character
# piece does not begin a whole character (it starts before a mark, a joiner,
# an emoji modifier or a LF after a CR), the character or word pieces from
# 0 do not make up the value, an attribute run is not the whole value, the
# profile holds no character beyond the first 65,536 (an emoji), or the
# window stops answering afterwards. Runs under Xvfb (display
# $VOZOR_XVFB_DISPLAY, any free one if unset) and a private D-Bus session.
# With --part K/N, asks only part K of N of the default states (every Nth,
# from the Kth), so that N runs side by side ask them all.
# Usage: atspi-text.sh [STATE...] | atspi-text.sh --part K/N
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/tour-under-xvfb.sh
all=(signin-login signin-registration signin-recovery tickets ticket new-ticket profile settings)
states=("$@")
if [ "${1:-}" = "--part" ]; then
  IFS=/ read -r part parts <<<"${2:?--part K/N}"
  states=()
  for i in "${!all[@]}"; do
    if (( i % parts == part - 1 )); then
      states+=("${all[$i]}")
    fi
  done
  [ ${#states[@]} -gt 0 ] || { echo "atspi-text: no state in part $2" >&2; exit 2; }
elif [ ${#states[@]} -eq 0 ]; then
  states=("${all[@]}")
fi

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
failed=0
for state in "${states[@]}"; do
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_RUNTIME_DIR="$work" "$tour" "$state" >/dev/null 2>&1 &
  tour_pid=$!
  if ! /usr/bin/python3 - "$state" <<'PY'
import sys
import time
import unicodedata

import pyatspi

sys.path.insert(0, "scripts")
from atspi_read import find_app  # noqa: E402

state = sys.argv[1]
BOUNDARIES = {
    "char": pyatspi.TEXT_BOUNDARY_CHAR,
    "word start": pyatspi.TEXT_BOUNDARY_WORD_START,
    "word end": pyatspi.TEXT_BOUNDARY_WORD_END,
    "sentence start": pyatspi.TEXT_BOUNDARY_SENTENCE_START,
    "sentence end": pyatspi.TEXT_BOUNDARY_SENTENCE_END,
    "line start": pyatspi.TEXT_BOUNDARY_LINE_START,
    "line end": pyatspi.TEXT_BOUNDARY_LINE_END,
}


def inputs(node, out, depth=0):
    if node is None or depth > 60:
        return out
    if node.getRoleName() in ("text", "entry", "password text"):
        try:
            out.append((node, node.queryText()))
        except NotImplementedError:
            pass  # a password: no text
    for i in range(node.childCount):
        inputs(node.getChildAtIndex(i), out, depth + 1)
    return out


class NoAnswer(Exception):
    pass


problems = []
app = find_app("shell_tour", 20, with_window=True)
fields = inputs(app, []) if app is not None else []
if not fields:
    sys.exit(f"{state}: no text input")


EXTENDERS = {"\u200c", "\u200d"} | {chr(c) for c in range(0x1F3FB, 0x1F400)}


def whole_character(value, start, piece):
    """Whether a character piece at `start` begins a whole character."""
    first = piece[:1]
    if unicodedata.category(first).startswith("M") or first in EXTENDERS:
        return start == 0 or unicodedata.category(value[start - 1]) == "Cc"
    return not (first == "\n" and start > 0 and value[start - 1] == "\r")


def walk(text, n, kind):
    """The pieces of one kind from 0 to the end, each asked at the last one's end."""
    pieces = []
    offset = 0
    while offset < n and len(pieces) <= n:
        piece, start, end = text.getTextAtOffset(offset, kind)
        if end <= offset:
            break
        pieces.append(piece)
        offset = end
    return pieces


def ask_all(node, text):
    n = text.characterCount
    value = text.getText(0, -1)
    where = f"{state}: {node.name!r} {value!r}"
    if n != len(value):
        problems.append(f"{where}: {n} characters counted, the value has {len(value)}")
    for name in ("char", "word start"):
        pieces = walk(text, n, BOUNDARIES[name])
        if "".join(pieces) != value:
            problems.append(f"{where}: the {name} pieces from 0 make {pieces!r}")
    for offset in range(0, n + 2):
        for name, kind in BOUNDARIES.items():
            for ask in ("getTextAtOffset", "getTextBeforeOffset", "getTextAfterOffset"):
                try:
                    piece, start, end = getattr(text, ask)(offset, kind)
                except Exception as error:  # a time-out, among others
                    raise NoAnswer(f"{where}: {ask}({offset}, {name}) got no answer: {error}")
                if offset > n:
                    if (start, end) != (-1, -1):
                        problems.append(f"{where}: {ask}({offset}, {name}) past the end "
                                        f"gave {start}..{end}")
                    continue
                if not (0 <= start <= end <= n) or piece != value[start:end]:
                    problems.append(f"{where}: {ask}({offset}, {name}) gave "
                                    f"{piece!r} {start}..{end}")
                elif ask == "getTextAtOffset" and offset < n and not start <= offset < end:
                    problems.append(f"{where}: {ask}({offset}, {name}) gave {start}..{end}, "
                                    "which does not hold the offset")
                elif name == "char" and piece and not whole_character(value, start, piece):
                    problems.append(f"{where}: {ask}({offset}, char) gave {piece!r} "
                                    f"{start}..{end}, which is not a whole character")
        try:
            _, start, end = text.getAttributeRun(offset, False)
        except Exception as error:
            raise NoAnswer(f"{where}: getAttributeRun({offset}) got no answer: {error}")
        if offset <= n and (start, end) != (0, n):
            problems.append(f"{where}: getAttributeRun({offset}) gave {start}..{end}")
    word = text.getTextAtOffset(n, pyatspi.TEXT_BOUNDARY_WORD_START)
    print(f"{where}: word at the end {word[0]!r} {word[1]}..{word[2]}, "
          f"attribute run {text.getAttributeRun(n, False)[1:]}")


# The profile's fields hold emoji (shell_states.cpp).
if state == "profile" and not any(
        max(map(ord, text.getText(0, -1)), default=0) > 0xFFFF for _, text in fields):
    problems.append(f"{state}: no field holds a character beyond the first 65,536")
try:
    for node, text in fields:
        ask_all(node, text)
except NoAnswer as error:
    # A window that stopped answering answers nothing more.
    problems.append(str(error))
# The window still answers, at once.
try:
    node, text = inputs(find_app("shell_tour", 2, with_window=True), [])[0]
    text.getText(0, -1)
except Exception as error:
    problems.append(f"{state}: the window no longer answers: {error}")
for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
PY
  then
    failed=1
  fi
  kill "$tour_pid" 2>/dev/null || true
  wait "$tour_pid" 2>/dev/null || true
done
exit $failed
