#pragma once

// The pieces of a text input's text that assistive technologies ask for:
// the character, word, sentence, line or paragraph at, before or after an
// offset, and the run of text attributes around it. Plain text, Qt Core
// only: where a piece is drawn is text_geometry.h.
//
// Offsets count UTF-16 code units, as QString does (text_offsets.h turns
// them into the characters that assistive technologies count), but in
// piece_in_chars, which asks in characters as the text interface does. The pieces
// of one kind follow each other without a gap from 0 to the length:
//
// - a character is a grapheme cluster, where two scripts meet as well: no
//   character begins inside a surrogate pair, between CR and LF, before a
//   mark, an emoji modifier, a joiner, a tag, a halfwidth sound mark or
//   Thai's or Lao's am, after a prepended mark such as U+0600 but before a
//   control, or inside an emoji sequence that joiners join or a pair of
//   regional indicators (a flag); one always begins after a control, a line
//   or paragraph separator or a format character other than the joiners,
//   the prepended marks and the tags (U+200B, the direction marks, …), even
//   before a mark. Unicode 15.0 is not followed in 82 code points: 31
//   spacing marks of Myanmar, Tai Tham and Ahom, which Unicode lets begin a
//   character, begin none here; one begins after Malayalam's dot reph,
//   which Unicode joins to all that follows but a control, before a letter
//   or digit of any script that Qt 6.4 finds by its syllables (Malayalam,
//   Devanagari, Thai, …), as those syllables break there; 50 code points
//   that Unicode 15.0 added are unassigned in Qt 6.4's data;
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

#include <QList>
#include <QString>

#include <functional>

namespace vozor {

class CharOffsets;

struct TextPiece {
    QString text;
    int start = -1;
    int end = -1;
};

// The kinds of pieces, as QAccessible::TextBoundaryType names them.
enum class PieceKind { Character, Word, Sentence, Line, Paragraph, Whole };

enum class PieceSide { At, Before, After };

// `line_starts`: the offsets where the lines after the first begin,
// ascending (empty for a single line). `caret`: the caret's offset.
TextPiece text_piece(const QString& text, const QList<int>& line_starts, int caret, int offset,
                     PieceKind kind, PieceSide side);

// The piece that the text interface asks for, in characters: `offset`
// counts characters (`offsets` are those of `text`), -1 and -2 as above,
// any other outside 0 … the count refused; the piece's start and end are
// counted in characters. `caret` counts units; `line_starts`, as above, is
// called only for a line not refused.
TextPiece piece_in_chars(const QString& text, const CharOffsets& offsets,
                         const std::function<QList<int>()>& line_starts, int caret, int offset,
                         PieceKind kind, PieceSide side);

// Where the characters (grapheme clusters, as above) begin: 0 and on,
// ascending; none for an empty text.
QList<int> character_starts(const QString& text);

// The run of attributes that holds `offset`, for a text without attributes:
// 0 to the length for any offset from 0 to the length (-1 and -2 as above),
// start = end = -1 for any other.
TextPiece attribute_run(int length, int caret, int offset);

}  // namespace vozor
