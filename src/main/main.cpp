/*
 * Sets up the Qt application, its style and fonts, loads the main QML window from the resources
 * and runs the event loop.
 */
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

#include "main/ui_support/fonts.h"

Q_IMPORT_QML_PLUGIN(Vozor_ShellPlugin)

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    vozor::install_ui_fonts();
    QQmlApplicationEngine engine;
    // Connected before load() so that a failure there is caught, and queued because exit() has no
    // effect until exec() runs the loop.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Vozor/Shell/Main.qml")));
    return app.exec();
}
