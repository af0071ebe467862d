#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace vozor {

// What DocumentEdits and InputEdits share: the text input they follow, each
// edit of it they tell by its place (at `position`, `removed` UTF-16 units of
// the text before gave way to `added` units of the text after) and take_off.
// UI thread.
class EditWatch : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QQuickItem* input READ input WRITE set_input NOTIFY inputChanged)

public:
    using QObject::QObject;

    QQuickItem* input() const { return input_; }
    void set_input(QQuickItem* input);

    // Takes `length` units from `position` off the text as an edit of the
    // input, kept in its undo history: the caret and the selection keep
    // their place in what stays. The span is cut to the text; nothing for
    // an empty one or while no input is followed.
    Q_INVOKABLE void take_off(int position, int length);

signals:
    void inputChanged();
    void edited(int position, int removed, int added);

protected:
    // Begins to follow `input`; the connections it gives go when the input
    // is replaced, after stop().
    virtual QList<QMetaObject::Connection> follow(QQuickItem& input) = 0;
    // Stops following `input`, which is being replaced.
    virtual void stop(QQuickItem& /*input*/) {}
    // The followed text's length in UTF-16 units; -1 while there is none.
    virtual int text_size() const = 0;
    // take_off of the units [from, to), 0 <= from < to <= text_size().
    virtual void take_span(int from, int to) = 0;

    QPointer<QQuickItem> input_;

private:
    QList<QMetaObject::Connection> watches_;
};

}  // namespace vozor
