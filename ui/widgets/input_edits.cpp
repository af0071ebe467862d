#include "input_edits.h"

#include <algorithm>
#include <utility>

#include "access/text_change.h"

namespace vozor {

QList<QMetaObject::Connection> InputEdits::follow(QQuickItem& input) {
    seen_ = text();
    selection_ = selection();
    return {
        connect(&input, SIGNAL(textEdited()), this, SLOT(take_edit())),
        connect(&input, SIGNAL(textChanged()), this, SLOT(take_text())),
        connect(&input, SIGNAL(cursorPositionChanged()), this, SLOT(follow_selection())),
        connect(&input, SIGNAL(selectionStartChanged()), this, SLOT(follow_selection())),
        connect(&input, SIGNAL(selectionEndChanged()), this, SLOT(follow_selection())),
    };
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
    if (taking_) {
        emit edited(taking_->start, taking_->end - taking_->start, 0);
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

int InputEdits::text_size() const {
    return input_ != nullptr ? static_cast<int>(text().size()) : -1;
}

void InputEdits::take_span(int from, int to) {
    // The input moves a caret or a selection's end that lies in the span
    // to its start, but leaves the end of a selection that begins before it.
    const auto kept = [from, to](int at) {
        return at <= from ? at : std::max(from, at - (to - from));
    };
    const int caret = input_->property("cursorPosition").toInt();
    // Inside the textEdited of an edit, which leaves nothing selected, the
    // selection's ends are still the ones before it; the selected text is
    // the input's own.
    const bool selecting = !input_->property("selectedText").toString().isEmpty();
    const Span selected = selection();
    const int anchor = caret == selected.start ? selected.end : selected.start;
    taking_ = Span{from, to};
    QMetaObject::invokeMethod(input_, "remove", Q_ARG(int, from), Q_ARG(int, to));
    taking_.reset();
    if (!selecting) {
        return;
    }
    if (selection().start != std::min(kept(anchor), kept(caret)) ||
        selection().end != std::max(kept(anchor), kept(caret))) {
        QMetaObject::invokeMethod(input_, "select", Q_ARG(int, kept(anchor)),
                                  Q_ARG(int, kept(caret)));
    }
}

}  // namespace vozor
