// shell_tour: the real shell in one of the states of shell_states.h, for an
// accessibility client to read (scripts/screenshots.sh reads each over
// AT-SPI). Usage:
//   shell_tour --states        the state names, one a line
//   shell_tour --expects NAME  what the state must show, one a line:
//                              "shows ROLE:NAME", "disabled ROLE:NAME",
//                              "read-only ROLE:NAME"
//   shell_tour NAME            shows the state until it is stopped

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <utility>

#include "shell/fonts.h"
#include "shell/mainwindow.h"
#include "shell_states.h"
#include "widgets/access/accessibility.h"

Q_IMPORT_QML_PLUGIN(Vozor_ShellPlugin)

namespace {

const vozor::test::ShellState* find_state(const QString& name) {
    for (const auto& state : vozor::test::shell_states()) {
        if (state.name == name) {
            return &state;
        }
    }
    return nullptr;
}

int print_expects(const vozor::test::ShellState& state) {
    for (const auto& [kind, nodes] :
         {std::pair{"shows", &state.shows}, std::pair{"disabled", &state.disabled},
          std::pair{"read-only", &state.read_only}}) {
        for (const QString& node : *nodes) {
            std::printf("%s %s\n", kind, qPrintable(node));
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (first == QStringLiteral("--states")) {
        for (const auto& state : vozor::test::shell_states()) {
            std::printf("%s\n", qPrintable(state.name));
        }
        return 0;
    }
    const bool expects = first == QStringLiteral("--expects");
    const QString name = expects && argc > 2 ? QString::fromLocal8Bit(argv[2]) : first;
    const vozor::test::ShellState* state = find_state(name);
    if (state == nullptr) {
        std::fprintf(stderr, "usage: shell_tour --states | --expects NAME | NAME\n");
        return 2;
    }
    if (expects) {
        return print_expects(*state);
    }

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("shell_tour"));
    vozor::install_ui_fonts();
    vozor::install_accessibility();
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    vozor::MainWindow window;
    vozor::test::show_shell_state(window, name);
    vozor::publish_main_window(&window);

    QQuickView view;
    view.setTitle(QStringLiteral("Vozor Help Desk"));
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(900, 620);
    view.setSource(QUrl(QStringLiteral("qrc:/Vozor/Shell/ShellView.qml")));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "shell_tour: the shell did not load\n");
        return 1;
    }
    view.show();
    return QGuiApplication::exec();
}
