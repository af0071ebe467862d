#include "edit_watch.h"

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

}  // namespace vozor
