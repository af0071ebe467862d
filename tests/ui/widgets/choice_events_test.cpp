// The accessibility events of a drop-down whose choice changes, as the
// bridge to the screen reader receives them: with the keyboard in the box,
// the new chosen entry takes the focus (named by its text, a child of the
// box), then the box tells its new value and its description. A choice made
// by the holder while the box has not the keyboard moves no focus.

#include <QAccessible>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/bridge_window.h"

Q_IMPORT_QML_PLUGIN(Vozor_WidgetsPlugin)

namespace {

// One event as the bridge got it, read at once: "focus Высокий (list item
// of Приоритет)", "value Высокий", "description".
std::vector<std::string>& seen() {
    static std::vector<std::string> events;
    return events;
}

QPointer<QQuickItem>& watched() {
    static QPointer<QQuickItem> box;
    return box;
}

void record(QAccessibleEvent* event) {
    QAccessibleInterface* face = event->accessibleInterface();
    QAccessibleInterface* box =
        watched() != nullptr ? QAccessible::queryAccessibleInterface(watched().data()) : nullptr;
    if (face == nullptr || box == nullptr) {
        return;
    }
    if (event->type() == QAccessible::Focus && face->parent() == box) {
        seen().push_back("focus " + face->text(QAccessible::Name).toStdString() +
                         (face->role() == QAccessible::ListItem ? " (list item)" : " (?)") +
                         (box->indexOfChild(face) >= 0 ? "" : " (not a child)"));
    } else if (event->type() == QAccessible::Focus && face == box) {
        seen().push_back("focus box");
    } else if (event->type() == QAccessible::ValueChanged && face == box) {
        seen().push_back(
            "value " +
            static_cast<QAccessibleValueChangeEvent*>(event)->value().toString().toStdString());
    } else if (event->type() == QAccessible::DescriptionChanged && face == box) {
        seen().push_back("description " + face->text(QAccessible::Description).toStdString());
    }
}

constexpr const char* kForm = R"(
import QtQuick
import Vozor.Widgets

Window {
    width: 400
    height: 200
    visible: true
    property int priority: 1
    TextField { objectName: "field"; x: 10; y: 10; width: 200; placeholder: "Тема" }
    DropDown {
        objectName: "box"
        x: 10
        y: 60
        width: 150
        Accessible.name: "Приоритет"
        model: ["Низкий", "Нормальный", "Высокий", "Критический"]
        boundIndex: priority
        onChosen: index => priority = index
    }
}
)";

struct ChoiceEvents : ::testing::Test {
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(vozor::test::open_bridge_window(engine, kForm, window));
        watched() = box();
        ASSERT_NE(watched(), nullptr);
        seen().clear();
    }

    void TearDown() override { watched() = nullptr; }

    QQuickItem* box() const { return window->findChild<QQuickItem*>(QStringLiteral("box")); }

    // Waits for the box to tell its value `value`; what it told, in order.
    std::vector<std::string> told(const std::string& value) const {
        const std::string last = "value " + value;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (const std::string& event : seen()) {
                if (event == last) {
                    return true;
                }
            }
            return false;
        })) << "no "
            << last;
        // What follows in the same turn of the event loop.
        QCoreApplication::processEvents();
        return seen();
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

struct Keys {
    const char* name;
    std::vector<Qt::Key> keys;
    std::string chosen;

    friend void PrintTo(const Keys& keys, std::ostream* out) { *out << keys.name; }
};

class ChoiceByKeys : public ChoiceEvents, public ::testing::WithParamInterface<Keys> {};

TEST_P(ChoiceByKeys, TheNewEntryTakesTheFocusThenTheBoxTellsItsValue) {
    box()->forceActiveFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    seen().clear();
    for (Qt::Key key : GetParam().keys) {
        QTest::keyClick(window.get(), key);
    }
    const std::string& chosen = GetParam().chosen;
    std::vector<std::string> last = told(chosen);
    last.erase(last.begin(), last.end() - std::min<std::ptrdiff_t>(3, std::ssize(last)));
    EXPECT_EQ(last, (std::vector<std::string>{"focus " + chosen + " (list item)", "value " + chosen,
                                              "description " + chosen}));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ChoiceByKeys,
    ::testing::Values(Keys{"Down", {Qt::Key_Down}, "Высокий"}, Keys{"Up", {Qt::Key_Up}, "Низкий"},
                      Keys{"End", {Qt::Key_End}, "Критический"},
                      Keys{"DownThenHome", {Qt::Key_Down, Qt::Key_Home}, "Низкий"}),
    [](const ::testing::TestParamInfo<Keys>& info) { return std::string(info.param.name); });

// Each change is told on its own, once the event loop is back.
TEST_F(ChoiceEvents, TwoDownsTellTwoEntries) {
    box()->forceActiveFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    seen().clear();
    QTest::keyClick(window.get(), Qt::Key_Down);
    told("Высокий");
    QTest::keyClick(window.get(), Qt::Key_Down);
    EXPECT_EQ(told("Критический"),
              (std::vector<std::string>{"focus Высокий (list item)", "value Высокий",
                                        "description Высокий", "focus Критический (list item)",
                                        "value Критический", "description Критический"}));
}

TEST_F(ChoiceEvents, AChoiceOfTheHolderMovesNoFocus) {
    window->findChild<QQuickItem*>(QStringLiteral("field"))
        ->findChild<QQuickItem*>(QStringLiteral("input"))
        ->forceActiveFocus();
    QCoreApplication::processEvents();
    seen().clear();
    window->setProperty("priority", 3);
    EXPECT_EQ(told("Критический"),
              (std::vector<std::string>{"value Критический", "description Критический"}));
}

}  // namespace

int main(int argc, char* argv[]) {
    return vozor::test::run_bridge_tests(argc, argv, &record);
}
