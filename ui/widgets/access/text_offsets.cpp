#include "text_offsets.h"

#include <algorithm>

namespace vozor {

CharOffsets::CharOffsets(QStringView text) : length_(static_cast<int>(text.size())) {
    for (qsizetype at = 0; at < text.size(); at = after_code_point(text, at)) {
        if (pair_at(text, at)) {
            pairs_.append(static_cast<int>(at));
        }
    }
}

int CharOffsets::to_chars(int units) const {
    if (units < 0) {
        return -1;
    }
    if (units >= length_) {
        return count();
    }
    // Each pair that ends before the offset counts one character for two units.
    const auto whole = std::lower_bound(pairs_.begin(), pairs_.end(), units - 1) - pairs_.begin();
    return units - static_cast<int>(whole);
}

int CharOffsets::to_units(int chars) const {
    if (chars < 0) {
        return -1;
    }
    if (chars >= count()) {
        return length_;
    }
    // Pair i begins at character pairs_[i] - i; each one before `chars` adds a unit.
    int before = 0;
    for (int low = 0, high = static_cast<int>(pairs_.size()); low < high;) {
        const int mid = (low + high) / 2;
        if (pairs_[mid] - mid < chars) {
            before = mid + 1;
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return chars + before;
}

}  // namespace vozor
