/*
 * Answers a screen reader's questions about a text input by translating between two ways of
 * counting: Qt's properties and strings use UTF-16 units, the callers use characters. Nearly every
 * answer starts from read(), which compares the input's current text with the cached copy and
 * rebuilds the offset table when they differ. Grapheme starts are found later, on the first
 * question that needs them. Calls that move the caret or selection do nothing while a dialog
 * covers the input, and a secret input hands out neither its value nor the text interface.
 */
#include "text_accessible.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>

#include <algorithm>

#include "item_facts.h"
#include "modal_watch.h"
#include "text_events.h"
#include "text_geometry.h"
#include "text_input.h"

namespace vozor {

namespace {

PieceKind piece_kind(QAccessible::TextBoundaryType boundary) {
    switch (boundary) {
        case QAccessible::CharBoundary:
            return PieceKind::Character;
        case QAccessible::WordBoundary:
            return PieceKind::Word;
        case QAccessible::SentenceBoundary:
            return PieceKind::Sentence;
        case QAccessible::LineBoundary:
            return PieceKind::Line;
        case QAccessible::ParagraphBoundary:
            return PieceKind::Paragraph;
        case QAccessible::NoBoundary:
            // Leaves the switch instead of returning, so a value outside the enum also ends as the
            // whole text.
            break;
    }
    return PieceKind::Whole;
}

}  // namespace

TextInputAccessible::TextInputAccessible(QQuickItem* item) : ItemAccessible(item) {
    watch_text_edits(*item);
}

bool TextInputAccessible::secret() const {
    return is_secret_input(*item());
}

// The reference is to the one cache: a later call may change what an earlier caller still holds,
// if the text has changed in between.
const TextInputAccessible::Read& TextInputAccessible::read() const {
    QString now = current_text(*item());
    if (now != read_.text) {
        // The offsets are built before the text is moved away; after the move `now` no longer
        // holds it.
        read_.offsets = CharOffsets(now);
        read_.text = std::move(now);
        read_.starts.clear();
        read_.starts_found = false;
    }
    return read_;
}

QAccessible::Role TextInputAccessible::undeclared_role() const {
    const QAccessible::Role role = ItemAccessible::undeclared_role();
    // Client from the base class gives way to EditableText; a more telling role it finds is kept.
    return role == QAccessible::Client ? QAccessible::EditableText : role;
}

QString TextInputAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Value) {
        // A secret input answers with an empty string before the text is read.
        return secret() ? QString() : read().text;
    }
    return ItemAccessible::text(kind);
}

QAccessible::State TextInputAccessible::state() const {
    // The base fills in the state first, so what is set below overrides it, focusable included
    // where the Tab key does not reach the input.
    QAccessible::State state = ItemAccessible::state();
    // A text input takes the keyboard when clicked.
    state.focusable = true;
    const bool read_only = item()->property("readOnly").toBool();
    state.readOnly = read_only;
    state.editable = !read_only;
    state.passwordEdit = secret();
    state.selectableText = !secret();
    return state;
}

void* TextInputAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) {
        // The cast must come before the turn to void*: the text interface is a second base at its
        // own address, and the caller casts the pointer straight back to that type.
        return secret() ? nullptr : static_cast<QAccessibleTextInterface*>(this);
    }
    return ItemAccessible::interface_cast(type);
}

void TextInputAccessible::selection(int index, int* start, int* end) const {
    const TextSelection now = current_selection(*item());
    // There is one selection at most, so an index other than 0 reads as the empty range 0 to 0.
    const bool any = index == 0 && now.any();
    const CharOffsets& offsets = read().offsets;
    *start = any ? offsets.to_chars(now.start) : 0;
    *end = any ? offsets.to_chars(now.end) : 0;
}

int TextInputAccessible::selectionCount() const {
    return current_selection(*item()).any() ? 1 : 0;
}

void TextInputAccessible::addSelection(int start, int end) {
    setSelection(0, start, end);
}

void TextInputAccessible::removeSelection(int) {
    if (!covered(*item())) {
        QMetaObject::invokeMethod(item(), "deselect");
    }
}

void TextInputAccessible::setSelection(int, int start, int end) {
    if (!covered(*item())) {
        // Negative ends count as 0, and the index is ignored because a new selection replaces the
        // old one.
        const CharOffsets& offsets = read().offsets;
        QMetaObject::invokeMethod(item(), "select",
                                  Q_ARG(int, offsets.to_units(std::max(start, 0))),
                                  Q_ARG(int, offsets.to_units(std::max(end, 0))));
    }
}

int TextInputAccessible::cursorPosition() const {
    // In a text of a letter, an emoji outside the basic plane and a letter, a caret before the
    // last letter is at unit 3 but character 2.
    return read().offsets.to_chars(item()->property("cursorPosition").toInt());
}

void TextInputAccessible::setCursorPosition(int position) {
    if (!covered(*item())) {
        item()->setProperty("cursorPosition", read().offsets.to_units(std::max(position, 0)));
    }
}

QString TextInputAccessible::text(int start, int end) const {
    const Read& now = read();
    const int from = now.offsets.to_units(std::max(start, 0));
    const int to = now.offsets.to_units(std::max(end, 0));
    // A reversed range must give an empty string. Unclamped, an end one unit before the start
    // would pass -1 to mid(), which means everything to the end.
    return now.text.mid(from, std::max(to - from, 0));
}

int TextInputAccessible::characterCount() const {
    return read().offsets.count();
}

QRect TextInputAccessible::characterRect(int offset) const {
    const Read& now = read();
    QQuickWindow* window = item()->window();
    // An offset equal to the count is let through: it asks for the caret's box at the end.
    if (window == nullptr || offset < 0 || offset > now.offsets.count()) {
        return {};
    }
    // An offset inside a grapheme, such as that of a combining accent, gets the box of the whole
    // grapheme.
    const auto [from, to] = character_at(now.offsets.to_units(offset));
    const QRectF scene = item()->mapRectToScene(drawn_box(*item(), from, to));
    // Just the corner is mapped to the screen; the size is kept from the scene.
    return QRectF(window->mapToGlobal(scene.topLeft()), scene.size()).toRect();
}

int TextInputAccessible::offsetAtPoint(const QPoint& point) const {
    if (item()->window() == nullptr) {
        return -1;
    }
    const Read& now = read();
    const QPointF at = item()->mapFromGlobal(QPointF(point));
    const int near = nearest_position(*item(), at);
    // A caret position lies between two characters, so both neighbours are tried. In "abc", a
    // point on the right half of b is nearest to position 2; unit 2 is c, whose box misses the
    // point, then unit 1 is b, and 1 is returned.
    for (const int unit : {near, near - 1}) {
        if (unit < 0 || unit >= now.text.size()) {
            continue;
        }
        const auto [from, to] = character_at(unit);
        if (drawn_box(*item(), from, to).contains(at)) {
            return now.offsets.to_chars(from);
        }
    }
    return -1;
}

QString TextInputAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary,
                                          int* start, int* end) const {
    return text_piece_at(offset, boundary, PieceSide::At, start, end);
}

QString TextInputAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary,
                                              int* start, int* end) const {
    return text_piece_at(offset, boundary, PieceSide::Before, start, end);
}

QString TextInputAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary,
                                             int* start, int* end) const {
    return text_piece_at(offset, boundary, PieceSide::After, start, end);
}

QString TextInputAccessible::attributes(int offset, int* start, int* end) const {
    const TextPiece run = attribute_run(characterCount(), cursorPosition(), offset);
    *start = run.start;
    *end = run.end;
    return run.text;
}

std::pair<int, int> TextInputAccessible::character_at(int at) const {
    const Read& now = read();
    if (!now.starts_found) {
        // Written through read_ but seen through `now`, which is the same object. read() clears
        // the flag when the text changes, so the starts match the text.
        read_.starts = character_starts(now.text);
        read_.starts_found = true;
    }
    // Finds the first start past `at`; the one before it opens the grapheme. For e, a combining
    // accent and x, the starts are 0 and 2: unit 1 gives {0, 2}, and unit 2, with no later start,
    // gives {2, 3}.
    const auto after = std::upper_bound(now.starts.begin(), now.starts.end(), at);
    if (at >= now.text.size() || after == now.starts.begin()) {
        return {at, at};
    }
    return {*(after - 1), after == now.starts.end() ? static_cast<int>(now.text.size()) : *after};
}

QString TextInputAccessible::text_piece_at(int offset, QAccessible::TextBoundaryType boundary,
                                           PieceSide side, int* start, int* end) const {
    const Read& now = read();
    // The line starts are passed as a call, so the layout is not asked for here. The caret goes in
    // as units but the offset as characters, unclamped, and the piece's ends come back in
    // characters, so they are stored unconverted.
    const TextPiece piece = piece_in_chars(
        now.text, now.offsets, [this] { return laid_out_line_starts(*item()); },
        item()->property("cursorPosition").toInt(), offset, piece_kind(boundary), side);
    *start = piece.start;
    *end = piece.end;
    return piece.text;
}

}  // namespace vozor
