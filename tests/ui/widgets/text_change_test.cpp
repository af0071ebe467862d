// The edit a text input tells the screen reader on each key: what was removed
// and inserted where, from the text before and after it, the selection it
// had and the caret it has now.

#include <gtest/gtest.h>

#include <QString>

#include <ostream>

#include "widgets/access/text_change.h"

namespace vozor {

// Feeds each row's texts, old selection and new caret to edit_between and compares the position,
// removed text and inserted text it returns with the row's. A mismatch prints the row's name and
// the whole edit through this operator, which sits in the namespace of TextChange so that
// argument-dependent lookup finds it from the test. The rows share only the constant emoji
// strings.
std::ostream& operator<<(std::ostream& out, const TextChange& edit) {
    return out << "at " << edit.at << " removed \"" << edit.removed.toStdString()
               << "\" inserted \"" << edit.inserted.toStdString() << '"';
}

}  // namespace vozor

namespace {

// Each string is two UTF-16 units, [0] the high half and [1] the low. This one and the next share
// D83D, so a plain unit-by-unit comparison would cut them between the halves.
const QString emoji = QStringLiteral("\U0001F600");    // D83D DE00
const QString smiling = QStringLiteral("\U0001F603");  // D83D DE03
const QString ball = QStringLiteral("\U0001F3C0");     // D83C DFC0

struct Row {
    const char* name;
    QString before;
    QString after;
    // Equal to selection_end when nothing is selected.
    qsizetype selection_start;
    qsizetype selection_end;
    // Settles which of several equal letters went: "aaa" to "aa" from 1 is a removal at 0 if the
    // caret ends at 0, at 1 if it stays.
    qsizetype caret;  // in the text after
    // In UTF-16 units, so an emoji typed after another is at 2.
    qsizetype at;
    QString removed;
    QString inserted;
};

TEST(TextChange, EachEditIsToldAsWhatWasRemovedAndInsertedWhere) {
    // A selection typed over counts as removed whole: "hello" replaced by "h" is expected at 0,
    // not as "ello" removed at 1. An edge inside an emoji widens to all of it: selection 2..4
    // gives 1.
    const Row rows[] = {
        {"a letter typed", "ac", "abc", 1, 1, 2, 1, "", "b"},
        {"a word pasted", "Текст тикета", "Текст нового тикета", 6, 6, 13, 6, "", "нового "},
        {"backspace in a row of the same letter", "aaa", "aa", 1, 1, 0, 0, "a", ""},
        {"delete in a row of the same letter", "aaa", "aa", 1, 1, 1, 1, "a", ""},
        {"a letter typed after the same letter", "aa", "aaa", 2, 2, 3, 2, "", "a"},
        {"a selection typed over keeps what it began with", "hello world", "h world", 0, 5, 1, 0,
         "hello", "h"},
        {"a selection cut", "hello world", " world", 0, 5, 0, 0, "hello", ""},
        {"a text set from outside the selection", "hello world", "hello there", 0, 5, 11, 6,
         "world", "there"},
        {"an emoji changed for one of the same high half", emoji, smiling, 0, 0, 2, 0, emoji,
         smiling},
        {"an emoji changed for one of the same low half", emoji, QString(u'\xD801') + u'\xDE00', 0,
         0, 2, 0, emoji, QString(u'\xD801') + u'\xDE00'},
        {"the first of two emoji deleted", emoji + emoji, emoji, 2, 2, 0, 0, emoji, ""},
        {"an emoji typed between two others", emoji + emoji, emoji + emoji + emoji, 2, 2, 4, 2, "",
         emoji},
        {"an emoji typed before one that shares its high half", emoji, smiling + emoji, 0, 0, 2, 0,
         "", smiling},
        {"a selection that splits an emoji goes with the emoji", u'a' + emoji + u'b',
         u'a' + QString(emoji[0]) + u'x', 2, 4, 3, 1, emoji + u'b', QString(emoji[0]) + u'x'},
        {"a selection that ends inside an emoji goes with the emoji", u'a' + ball + u'b',
         u'x' + QString(ball[1]) + u'b', 0, 2, 1, 0, u'a' + ball, u'x' + QString(ball[1])},
        {"a selection replaced by the half that pairs with the unit after it goes with the pair",
         u'a' + QString(u'x') + emoji[1] + u'b', u'a' + emoji + u'b', 1, 2, 3, 1,
         u'x' + QString(emoji[1]), emoji},
        {"an emoji added after lone low halves, the caret among them, goes whole",
         QString(emoji[1]) + emoji[1], QString(emoji[1]) + emoji[1] + emoji, 1, 1, 1, 2, "", emoji},
    };
    for (const Row& row : rows) {
        const vozor::TextChange edit = vozor::edit_between(
            row.before, row.after, row.selection_start, row.selection_end, row.caret);
        // EXPECT, unlike ASSERT, lets the remaining rows run after a mismatch.
        EXPECT_EQ(edit.at, row.at) << row.name << ": " << edit;
        EXPECT_EQ(edit.removed, row.removed) << row.name << ": " << edit;
        EXPECT_EQ(edit.inserted, row.inserted) << row.name << ": " << edit;
    }
}

}  // namespace
