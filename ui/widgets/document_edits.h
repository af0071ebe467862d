#pragma once

#include <QtQml/qqmlregistration.h>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>

class QTextDocument;

namespace vozor {

// Tells each edit of a text input's document by its place: at `position`,
// `removed` UTF-16 units of the text before gave way to `added` units of the
// text after. A replaced selection, a paste or an undo step is one edit.
// Only edits the document can undo are told; a text set from outside
// replaces the document with its undo history off and tells nothing.
// UI thread. `edited` is raised from inside the document's change: its
// handlers must not change the document.
class DocumentEdits : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE set_document NOTIFY documentChanged)

public:
    using QObject::QObject;

    QQuickTextDocument* document() const { return document_; }
    void set_document(QQuickTextDocument* document);

signals:
    void documentChanged();
    void edited(int position, int removed, int added);

private:
    void take(const QTextDocument& text, int position, int removed, int added);

    QPointer<QQuickTextDocument> document_;
    QMetaObject::Connection watch_;
};

}  // namespace vozor
