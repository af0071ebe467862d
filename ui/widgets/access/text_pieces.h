#pragma once

// The pieces of a text input's text that assistive technologies ask for:
// the character, word, sentence, line or paragraph at, before or after an
// offset, and the run of text attributes around it; where a character is
// drawn and which one is at a point.
//
// Offsets count UTF-16 code units, as QString does (text_offsets.h turns
// them into the characters that assistive technologies count). The pieces
// of one kind follow each other without a gap from 0 to the length:
//
// - a character is a grapheme cluster, whatever script comes before it: no
//   character begins inside a surrogate pair, between CR and LF, before a
//   mark, an emoji modifier or a joiner, or inside an emoji sequence that
//   joiners join or a pair of regional indicators (a flag); one always
//   begins after a control, a line or paragraph separator or a format
//   character such as U+200B, even before a mark;
// - a word runs from the start of a word to the start of the next one, its
//   spaces and punctuation included; what comes before the first word is a
//   piece of its own;
// - a sentence runs from its start to the next one's (QTextBoundaryFinder);
// - a line is a laid-out line: from its first character to the next line's,
//   its '\n' included;
// - a paragraph runs to its '\n' included;
// - with no boundary, the piece is the whole text.
//
// At the length stands what ends there (the last word, sentence, line,
// paragraph, the whole text); where nothing stands (a character at the
// length, a line or a paragraph after a final '\n', an empty text) the
// piece is empty with start = end = that offset. Before the first piece and
// after the last the answer is empty, at 0 and at the length. The offset -1
// means the length and -2 the caret; any other offset outside 0 … length is
// refused: an empty text with start = end = -1.

#include <QAccessible>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

class QQuickItem;

namespace vozor {

struct TextPiece {
    QString text;
    int start = -1;
    int end = -1;
};

enum class PieceSide { At, Before, After };

// `line_starts`: the offsets where the lines after the first begin,
// ascending (empty for a single line). `caret`: the caret's offset.
TextPiece text_piece(const QString& text, const QList<int>& line_starts, int caret, int offset,
                     QAccessible::TextBoundaryType boundary, PieceSide side);

// Where the characters (grapheme clusters, as above) begin: 0 and on,
// ascending; none for an empty text.
QList<int> character_starts(const QString& text);

// The run of attributes that holds `offset`, for a text without attributes:
// 0 to the length for any offset from 0 to the length (-1 and -2 as above),
// start = end = -1 for any other.
TextPiece attribute_run(int length, int caret, int offset);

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
