// Qt Quick Test runner for the session's edges end to end (portal_shell.h).

#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include "portal_shell.h"

Q_IMPORT_QML_PLUGIN(Vozor_ShellPlugin)

class Setup : public vozor::test::PortalShellSetup {
    Q_OBJECT
};

QUICK_TEST_MAIN_WITH_SETUP(session_e2e, Setup)

#include "session_e2e_test.moc"
