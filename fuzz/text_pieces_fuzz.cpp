// Reads the bytes as a text input's text (UTF-8, or raw UTF-16 units with lone surrogates),
// its laid-out line starts and its caret, and checks what the screen reader is told of it:
// the pieces of each kind follow each other without a gap from 0 to the length, every
// offset inside one piece gets that piece, the piece before and after are its neighbours,
// at the length stands what ends there or the empty piece, -1 and -2 are the length and the
// caret, anything else outside is refused, a character never splits a surrogate pair, CR
// LF or a letter and its mark, and ends after a control and before one, a paragraph ends at
// its '\n', a line starts where the layout says; asked in characters through the text
// interface's conversion, each piece is the one asked in units, counted in characters; the
// conversion gives each unit offset back from its character count, but one inside a pair,
// and the count, past-the-end and negative answers its header promises; and the attribute
// run is the whole text. Which code points make one character is checked against Unicode's
// own tables by tests/ui/widgets/character_table_test.cpp.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "widgets/access/text_offsets.h"
#include "widgets/access/text_pieces.h"

namespace {

using vozor::CharOffsets;
using vozor::PieceKind;
using vozor::PieceSide;
using vozor::TextPiece;

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "text pieces: %s\n", what);
        std::abort();
    }
}

bool same(const TextPiece& a, const TextPiece& b) {
    return a.text == b.text && a.start == b.start && a.end == b.end;
}

bool empty_at(const TextPiece& p, int at) {
    return p.text.isEmpty() && p.start == at && p.end == at;
}

struct Input {
    QString text;
    QList<int> line_starts;
    int caret = 0;
};

// Byte 0: the caret (from -3 up); byte 1: how many line starts follow (low 3 bits) and
// whether the text is UTF-16 (high bit); then the line starts, each a step of 1 to 256 from
// the last one; then the text.
Input input_of(const std::uint8_t* data, std::size_t size) {
    Input in;
    if (size < 2) {
        return in;
    }
    in.caret = static_cast<int>(data[0]) - 3;
    const std::size_t lines = data[1] & 7;
    const bool utf16 = (data[1] & 0x80) != 0;
    std::size_t at = 2;
    int start = 0;
    QList<int> starts;
    for (std::size_t i = 0; i < lines && at < size; ++i, ++at) {
        start += 1 + data[at];
        starts.append(start);
    }
    const char* rest = reinterpret_cast<const char*>(data + at);
    const auto left = static_cast<qsizetype>(size - at);
    if (utf16) {
        in.text = QString(reinterpret_cast<const QChar*>(rest), left / 2);
    } else {
        in.text = QString::fromUtf8(rest, left);
    }
    // A layout starts lines inside the text, or at its length after a final line break.
    for (const int line : starts) {
        if (line <= in.text.size()) {
            in.line_starts.append(line);
        }
    }
    return in;
}

bool splits_pair(const QString& text, int at) {
    return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() &&
           text[at].isLowSurrogate();
}

char32_t code_point_at(const QString& text, int at) {
    if (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(text[at], text[at + 1]);
    }
    return text[at].unicode();
}

char32_t code_point_before(const QString& text, int at) {
    if (text[at - 1].isLowSurrogate() && at >= 2 && text[at - 2].isHighSurrogate()) {
        return QChar::surrogateToUcs4(text[at - 2], text[at - 1]);
    }
    return text[at - 1].unicode();
}

// What a character always ends after and before (but CR before LF), whose general category
// alone says so: a control, a line or paragraph separator. (Which format characters join
// is Unicode's tables', checked by the table test.)
bool stands_alone(char32_t c) {
    const auto kind = QChar::category(c);
    return kind == QChar::Other_Control || kind == QChar::Separator_Line ||
           kind == QChar::Separator_Paragraph;
}

// Whether `at`, inside the text, parts a nonspacing or enclosing mark from the letter it
// follows.
bool mark_on_letter(const QString& text, int at) {
    const auto kind = QChar::category(code_point_at(text, at));
    return (kind == QChar::Mark_NonSpacing || kind == QChar::Mark_Enclosing) &&
           QChar::isLetter(code_point_before(text, at));
}

// The characters before each unit offset from 0 to the length, counted here: a pair counts
// one, a lone surrogate one, and an offset between a pair's halves counts the pair.
QList<int> chars_before(const QString& text) {
    QList<int> before{0};
    for (int at = 1; at <= text.size(); ++at) {
        before.append(before.last() + (splits_pair(text, at - 1) ? 0 : 1));
    }
    return before;
}

// The conversion against the characters counted here: a unit offset gives the count before
// it and back its own offset, or the one past the pair it splits; the count; the length
// past the end both ways; -1 for any negative offset.
void check_offsets(const QString& text) {
    const CharOffsets offsets(text);
    const QList<int> before = chars_before(text);
    const int length = static_cast<int>(text.size());
    const int count = before.last();
    check(offsets.count() == count, "the count is the characters'");
    for (int units = 0; units <= length; ++units) {
        check(offsets.to_chars(units) == before[units],
              "an offset counts the characters before it");
        check(offsets.to_units(offsets.to_chars(units)) ==
                  (splits_pair(text, units) ? units + 1 : units),
              "a character begins at the offset that counts it");
    }
    for (const int past : {1, 2, INT_MAX - length}) {
        check(offsets.to_chars(length + past) == count, "past the length is the count");
    }
    for (const int past : {1, 2, INT_MAX - count}) {
        check(offsets.to_units(count + past) == length, "past the count is the length");
    }
    for (const int negative : {-1, -2, INT_MIN}) {
        check(offsets.to_chars(negative) == -1 && offsets.to_units(negative) == -1,
              "a negative offset is -1");
    }
}

// Each question of one kind asked of text_piece once, whoever asks it again.
class Pieces {
public:
    Pieces(const Input& in, PieceKind kind) : in_(in), kind_(kind) {}

    PieceKind kind() const { return kind_; }

    const TextPiece& operator()(int offset, PieceSide side) {
        const auto [it, fresh] = asked_.try_emplace({offset, side});
        if (fresh) {
            it->second =
                vozor::text_piece(in_.text, in_.line_starts, in_.caret, offset, kind_, side);
        }
        return it->second;
    }

private:
    const Input& in_;
    PieceKind kind_;
    std::map<std::pair<int, PieceSide>, TextPiece> asked_;
};

// Asked in characters, each piece is the one asked in units where the character begins, its
// ends counted in characters: at every character, before and after from a piece's first
// one, at the length, -1, -2; another offset outside is refused.
void check_in_chars(const Input& in, Pieces& piece) {
    const QString& text = in.text;
    const int length = static_cast<int>(text.size());
    const CharOffsets offsets(text);
    const QList<int> before = chars_before(text);
    const int count = before.last();
    const auto asked = [&](int offset, PieceSide side) {
        return vozor::piece_in_chars(
            text, offsets, [&] { return in.line_starts; }, in.caret, offset, piece.kind(), side);
    };
    const auto counted = [&](const TextPiece& p) {
        return p.start < 0 ? p : TextPiece{p.text, before[p.start], before[p.end]};
    };
    const auto in_units = [&](int offset, PieceSide side) { return counted(piece(offset, side)); };
    const TextPiece at_length = piece(length, PieceSide::At);
    check(same(asked(-1, PieceSide::At), counted(at_length)), "-1 is the length in characters");
    const bool caret_inside = in.caret >= 0 && in.caret <= length;
    check(same(asked(-2, PieceSide::At),
               caret_inside ? in_units(in.caret, PieceSide::At) : TextPiece{}),
          "-2 is the caret in characters");
    for (const int outside : {-3, count + 1}) {
        for (const PieceSide side : {PieceSide::At, PieceSide::Before, PieceSide::After}) {
            check(same(asked(outside, side), TextPiece{}), "a character outside is refused");
        }
    }
    // `units`: where character `chars` begins.
    for (int chars = 0, units = 0; chars <= count; ++chars) {
        const TextPiece& p = piece(units, PieceSide::At);
        check(same(asked(chars, PieceSide::At), counted(p)),
              "a piece in characters is the piece in units");
        if (units == p.start || units == length) {
            for (const PieceSide side : {PieceSide::Before, PieceSide::After}) {
                check(same(asked(chars, side), in_units(units, side)),
                      "a neighbour in characters is the neighbour in units");
            }
        }
        units += units + 1 < length && splits_pair(text, units + 1) ? 2 : 1;
    }
}

void check_kind(const Input& in, PieceKind kind) {
    const QString& text = in.text;
    const int length = static_cast<int>(text.size());
    Pieces piece(in, kind);
    const TextPiece at_length = piece(length, PieceSide::At);
    check(same(piece(-1, PieceSide::At), at_length), "-1 is the length");
    const bool caret_inside = in.caret >= 0 && in.caret <= length;
    check(caret_inside ? same(piece(-2, PieceSide::At), piece(in.caret, PieceSide::At))
                       : same(piece(-2, PieceSide::At), TextPiece{}),
          "-2 is the caret");
    for (const int outside : {-3, length + 1}) {
        for (const PieceSide side : {PieceSide::At, PieceSide::Before, PieceSide::After}) {
            check(same(piece(outside, side), TextPiece{}), "an offset outside is refused");
        }
    }
    check_in_chars(in, piece);
    if (length == 0) {
        for (const PieceSide side : {PieceSide::At, PieceSide::Before, PieceSide::After}) {
            check(empty_at(piece(0, side), 0), "an empty text has an empty piece");
        }
        return;
    }

    // What stands at each offset, asked once.
    QList<TextPiece> at;
    for (int offset = 0; offset < length; ++offset) {
        at.append(piece(offset, PieceSide::At));
    }
    check(at[0].start == 0, "the first piece starts at 0");
    if (kind == PieceKind::Character) {
        for (int offset = 1; offset < length; ++offset) {
            const bool cr_lf = text[offset - 1] == u'\r' && text[offset] == u'\n';
            const bool alone = !splits_pair(text, offset) && !cr_lf &&
                               (stands_alone(code_point_before(text, offset)) ||
                                stands_alone(code_point_at(text, offset)));
            check(!alone || at[offset].start == offset,
                  "a character ends after a control and before one");
            check(!mark_on_letter(text, offset) || at[offset].start != offset,
                  "a mark stays with the letter it follows");
        }
    }
    for (int offset = 0; offset < length; ++offset) {
        const TextPiece& p = at[offset];
        check(p.start <= offset && offset < p.end && p.end <= length, "a piece holds its offset");
        check(same(at[p.start], p), "a piece is the same from any offset in it");
        check(p.end == length || at[p.end].start == p.end, "the next piece starts where one ends");
        // Its neighbours, asked from its first and its last offset.
        if (offset != p.start && offset != p.end - 1) {
            continue;
        }
        const TextPiece before = piece(offset, PieceSide::Before);
        check(p.start == 0 ? empty_at(before, 0) : same(before, at[p.start - 1]),
              "the piece before is the one that ends at the start");
        const TextPiece after = piece(offset, PieceSide::After);
        check(p.end == length ? empty_at(after, length) : same(after, at[p.end]),
              "the piece after is the one that starts at the end");
        switch (kind) {
            case PieceKind::Character:
                check(!splits_pair(text, p.start) && !splits_pair(text, p.end),
                      "a character keeps a surrogate pair whole");
                check(p.end == length || text[p.end - 1] != u'\r' || text[p.end] != u'\n',
                      "a character keeps CR and LF together");
                break;
            case PieceKind::Paragraph:
                check(!p.text.chopped(1).contains(QLatin1Char('\n')),
                      "a paragraph ends at its line break");
                break;
            case PieceKind::Line:
                check(p.start == 0 || in.line_starts.contains(p.start),
                      "a line starts where the layout starts one");
                break;
            case PieceKind::Whole:
                check(p.start == 0 && p.end == length, "no boundary is the whole text");
                break;
            default:
                break;
        }
    }
    // At the length: the empty piece where nothing ends there, else what ends there.
    const bool empty_tail = kind == PieceKind::Character ||
                            ((kind == PieceKind::Line || kind == PieceKind::Paragraph) &&
                             text.endsWith(QLatin1Char('\n')));
    check(empty_tail ? empty_at(at_length, length) : same(at_length, at[length - 1]),
          "at the length stands what ends there");
}

void check_attributes(const Input& in) {
    const int length = static_cast<int>(in.text.size());
    const TextPiece whole{QString(), 0, length};
    for (int offset = 0; offset <= length; ++offset) {
        check(same(vozor::attribute_run(length, in.caret, offset), whole), "one run of attributes");
    }
    check(same(vozor::attribute_run(length, in.caret, -1), whole), "-1 is the length");
    const bool caret_inside = in.caret >= 0 && in.caret <= length;
    check(same(vozor::attribute_run(length, in.caret, -2), caret_inside ? whole : TextPiece{}),
          "-2 is the caret");
    check(same(vozor::attribute_run(length, in.caret, length + 1), TextPiece{}),
          "an offset outside is refused");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in = input_of(data, size);
    for (const auto kind : {PieceKind::Character, PieceKind::Word, PieceKind::Sentence,
                            PieceKind::Line, PieceKind::Paragraph, PieceKind::Whole}) {
        check_kind(in, kind);
    }
    check_offsets(in.text);
    check_attributes(in);
    return 0;
}
