#include "document_edits.h"

#include <QTextDocument>

#include <algorithm>

namespace vozor {

void DocumentEdits::set_document(QQuickTextDocument* document) {
    if (document_ == document) {
        return;
    }
    QObject::disconnect(watch_);
    document_ = document;
    if (QTextDocument* text = document != nullptr ? document->textDocument() : nullptr) {
        watch_ = connect(text, &QTextDocument::contentsChange, this,
                         [this, text](int position, int removed, int added) {
                             take(*text, position, removed, added);
                         });
    }
    emit documentChanged();
}

void DocumentEdits::take(const QTextDocument& text, int position, int removed, int added) {
    if (!text.isUndoRedoEnabled()) {
        return;
    }
    // The document counts a paragraph separator after the last character; a
    // change that replaces the whole text counts it among both the removed
    // and the added characters.
    const int length_after = text.characterCount() - 1;
    const int length_before = length_after - added + removed;
    const int past_end = std::max(0, position + removed - length_before);
    emit edited(position, std::max(0, removed - past_end), std::max(0, added - past_end));
}

}  // namespace vozor
