#pragma once

// The accessible interface of a text input (TextInput, TextEdit): the item's
// interface (item_accessible.h) with the input's state (read-only or
// editable), its text as its value and the whole text interface. Offsets and
// counts are in characters, as AT-SPI counts them (text_offsets.h); a
// character piece is a whole grapheme (text_pieces.h); a character's box
// is where it is drawn. A TextInput in a password mode reads as a password
// text with its name, no value and no text interface. Its edits and
// selections are told once it is built (text_events.h). UI thread only.

#include <QAccessibleInterface>
#include <QList>
#include <QString>

#include <utility>

#include "item_accessible.h"
#include "text_offsets.h"
#include "text_pieces.h"

namespace vozor {

class TextInputAccessible : public ItemAccessible, public QAccessibleTextInterface {
public:
    explicit TextInputAccessible(QQuickItem* item);

    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int index, int* start, int* end) const override;
    int selectionCount() const override;
    // A field under a dialog reads, but its caret and selection stay.
    void addSelection(int start, int end) override;
    void removeSelection(int index) override;
    void setSelection(int index, int start, int end) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int start, int end) const override;
    int characterCount() const override;
    // The box the character is drawn in; at the end of the text the caret's.
    QRect characterRect(int offset) const override;
    // The character drawn at the point: the one before or after the caret
    // position nearest to it; -1 where none is.
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}
    // Qt 6.4's own three never return for a word at the end of the text.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                         int* end) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                             int* end) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                            int* end) const override;
    // No attributes: one run over the whole text.
    QString attributes(int offset, int* start, int* end) const override;

protected:
    QAccessible::Role undeclared_role() const override;

private:
    // The input's text as it stands and what is known of it, renewed when
    // the text has changed since the last question.
    struct Read {
        QString text;
        CharOffsets offsets;
        QList<int> starts;  // where its graphemes begin, once asked
        bool starts_found = false;
    };
    const Read& read() const;
    // The UTF-16 offsets of the grapheme that holds unit `at`; at the
    // length, the length twice.
    std::pair<int, int> character_at(int at) const;
    QString text_piece_at(int offset, QAccessible::TextBoundaryType boundary, PieceSide side,
                          int* start, int* end) const;
    bool secret() const;

    mutable Read read_;
};

}  // namespace vozor
