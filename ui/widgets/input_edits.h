#pragma once

#include <QtQml/qqmlregistration.h>
#include <QString>

#include <optional>

#include "edit_watch.h"

namespace vozor {

// Tells each edit of a TextInput's text by its place, as DocumentEdits does
// for a TextEdit: at `position`, `removed` UTF-16 units of the text before
// gave way to `added` units of the text after. A TextInput tells no place:
// it is found from the text and the selection before the edit and the caret
// after it. Only the edits the input counts as the user's (its textEdited:
// typing, deleting, cut, paste, undo, an input method's commit) are told,
// each from inside that signal, never a text set from outside. UI thread.
// The base is named in full: QML's type registrar finds it only so.
class InputEdits : public vozor::EditWatch {
    Q_OBJECT
    QML_ELEMENT

public:
    using EditWatch::EditWatch;

protected:
    QList<QMetaObject::Connection> follow(QQuickItem& input) override;
    int text_size() const override;
    void take_span(int from, int to) override;

private slots:
    void take_edit();
    void take_text();
    void follow_selection();

private:
    struct Span {
        int start;
        int end;
    };

    QString text() const;
    Span selection() const;

    QString seen_;                // the text as of the last change
    Span selection_{};            // the selection that text had
    std::optional<Span> taking_;  // the span take_off is removing
};

}  // namespace vozor
