/*
 * Switches the followed input, ending the old one's watch before the new one's begins, and cuts a
 * requested span to the text before a subclass removes it.
 */
#include "edit_watch.h"

#include <algorithm>

namespace vozor {

void EditWatch::set_input(QQuickItem* input) {
    if (input_ == input) {
        return;
    }
    for (const QMetaObject::Connection& watch : watches_) {
        QObject::disconnect(watch);
    }
    watches_.clear();
    if (input_ != nullptr) {
        stop(*input_);
    }
    input_ = input;
    if (input != nullptr) {
        watches_ = follow(*input);
    }
    emit inputChanged();
}

void EditWatch::take_off(int position, int length) {
    const int size = text_size();
    if (size < 0) {
        return;
    }
    const int from = std::clamp(position, 0, size);
    // The sum is taken in 64 bits, so a huge `length` cannot overflow; a negative one gives to =
    // from and removes nothing.
    const int to = static_cast<int>(std::clamp<qint64>(qint64{from} + length, from, size));
    if (from < to) {
        take_span(from, to);
    }
}

}  // namespace vozor
