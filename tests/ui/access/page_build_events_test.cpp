// What the bridge to the screen reader is told while the real shell builds a
// page: the texts and the choices a page is built with are no one's edits,
// so no change of a text, a selection, a caret, a value or a description
// goes out.

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/mainwindow.h"
#include "shell_states.h"
#include "support/bridge_window.h"

Q_IMPORT_QML_PLUGIN(Vozor_ShellPlugin)

namespace {

using vozor::test::changes_told;

// The shell, shown once for every case.
struct Shell {
    vozor::MainWindow window;
    QQuickView view;
};
std::unique_ptr<Shell>& shell() {
    static std::unique_ptr<Shell> made;
    return made;
}

class PageBuild : public ::testing::TestWithParam<QString> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }))
            << "the accessibility bridge did not come on";
        shell() = std::make_unique<Shell>();
        vozor::publish_main_window(&shell()->window);
        QQuickView& view = shell()->view;
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(900, 620);
        view.setSource(QUrl(QStringLiteral("qrc:/Vozor/Shell/ShellView.qml")));
        ASSERT_EQ(view.status(), QQuickView::Ready);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    static void TearDownTestSuite() {
        vozor::publish_main_window(nullptr);
        shell().reset();
    }

    static void settle() {
        QQuickView& view = shell()->view;
        ASSERT_NO_FATAL_FAILURE(vozor::test::wait_past_building(*view.engine(), view));
    }
};

TEST_P(PageBuild, TellsNoEditValueOrDescription) {
    ASSERT_NE(shell(), nullptr);
    // From a page with no text input and no choice.
    ASSERT_TRUE(vozor::test::show_shell_state(shell()->window, QStringLiteral("about")));
    ASSERT_NO_FATAL_FAILURE(settle());
    changes_told().clear();
    ASSERT_TRUE(vozor::test::show_shell_state(shell()->window, GetParam()));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(changes_told(), std::vector<std::string>{});
}

std::vector<QString> state_names() {
    std::vector<QString> names;
    for (const auto& state : vozor::test::shell_states()) {
        names.push_back(state.name);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(States, PageBuild, ::testing::ValuesIn(state_names()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             std::string name = info.param.toStdString();
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace

int main(int argc, char* argv[]) {
    return vozor::test::run_bridge_tests(argc, argv, &vozor::test::record_changes);
}
