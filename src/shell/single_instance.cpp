#include "shell/single_instance.h"

#include <QByteArray>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace vozor {
namespace {

constexpr int kActivationTimeoutMs = 2000;

// A folder of this user's, not a link, that nobody else may enter.
bool is_private_folder(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// The same, made so when missing.
bool ensure_private_folder(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return is_private_folder(path);
}

// A descriptor of a regular file, else closed and -1.
int regular_file_only(int fd) {
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Opens the lock file without following links, without waiting (a FIFO
// planted there would block the open) and without handing it to child
// processes; anything but a regular file is refused.
int open_lock_file(const QByteArray& path) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(path.constData(), kFlags);
        if (fd >= 0 || errno != ENOENT) {
            return regular_file_only(fd);
        }
        fd = ::open(path.constData(), kFlags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

bool same_user_peer(qintptr socket) {
    struct ucred peer {};
    socklen_t size = sizeof(peer);
    if (::getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        return false;
    }
    return peer.uid == ::getuid();
}

}  // namespace

InstancePaths InstancePaths::in_folder_of_user(const QString& runtime, const QString& tmp) {
    InstancePaths paths;
    QString folder;
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) &&
        is_private_folder(QFile::encodeName(runtime))) {
        folder = runtime;
    } else {
        folder = tmp + QStringLiteral("/vozor-helpdesk-%1").arg(::getuid());
        if (!QDir::isAbsolutePath(tmp) || !ensure_private_folder(QFile::encodeName(folder))) {
            return paths;  // no safe place: no lock, no channel
        }
    }
    paths.lock_folder = folder;
    paths.lock_name = QStringLiteral("vozor-helpdesk.lock");
    paths.channel = folder + QStringLiteral("/vozor-helpdesk.activate");
    return paths;
}

InstancePaths InstancePaths::defaults() {
    return in_folder_of_user(QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")),
                             QStringLiteral("/tmp"));
}

InstanceLock acquire_instance_lock(const InstancePaths& paths) {
    const QByteArray folder = QFile::encodeName(paths.lock_folder);
    if (folder.isEmpty() || !ensure_private_folder(folder)) {
        return InstanceLock::acquired;
    }
    const int fd = open_lock_file(folder + '/' + QFile::encodeName(paths.lock_name));
    if (fd < 0) {
        return InstanceLock::acquired;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool taken = errno == EWOULDBLOCK;
        ::close(fd);
        return taken ? InstanceLock::held_by_other : InstanceLock::acquired;
    }
    // Kept open, and so locked, until the process ends.
    return InstanceLock::acquired;
}

bool request_activation(const InstancePaths& paths) {
    if (paths.channel.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(paths.channel, QIODevice::WriteOnly);
    if (!socket.waitForConnected(kActivationTimeoutMs)) {
        return false;
    }
    socket.write(kActivationMessage);
    const bool written = socket.waitForBytesWritten(kActivationTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kActivationTimeoutMs);
    }
    return written;
}

ActivationServer::ActivationServer(QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &ActivationServer::accept_pending);
}

ActivationServer::~ActivationServer() = default;

bool ActivationServer::listen(const InstancePaths& paths) {
    if (paths.channel.isEmpty()) {
        return false;
    }
    if (server_->listen(paths.channel)) {
        return true;
    }
    if (server_->serverError() != QAbstractSocket::AddressInUseError) {
        return false;
    }
    // Left behind by an instance that ended; ours now that we hold the lock.
    QLocalServer::removeServer(paths.channel);
    return server_->listen(paths.channel);
}

void ActivationServer::accept_pending() {
    constexpr qsizetype kLength = sizeof(kActivationMessage) - 1;
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!same_user_peer(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
            if (!guard) {
                return;
            }
            if (guard->bytesAvailable() < kLength) {
                return;
            }
            const QByteArray message = guard->read(kLength);
            guard->disconnectFromServer();
            if (message == QByteArray(kActivationMessage, kLength)) {
                emit activation_requested();
            }
        });
    }
}

}  // namespace vozor
