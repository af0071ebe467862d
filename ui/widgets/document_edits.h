#pragma once

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QString>

#include <optional>

#include "edit_watch.h"

class QTextDocument;

namespace vozor {

// Tells each edit of a TextEdit's text by its place: at `position`,
// `removed` UTF-16 units of the text before gave way to `added` units of the
// text after. A replaced selection, a paste or an undo step is one edit.
// Only edits the document can undo are told; a text set from outside
// replaces the document with its undo history off and tells nothing.
//
// The document reports each input method's event as a change of the whole
// paragraph. Such a change is told as that span less what stayed the same
// in it, never less than the selection the event replaced; one that changes
// no character (a composition's update, or its end when the text is set from
// outside) is not told. `edited` comes with the input's textChanged, once
// its text is the text after the edit. UI thread.
// The base is named in full: QML's type registrar finds it only so.
class DocumentEdits : public vozor::EditWatch {
    Q_OBJECT
    QML_ELEMENT

public:
    using EditWatch::EditWatch;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QList<QMetaObject::Connection> follow(QQuickItem& input) override;
    void stop(QQuickItem& input) override;
    int text_size() const override;
    // One undo step of its own; a composition in progress stays at the
    // caret.
    void take_span(int from, int to) override;

private slots:
    void tell();

private:
    struct Place {
        int position;
        int removed;
        int added;
    };

    void take(int position, int removed, int added);
    int caret() const;

    QPointer<QTextDocument> document_;
    QString seen_;                  // the text as of the last change of the document
    bool in_input_method_ = false;  // an input method's event is being taken
    int selection_start_ = 0;       // as that event found it
    int selection_end_ = 0;
    std::optional<Place> pending_;  // told once the input's text follows
};

}  // namespace vozor
