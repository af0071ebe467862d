#pragma once

// Offsets as assistive technologies count them: in characters (Unicode code
// points), where QString counts UTF-16 code units. A lone surrogate counts
// as one character, as it does when the text is sent over the bus.

#include <QStringView>

namespace vozor {

// The characters in `text`.
int char_count(QStringView text);

// The characters before the UTF-16 offset `units`, which lies from 0 to the
// length; an offset between the two halves of a pair counts the pair.
int units_to_chars(QStringView text, int units);

// The UTF-16 offset where character `chars` begins, from 0 to the count;
// the length for a count past the end.
int chars_to_units(QStringView text, int chars);

}  // namespace vozor
