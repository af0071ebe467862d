/*
 * Keeps one instance per user through an flock on a file in a checked folder, and passes a show
 * request over a local socket beside it. InstancePaths picks the folder, then
 * acquire_instance_lock tells whether another instance runs. A start that finds the lock taken can
 * call request_activation, which the holder's ActivationServer answers by emitting a signal. The
 * lock must be taken before listen, because listen may remove an existing socket. Empty paths mean
 * that no folder passed the check: the lock then counts as acquired and the channel stays unused.
 */
#include "shell/single_instance.h"

#include <QByteArray>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/app_folders.h"
#include "platform/private_folder.h"

namespace vozor {
namespace {

// Bounds each of the three waits in request_activation separately, so one call can block for about
// 6 seconds at worst.
constexpr int kActivationTimeoutMs = 2000;

QString instance_name() {
    return QString::fromLatin1(platform::kInstanceName.data(),
                               static_cast<qsizetype>(platform::kInstanceName.size()));
}

// The folder checked from the root, as platform::open_private_folder does with this
// user's id; missing levels made when `create`.
std::optional<platform::Fd> user_folder(const QString& folder, bool create) {
    auto opened = platform::open_private_folder(
        std::filesystem::path(QFile::encodeName(folder).toStdString()),
        {.user = ::getuid(), .create = create});
    if (!opened) {
        return std::nullopt;
    }
    return std::move(*opened);
}

// This machine's name, for file names.
QString machine_name() {
    struct utsname names {};
    QString name;
    if (::uname(&names) == 0) {
        name = QString::fromLocal8Bit(names.nodename);
    }
    // A slash would split the file name into a path, so "a/b" becomes "a_b".
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name.isEmpty() ? QStringLiteral("localhost") : name;
}

QString account_home() {
    // The strings of entry point into this buffer, so the home path is copied into a QString
    // before the buffer goes. An error or a missing account entry gives an empty string, which
    // of_user rejects as not absolute.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        return {};
    }
    return QFile::decodeName(found->pw_dir);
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

// Opens the lock file in the folder without following links, without waiting
// (a FIFO planted there would block the open) and without handing it to child
// processes; anything but a regular file is refused.
int open_lock_file(int folder, const QByteArray& name) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    // Another start may create the file between the failed open and the exclusive create; EEXIST
    // then leads to a new round that opens that file. Three rounds bound the loop should the file
    // keep appearing and vanishing.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::openat(folder, name.constData(), kFlags);
        if (fd >= 0 || errno != ENOENT) {
            return regular_file_only(fd);
        }
        fd = ::openat(folder, name.constData(), kFlags | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// Compares the user id that the kernel recorded for the other end of the socket; when it cannot be
// read, the peer counts as foreign.
bool same_user_peer(qintptr socket) {
    struct ucred peer {};
    socklen_t size = sizeof(peer);
    if (::getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        return false;
    }
    return peer.uid == ::getuid();
}

// The lock and the channel in the run folder, or any folder checked as it is.
InstancePaths in_run_folder(const QString& folder) {
    InstancePaths paths;
    paths.lock_folder = folder;
    paths.lock_name = instance_name() + QStringLiteral(".lock");
    paths.channel = folder + QLatin1Char('/') + instance_name() + QStringLiteral(".activate");
    return paths;
}

}  // namespace

InstancePaths InstancePaths::of_user(const QString& run_root, const QString& home) {
    InstancePaths paths;
    const QString run = run_root + QStringLiteral("/%1").arg(::getuid());
    const QString cache = home + QStringLiteral("/.cache/") + instance_name();
    // With run_root /run/user and user id 1000 this tries /run/user/1000, which is not created
    // here. The test is on home rather than cache because an empty home would make cache start
    // with "/.cache/", which still looks absolute.
    if (QDir::isAbsolutePath(run_root) && user_folder(run, false)) {
        paths = in_run_folder(run);
    } else if (QDir::isAbsolutePath(home) && user_folder(cache, true)) {
        const QString machine = machine_name();
        paths.lock_folder = cache;
        paths.lock_name = machine + QStringLiteral(".lock");
        paths.channel = cache + QLatin1Char('/') + machine + QStringLiteral(".activate");
    }
    return paths;
}

InstancePaths InstancePaths::of_start(const QString& run_root, const QString& home) {
    const QString own = qEnvironmentVariable(kInstanceFolderVariable);
    if (QDir::isAbsolutePath(own) && user_folder(own, false)) {
        return in_run_folder(own);
    }
    return of_user(run_root, home);
}

InstancePaths InstancePaths::defaults() {
    return of_start(QStringLiteral("/run/user"), account_home());
}

InstanceLock acquire_instance_lock(const InstancePaths& paths) {
    if (paths.lock_folder.isEmpty()) {
        return InstanceLock::acquired;
    }
    const auto folder = user_folder(paths.lock_folder, false);
    if (!folder) {
        return InstanceLock::acquired;
    }
    // Opened relative to the descriptor of the checked folder, so the file lies in the very folder
    // that passed the check.
    const int fd = open_lock_file(folder->fd, QFile::encodeName(paths.lock_name));
    if (fd < 0) {
        return InstanceLock::acquired;
    }
    // LOCK_NB fails at once rather than waiting for the running instance to end. Only EWOULDBLOCK
    // shows another holder; any other error lets start-up go on.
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
    // The disconnect may already be complete, and then there is nothing to wait for.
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
    // 20 bytes: the array holds 21 with its terminating null, which request_activation does not
    // send.
    constexpr qsizetype kLength = sizeof(kActivationMessage) - 1;
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Connected before the peer check, so that the abort of a refused socket frees it too.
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
            // A local socket is a byte stream, so the message may come in pieces: with 12 bytes
            // here the handler returns and leaves them buffered until the other 8 arrive.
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
