#pragma once

// One running instance per user, and a way for a second start by the same
// user to bring the running window forward.
//
// Both live in a folder found from the user id alone, never from the
// general environment, so that every start of one user meets the same lock
// whatever XDG_RUNTIME_DIR or HOME says: the lock is an flock on a file there,
// released when the process ends; the activation channel is a local socket
// beside it that accepts one fixed message from peers of the same user only.
// Another user's instance, or another user's flock, never meets ours. Only
// VOZOR_INSTANCE_DIR, which the demo sets, moves a start to an instance of
// its own.

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace vozor {

struct InstancePaths {
    QString lock_folder;  // private to the user; empty: no lock
    QString lock_name;    // file name inside it
    QString channel;      // full path of the activation socket; empty: none

    // `<run_root>/<uid>` when it is a real folder of this user's that no one
    // else may write to, on a path that only root or the user can change (only
    // root can make it under /run/user). Else `<home>/.cache/vozor-helpdesk`,
    // checked the same way and made when missing, with this machine's name in
    // the file names, since a home may be shared by several machines. With
    // neither, no lock and no channel.
    static InstancePaths of_user(const QString& run_root, const QString& home);
    // The folder that VOZOR_INSTANCE_DIR names, when it is set to a private
    // folder of this user's (checked as the run folder is): an instance of its
    // own, beside the user's. Else, the variable unset or naming anything
    // else, of_user.
    static InstancePaths of_start(const QString& run_root, const QString& home);
    // of_start with /run/user and the home folder of the user's account.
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

// Names the folder of an instance of its own.
inline constexpr char kInstanceFolderVariable[] = "VOZOR_INSTANCE_DIR";

// The fixed request message.
inline constexpr char kActivationMessage[] = "vozor-helpdesk:show\n";

}  // namespace vozor
