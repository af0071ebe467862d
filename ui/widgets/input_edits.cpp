#include "input_edits.h"

#include <algorithm>
#include <utility>

#include "access/text_change.h"

namespace vozor {

void InputEdits::set_input(QQuickItem* input) {
    if (input_ == input) {
        return;
    }
    for (const QMetaObject::Connection& watch : watches_) {
        QObject::disconnect(watch);
    }
    watches_.clear();
    input_ = input;
    if (input != nullptr) {
        seen_ = text();
        selection_ = selection();
        watches_ = {
            connect(input, SIGNAL(textEdited()), this, SLOT(take_edit())),
            connect(input, SIGNAL(textChanged()), this, SLOT(take_text())),
            connect(input, SIGNAL(cursorPositionChanged()), this, SLOT(follow_selection())),
            connect(input, SIGNAL(selectionStartChanged()), this, SLOT(follow_selection())),
            connect(input, SIGNAL(selectionEndChanged()), this, SLOT(follow_selection())),
        };
    }
    emit inputChanged();
}

QString InputEdits::text() const {
    return input_->property("text").toString();
}

InputEdits::Span InputEdits::selection() const {
    return {input_->property("selectionStart").toInt(), input_->property("selectionEnd").toInt()};
}

// The input moves its caret and selection before it tells an input method's
// commit, and after it tells the other edits: what is selected is taken only
// while the text is the one told last, the text before the next edit.
void InputEdits::follow_selection() {
    if (input_ != nullptr && text() == seen_) {
        selection_ = selection();
    }
}

void InputEdits::take_edit() {
    const QString before = std::exchange(seen_, text());
    const Span selected = std::exchange(selection_, selection());
    if (seen_ == before) {
        return;
    }
    const TextChange edit = edit_between(before, seen_, selected.start, selected.end,
                                         input_->property("cursorPosition").toInt());
    emit edited(static_cast<int>(edit.at), static_cast<int>(edit.removed.size()),
                static_cast<int>(edit.inserted.size()));
}

// A text set from outside, which comes without textEdited (also one set by a
// handler of the edit being told).
void InputEdits::take_text() {
    if (input_ != nullptr && text() != seen_) {
        seen_ = text();
        selection_ = selection();
    }
}

}  // namespace vozor
