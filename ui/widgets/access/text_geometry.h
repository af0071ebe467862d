#pragma once

// Where a text input (TextInput, TextEdit) lays out and draws its text, for
// the text interface (text_accessible.h). Offsets count UTF-16 code units.

#include <QList>
#include <QPointF>
#include <QRectF>

class QQuickItem;

namespace vozor {

// The offsets where the laid-out lines of a text input begin, after its
// first line: none for a TextInput (a single line), the wrapped lines and
// the lines after each '\n' for a TextEdit. UI thread only.
QList<int> laid_out_line_starts(const QQuickItem& input);

// Where a text input (TextInput, TextEdit) draws the text from `from` to
// `to` (within one line), in its coordinates: from the leading edge of the
// first character to the trailing edge of the last, at most to the end of
// its line, as high as the line; with `from` = `to`, the caret's rectangle
// there. Empty outside 0 … length. UI thread only.
QRectF drawn_box(const QQuickItem& input, int from, int to);

// The caret position nearest to `point`, in the input's coordinates: the
// start or the end of the character under it. UI thread only.
int nearest_position(const QQuickItem& input, const QPointF& point);

}  // namespace vozor
