// The machine-wide lock and the activation channel, across processes.

#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "shell/single_instance.h"

namespace vozor {
namespace {

constexpr int kWaitMs = 10000;

class SingleInstance : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    InstancePaths paths;
    QProcess holder;

    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        paths.lock_folder = scratch.path() + QStringLiteral("/locks");
        paths.lock_name = QStringLiteral("probe.lock");
        paths.channel = scratch.path() + QStringLiteral("/activate");
    }

    void TearDown() override {
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished(kWaitMs);
        }
    }

    QStringList probe_args(const QString& mode) const {
        return {mode, paths.lock_folder, paths.channel};
    }

    void start_holder() {
        holder.start(QStringLiteral(VOZOR_INSTANCE_PROBE), probe_args(QStringLiteral("hold")));
        ASSERT_TRUE(holder.waitForStarted(kWaitMs));
        ASSERT_TRUE(holder.waitForReadyRead(kWaitMs));
        ASSERT_EQ(holder.readLine().trimmed(), QByteArray("listening"));
    }

    int run_probe(const QString& mode) const {
        QProcess probe;
        probe.start(QStringLiteral(VOZOR_INSTANCE_PROBE), probe_args(mode));
        if (!probe.waitForFinished(kWaitMs)) {
            probe.kill();
            return -1;
        }
        return probe.exitCode();
    }
};

TEST_F(SingleInstance, SecondStartAsksTheFirstToShowAndEndsWithZero) {
    start_holder();
    EXPECT_EQ(acquire_instance_lock(paths), InstanceLock::held_by_other);
    EXPECT_EQ(run_probe(QStringLiteral("second")), 0);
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
    EXPECT_EQ(run_probe(QStringLiteral("second")), 0);
    ASSERT_TRUE(holder.waitForFinished(kWaitMs));
    EXPECT_TRUE(holder.readAll().contains("activated"));
}

TEST_F(SingleInstance, ChildProcessesDoNotInheritTheLock) {
    QProcess spawner;
    spawner.start(QStringLiteral(VOZOR_INSTANCE_PROBE), probe_args(QStringLiteral("hold-spawn"))
                                                            << QStringLiteral("/bin/sleep"));
    ASSERT_TRUE(spawner.waitForFinished(kWaitMs));
    ASSERT_EQ(spawner.exitCode(), 0);
    // The spawner is gone, its child sleeps on; the lock must be free.
    EXPECT_EQ(acquire_instance_lock(paths), InstanceLock::acquired);
}

TEST_F(SingleInstance, LockFolderIsSharedAndALinkInItsPlaceIsNotFollowed) {
    start_holder();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(paths.lock_folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 01777u);

    // A lock name that is a link to the held lock: followed, it would find
    // the lock taken; it is not followed, and start-up goes on.
    InstancePaths linked = paths;
    linked.lock_name = QStringLiteral("linked.lock");
    ASSERT_TRUE(QFile::link(paths.lock_folder + QStringLiteral("/probe.lock"),
                            linked.lock_folder + QStringLiteral("/linked.lock")));
    EXPECT_EQ(acquire_instance_lock(linked), InstanceLock::acquired);
}

TEST_F(SingleInstance, FifoAtTheLockPathDoesNotHoldUpTheStart) {
    // Opened blocking, a FIFO nobody writes to would hang the start for good.
    ASSERT_EQ(::mkdir(QFile::encodeName(paths.lock_folder).constData(), 01777), 0);
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(paths.lock_folder + QStringLiteral("/probe.lock")).constData(),
                 0666),
        0);
    EXPECT_EQ(run_probe(QStringLiteral("second")), 5);
}

TEST_F(SingleInstance, SecondStartWithoutAChannelStillEnds) {
    // This process holds the lock but serves no channel: the probe finds the
    // lock taken, cannot deliver, and ends instead of waiting.
    EXPECT_EQ(acquire_instance_lock(paths), InstanceLock::acquired);
    EXPECT_EQ(run_probe(QStringLiteral("second")), 4);
}

}  // namespace
}  // namespace vozor
