// A second process for the single-instance test. RUN and HOME stand for
// /run/user and the account's home folder; VOZOR_INSTANCE_DIR counts as it
// does for the client.
//   probe hold <run> <home>              take the lock, serve the channel,
//                                        print "listening", then "activated"
//                                        at a request, and exit
//   probe serve <run> <home>             the same, printing "activated" at
//                                        each request until killed
//   probe hold-spawn <run> <home> <program>
//                                        take the lock, start <program>
//                                        detached, exit
//   probe second <run> <home>            exit 0 after a delivered request,
//                                        5 when the lock was free
#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <cstdio>

#include "shell/single_instance.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const vozor::InstancePaths paths = vozor::InstancePaths::of_start(
        QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    const vozor::InstanceLock lock = vozor::acquire_instance_lock(paths);
    QCoreApplication app(argc, argv);
    if (mode == QStringLiteral("second")) {
        if (lock == vozor::InstanceLock::acquired) {
            return 5;
        }
        return vozor::request_activation(paths) ? 0 : 4;
    }
    if (lock != vozor::InstanceLock::acquired) {
        std::puts("held");
        return 6;
    }
    if (mode == QStringLiteral("hold-spawn") && argc >= 5) {
        QProcess::startDetached(QString::fromLocal8Bit(argv[4]), {QStringLiteral("5")});
        return 0;
    }
    vozor::ActivationServer server;
    if (!server.listen(paths)) {
        return 7;
    }
    const bool serve = mode == QStringLiteral("serve");
    QObject::connect(&server, &vozor::ActivationServer::activation_requested, &app, [serve] {
        std::puts("activated");
        std::fflush(stdout);
        if (!serve) {
            QCoreApplication::exit(0);
        }
    });
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(3); });
    std::puts("listening");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
