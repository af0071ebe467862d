// The accessibility events of a text field that gets the keyboard, as the
// bridge to the screen reader receives them: its focus change comes before
// any caret move of it, once, whether the focus comes by a click or by Tab,
// and moving the caret in a focused field announces nothing again.

#include <QAccessible>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/bridge_window.h"

Q_IMPORT_QML_PLUGIN(Vozor_WidgetsPlugin)

namespace {

struct Seen {
    QAccessible::Event type;
    QPointer<QObject> object;
};

// What reached the bridge: the handler stands where the platform's bridge
// is, below the program's accessibility layer.
std::vector<Seen>& seen() {
    static std::vector<Seen> events;
    return events;
}

void record(QAccessibleEvent* event) {
    QObject* object = event->object();
    if (object == nullptr && event->accessibleInterface() != nullptr) {
        object = event->accessibleInterface()->object();
    }
    seen().push_back({event->type(), object});
}

constexpr const char* kForm = R"(
import QtQuick
import Vozor.Widgets

Window {
    width: 400
    height: 200
    visible: true
    Item {
        objectName: "keyHandler"
        focus: true
    }
    TextField { objectName: "first"; x: 10; y: 10; width: 300; placeholder: "Логин" }
    TextField { objectName: "second"; x: 10; y: 60; width: 300; placeholder: "Пароль"; text: "ab" }
    TextArea { objectName: "area"; x: 10; y: 100; width: 300; height: 80; text: "abc" }
    // Declared without Accessible: no interface.
    TextInput { objectName: "bare"; x: 320; y: 10; width: 60; height: 30; text: "ab" }
}
)";

struct FocusEvents : ::testing::Test {
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(vozor::test::open_bridge_window(engine, kForm, window));
        seen().clear();
    }

    QQuickItem* input(const char* field) const {
        auto* holder = window->findChild<QQuickItem*>(QString::fromLatin1(field));
        return holder != nullptr ? holder->findChild<QQuickItem*>(QStringLiteral("input"))
                                 : nullptr;
    }

    // A click `across` of the way into the field's input, at mid height.
    void click(const char* field, double across = 0.5) {
        QQuickItem* item = input(field);
        ASSERT_NE(item, nullptr) << field;
        const QPointF at = item->mapToScene(QPointF(item->width() * across, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, at.toPoint());
    }

    // The events of `object`, in order, as "focus" and "caret".
    std::vector<std::string> events_of(const QObject* object) const {
        std::vector<std::string> out;
        for (const Seen& event : seen()) {
            if (event.object != object) {
                continue;
            }
            if (event.type == QAccessible::Focus) {
                out.push_back("focus");
            } else if (event.type == QAccessible::TextCaretMoved) {
                out.push_back("caret");
            }
        }
        return out;
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

struct Arrival {
    const char* name;
    const char* target;
    std::function<void(FocusEvents&)> act;

    friend void PrintTo(const Arrival& arrival, std::ostream* out) { *out << arrival.name; }
};

std::string joined(const std::vector<std::string>& events) {
    std::string out;
    for (const std::string& event : events) {
        out += (out.empty() ? "" : " ") + event;
    }
    return out;
}

class FocusArrives : public FocusEvents, public ::testing::WithParamInterface<Arrival> {};

// Every way in announces the field before its caret, once.
TEST_P(FocusArrives, FocusComesFirstAndOnce) {
    GetParam().act(*this);
    QQuickItem* target = input(GetParam().target);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->hasActiveFocus());
    const std::vector<std::string> events = events_of(target);
    ASSERT_FALSE(events.empty()) << "nothing was announced";
    EXPECT_EQ(events.front(), "focus") << joined(events);
    EXPECT_EQ(std::count(events.begin(), events.end(), "focus"), 1) << joined(events);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, FocusArrives,
    ::testing::Values(
        Arrival{"ClickIntoTheEmptyField", "first", [](FocusEvents& t) { t.click("first"); }},
        Arrival{"ClickIntoAFieldWithText", "second", [](FocusEvents& t) { t.click("second"); }},
        Arrival{"ClickIntoTheArea", "area", [](FocusEvents& t) { t.click("area"); }},
        Arrival{"ClickFromAFieldIntoAnEmptyOne", "first",
                [](FocusEvents& t) {
                    t.click("second");
                    seen().clear();
                    t.click("first");
                }},
        Arrival{"ClickFromAFieldIntoOneWithText", "second",
                [](FocusEvents& t) {
                    t.click("first");
                    seen().clear();
                    t.click("second");
                }},
        Arrival{"TabFromTheWindow", "first",
                [](FocusEvents& t) { QTest::keyClick(t.window.get(), Qt::Key_Tab); }},
        Arrival{"TabFromTheFieldBefore", "second",
                [](FocusEvents& t) {
                    t.click("first");
                    seen().clear();
                    QTest::keyClick(t.window.get(), Qt::Key_Tab);
                }},
        Arrival{"ShiftTabFromTheFieldAfter", "second",
                [](FocusEvents& t) {
                    t.click("area");
                    seen().clear();
                    QTest::keyClick(t.window.get(), Qt::Key_Backtab, Qt::ShiftModifier);
                }},
        // The field had the keyboard, lost it to an item screen readers do
        // not see, and gets it back.
        Arrival{
            "ClickBackAfterTheKeyboardWentElsewhere", "first",
            [](FocusEvents& t) {
                t.click("first");
                t.window->findChild<QQuickItem*>(QStringLiteral("keyHandler"))->forceActiveFocus();
                seen().clear();
                t.click("first");
            }},
        // Back into its text at another place: the caret moves as it comes.
        Arrival{
            "ClickBackElsewhereInItsText", "second",
            [](FocusEvents& t) {
                t.click("second");
                t.window->findChild<QQuickItem*>(QStringLiteral("keyHandler"))->forceActiveFocus();
                seen().clear();
                t.click("second", 0.0);
            }}),
    [](const ::testing::TestParamInfo<Arrival>& info) { return std::string(info.param.name); });

// Typing and moving the caret in the field that has the keyboard report the
// caret, never the focus again.
TEST_F(FocusEvents, CaretMovesInAFocusedFieldAnnounceNoFocus) {
    click("second");
    seen().clear();
    QTest::keyClick(window.get(), 'x');
    QTest::keyClick(window.get(), 'y');
    QTest::keyClick(window.get(), Qt::Key_Left);
    QTest::keyClick(window.get(), Qt::Key_Home);
    const std::vector<std::string> events = events_of(input("second"));
    EXPECT_FALSE(events.empty());
    EXPECT_EQ(std::count(events.begin(), events.end(), "focus"), 0);
}

// A caret event of a focused input that has no interface goes on as it
// came, with no focus made for it.
TEST_F(FocusEvents, AnEventWithoutAnInterfaceGoesOnAsItCame) {
    auto* bare = window->findChild<QQuickItem*>(QStringLiteral("bare"));
    ASSERT_NE(bare, nullptr);
    bare->forceActiveFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(bare->hasActiveFocus());
    ASSERT_EQ(QAccessible::queryAccessibleInterface(bare), nullptr);
    seen().clear();
    // Qt hands its handlers only events with an interface: the layer is
    // called as it is installed.
    const QAccessible::UpdateHandler layer = QAccessible::installUpdateHandler(nullptr);
    QAccessible::installUpdateHandler(layer);
    ASSERT_NE(layer, &record);
    QAccessibleTextCursorEvent event(bare, 1);
    layer(&event);
    EXPECT_EQ(joined(events_of(bare)), "caret");
}

}  // namespace

int main(int argc, char* argv[]) {
    return vozor::test::run_bridge_tests(argc, argv, &record);
}
