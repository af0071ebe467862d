#pragma once

// What a text input's edits and selections tell the screen reader, as Qt's
// own text widgets tell it: each change of the text as what was removed and
// inserted where (QAccessibleTextRemoveEvent, QAccessibleTextInsertEvent,
// QAccessibleTextUpdateEvent), each change of the selection
// (QAccessibleTextSelectionEvent). Offsets are in characters, as assistive
// technologies count them (text_offsets.h). The length of a text-changed
// event is not ours to give: Qt 6.4's bridge counts it from the text in
// UTF-16 units (an emoji counts two, where GTK counts one), which the start
// offsets do not share.
//
// Only edits are told: the text and the selection an input is built with
// are its first state, taken silently (accessibility.h, after_built), and so
// is what it holds when a screen reader comes on; while none is on, no change
// is read or told. Nothing is told of the text or the selection of a
// TextInput in a password mode. UI thread only.

class QQuickItem;

namespace vozor {

// Reports from now on what changes in `input`, a TextInput or a TextEdit.
// Once per input: a second call does nothing.
void watch_text_edits(QQuickItem& input);

// Reports at once what changed in a watched `input` since it was last told:
// a caret move goes on after the edit that moved it.
void report_text_edits(QQuickItem& input);

// Whether an edit event of `input` now going out is to be dropped: a
// watched TextInput tells a text set from outside itself, whole, as Qt's
// own event, and what changed is told from here.
bool should_drop_edit_event(const QQuickItem& input);

}  // namespace vozor
