#pragma once

// What a text input's edits and selections tell the screen reader, as Qt's
// own text widgets tell it: each change of the text as what was removed and
// inserted where (QAccessibleTextRemoveEvent, QAccessibleTextInsertEvent,
// QAccessibleTextUpdateEvent), each change of the selection
// (QAccessibleTextSelectionEvent). Offsets are in characters, as assistive
// technologies count them (text_offsets.h); so is a caret move once it has
// gone through `count_caret_in_chars`. Nothing is told of the text or the
// selection of a TextInput in a password mode. UI thread only.

#include <QString>

class QAccessibleTextCursorEvent;
class QQuickItem;

namespace vozor {

// The text of `input`, a TextInput or a TextEdit, as it stands: a
// TextEdit's `text` is renewed only after its caret has moved, its document
// at once.
QString current_text(const QQuickItem& input);

// Reports from now on what changes in `input`, a TextInput or a TextEdit.
// Once per input: a second call does nothing.
void watch_text_edits(QQuickItem& input);

// Reports at once what changed in a watched `input` since it was last told:
// a caret move goes on after the edit that moved it.
void report_text_edits(QQuickItem& input);

// Whether an edit event of `input` now going out is Qt's own: a watched
// TextInput tells a text set from outside itself, whole, and what changed
// is told here as well.
bool edit_told_twice(const QQuickItem& input);

// Turns the caret position of a caret move of `input`, which Qt Quick gives
// in UTF-16 units, into characters.
void count_caret_in_chars(QAccessibleTextCursorEvent& event, const QQuickItem& input);

}  // namespace vozor
