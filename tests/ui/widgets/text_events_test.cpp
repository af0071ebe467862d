// What the edits and selections of the text field and the text area tell
// the bridge to the screen reader: what was inserted or removed and where,
// the selection, and the caret after the edit that moved it, in characters;
// nothing of a password.

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/bridge_window.h"

Q_IMPORT_QML_PLUGIN(Vozor_WidgetsPlugin)

namespace {

struct Seen {
    QPointer<QObject> object;
    std::string what;
};

std::vector<Seen>& seen() {
    static std::vector<Seen> events;
    return events;
}

std::string quoted(const QString& text) {
    return "'" + text.toStdString() + "'";
}

// What reached the bridge, as "insert AT 'TEXT'", "remove AT 'TEXT'",
// "update AT 'OLD' 'NEW'", "select START..END", "caret AT" and "focus".
void record(QAccessibleEvent* event) {
    QObject* object = event->object();
    if (object == nullptr && event->accessibleInterface() != nullptr) {
        object = event->accessibleInterface()->object();
    }
    std::string what;
    switch (event->type()) {
        case QAccessible::Focus:
            what = "focus";
            break;
        case QAccessible::TextCaretMoved: {
            // The bridge sends the caret the text interface answers as the
            // event goes; the event's own position only where it has none.
            QAccessibleInterface* face = event->accessibleInterface();
            QAccessibleTextInterface* text = face != nullptr ? face->textInterface() : nullptr;
            what = "caret " +
                   std::to_string(
                       text != nullptr
                           ? text->cursorPosition()
                           : static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
            break;
        }
        case QAccessible::TextSelectionChanged: {
            auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
            what = "select " + std::to_string(selection->selectionStart()) + ".." +
                   std::to_string(selection->selectionEnd());
            break;
        }
        case QAccessible::TextInserted: {
            auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
            what = "insert " + std::to_string(insert->changePosition()) + " " +
                   quoted(insert->textInserted());
            break;
        }
        case QAccessible::TextRemoved: {
            auto* remove = static_cast<QAccessibleTextRemoveEvent*>(event);
            what = "remove " + std::to_string(remove->changePosition()) + " " +
                   quoted(remove->textRemoved());
            break;
        }
        case QAccessible::TextUpdated: {
            auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
            what = "update " + std::to_string(update->changePosition()) + " " +
                   quoted(update->textRemoved()) + " " + quoted(update->textInserted());
            break;
        }
        default:
            return;
    }
    seen().push_back({object, what});
}

constexpr const char* kForm = R"(
import QtQuick
import Vozor.Widgets

Window {
    width: 400
    height: 260
    visible: true
    TextField { objectName: "field"; x: 10; y: 10; width: 300; placeholder: "Тема" }
    TextField { objectName: "password"; x: 10; y: 50; width: 300; input_type: 1 }
    TextArea { objectName: "area"; x: 10; y: 90; width: 300; height: 120 }
}
)";

struct Edit {
    const char* name;
    const char* field;
    QString text;  // the field's text before
    int from;      // the selection before, in UTF-16 units; the caret at `to`
    int to;
    QString clipboard;
    std::function<void(QQuickWindow&, QQuickItem&)> act;
    std::vector<std::string> told;  // the events of the input, in order

    friend void PrintTo(const Edit& edit, std::ostream* out) { *out << edit.name; }
};

void keys(QQuickWindow& window,
          std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> list) {
    for (const auto& [key, modifiers] : list) {
        QTest::keyClick(&window, key, modifiers);
    }
}

std::function<void(QQuickWindow&, QQuickItem&)> press(Qt::Key key,
                                                      Qt::KeyboardModifiers modifiers = {}) {
    return [key, modifiers](QQuickWindow& window, QQuickItem&) {
        QTest::keyClick(&window, key, modifiers);
    };
}

struct TextInputs : ::testing::Test {
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(vozor::test::open_bridge_window(engine, kForm, window));
    }

    QQuickItem* input(const char* field) const {
        auto* holder = window->findChild<QQuickItem*>(QString::fromLatin1(field));
        return holder != nullptr ? holder->findChild<QQuickItem*>(QStringLiteral("input"))
                                 : nullptr;
    }

    // The events of `object` since the last clear. A TextInput tells each
    // caret move twice over: once here.
    static std::vector<std::string> told_of(const QObject* object) {
        std::vector<std::string> out;
        for (const Seen& event : seen()) {
            if (event.object == object &&
                !(event.what.starts_with("caret") && !out.empty() && out.back() == event.what)) {
                out.push_back(event.what);
            }
        }
        return out;
    }

    // Gives `field` the keyboard with `text`, selected from `from` to `to`
    // (UTF-16 units; the caret at `to`), and forgets what that told.
    QQuickItem* prepare(const char* field, const QString& text, int from, int to) {
        QQuickItem* item = input(field);
        if (item == nullptr) {
            ADD_FAILURE() << "no input in " << field;
            return nullptr;
        }
        item->setProperty("text", text);
        item->forceActiveFocus(Qt::TabFocusReason);
        QMetaObject::invokeMethod(item, "select", Q_ARG(int, from), Q_ARG(int, to));
        QCoreApplication::processEvents();
        EXPECT_TRUE(item->hasActiveFocus());
        seen().clear();
        return item;
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

class TextEvents : public TextInputs, public ::testing::WithParamInterface<Edit> {};

std::string joined(const std::vector<std::string>& events) {
    std::string out;
    for (const std::string& event : events) {
        out += (out.empty() ? "" : ", ") + event;
    }
    return out;
}

TEST_P(TextEvents, TellWhatChangedWhere) {
    const Edit& edit = GetParam();
    QGuiApplication::clipboard()->setText(edit.clipboard);
    QQuickItem* item = prepare(edit.field, edit.text, edit.from, edit.to);
    ASSERT_NE(item, nullptr);
    edit.act(*window, *item);
    EXPECT_EQ(joined(told_of(item)), joined(edit.told))
        << item->property("text").toString().toStdString();
}

const QString kThumb = QStringLiteral("👍");

INSTANTIATE_TEST_SUITE_P(
    Edits, TextEvents,
    ::testing::Values(
        Edit{"TypeAfterAnEmoji",
             "field",
             "a" + kThumb + "b",
             4,
             4,
             "",
             press(Qt::Key_X),
             {"insert 3 'x'", "caret 4"}},
        Edit{"BackSpaceAtTheEnd",
             "field",
             "Готово",
             6,
             6,
             "",
             press(Qt::Key_Backspace),
             {"remove 5 'о'", "caret 5"}},
        Edit{"BackSpaceAtTheEndAfterAnEmoji",
             "field",
             kThumb + "ок",
             4,
             4,
             "",
             press(Qt::Key_Backspace),
             {"remove 2 'к'", "caret 2"}},
        Edit{"BackSpaceOverAnEmoji",
             "field",
             "a" + kThumb,
             3,
             3,
             "",
             press(Qt::Key_Backspace),
             {"remove 1 '👍'", "caret 1"}},
        Edit{"DeleteAtTheStart", "field", "Дом", 0, 0, "", press(Qt::Key_Delete), {"remove 0 'Д'"}},
        // The letter BackSpace took, not the last of the same letters.
        Edit{"BackSpaceAmongTheSameLetters",
             "field",
             "aaa",
             1,
             1,
             "",
             press(Qt::Key_Backspace),
             {"remove 0 'a'", "caret 0"}},
        Edit{"Paste",
             "field",
             kThumb + "ab",
             3,
             3,
             "ок",
             press(Qt::Key_V, Qt::ControlModifier),
             {"insert 2 'ок'", "caret 4"}},
        // The selection goes whole, however much of it the clipboard repeats.
        Edit{"PasteOverTheSelection",
             "field",
             "abc",
             1,
             3,
             "bx",
             press(Qt::Key_V, Qt::ControlModifier),
             {"update 1 'bc' 'bx'", "select 3..3"}},
        Edit{"Cut",
             "field",
             kThumb + "abc",
             3,
             4,
             "",
             press(Qt::Key_X, Qt::ControlModifier),
             {"remove 2 'b'", "select 2..2", "caret 2"}},
        Edit{"TypeOverTheSelection",
             "field",
             "abc",
             0,
             2,
             "",
             press(Qt::Key_Z),
             {"update 0 'ab' 'z'", "select 1..1", "caret 1"}},
        Edit{"Undo",
             "field",
             "ab",
             2,
             2,
             "",
             [](QQuickWindow& window, QQuickItem&) {
                 QTest::keyClick(&window, Qt::Key_C);
                 seen().clear();
                 QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
             },
             {"remove 2 'c'", "caret 2"}},
        // Qt selects what an undo restores, renewing neither selectionStart
        // nor selectionEnd: it is told as selected, and Shift+Left takes
        // one character off it.
        Edit{
            "UndoSelectsWhatItRestores",
            "field",
            "ab" + kThumb,
            0,
            4,
            "",
            [](QQuickWindow& window, QQuickItem&) {
                QTest::keyClick(&window, Qt::Key_Backspace);
                seen().clear();
                keys(window, {{Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_Left, Qt::ShiftModifier}});
            },
            {"insert 0 'ab👍'", "select 0..3", "caret 3", "select 0..2", "caret 2"}},
        Edit{"SelectAll",
             "field",
             "a" + kThumb + "b",
             4,
             4,
             "",
             press(Qt::Key_A, Qt::ControlModifier),
             {"select 0..3"}},
        Edit{"SelectBackOverAnEmoji",
             "field",
             "ab" + kThumb,
             4,
             4,
             "",
             press(Qt::Key_Left, Qt::ShiftModifier),
             {"select 2..3", "caret 2"}},
        Edit{"SelectionGone", "field", "abc", 0, 3, "", press(Qt::Key_Right), {"select 3..3"}},
        Edit{"AreaTypeAfterAnEmoji",
             "area",
             "a" + kThumb,
             3,
             3,
             "",
             press(Qt::Key_X),
             {"insert 2 'x'", "caret 3"}},
        Edit{"AreaBackSpaceAtTheEnd",
             "area",
             kThumb + "Да\nнет",
             8,
             8,
             "",
             press(Qt::Key_Backspace),
             {"remove 6 'т'", "caret 6"}},
        Edit{"AreaPaste",
             "area",
             "Да\n",
             3,
             3,
             "раз\nдва",
             press(Qt::Key_V, Qt::ControlModifier),
             {"insert 3 'раз\nдва'", "caret 10"}},
        Edit{"AreaSelectAll",
             "area",
             "Да\n" + kThumb,
             3,
             3,
             "",
             press(Qt::Key_A, Qt::ControlModifier),
             {"select 0..4"}},
        Edit{"AreaUndo",
             "area",
             "Да",
             2,
             2,
             "",
             [](QQuickWindow& window, QQuickItem&) {
                 QTest::keyClick(&window, Qt::Key_Space);
                 seen().clear();
                 QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
             },
             {"remove 2 ' '", "caret 2"}}),
    [](const ::testing::TestParamInfo<Edit>& info) { return std::string(info.param.name); });

// A password is never told, by an edit or a selection.
TEST_F(TextInputs, PasswordEditsAndSelectionsAreNotTold) {
    QGuiApplication::clipboard()->setText(QStringLiteral("ok"));
    QQuickItem* item = prepare("password", QStringLiteral("secret"), 6, 6);
    ASSERT_NE(item, nullptr);
    keys(*window, {{Qt::Key_X, {}},
                   {Qt::Key_Backspace, {}},
                   {Qt::Key_Left, Qt::ShiftModifier},
                   {Qt::Key_V, Qt::ControlModifier},
                   {Qt::Key_Home, {}},
                   {Qt::Key_Delete, {}},
                   {Qt::Key_A, Qt::ControlModifier}});
    ASSERT_NE(item->property("text").toString(), QStringLiteral("secret"));
    for (const std::string& event : told_of(item)) {
        EXPECT_TRUE(event == "focus" || event.starts_with("caret")) << event;
    }
}

// What an undo selects, the text interface reads as selected.
TEST_F(TextInputs, WhatAnUndoSelectsReadsSelected) {
    QQuickItem* item = prepare("field", QStringLiteral("ab") + kThumb, 0, 4);
    ASSERT_NE(item, nullptr);
    keys(*window, {{Qt::Key_Backspace, {}}, {Qt::Key_Z, Qt::ControlModifier}});
    ASSERT_EQ(item->property("selectedText").toString(), QStringLiteral("ab") + kThumb);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    QAccessibleTextInterface* text = face != nullptr ? face->textInterface() : nullptr;
    ASSERT_NE(text, nullptr);
    int from = -1;
    int to = -1;
    text->selection(0, &from, &to);
    EXPECT_EQ(text->selectionCount(), 1);
    EXPECT_EQ(std::pair(from, to), std::pair(0, 3));
}

// A change of the text from outside is told too, as Qt's text widgets tell
// it; the selection of a field without the keyboard is not.
TEST_F(TextInputs, TextSetFromOutside) {
    QQuickItem* item = input("field");
    ASSERT_NE(item, nullptr);
    item->setProperty("text", QStringLiteral("ab"));
    seen().clear();
    item->setProperty("text", QStringLiteral("a") + kThumb + QStringLiteral("b"));
    QMetaObject::invokeMethod(item, "selectAll");
    EXPECT_EQ(joined(told_of(item)), "insert 1 '👍'");
}

// While no screen reader is on, the field's edits are not told; one that
// comes on starts from what the field holds then. The bridge stays on once it
// is, so the reader goes off and on here as Qt tells the observers of the
// bridge (QAccessible::setActive), and Qt's own events of the field, its caret,
// still go out meanwhile.
TEST_F(TextInputs, NoEditIsToldWhileNoScreenReaderIsOnAndOneThatComesOnStartsFromTheField) {
    QQuickItem* item = prepare("field", QStringLiteral("abc"), 3, 3);
    ASSERT_NE(item, nullptr);
    QAccessible::setActive(false);
    item->setProperty("text", QStringLiteral("👍abc"));
    QMetaObject::invokeMethod(item, "select", Q_ARG(int, 0), Q_ARG(int, 2));
    std::vector<std::string> while_off = told_of(item);
    std::erase_if(while_off, [](const std::string& event) { return event.starts_with("caret"); });
    QAccessible::setActive(true);
    seen().clear();
    keys(*window, {{Qt::Key_End, {}}, {Qt::Key_Backspace, {}}});
    EXPECT_EQ(joined(while_off), "");
    EXPECT_EQ(joined(told_of(item)), "select 4..4, caret 4, remove 3 'c', caret 3");
}

}  // namespace

int main(int argc, char* argv[]) {
    return vozor::test::run_bridge_tests(argc, argv, &record);
}
