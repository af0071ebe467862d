#include "text_geometry.h"

#include <QAbstractTextDocumentLayout>
#include <QQuickItem>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

#include "text_input.h"

namespace vozor {

namespace {

QRectF caret_rect(const QQuickItem& input, int position) {
    QRectF box;
    QMetaObject::invokeMethod(const_cast<QQuickItem*>(&input), "positionToRectangle",
                              Q_RETURN_ARG(QRectF, box), Q_ARG(int, position));
    return box;
}

}  // namespace

QList<int> laid_out_line_starts(const QQuickItem& input) {
    QList<int> starts;
    QTextDocument* document = text_document(input);
    if (document == nullptr) {
        return starts;
    }
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Lays the block out if it is not yet.
        layout->blockBoundingRect(block);
        const QTextLayout* lines = block.layout();
        const int count = lines != nullptr ? lines->lineCount() : 0;
        if (block != document->begin() && count == 0) {
            starts.append(block.position());
        }
        for (int i = 0; i < count; ++i) {
            const int start = block.position() + lines->lineAt(i).textStart();
            if (start > 0) {
                starts.append(start);
            }
        }
    }
    return starts;
}

QRectF drawn_box(const QQuickItem& input, int from, int to) {
    const int length = input.property("length").toInt();
    if (from < 0 || to < from || to > length) {
        return {};
    }
    const QRectF lead = caret_rect(input, from);
    if (from == to) {
        return lead;
    }
    // A single line: the caret after the text stands at its trailing edge.
    qreal trail = caret_rect(input, to).left();
    // Lines: the trailing edge on the first character's line, whatever line
    // the caret after it goes to.
    if (QTextDocument* document = text_document(input)) {
        const QTextBlock block = document->findBlock(from);
        const QTextLayout* lines = block.isValid() ? block.layout() : nullptr;
        const QTextLine line =
            lines != nullptr ? lines->lineForTextPosition(from - block.position()) : QTextLine();
        if (line.isValid()) {
            const int end = std::min(to - block.position(), line.textStart() + line.textLength());
            trail = lead.left() + line.cursorToX(end) - line.cursorToX(from - block.position());
        }
    }
    return QRectF(QPointF(std::min(lead.left(), trail), lead.top()),
                  QPointF(std::max(lead.left(), trail), lead.bottom()));
}

int nearest_position(const QQuickItem& input, const QPointF& point) {
    auto* item = const_cast<QQuickItem*>(&input);
    int position = -1;
    if (text_document(input) != nullptr) {
        QMetaObject::invokeMethod(item, "positionAt", Q_RETURN_ARG(int, position),
                                  Q_ARG(qreal, point.x()), Q_ARG(qreal, point.y()));
        return position;
    }
    // A TextInput tells an input method the position at a point, and its
    // caret for the point (0, 0).
    const QPointF asked = point.isNull() ? QPointF(0.01, 0.01) : point;
    QVariant answer;
    QMetaObject::invokeMethod(item, "inputMethodQuery", Q_RETURN_ARG(QVariant, answer),
                              Q_ARG(Qt::InputMethodQuery, Qt::ImCursorPosition),
                              Q_ARG(QVariant, asked));
    return answer.isValid() ? answer.toInt() : -1;
}

}  // namespace vozor
