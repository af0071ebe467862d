/*
 * Tells text inputs from other items and reads their text through class names and properties.
 */
#include "text_input.h"

#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextDocument>

namespace vozor {

bool is_text_input(const QQuickItem& item) {
    return item.inherits("QQuickTextInput") || item.inherits("QQuickTextEdit");
}

// An echoMode of 0 is TextInput.Normal, so every other mode counts as secret.
bool is_secret_input(const QQuickItem& input) {
    return input.inherits("QQuickTextInput") && input.property("echoMode").toInt() != 0;
}

QTextDocument* text_document(const QQuickItem& input) {
    const auto* holder = input.property("textDocument").value<QQuickTextDocument*>();
    return holder != nullptr ? holder->textDocument() : nullptr;
}

QString current_text(const QQuickItem& input) {
    // A TextInput has no `textDocument`, so its lookup gives null and the `text` property is read.
    if (const QTextDocument* document = text_document(input)) {
        return document->toPlainText();
    }
    return input.property("text").toString();
}

}  // namespace vozor
