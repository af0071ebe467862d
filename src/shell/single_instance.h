#pragma once

// One running instance per machine, and a way for a second start to bring the
// running window forward.
//
// The machine-wide part is an flock on a file in a folder that all users
// share; it is released when the process ends. The activation channel is a
// local socket in the user's runtime folder that accepts one fixed message
// from peers of the same user only. A start by another user finds the lock
// taken and cannot reach the channel: it ends without showing anything.

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace vozor {

struct InstancePaths {
    QString lock_folder;  // shared by all users, mode 1777
    QString lock_name;    // file name inside it
    QString channel;      // full path of the activation socket; empty: none

    // /tmp/.vozor-helpdesk-locks, the lock of "Global\DuduvOdavOrarClient",
    // and a socket in $XDG_RUNTIME_DIR (else a private folder under /tmp,
    // when one of this user's can be had).
    static InstancePaths defaults();
};

enum class InstanceLock {
    acquired,      // this is the only instance
    held_by_other  // another instance runs
};

// Takes the machine-wide lock for the life of the process. Anything that
// keeps the lock from being checked (no folder, a folder that is not safe)
// counts as acquired: start-up goes on as the only instance. Before Qt.
InstanceLock acquire_instance_lock(const InstancePaths& paths);

// Asks the running instance of this user to show its window. True when the
// message was delivered. Needs a QCoreApplication.
bool request_activation(const InstancePaths& paths);

// The running instance's end of the channel; emits activation_requested on
// the UI thread for each valid request of a peer of the same user.
class ActivationServer final : public QObject {
    Q_OBJECT

public:
    explicit ActivationServer(QObject* parent = nullptr);
    ~ActivationServer() override;

    // Listens on paths.channel, replacing a stale socket (the caller holds
    // the lock). False when it cannot listen.
    bool listen(const InstancePaths& paths);

signals:
    void activation_requested();

private:
    void accept_pending();

    QLocalServer* server_ = nullptr;
};

// The fixed request message.
inline constexpr char kActivationMessage[] = "vozor-helpdesk:show\n";

}  // namespace vozor
