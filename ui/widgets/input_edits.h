#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <optional>

namespace vozor {

// Tells each edit of a TextInput's text by its place, as DocumentEdits does
// for a TextEdit: at `position`, `removed` UTF-16 units of the text before
// gave way to `added` units of the text after. A TextInput tells no place:
// it is found from the text and the selection before the edit and the caret
// after it. Only the edits the input counts as the user's (its textEdited:
// typing, deleting, cut, paste, undo, an input method's commit) are told,
// each from inside that signal, never a text set from outside. UI thread.
class InputEdits : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* input READ input WRITE set_input NOTIFY inputChanged)

public:
    using QObject::QObject;

    QQuickItem* input() const { return input_; }
    void set_input(QQuickItem* input);

    // Takes `length` units from `position` off the text as an edit of the
    // input, kept in its undo history: the caret and the selection keep
    // their place in what stays.
    Q_INVOKABLE void take_off(int position, int length);

signals:
    void inputChanged();
    void edited(int position, int removed, int added);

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

    QPointer<QQuickItem> input_;
    QList<QMetaObject::Connection> watches_;
    QString seen_;                // the text as of the last change
    Span selection_{};            // the selection that text had
    std::optional<Span> taking_;  // the span take_off is removing
};

}  // namespace vozor
