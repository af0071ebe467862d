#pragma once

// One running instance per user, and a way for a second start by the same
// user to bring the running window forward.
//
// Both live in a private folder of the user: the lock is an flock on a file
// there, released when the process ends; the activation channel is a local
// socket beside it that accepts one fixed message from peers of the same user
// only. Another user's instance, or another user's flock, never meets ours.

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace vozor {

struct InstancePaths {
    QString lock_folder;  // private to the user; empty: no lock
    QString lock_name;    // file name inside it
    QString channel;      // full path of the activation socket; empty: none

    // The folder is `runtime` when it is an absolute path to a folder of this
    // user's that nobody else may enter (not a link), else `<tmp>/vozor-helpdesk-<uid>`,
    // made so or already so. With neither, no lock and no channel.
    static InstancePaths in_folder_of_user(const QString& runtime, const QString& tmp);
    // $XDG_RUNTIME_DIR, else /tmp.
    static InstancePaths defaults();
};

enum class InstanceLock {
    acquired,      // this is the only instance
    held_by_other  // another instance runs
};

// Takes the user's lock for the life of the process. Anything that keeps the
// lock from being checked (no folder, a folder that is not private) counts as
// acquired: start-up goes on as the only instance. Before Qt.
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
