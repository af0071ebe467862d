#include "text_pieces.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

#include "text_offsets.h"

namespace vozor {

namespace {

// The pieces of one kind: the offsets where they begin, from 0, and whether
// an empty piece stands at the length after them.
struct Cuts {
    QList<int> starts;
    bool empty_tail = false;
};

// Whether Qt 6.4 tailors the grapheme clusters of a script (as syllables).
// The tailoring runs over the whole run of text that Qt counts in the
// script, the spaces, digits and emoji around its letters included, and
// breaks those at every UTF-16 unit: inside a surrogate pair, between CR
// and LF, before a mark.
bool tailored(QChar::Script script) {
    switch (script) {
        case QChar::Script_Devanagari:
        case QChar::Script_Bengali:
        case QChar::Script_Gurmukhi:
        case QChar::Script_Gujarati:
        case QChar::Script_Oriya:
        case QChar::Script_Tamil:
        case QChar::Script_Telugu:
        case QChar::Script_Kannada:
        case QChar::Script_Malayalam:
        case QChar::Script_Sinhala:
        case QChar::Script_Thai:
        case QChar::Script_Tibetan:
        case QChar::Script_Myanmar:
        case QChar::Script_Khmer:
            return true;
        default:
            return false;
    }
}

constexpr char32_t zwnj = 0x200C;
constexpr char32_t zwj = 0x200D;

bool is_mark(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

// What never begins a character: a mark, a joiner, an emoji modifier, and
// what Unicode joins as a mark though its category is another: Thai's and
// Lao's am (letters), halfwidth katakana's sound marks (letters) and the
// tags that spell a flag such as England's after its emoji.
bool extends(char32_t c) {
    return is_mark(c) || c == zwnj || c == zwj || (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x0E33 ||
           c == 0x0EB3 || c == 0xFF9E || c == 0xFF9F || (c >= 0xE0020 && c <= 0xE007F);
}

// Whether Qt's finder ends a character between `c` and `next` in a text of
// the two alone.
bool finder_breaks(char32_t c, char32_t next) {
    QString text = QStringView(QChar::fromUcs4(c)).toString();
    text += QStringView(QChar::fromUcs4(next));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toNextBoundary();
    return finder.position() < text.size();
}

// What a character always ends after, even before what extends it: a
// control character, a line or paragraph separator, and the format and
// unassigned code points that Qt's finder counts with them: a format
// character but the joiners, the prepended marks and the tags (U+200B, the
// direction marks, …), an unassigned code point that is default-ignorable.
// A lone surrogate is none.
bool control(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        case QChar::Other_Format:
        case QChar::Other_NotAssigned:
            return finder_breaks(c, 0x0308);
        default:
            return false;
    }
}

// What joins the code point after it, whatever that is but a control: a
// prepended mark (Arabic's and Kaithi's number signs, U+0600, U+110BD, …).
bool prepended(char32_t c) {
    return !finder_breaks(c, u'a');
}

// Whether a character may begin at `at`, inside the text: not inside a
// pair, not between CR and LF, not before what extends the one before
// (unless that is a control, which stands alone).
bool may_begin(const QString& text, qsizetype at) {
    if (inside_pair(text, at)) {
        return false;
    }
    if (text[at - 1] == u'\r' && text[at] == u'\n') {
        return false;
    }
    return !extends(code_point_at(text, at)) || control(code_point_before(text, at));
}

bool regional_indicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

}  // namespace

// Qt's finder over each run of letters of the tailored scripts and over each
// run of other text apart, so that the tailoring reaches only its letters (a
// mark or a joiner stays in the run of what it follows, and a run begins a
// character but after a prepended mark, which joins what follows it there
// too); then no character begins where none may, and regional indicators
// pair up from the first of each row (Qt 6.4 pairs them one off after an
// emoji).
QList<int> character_starts(const QString& text) {
    std::vector<bool> begins(text.size(), false);
    const auto add_run = [&](qsizetype from, qsizetype to) {
        begins[from] = from == 0 || control(code_point_at(text, from)) ||
                       !prepended(code_point_before(text, from));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from,
                                   to - from);
        for (qsizetype at = finder.toNextBoundary(); at > 0 && at < to - from;
             at = finder.toNextBoundary()) {
            begins[from + at] = true;
        }
    };
    qsizetype run = 0;
    bool run_tailored = false;
    for (qsizetype at = 0; at < text.size();) {
        const char32_t c = code_point_at(text, at);
        const bool in_tailored = at > 0 && (is_mark(c) || c == zwnj || c == zwj)
                                     ? run_tailored
                                     : tailored(QChar::script(c));
        if (at > 0 && in_tailored != run_tailored) {
            add_run(run, at);
            run = at;
        }
        run_tailored = in_tailored;
        at = after_code_point(text, at);
    }
    if (!text.isEmpty()) {
        add_run(run, text.size());
    }
    QList<int> starts;
    int indicators = 0;  // in a row, before `at`
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char32_t c = code_point_at(text, at);
        if (regional_indicator(c) && indicators > 0) {
            begins[at] = indicators % 2 == 0;
        }
        if (!inside_pair(text, at)) {
            indicators = regional_indicator(c) ? indicators + 1 : 0;
        }
        if (begins[at] && (at == 0 || may_begin(text, at))) {
            starts.append(static_cast<int>(at));
        }
    }
    return starts;
}

namespace {

// The positions of `finder`'s boundaries inside the text, the reasons
// `wanted` asks for (any, when none).
QList<int> finder_starts(QTextBoundaryFinder::BoundaryType type, const QString& text,
                         QTextBoundaryFinder::BoundaryReasons wanted = {}) {
    QList<int> starts{0};
    QTextBoundaryFinder finder(type, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size();
         at = finder.toNextBoundary()) {
        if (wanted == QTextBoundaryFinder::BoundaryReasons{} ||
            (finder.boundaryReasons() & wanted)) {
            starts.append(static_cast<int>(at));
        }
    }
    return starts;
}

Cuts cuts_of(const QString& text, const QList<int>& line_starts, PieceKind kind) {
    const int length = static_cast<int>(text.size());
    Cuts cuts;
    switch (kind) {
        case PieceKind::Character:
            cuts.starts = character_starts(text);
            cuts.empty_tail = true;
            break;
        case PieceKind::Word:
            cuts.starts =
                finder_starts(QTextBoundaryFinder::Word, text, QTextBoundaryFinder::StartOfItem);
            break;
        case PieceKind::Sentence:
            cuts.starts = finder_starts(QTextBoundaryFinder::Sentence, text);
            break;
        case PieceKind::Line:
            cuts.starts.append(0);
            for (const int start : line_starts) {
                if (start > cuts.starts.last() && start < length) {
                    cuts.starts.append(start);
                }
            }
            cuts.empty_tail = text.endsWith(QLatin1Char('\n'));
            break;
        case PieceKind::Paragraph:
            cuts.starts.append(0);
            for (int at = 0; at + 1 < length; ++at) {
                if (text[at] == QLatin1Char('\n')) {
                    cuts.starts.append(at + 1);
                }
            }
            cuts.empty_tail = text.endsWith(QLatin1Char('\n'));
            break;
        case PieceKind::Whole:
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
    if (offset == -2) {
        offset = caret;
    }
    return offset >= 0 && offset <= length ? offset : -1;
}

}  // namespace

TextPiece text_piece(const QString& text, const QList<int>& line_starts, int caret, int offset,
                     PieceKind kind, PieceSide side) {
    const int length = static_cast<int>(text.size());
    offset = resolve(offset, length, caret);
    if (offset < 0) {
        return {};
    }
    if (length == 0) {
        return {QString(), 0, 0};
    }
    const Cuts cuts = cuts_of(text, line_starts, kind);
    // The pieces, as [starts[i], starts[i + 1]), the last one to the length,
    // then the empty one at the length if there is one.
    QList<int> starts = cuts.starts;
    starts.append(length);
    if (cuts.empty_tail) {
        starts.append(length);
    }
    const int count = static_cast<int>(starts.size()) - 1;
    int index = 0;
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

TextPiece piece_in_chars(const QString& text, const CharOffsets& offsets,
                         const std::function<QList<int>()>& line_starts, int caret, int offset,
                         PieceKind kind, PieceSide side) {
    const bool special = offset == -1 || offset == -2;
    if (!special && (offset < 0 || offset > offsets.count())) {
        return {};
    }
    const TextPiece piece =
        text_piece(text, kind == PieceKind::Line ? line_starts() : QList<int>{}, caret,
                   special ? offset : offsets.to_units(offset), kind, side);
    if (piece.start < 0) {
        return piece;
    }
    return {piece.text, offsets.to_chars(piece.start), offsets.to_chars(piece.end)};
}

TextPiece attribute_run(int length, int caret, int offset) {
    if (resolve(offset, length, caret) < 0) {
        return {};
    }
    return {QString(), 0, length};
}

}  // namespace vozor
