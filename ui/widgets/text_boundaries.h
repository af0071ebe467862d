#pragma once

// The pieces of a text input's text that assistive technologies ask for:
// the character, word, sentence, line or paragraph at, before or after an
// offset, and the run of text attributes around it.
//
// Offsets count UTF-16 code units, as QString does. The pieces of one kind
// follow each other without a gap from 0 to the length:
//
// - a character is a grapheme cluster, so an emoji (a surrogate pair, with
//   its modifiers) is never split;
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

// The run of attributes that holds `offset`, for a text without attributes:
// 0 to the length for any offset from 0 to the length (-1 and -2 as above),
// start = end = -1 for any other.
TextPiece attribute_run(int length, int caret, int offset);

// The offsets where the laid-out lines of a text input begin, after its
// first line: none for a TextInput (a single line), the wrapped lines and
// the lines after each '\n' for a TextEdit. UI thread only.
QList<int> laid_out_line_starts(const QQuickItem& input);

}  // namespace vozor
