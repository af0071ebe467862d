#include "document_edits.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickTextDocument>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <utility>

#include "access/text_change.h"

namespace vozor {

QList<QMetaObject::Connection> DocumentEdits::follow(QQuickItem& input) {
    const auto* document = input.property("textDocument").value<QQuickTextDocument*>();
    document_ = document != nullptr ? document->textDocument() : nullptr;
    if (document_ == nullptr) {
        return {};
    }
    seen_ = document_->toPlainText();
    input.installEventFilter(this);
    return {
        connect(document_, &QTextDocument::contentsChange, this, &DocumentEdits::take),
        connect(&input, SIGNAL(textChanged()), this, SLOT(tell())),
    };
}

void DocumentEdits::stop(QQuickItem& input) {
    input.removeEventFilter(this);
    pending_.reset();
    document_ = nullptr;
}

int DocumentEdits::caret() const {
    return input_->property("cursorPosition").toInt();
}

// Delivers an input method's event itself, to know which changes of the
// document it makes and what was selected when it came.
bool DocumentEdits::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::InputMethod || in_input_method_ || watched != input_) {
        return false;
    }
    selection_start_ = input_->property("selectionStart").toInt();
    selection_end_ = input_->property("selectionEnd").toInt();
    in_input_method_ = true;
    const auto delivered = qScopeGuard([this] { in_input_method_ = false; });
    QCoreApplication::sendEvent(watched, event);
    return true;
}

void DocumentEdits::take(int position, int removed, int added) {
    const QString before = std::exchange(seen_, document_->toPlainText());
    const QString& after = seen_;
    if (!document_->isUndoRedoEnabled() || after == before) {
        return;
    }
    // The document counts a paragraph separator after the last character,
    // which a change of the last paragraph takes in.
    const int from = std::clamp(position, 0, static_cast<int>(before.size()));
    const QString was = before.mid(from, std::min<qsizetype>(removed, before.size() - from));
    const QString is = after.mid(from, std::min<qsizetype>(added, after.size() - from));
    if (pending_) {
        tell();
    }
    if (!in_input_method_) {
        pending_ = Place{from, static_cast<int>(was.size()), static_cast<int>(is.size())};
        return;
    }
    const auto in_span = [from](int at, const QString& span) {
        return std::clamp<qsizetype>(at - from, 0, span.size());
    };
    const TextChange edit = edit_between(was, is, in_span(selection_start_, was),
                                         in_span(selection_end_, was), in_span(caret(), is));
    pending_ = Place{from + static_cast<int>(edit.at), static_cast<int>(edit.removed.size()),
                     static_cast<int>(edit.inserted.size())};
}

void DocumentEdits::tell() {
    if (const std::optional<Place> place = std::exchange(pending_, std::nullopt)) {
        emit edited(place->position, place->removed, place->added);
    }
}

int DocumentEdits::text_size() const {
    return document_ != nullptr ? document_->characterCount() - 1 : -1;
}

void DocumentEdits::take_span(int from, int to) {
    // A composition is drawn by the layout of the caret's paragraph, at an
    // offset in it that the removal leaves as it was.
    const QTextBlock block = document_->findBlock(caret());
    const QString preedit = block.layout()->preeditAreaText();
    const int preedit_at = block.layout()->preeditAreaPosition();
    QList<QTextLayout::FormatRange> formats = block.layout()->formats();

    QTextCursor cursor(document_);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();

    if (preedit.isEmpty()) {
        return;
    }
    const QTextBlock now = document_->findBlock(caret());
    const int now_at = caret() - now.position();
    for (QTextLayout::FormatRange& range : formats) {
        range.start += now_at - preedit_at;
    }
    // In an edit block of its own, so that the input redraws the paragraph.
    cursor.beginEditBlock();
    now.layout()->setPreeditArea(now_at, preedit);
    now.layout()->setFormats(formats);
    cursor.endEditBlock();
}

}  // namespace vozor
