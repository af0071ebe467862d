#include "text_input.h"

#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextDocument>

#include <algorithm>

namespace vozor {

QTextDocument* text_document(const QQuickItem& input) {
    const auto* holder = input.property("textDocument").value<QQuickTextDocument*>();
    return holder != nullptr ? holder->textDocument() : nullptr;
}

QString current_text(const QQuickItem& input) {
    if (const QTextDocument* document = text_document(input)) {
        return document->toPlainText();
    }
    return input.property("text").toString();
}

TextSelection current_selection(const QQuickItem& input) {
    if (input.inherits("QQuickTextInput")) {
        const int anchor = input.inputMethodQuery(Qt::ImAnchorPosition).toInt();
        const int caret = input.inputMethodQuery(Qt::ImCursorPosition).toInt();
        return {std::min(anchor, caret), std::max(anchor, caret)};
    }
    return {input.property("selectionStart").toInt(), input.property("selectionEnd").toInt()};
}

}  // namespace vozor
