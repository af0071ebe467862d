/*
 * Answers a query for a piece of text in three steps: the offset is resolved to a real position,
 * the text is cut into consecutive pieces of the asked kind, and the piece holding the offset, or
 * its neighbour, is returned. Line cuts can't be found from the text alone, so the caller passes
 * them in, and a separate walk over the document's layout collects them. Nothing is kept between
 * calls, so each query cuts the whole text again.
 */
#include "text_boundaries.h"

#include <QAbstractTextDocumentLayout>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace vozor {

namespace {

// The pieces of one kind: the offsets where they begin, from 0, and whether
// an empty piece stands at the length after them.
struct Cuts {
    // Ascending and below the length; text_piece adds the length itself as the closing bound.
    QList<int> starts;
    bool empty_tail = false;
};

// The positions of `finder`'s boundaries inside the text, the reasons
// `wanted` asks for (any, when none).
QList<int> finder_starts(QTextBoundaryFinder::BoundaryType type, const QString& text,
                         QTextBoundaryFinder::BoundaryReasons wanted = {}) {
    // 0 begins a piece even if the finder gives no wanted reason there, so text before the first
    // word still belongs to a piece.
    QList<int> starts{0};
    QTextBoundaryFinder finder(type, text);
    // toNextBoundary() gives -1 once past the end, which stops the loop; the boundary at the
    // length is left out because it begins no piece.
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size();
         at = finder.toNextBoundary()) {
        if (wanted == QTextBoundaryFinder::BoundaryReasons{} ||
            (finder.boundaryReasons() & wanted)) {
            starts.append(static_cast<int>(at));
        }
    }
    return starts;
}

Cuts cuts_of(const QString& text, const QList<int>& line_starts,
             QAccessible::TextBoundaryType boundary) {
    const int length = static_cast<int>(text.size());
    Cuts cuts;
    switch (boundary) {
        case QAccessible::CharBoundary:
            cuts.starts = finder_starts(QTextBoundaryFinder::Grapheme, text);
            cuts.empty_tail = true;
            break;
        case QAccessible::WordBoundary:
            // Only boundaries where a word starts cut the text, so what follows a word stays with
            // it: "ab, cd" gives the starts 0 and 4, hence "ab, " and "cd".
            cuts.starts =
                finder_starts(QTextBoundaryFinder::Word, text, QTextBoundaryFinder::StartOfItem);
            break;
        case QAccessible::SentenceBoundary:
            cuts.starts = finder_starts(QTextBoundaryFinder::Sentence, text);
            break;
        case QAccessible::LineBoundary:
            cuts.starts.append(0);
            for (const int start : line_starts) {
                // Drops a repeated 0 and a start at the length. For "ab\n" the layout gives a line
                // start at 3, which is the length; `empty_tail` stands for that line instead.
                if (start > cuts.starts.last() && start < length) {
                    cuts.starts.append(start);
                }
            }
            cuts.empty_tail = text.endsWith(QLatin1Char('\n'));
            break;
        case QAccessible::ParagraphBoundary:
            cuts.starts.append(0);
            // Stops before the last unit, so a final '\n' adds no start: "a\nb\n" gives 0 and 2,
            // and the empty paragraph at 4 comes from `empty_tail`.
            for (int at = 0; at + 1 < length; ++at) {
                if (text[at] == QLatin1Char('\n')) {
                    cuts.starts.append(at + 1);
                }
            }
            cuts.empty_tail = text.endsWith(QLatin1Char('\n'));
            break;
        case QAccessible::NoBoundary:
            cuts.starts.append(0);
            break;
    }
    return cuts;
}

TextPiece piece(const QString& text, int start, int end) {
    return {text.mid(start, end - start), start, end};
}

// -1 for the length, -2 for the caret; -1 again for what lies outside.
int resolve(int offset, int length, int caret) {
    if (offset == -1) {
        return length;
    }
    // Comes after the test for -1, so a caret of -1 is refused rather than read as the length.
    if (offset == -2) {
        offset = caret;
    }
    return offset >= 0 && offset <= length ? offset : -1;
}

}  // namespace

TextPiece text_piece(const QString& text, const QList<int>& line_starts, int caret, int offset,
                     QAccessible::TextBoundaryType boundary, PieceSide side) {
    const int length = static_cast<int>(text.size());
    offset = resolve(offset, length, caret);
    if (offset < 0) {
        return {};
    }
    if (length == 0) {
        return {QString(), 0, 0};
    }
    const Cuts cuts = cuts_of(text, line_starts, boundary);
    // The pieces, as [starts[i], starts[i + 1]), the last one to the length,
    // then the empty one at the length if there is one.
    QList<int> starts = cuts.starts;
    // Closes the last piece. A second copy of the length makes the empty one: "ab\n" cut by lines
    // becomes 0, 3, 3, that is [0, 3) and [3, 3).
    starts.append(length);
    if (cuts.empty_tail) {
        starts.append(length);
    }
    const int count = static_cast<int>(starts.size()) - 1;
    int index = 0;
    // The search below would give `count` here, one past the last piece. Inside the text it finds
    // the last start not above the offset: with 0, 4, 6 and offset 5 it stops at the 6, so the
    // index is 1.
    if (offset == length) {
        index = count - 1;
    } else {
        index = static_cast<int>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                 starts.begin()) -
                1;
    }
    switch (side) {
        case PieceSide::At:
            return piece(text, starts[index], starts[index + 1]);
        case PieceSide::Before:
            return index > 0 ? piece(text, starts[index - 1], starts[index])
                             : TextPiece{QString(), 0, 0};
        case PieceSide::After:
            return index + 1 < count ? piece(text, starts[index + 1], starts[index + 2])
                                     : TextPiece{QString(), length, length};
    }
    return {};
}

// Only the bounds carry the answer; the piece's text stays empty even when the run is not.
TextPiece attribute_run(int length, int caret, int offset) {
    if (resolve(offset, length, caret) < 0) {
        return {};
    }
    return {QString(), 0, length};
}

QList<int> laid_out_line_starts(const QQuickItem& input) {
    QList<int> starts;
    const auto* holder = input.property("textDocument").value<QQuickTextDocument*>();
    QTextDocument* document = holder != nullptr ? holder->textDocument() : nullptr;
    if (document == nullptr) {
        return starts;
    }
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Lays the block out if it is not yet.
        layout->blockBoundingRect(block);
        const QTextLayout* lines = block.layout();
        const int count = lines != nullptr ? lines->lineCount() : 0;
        // A block without laid-out lines still counts as one line, so the lines after it keep
        // their numbers.
        if (block != document->begin() && count == 0) {
            starts.append(block.position());
        }
        for (int i = 0; i < count; ++i) {
            // textStart() counts from the block's beginning, so the block's position makes it an
            // offset in the document.
            const int start = block.position() + lines->lineAt(i).textStart();
            if (start > 0) {
                starts.append(start);
            }
        }
    }
    return starts;
}

}  // namespace vozor
