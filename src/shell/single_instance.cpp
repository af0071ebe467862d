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

// A folder that all users share: created 1777 when missing; an existing one
// must be a real directory (not a link) that is root's or ours, or sticky.
bool ensure_shared_folder(const QByteArray& path) {
    if (::mkdir(path.constData(), 01777) == 0) {
        ::chmod(path.constData(), 01777);  // the umask narrowed it
    } else if (errno != EEXIST) {
        return false;
    }
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    const bool trusted_owner = info.st_uid == 0 || info.st_uid == ::getuid();
    const bool others_write = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return trusted_owner || (others_write && (info.st_mode & S_ISVTX) != 0);
}

// A private folder of this user (the channel's fallback home).
bool ensure_private_folder(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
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
// processes; anything but a regular file is refused. An existing file is
// opened without O_CREAT, which sticky folders refuse for files of other users.
int open_lock_file(const QByteArray& path) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(path.constData(), kFlags);
        if (fd >= 0 || errno != ENOENT) {
            return regular_file_only(fd);
        }
        fd = ::open(path.constData(), kFlags | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            ::fchmod(fd, 0644);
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

InstancePaths InstancePaths::defaults() {
    InstancePaths paths;
    paths.lock_folder = QStringLiteral("/tmp/.vozor-helpdesk-locks");
    // The name of the machine-wide lock is "Global\DuduvOdavOrarClient".
    paths.lock_name = QStringLiteral("Global-DuduvOdavOrarClient.lock");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QString folder;
    if (!runtime.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(runtime))) {
        folder = QString::fromLocal8Bit(runtime);
    } else {
        folder = QStringLiteral("/tmp/vozor-helpdesk-%1").arg(::getuid());
        if (!ensure_private_folder(QFile::encodeName(folder))) {
            return paths;  // no safe place: no channel
        }
    }
    paths.channel = folder + QStringLiteral("/vozor-helpdesk.activate");
    return paths;
}

InstanceLock acquire_instance_lock(const InstancePaths& paths) {
    const QByteArray folder = QFile::encodeName(paths.lock_folder);
    if (!ensure_shared_folder(folder)) {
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
