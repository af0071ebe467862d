/*
 * Converts between UTF-16 offsets and character counts by walking the text from its start,
 * skipping the low half of each surrogate pair.
 */
#include "text_offsets.h"

#include <QChar>

namespace vozor {

namespace {

// Whether the unit at `at` is the low half of a pair that starts before it.
bool inside_pair(QStringView text, qsizetype at) {
    return at > 0 && at < text.size() && QChar::isLowSurrogate(text[at].unicode()) &&
           QChar::isHighSurrogate(text[at - 1].unicode());
}

}  // namespace

int char_count(QStringView text) { return units_to_chars(text, static_cast<int>(text.size())); }

int units_to_chars(QStringView text, int units) {
    int chars = 0;
    // An offset past the end is cut to the length.
    const qsizetype end = units < text.size() ? units : text.size();
    for (qsizetype at = 0; at < end; ++at) {
        if (!inside_pair(text, at)) {
            ++chars;
        }
    }
    return chars;
}

int chars_to_units(QStringView text, int chars) {
    int seen = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (inside_pair(text, at)) {
            continue;
        }
        // Tested before counting, so `at` is where the character begins: in 'a', a pair and 'b',
        // character 2 begins at unit 3.
        if (seen == chars) {
            return static_cast<int>(at);
        }
        ++seen;
    }
    return static_cast<int>(text.size());
}

}  // namespace vozor
