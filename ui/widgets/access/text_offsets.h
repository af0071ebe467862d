#pragma once

// Offsets as assistive technologies count them: in characters (Unicode code
// points), where QString counts UTF-16 code units; and the code points of a
// text (inline: the grapheme finder asks them of every unit). The one place
// that knows surrogate pairs. A lone surrogate counts as one character, as it
// does when the text is sent over the bus.

#include <QChar>
#include <QList>
#include <QStringView>

namespace vozor {

// Whether a whole surrogate pair begins at `at`.
inline bool pair_at(QStringView text, qsizetype at) {
    return at >= 0 && at + 1 < text.size() && QChar::isHighSurrogate(text[at].unicode()) &&
           QChar::isLowSurrogate(text[at + 1].unicode());
}

// Whether `at` lies between the two halves of a surrogate pair of `text`.
inline bool inside_pair(QStringView text, qsizetype at) {
    return at > 0 && pair_at(text, at - 1);
}

// The code point that begins at `at` (below the length): a whole pair where
// one begins there, else the unit.
inline char32_t code_point_at(QStringView text, qsizetype at) {
    return pair_at(text, at) ? QChar::surrogateToUcs4(text[at], text[at + 1]) : text[at].unicode();
}

// The code point that ends at `at` (above 0): a whole pair where one ends
// there, else the unit.
inline char32_t code_point_before(QStringView text, qsizetype at) {
    return pair_at(text, at - 2) ? QChar::surrogateToUcs4(text[at - 2], text[at - 1])
                                 : text[at - 1].unicode();
}

// Where the code point that begins at `at` ends.
inline qsizetype after_code_point(QStringView text, qsizetype at) {
    return pair_at(text, at) ? at + 2 : at + 1;
}

// The characters of one text against its UTF-16 offsets, found in one pass,
// each conversion then a search among the text's pairs (none for most
// texts). Holds no reference to the text.
class CharOffsets {
public:
    CharOffsets() = default;
    explicit CharOffsets(QStringView text);

    // The characters in the text.
    int count() const { return length_ - static_cast<int>(pairs_.size()); }
    // The characters before the UTF-16 offset `units`, from 0 to the length;
    // an offset between the two halves of a pair counts the pair. Past the
    // length, the count; -1 for a negative offset.
    int to_chars(int units) const;
    // The UTF-16 offset where character `chars` begins, from 0 to the count.
    // Past the count, the length; -1 for a negative count.
    int to_units(int chars) const;

private:
    int length_ = 0;
    QList<int> pairs_;  // where each pair begins, ascending
};

// One conversion each, for a text asked once.
inline int char_count(QStringView text) {
    return CharOffsets(text).count();
}
inline int chars_to_units(QStringView text, int chars) {
    return CharOffsets(text).to_units(chars);
}

}  // namespace vozor
