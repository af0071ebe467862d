// The user's instance lock and the activation channel, across processes and
// across users.

#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <vector>

#include "shell/single_instance.h"

namespace vozor {
namespace {

constexpr int kWaitMs = 10000;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Another account to run a probe as: "nobody", while these tests run as root.
struct OtherUser {
    uid_t uid;
    gid_t gid;
};

std::optional<OtherUser> other_user() {
    if (::geteuid() != 0) {
        return std::nullopt;
    }
    const passwd* entry = ::getpwnam("nobody");
    if (entry == nullptr || entry->pw_uid == 0) {
        return std::nullopt;
    }
    return OtherUser{entry->pw_uid, entry->pw_gid};
}

// A folder of `owner` (or ours) with `mode`.
void make_folder(const QString& path, mode_t mode, std::optional<OtherUser> owner = {}) {
    ASSERT_EQ(::mkdir(native(path).constData(), mode), 0) << path.toStdString();
    ASSERT_EQ(::chmod(native(path).constData(), mode), 0);
    if (owner) {
        ASSERT_EQ(::chown(native(path).constData(), owner->uid, owner->gid), 0);
    }
}

// Runs the process as `user` from its start.
void run_as(QProcess& process, std::optional<OtherUser> user) {
    if (!user) {
        return;
    }
    process.setChildProcessModifier([user = *user] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) {
            ::_exit(126);
        }
    });
}

class SingleInstance : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    QString runtime;  // ours
    QString tmp;      // shared by all users, as /tmp is
    InstancePaths paths;
    QProcess holder;

    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        // Other users may pass through, not look in.
        ASSERT_EQ(::chmod(native(scratch.path()).constData(), 0711), 0);
        runtime = scratch.path() + QStringLiteral("/run");
        tmp = scratch.path() + QStringLiteral("/tmp");
        make_folder(runtime, 0700);
        make_folder(tmp, 01777);
        paths = InstancePaths::in_folder_of_user(runtime, tmp);
        ASSERT_EQ(paths.lock_folder, runtime);
    }

    void TearDown() override { stop(holder); }

    static void stop(QProcess& process) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kWaitMs);
        }
    }

    static void start_holder(QProcess& process, const QString& runtime_folder, const QString& tmp,
                             std::optional<OtherUser> user = {}) {
        run_as(process, user);
        process.start(QStringLiteral(VOZOR_INSTANCE_PROBE),
                      {QStringLiteral("hold"), runtime_folder, tmp});
        ASSERT_TRUE(process.waitForStarted(kWaitMs));
        ASSERT_TRUE(process.waitForReadyRead(kWaitMs)) << process.exitCode();
        ASSERT_EQ(process.readLine().trimmed(), QByteArray("listening"));
    }
    void start_holder() { start_holder(holder, runtime, tmp); }

    static int run_probe(const QStringList& args, std::optional<OtherUser> user = {}) {
        QProcess probe;
        run_as(probe, user);
        probe.start(QStringLiteral(VOZOR_INSTANCE_PROBE), args);
        if (!probe.waitForFinished(kWaitMs)) {
            probe.kill();
            return -1;
        }
        return probe.exitCode();
    }
    int second_start() const { return run_probe({QStringLiteral("second"), runtime, tmp}); }
};

TEST_F(SingleInstance, SecondStartAsksTheFirstToShowAndEndsWithZero) {
    start_holder();
    EXPECT_EQ(acquire_instance_lock(paths), InstanceLock::held_by_other);
    EXPECT_EQ(second_start(), 0);
    ASSERT_TRUE(holder.waitForFinished(kWaitMs));
    EXPECT_EQ(holder.exitCode(), 0);
    EXPECT_TRUE(holder.readAll().contains("activated"));
    // The lock went with the process.
    EXPECT_EQ(acquire_instance_lock(paths), InstanceLock::acquired);
}

TEST_F(SingleInstance, OtherMessagesOnTheChannelAreIgnored) {
    start_holder();
    QLocalSocket socket;
    socket.connectToServer(paths.channel);
    ASSERT_TRUE(socket.waitForConnected(kWaitMs));
    socket.write("vozor-helpdesk:quit\n");
    ASSERT_TRUE(socket.waitForBytesWritten(kWaitMs));
    socket.disconnectFromServer();
    EXPECT_FALSE(holder.waitForReadyRead(500));  // nothing printed
    EXPECT_EQ(holder.state(), QProcess::Running);
    EXPECT_EQ(second_start(), 0);
    ASSERT_TRUE(holder.waitForFinished(kWaitMs));
    EXPECT_TRUE(holder.readAll().contains("activated"));
}

TEST_F(SingleInstance, ChildProcessesDoNotInheritTheLock) {
    EXPECT_EQ(run_probe({QStringLiteral("hold-spawn"), runtime, tmp, QStringLiteral("/bin/sleep")}),
              0);
    // The spawner is gone, its child sleeps on; the lock must be free.
    EXPECT_EQ(acquire_instance_lock(paths), InstanceLock::acquired);
}

TEST_F(SingleInstance, LockIsPrivateAndALinkInItsPlaceIsNotFollowed) {
    start_holder();
    const QString lock = paths.lock_folder + QLatin1Char('/') + paths.lock_name;
    struct stat info {};
    ASSERT_EQ(::stat(native(lock).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // A lock name that is a link to the held lock: followed, it would find
    // the lock taken; it is not followed, and start-up goes on.
    InstancePaths linked = paths;
    linked.lock_name = QStringLiteral("linked.lock");
    ASSERT_TRUE(QFile::link(lock, linked.lock_folder + QStringLiteral("/linked.lock")));
    EXPECT_EQ(acquire_instance_lock(linked), InstanceLock::acquired);
}

TEST_F(SingleInstance, FifoAtTheLockPathDoesNotHoldUpTheStart) {
    // Opened blocking, a FIFO nobody writes to would hang the start for good.
    ASSERT_EQ(
        ::mkfifo(native(paths.lock_folder + QLatin1Char('/') + paths.lock_name).constData(), 0666),
        0);
    EXPECT_EQ(second_start(), 5);
}

TEST_F(SingleInstance, SecondStartWithoutAChannelStillEnds) {
    // This process holds the lock but serves no channel: the probe finds the
    // lock taken, cannot deliver, and ends instead of waiting.
    EXPECT_EQ(acquire_instance_lock(paths), InstanceLock::acquired);
    EXPECT_EQ(second_start(), 4);
}

// The folder the lock and the channel go to, for runtime folders good and bad.
TEST_F(SingleInstance, TheFolderIsTheUsersOwn) {
    const auto other = other_user();
    const QString fallback = tmp + QStringLiteral("/vozor-helpdesk-%1").arg(::getuid());
    make_folder(scratch.path() + QStringLiteral("/open"), 0755);
    make_folder(scratch.path() + QStringLiteral("/group"), 0770);
    ASSERT_TRUE(QFile::link(runtime, scratch.path() + QStringLiteral("/link")));
    if (other) {
        make_folder(scratch.path() + QStringLiteral("/theirs"), 0700, other);
    }
    struct Case {
        const char* what;
        QString runtime;
        QString expected;
    };
    std::vector<Case> cases = {
        {"private runtime folder", runtime, runtime},
        {"no runtime folder", {}, fallback},
        {"relative", QStringLiteral("run"), fallback},
        {"missing", scratch.path() + QStringLiteral("/missing"), fallback},
        {"others may enter", scratch.path() + QStringLiteral("/open"), fallback},
        {"the group may write", scratch.path() + QStringLiteral("/group"), fallback},
        {"a link to a private folder", scratch.path() + QStringLiteral("/link"), fallback},
    };
    if (other) {
        cases.push_back({"another user's", scratch.path() + QStringLiteral("/theirs"), fallback});
    }
    for (const Case& c : cases) {
        const InstancePaths chosen = InstancePaths::in_folder_of_user(c.runtime, tmp);
        EXPECT_EQ(chosen.lock_folder, c.expected) << c.what;
        EXPECT_EQ(chosen.channel, c.expected + QStringLiteral("/vozor-helpdesk.activate"))
            << c.what;
    }
    struct stat info {};
    ASSERT_EQ(::lstat(native(fallback).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_FALSE(QFile::exists(scratch.path() + QStringLiteral("/missing")));
}

// What another user put at the fallback's name is not used: no lock, no
// channel, and the start goes on as the only instance.
TEST_F(SingleInstance, AFallbackFolderThatIsNotOursIsNotUsed) {
    const auto other = other_user();
    const QString fallback = tmp + QStringLiteral("/vozor-helpdesk-%1").arg(::getuid());
    const QString elsewhere = scratch.path() + QStringLiteral("/elsewhere");
    make_folder(elsewhere, 0700);
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    std::vector<Case> cases = {
        {"a link to a private folder", [&] { ASSERT_TRUE(QFile::link(elsewhere, fallback)); }},
        {"a file", [&] { ASSERT_TRUE(QFile(fallback).open(QIODevice::WriteOnly)); }},
        {"a folder others may enter", [&] { make_folder(fallback, 0777); }},
    };
    if (other) {
        cases.push_back({"another user's folder", [&] { make_folder(fallback, 0700, other); }});
    }
    for (const Case& c : cases) {
        c.plant();
        const InstancePaths chosen = InstancePaths::in_folder_of_user({}, tmp);
        EXPECT_EQ(chosen.lock_folder, QString()) << c.what;
        EXPECT_EQ(chosen.channel, QString()) << c.what;
        EXPECT_EQ(acquire_instance_lock(chosen), InstanceLock::acquired) << c.what;
        ASSERT_EQ(::remove(native(fallback).constData()), 0) << c.what;
    }
}

class TwoUsers : public SingleInstance {
protected:
    std::optional<OtherUser> other = other_user();
    QProcess their_holder;

    void SetUp() override {
        SingleInstance::SetUp();
        if (!other) {
            GTEST_SKIP() << "needs root and a \"nobody\" account";
        }
    }
    void TearDown() override {
        stop(their_holder);
        SingleInstance::TearDown();
    }
};

// Both run a client of their own, by the same rule (no runtime folder, the
// shared one); each second start brings up its own.
TEST_F(TwoUsers, EachRunsAClientOfTheirOwn) {
    const QString none = QStringLiteral("-");
    start_holder(their_holder, none, tmp, other);
    start_holder(holder, none, tmp);
    struct stat info {};
    ASSERT_EQ(
        ::lstat(native(tmp + QStringLiteral("/vozor-helpdesk-%1").arg(other->uid)).constData(),
                &info),
        0);
    EXPECT_EQ(info.st_uid, other->uid);

    EXPECT_EQ(run_probe({QStringLiteral("second"), none, tmp}), 0);
    ASSERT_TRUE(holder.waitForFinished(kWaitMs));
    EXPECT_TRUE(holder.readAll().contains("activated"));
    EXPECT_EQ(their_holder.state(), QProcess::Running);

    EXPECT_EQ(run_probe({QStringLiteral("second"), none, tmp}, other), 0);
    ASSERT_TRUE(their_holder.waitForFinished(kWaitMs));
    EXPECT_TRUE(their_holder.readAll().contains("activated"));
}

// The other user runs a client and holds an flock in the shared folder, on
// the name that every user's client once locked: nothing changes for us.
TEST_F(TwoUsers, TheirFlockChangesNothingForUs) {
    start_holder(their_holder, QStringLiteral("-"), tmp, other);
    QProcess flock;
    run_as(flock, other);
    flock.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("mkdir -p \"$1\" && exec flock \"$1/$2\" sh -c 'echo held; exec cat'"),
         QStringLiteral("sh"), tmp + QStringLiteral("/.vozor-helpdesk-locks"),
         QStringLiteral("Global-DuduvOdavOrarClient.lock")});
    ASSERT_TRUE(flock.waitForReadyRead(kWaitMs));
    ASSERT_EQ(flock.readLine().trimmed(), QByteArray("held"));

    EXPECT_EQ(second_start(), 5);  // our lock is free
    start_holder();
    EXPECT_EQ(second_start(), 0);
    ASSERT_TRUE(holder.waitForFinished(kWaitMs));
    EXPECT_TRUE(holder.readAll().contains("activated"));
    EXPECT_EQ(their_holder.state(), QProcess::Running);
    flock.closeWriteChannel();
    EXPECT_TRUE(flock.waitForFinished(kWaitMs));
}

// A start of theirs cannot reach our channel, nor take our lock.
TEST_F(TwoUsers, TheirSecondStartDoesNotReachOurs) {
    start_holder();
    // Their own lock is free: they run a client of their own.
    EXPECT_EQ(run_probe({QStringLiteral("second"), QStringLiteral("-"), tmp}, other), 5);
    EXPECT_EQ(run_probe({QStringLiteral("second"), runtime, tmp}, other), 5)
        << "our runtime folder is not theirs: they fall back to their own";
    EXPECT_EQ(holder.state(), QProcess::Running);
    EXPECT_EQ(acquire_instance_lock(paths), InstanceLock::held_by_other);
}

}  // namespace
}  // namespace vozor
