// What the bridge to the screen reader is told while items are built: the
// text, the choice and the description an item is built with are no one's
// change, however it is built (bound, set in its completion handler, made by
// a Loader at once or asynchronously), so nothing goes out; what changes once
// it is built is told. What is made asynchronously the test makes itself, a
// piece at a time, each piece followed by a frame of the window.

#include <QAccessible>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/bridge_window.h"

Q_IMPORT_QML_PLUGIN(Vozor_WidgetsPlugin)

namespace {

using vozor::test::changes_told;

constexpr const char* kWindow = R"(
import QtQuick
import Vozor.Widgets

Window {
    width: 400
    height: 300
    visible: true
}
)";

// Makes what the engine makes asynchronously only when the test asks.
class SteppedIncubation : public QQmlIncubationController {
public:
    // Makes the least QML makes at a time: a binding, an object's completion
    // or a completion handler.
    void step() {
        std::atomic<bool> go = false;
        incubateWhile(&go);
    }
};

struct Built {
    const char* name;
    const char* qml;  // an item whose function later() changes what it was built with
    std::vector<std::string> later;  // what that change tells

    friend void PrintTo(const Built& built, std::ostream* out) { *out << built.name; }
};

class BuiltItems : public ::testing::TestWithParam<Built> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(vozor::test::open_bridge_window(engine, kWindow, window));
        engine.setIncubationController(&incubation);
        ASSERT_NO_FATAL_FAILURE(vozor::test::wait_past_building(engine, *window));
        changes_told().clear();
    }

    // Makes the item `qml` describes in the window, as a page is built.
    QQuickItem* make(const char* qml) {
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Vozor.Widgets\n") + qml, QUrl());
        auto* made = qobject_cast<QQuickItem*>(component.beginCreate(engine.rootContext()));
        if (made == nullptr) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        made->setParentItem(window->contentItem());
        made->setParent(window.get());
        component.completeCreate();
        return made;
    }

    // Makes what is made asynchronously a piece at a time, the window drawing
    // a frame after each: nothing is told meanwhile.
    void build_in_steps() {
        while (incubation.incubatingObjectCount() > 0) {
            incubation.step();
            ASSERT_NO_FATAL_FAILURE(vozor::test::draw_frame(*window));
            ASSERT_EQ(changes_told(), std::vector<std::string>{})
                << incubation.incubatingObjectCount() << " objects still being made";
        }
    }

    SteppedIncubation incubation;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

TEST_P(BuiltItems, TellNothingUntilAChange) {
    QPointer<QQuickItem> item = make(GetParam().qml);
    ASSERT_NE(item, nullptr);
    ASSERT_NO_FATAL_FAILURE(build_in_steps());
    ASSERT_NO_FATAL_FAILURE(vozor::test::wait_past_building(engine, *window));
    EXPECT_EQ(changes_told(), std::vector<std::string>{});
    changes_told().clear();
    ASSERT_TRUE(QMetaObject::invokeMethod(item, "later"));
    ASSERT_NO_FATAL_FAILURE(vozor::test::wait_past_building(engine, *window));
    EXPECT_EQ(changes_told(), GetParam().later);
}

INSTANTIATE_TEST_SUITE_P(
    Items, BuiltItems,
    ::testing::Values(Built{"AField",
                            R"(TextField {
                  Accessible.name: "Почта"
                  text: "ivanov@romashka.ru"
                  function later() { text += "!" }
              })",
                            {"insert of Почта"}},
                      Built{"AnArea",
                            R"(TextArea {
                  Accessible.name: "Описание"
                  text: "Да\nнет"
                  function later() { text = "Да" }
              })",
                            {"remove of Описание"}},
                      Built{"ATextSetOnCompletion",
                            R"(TextField {
                  Accessible.name: "Организация"
                  text: "ООО «Ромашка» 👍"
                  Component.onCompleted: text += "!"
                  function later() { text = "ООО" }
              })",
                            {"remove of Организация"}},
                      Built{"AFieldInALoader",
                            R"(Loader {
                  sourceComponent: Component {
                      TextField { Accessible.name: "Логин"; text: "ivanov" }
                  }
                  function later() { item.text = "petrov" }
              })",
                            {"update of Логин"}},
                      Built{"AFormInAnAsynchronousLoader",
                            R"(Loader {
                  asynchronous: true
                  sourceComponent: Component {
                      Column {
                          property alias field: field
                          TextField { id: field; Accessible.name: "Тема"; text: "Принтер" }
                          TextArea { text: "Не печатает" }
                          DropDown { model: ["Низкий", "Высокий"]; boundIndex: 1 }
                          Component.onCompleted: field.text += "!"
                          // Made over many frames.
                          Repeater {
                              model: 100
                              TextField { text: "Поле " + index; Component.onCompleted: text += "!" }
                          }
                      }
                  }
                  function later() { item.field.text = "Сканер" }
              })",
                            {"update of Тема"}},
                      Built{"ADropDown",
                            R"(DropDown {
                  Accessible.name: "Приоритет"
                  model: ["Низкий", "Нормальный", "Высокий"]
                  boundIndex: 2
                  function later() { boundIndex = 0 }
              })",
                            {"value of Приоритет", "description of Приоритет"}},
                      Built{"ADescriptionSetOnCompletion",
                            R"(Item {
                  Accessible.role: Accessible.StaticText
                  Accessible.name: "Статус"
                  Component.onCompleted: Accessible.description = "Открыт"
                  function later() { Accessible.description = "Закрыт" }
              })",
                            {"description of Статус"}}),
    [](const ::testing::TestParamInfo<Built>& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char* argv[]) {
    return vozor::test::run_bridge_tests(argc, argv, &vozor::test::record_changes);
}
