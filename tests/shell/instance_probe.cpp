// A second process for the single-instance test. RUNTIME and TMP are the
// folders the paths are chosen from ("-" for no runtime folder).
//   probe hold <runtime> <tmp>           take the lock, serve the channel,
//                                        print "activated" at a request
//   probe hold-spawn <runtime> <tmp> <program>
//                                        take the lock, start <program>
//                                        detached, exit
//   probe second <runtime> <tmp>         exit 0 after a delivered request,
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
    const QString runtime = QString::fromLocal8Bit(argv[2]);
    const vozor::InstancePaths paths = vozor::InstancePaths::in_folder_of_user(
        runtime == QStringLiteral("-") ? QString() : runtime, QString::fromLocal8Bit(argv[3]));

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
    QObject::connect(&server, &vozor::ActivationServer::activation_requested, &app, [] {
        std::puts("activated");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(3); });
    std::puts("listening");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
