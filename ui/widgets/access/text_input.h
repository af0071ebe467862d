#pragma once

// What the accessibility layer reads of a text input item, a Qt Quick
// TextInput or TextEdit, wherever it reads it. UI thread only.

#include <QString>

class QQuickItem;
class QTextDocument;

namespace vozor {

// The document of a TextEdit; null for a TextInput.
QTextDocument* text_document(const QQuickItem& input);

// The text of `input` as it stands: a TextEdit's `text` is renewed only
// after its caret has moved, its document at once.
QString current_text(const QQuickItem& input);

// A selection, in UTF-16 units, its start first; empty when start and end
// meet.
struct TextSelection {
    int start = 0;
    int end = 0;

    bool any() const { return start != end; }
    bool operator==(const TextSelection&) const = default;
};

// The selection of `input` as it stands. A TextInput's `selectionStart` and
// `selectionEnd` lag: it renews them one after the other, and an undo that
// selects the text it restores renews neither (Qt 6.4); its anchor and caret,
// as an input method reads them, are current.
TextSelection current_selection(const QQuickItem& input);

}  // namespace vozor
