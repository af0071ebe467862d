// The user's instance lock and the activation channel, across processes and
// across users.

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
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

// XDG_RUNTIME_DIR as a start finds it: set to `value`, or unset when empty.
QProcessEnvironment with_runtime_variable(const QString& value) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!value.isEmpty()) {
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), value);
    }
    return environment;
}

class SingleInstance : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    QString probe = QStringLiteral(VOZOR_INSTANCE_PROBE);
    QString run_root;  // root's, as /run/user is
    QString run;       // ours in it
    QString home;      // ours
    InstancePaths paths;
    QProcess holder;

    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        // Other users may pass through, not look in.
        ASSERT_EQ(::chmod(native(scratch.path()).constData(), 0711), 0);
        run_root = scratch.path() + QStringLiteral("/run");
        run = run_root + QStringLiteral("/%1").arg(::getuid());
        home = scratch.path() + QStringLiteral("/home");
        make_folder(run_root, 0755);
        make_folder(run, 0700);
        make_folder(home, 0700);
        paths = InstancePaths::of_user(run_root, home);
        ASSERT_EQ(paths.lock_folder, run);
    }

    void TearDown() override { stop(holder); }

    static void stop(QProcess& process) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kWaitMs);
        }
    }

    struct Start {
        QString run_root;
        QString home;
        std::optional<OtherUser> user = {};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    };
    Start ours() const { return {run_root, home}; }

    void start_holder(QProcess& process, const Start& start) const {
        run_as(process, start.user);
        process.setProcessEnvironment(start.environment);
        process.start(probe, {QStringLiteral("hold"), start.run_root, start.home});
        ASSERT_TRUE(process.waitForStarted(kWaitMs));
        ASSERT_TRUE(process.waitForReadyRead(kWaitMs)) << process.exitCode();
        ASSERT_EQ(process.readLine().trimmed(), QByteArray("listening"));
    }
    void start_holder() { start_holder(holder, ours()); }

    int run_probe(const QString& mode, const Start& start, const QStringList& more = {}) const {
        QProcess process;
        run_as(process, start.user);
        process.setProcessEnvironment(start.environment);
        process.start(probe, QStringList{mode, start.run_root, start.home} + more);
        if (!process.waitForFinished(kWaitMs)) {
            process.kill();
            return -1;
        }
        return process.exitCode();
    }
    int second_start(const Start& start) const {
        return run_probe(QStringLiteral("second"), start);
    }
    int second_start() const { return second_start(ours()); }

    // The holder was brought up by a second start and ended.
    static void expect_activated(QProcess& process) {
        ASSERT_TRUE(process.waitForFinished(kWaitMs));
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_TRUE(process.readAll().contains("activated"));
    }
};

TEST_F(SingleInstance, SecondStartAsksTheFirstToShowAndEndsWithZero) {
    start_holder();
    EXPECT_EQ(acquire_instance_lock(paths), InstanceLock::held_by_other);
    EXPECT_EQ(second_start(), 0);
    expect_activated(holder);
    // The lock went with the process.
    EXPECT_EQ(acquire_instance_lock(paths), InstanceLock::acquired);
}

// Whatever XDG_RUNTIME_DIR says at either start, in either order, and
// whether the user's run folder exists or not: one instance, and the
// second start reaches the first.
TEST_F(SingleInstance, OneInstanceWhateverTheRuntimeVariableSays) {
    const QString elsewhere = scratch.path() + QStringLiteral("/elsewhere");
    make_folder(elsewhere, 0700);
    const struct {
        const char* what;
        QString value;
    } variables[] = {{"set", run}, {"unset", {}}, {"elsewhere", elsewhere}};
    for (const bool run_folder : {true, false}) {
        if (!run_folder) {
            ASSERT_TRUE(QDir(run).removeRecursively());
        }
        for (const auto& first : variables) {
            SCOPED_TRACE(std::string("first ") + first.what +
                         (run_folder ? "" : ", no run folder"));
            Start start = ours();
            start.environment = with_runtime_variable(first.value);
            QProcess running;
            run_as(running, start.user);
            running.setProcessEnvironment(start.environment);
            running.start(probe, {QStringLiteral("serve"), start.run_root, start.home});
            ASSERT_TRUE(running.waitForReadyRead(kWaitMs));
            ASSERT_EQ(running.readLine().trimmed(), QByteArray("listening"));
            // One second start with each variable, all at once.
            std::vector<std::unique_ptr<QProcess>> seconds;
            for (const auto& second : variables) {
                auto& process = seconds.emplace_back(std::make_unique<QProcess>());
                process->setProcessEnvironment(with_runtime_variable(second.value));
                process->start(probe, {QStringLiteral("second"), run_root, home});
            }
            for (std::size_t i = 0; i < seconds.size(); ++i) {
                ASSERT_TRUE(seconds[i]->waitForFinished(kWaitMs)) << variables[i].what;
                EXPECT_EQ(seconds[i]->exitCode(), 0) << "then " << variables[i].what;
            }
            int activations = 0;
            while (activations < 3 &&
                   (running.canReadLine() || running.waitForReadyRead(kWaitMs))) {
                activations += running.readLine().trimmed() == "activated" ? 1 : 0;
            }
            EXPECT_EQ(activations, 3);
            stop(running);
        }
    }
    // Nothing was made where the variable pointed.
    EXPECT_TRUE(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot));
}

// The client's own choice reads nothing from XDG_RUNTIME_DIR.
TEST_F(SingleInstance, TheDefaultPlaceDoesNotFollowTheRuntimeVariable) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const bool was_set = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const InstancePaths first = InstancePaths::defaults();
    for (const QString& value : {QString(), run, scratch.path()}) {
        if (value.isEmpty()) {
            ::unsetenv("XDG_RUNTIME_DIR");
        } else {
            ::setenv("XDG_RUNTIME_DIR", native(value).constData(), 1);
        }
        const InstancePaths chosen = InstancePaths::defaults();
        EXPECT_EQ(chosen.lock_folder, first.lock_folder) << value.toStdString();
        EXPECT_EQ(chosen.lock_name, first.lock_name) << value.toStdString();
        EXPECT_EQ(chosen.channel, first.channel) << value.toStdString();
    }
    if (was_set) {
        ::setenv("XDG_RUNTIME_DIR", saved.constData(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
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
    expect_activated(holder);
}

TEST_F(SingleInstance, ChildProcessesDoNotInheritTheLock) {
    EXPECT_EQ(run_probe(QStringLiteral("hold-spawn"), ours(), {QStringLiteral("/bin/sleep")}), 0);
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

// The folder the lock and the channel go to, for run folders and homes good
// and bad.
TEST_F(SingleInstance, TheFolderIsTheUsersOwn) {
    const auto other = other_user();
    const QString cache = home + QStringLiteral("/.cache/vozor-helpdesk");
    const QString disk = scratch.path() + QStringLiteral("/disk");
    make_folder(disk, 0700);
    struct Case {
        const char* what;
        std::function<void()> lay_out;
        QString expected;  // empty: no lock
    };
    std::vector<Case> cases = {
        {"the run folder", [] {}, run},
        {"others may look into it", [&] { ::chmod(native(run).constData(), 0755); }, run},
        {"no run folder", [&] { ::rmdir(native(run).constData()); }, cache},
        {"the group may write to it", [&] { ::chmod(native(run).constData(), 0770); }, cache},
        {"a link to a private folder",
         [&] {
             ::rmdir(native(run).constData());
             QFile::link(disk, run);
         },
         cache},
        {"others may write above it", [&] { ::chmod(native(run_root).constData(), 0777); }, cache},
        {"a home that is a link to a data disk",
         [&] {
             ::rmdir(native(run).constData());
             ::rmdir(native(home).constData());
             QFile::link(disk, home);
         },
         cache},
        {"a home that is not absolute",
         [&] {
             ::rmdir(native(run).constData());
             home = QStringLiteral("home");
         },
         {}},
    };
    if (other) {
        cases.push_back({"another user's run folder",
                         [&] { ASSERT_EQ(::chown(native(run).constData(), other->uid, 0), 0); },
                         cache});
        cases.push_back({"another user's home",
                         [&] {
                             ::rmdir(native(run).constData());
                             ASSERT_EQ(::chown(native(home).constData(), other->uid, 0), 0);
                         },
                         {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(scratch.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(scratch.path()));
        ASSERT_EQ(::chmod(native(scratch.path()).constData(), 0711), 0);
        home = scratch.path() + QStringLiteral("/home");
        make_folder(run_root, 0755);
        make_folder(run, 0700);
        make_folder(home, 0700);
        make_folder(disk, 0700);
        c.lay_out();
        const InstancePaths chosen = InstancePaths::of_user(run_root, home);
        EXPECT_EQ(chosen.lock_folder, c.expected);
        if (c.expected.isEmpty()) {
            EXPECT_EQ(chosen.channel, QString());
            EXPECT_EQ(acquire_instance_lock(chosen), InstanceLock::acquired);
            continue;
        }
        EXPECT_TRUE(chosen.channel.startsWith(c.expected + QLatin1Char('/')));
        struct stat info {};
        ASSERT_EQ(::lstat(native(c.expected).constData(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, ::getuid());
    }
}

// What stands at the home's folder for the lock and is not a private folder
// of ours is not used: no lock, no channel, and the start goes on as the only
// instance.
TEST_F(SingleInstance, AHomeFolderThatIsNotOursIsNotUsed) {
    const auto other = other_user();
    ASSERT_EQ(::rmdir(native(run).constData()), 0);
    const QString cache = home + QStringLiteral("/.cache");
    const QString folder = cache + QStringLiteral("/vozor-helpdesk");
    const QString elsewhere = scratch.path() + QStringLiteral("/elsewhere");
    make_folder(cache, 0700);
    make_folder(elsewhere, 0700);
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    std::vector<Case> cases = {
        {"a link to a private folder", [&] { ASSERT_TRUE(QFile::link(elsewhere, folder)); }},
        {"a file", [&] { ASSERT_TRUE(QFile(folder).open(QIODevice::WriteOnly)); }},
        {"a folder others may write to", [&] { make_folder(folder, 0777); }},
    };
    if (other) {
        cases.push_back({"another user's folder", [&] { make_folder(folder, 0700, other); }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        const InstancePaths chosen = InstancePaths::of_user(run_root, home);
        EXPECT_EQ(chosen.lock_folder, QString());
        EXPECT_EQ(chosen.channel, QString());
        EXPECT_EQ(acquire_instance_lock(chosen), InstanceLock::acquired);
        ASSERT_EQ(::remove(native(folder).constData()), 0);
    }
    EXPECT_TRUE(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot));
}

// A start with VOZOR_INSTANCE_DIR set (the demo's client) is an instance of
// its own beside the user's: its own lock and channel; its second start
// reaches it, the user's reaches the user's.
TEST_F(SingleInstance, AnInstanceFolderOfItsOwnRunsBesideTheUsers) {
    start_holder();
    const QString own = scratch.path() + QStringLiteral("/demo");
    make_folder(own, 0700);
    Start demo = ours();
    demo.environment.insert(QString::fromLatin1(kInstanceFolderVariable), own);
    QProcess demo_holder;
    start_holder(demo_holder, demo);
    EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("/vozor-helpdesk.lock")));

    EXPECT_EQ(second_start(demo), 0);
    expect_activated(demo_holder);
    EXPECT_EQ(holder.state(), QProcess::Running);
    EXPECT_EQ(second_start(), 0);
    expect_activated(holder);
}

// Sets an environment variable for the life of the guard.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QString& value)
        : name_(name), was_set_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name)) {
        ::setenv(name_, native(value).constData(), 1);
    }
    ~ScopedVariable() {
        if (was_set_) {
            ::setenv(name_, saved_.constData(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    bool was_set_;
    QByteArray saved_;
};

// The variable moves a start only to a private folder of this user's; naming
// anything else, it leaves the start with the user's own instance.
TEST_F(SingleInstance, TheInstanceFolderMustBeTheUsersOwn) {
    const auto other = other_user();
    const QString own = scratch.path() + QStringLiteral("/own");
    make_folder(own, 0700);
    struct Case {
        const char* what;
        std::function<QString()> lay_out;  // the variable's value
        bool used;
    };
    std::vector<Case> cases = {
        {"a private folder", [&] { return own; }, true},
        {"others may look into it",
         [&] {
             const QString folder = scratch.path() + QStringLiteral("/readable");
             make_folder(folder, 0755);
             return folder;
         },
         true},
        {"empty", [] { return QString(); }, false},
        {"not absolute", [] { return QStringLiteral("own"); }, false},
        {"missing", [&] { return scratch.path() + QStringLiteral("/missing"); }, false},
        {"others may write to it",
         [&] {
             const QString folder = scratch.path() + QStringLiteral("/shared");
             make_folder(folder, 0777);
             return folder;
         },
         false},
        {"a link to a private folder",
         [&] {
             const QString link = scratch.path() + QStringLiteral("/link");
             EXPECT_TRUE(QFile::link(own, link));
             return link;
         },
         false},
        {"a file",
         [&] {
             const QString file = scratch.path() + QStringLiteral("/file");
             EXPECT_TRUE(QFile(file).open(QIODevice::WriteOnly));
             return file;
         },
         false},
    };
    if (other) {
        cases.push_back({"another user's folder",
                         [&] {
                             const QString folder = scratch.path() + QStringLiteral("/theirs");
                             make_folder(folder, 0700, other);
                             return folder;
                         },
                         false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString value = c.lay_out();
        const ScopedVariable variable(kInstanceFolderVariable, value);
        const InstancePaths chosen = InstancePaths::of_start(run_root, home);
        const QString folder = c.used ? value : run;
        EXPECT_EQ(chosen.lock_folder.toStdString(), folder.toStdString());
        EXPECT_EQ(chosen.channel.toStdString(),
                  (folder + QStringLiteral("/vozor-helpdesk.activate")).toStdString());
    }
    EXPECT_FALSE(QFileInfo::exists(scratch.path() + QStringLiteral("/missing")));
}

class TwoUsers : public SingleInstance {
protected:
    std::optional<OtherUser> other = other_user();
    QProcess their_holder;
    QString their_home;
    QTemporaryDir probe_folder{QStringLiteral("/tmp/vozor-probe-XXXXXX")};

    void SetUp() override {
        SingleInstance::SetUp();
        if (!other) {
            GTEST_SKIP() << "needs root and a \"nobody\" account";
        }
        // The build may lie in a folder the other account cannot enter: it
        // runs a copy of the probe from a folder that anyone may enter.
        const QString copy = probe_folder.path() + QStringLiteral("/instance_probe");
        if (!probe_folder.isValid() ||
            ::chmod(native(probe_folder.path()).constData(), 0755) != 0 ||
            !QFile::copy(probe, copy) || ::chmod(native(copy).constData(), 0755) != 0) {
            GTEST_SKIP() << "cannot place a copy of the probe in /tmp for \"nobody\"";
        }
        probe = copy;
        their_home = scratch.path() + QStringLiteral("/their-home");
        make_folder(their_home, 0700, other);
    }
    void TearDown() override {
        stop(their_holder);
        SingleInstance::TearDown();
    }
    Start theirs() const { return {run_root, their_home, other}; }
};

// Both run a client of their own, we from our run folder, they from their
// home; each second start brings up its own.
TEST_F(TwoUsers, EachRunsAClientOfTheirOwn) {
    start_holder(their_holder, theirs());
    start_holder();
    EXPECT_EQ(second_start(), 0);
    expect_activated(holder);
    EXPECT_EQ(their_holder.state(), QProcess::Running);

    EXPECT_EQ(second_start(theirs()), 0);
    expect_activated(their_holder);
}

// The other user made our run folder first, in a shared sticky folder, and
// holds an flock on the lock's name in it: we run from our home instead,
// one instance, and the second start reaches the first.
TEST_F(TwoUsers, OurRunFolderMadeByThemFirstIsNotUsed) {
    ASSERT_EQ(::rmdir(native(run).constData()), 0);
    ASSERT_EQ(::chmod(native(run_root).constData(), 01777), 0);
    QProcess flock;
    run_as(flock, other);
    flock.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("mkdir -m 700 \"$1\" && exec flock \"$1/$2\" sh -c 'echo held; "
                                "exec cat'"),
                 QStringLiteral("sh"), run, QStringLiteral("vozor-helpdesk.lock")});
    ASSERT_TRUE(flock.waitForReadyRead(kWaitMs));
    ASSERT_EQ(flock.readLine().trimmed(), QByteArray("held"));

    EXPECT_EQ(InstancePaths::of_user(run_root, home).lock_folder,
              home + QStringLiteral("/.cache/vozor-helpdesk"));
    EXPECT_EQ(second_start(), 5);  // our lock is free
    start_holder();
    EXPECT_EQ(second_start(), 0);
    expect_activated(holder);
    flock.closeWriteChannel();
    EXPECT_TRUE(flock.waitForFinished(kWaitMs));
}

// A start of theirs cannot reach our channel, nor take our lock.
TEST_F(TwoUsers, TheirSecondStartDoesNotReachOurs) {
    start_holder();
    // Their own lock is free: they run a client of their own.
    EXPECT_EQ(second_start(theirs()), 5);
    EXPECT_EQ(second_start({run_root, home, other}), 5)
        << "our home is not theirs: they find no lock of ours";
    EXPECT_EQ(holder.state(), QProcess::Running);
    EXPECT_EQ(acquire_instance_lock(paths), InstanceLock::held_by_other);
}

}  // namespace
}  // namespace vozor
