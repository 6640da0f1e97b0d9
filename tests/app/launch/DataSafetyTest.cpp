// The real program against what other users, other computers and accidents leave in its way: lock files
// that nothing holds, links planted where its scratch folders go, data folders that take no lock.
#include "LaunchFixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QSysInfo>

#include <sys/file.h>
#include <utime.h>

namespace {

const QString kLockName = QStringLiteral(".vexil.lock");

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Sets a file's times (of a link itself, not its target) to seconds before now.
void age(const QString& path, int seconds) {
    const qint64 then = QDateTime::currentSecsSinceEpoch() - seconds;
    const struct timespec times[2] = {{time_t(then), 0}, {time_t(then), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// A lock written by a program on another computer, as that program writes it.
QByteArray lockOfAnotherHost() {
    return "4242\nvexil\nfaraway-host\n";
}

} // namespace

// Whatever stands where the lock goes, when no running program holds it, never keeps the program out:
// each start says LAUNCH_OK within a bounded wait.
TEST_F(Launch, ALockThatNothingHoldsNeverKeepsTheProgramOut) {
    const QString outside = scratch.filePath(QStringLiteral("outside.txt"));
    struct Case {
        const char* what;
        std::function<void(const QString& lock)> plant;
    };
    const QList<Case> cases = {
        {"an empty file", [](const QString& lock) { writeBytes(lock, {}); }},
        {"a lock of another host, untouched for two minutes",
         [](const QString& lock) {
             writeBytes(lock, lockOfAnotherHost());
             age(lock, 120);
         }},
        {"garbage", [](const QString& lock) { writeBytes(lock, QByteArray("\x01\xff garbage\n\n\n", 13)); }},
        {"a folder",
         [](const QString& lock) {
             QDir().mkpath(lock + QStringLiteral("/inside"));
             writeBytes(lock + QStringLiteral("/inside/kept.txt"), "kept");
         }},
        {"a dangling link",
         [this](const QString& lock) { QFile::link(scratch.filePath(QStringLiteral("nowhere")), lock); }},
        {"a link to another file",
         [&outside](const QString& lock) {
             writeBytes(outside, "not a lock");
             QFile::link(outside, lock);
         }},
        {"an unreadable file",
         [](const QString& lock) {
             writeBytes(lock, "1\nvexil\nhost\n");
             ::chmod(QFile::encodeName(lock).constData(), 0);
         }},
        {"a FIFO", [](const QString& lock) { FileFaults::makeFifo(lock); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = scratch.filePath(QStringLiteral("lock-%1").arg(&c - cases.data()));
        ASSERT_TRUE(QDir().mkpath(dir));
        giveToOrdinaryUser(dir);
        const QString lock = QDir(dir).filePath(kLockName);
        c.plant(lock);
        if (FileFaults::isRoot())
            ::lchown(QFile::encodeName(lock).constData(), FileFaults::kNobody, FileFaults::kNobody);

        auto run = start(dir, {QStringLiteral("--launch-check")}, {}, true);
        const bool ended = ends(*run, 20000);
        EXPECT_TRUE(ended) << "the start hangs";
        if (!ended) {
            run->kill();
            run->waitForFinished(5000);
            continue;
        }
        EXPECT_EQ(run->readAllStandardOutput().trimmed(), QByteArray("LAUNCH_OK"));
        EXPECT_EQ(run->exitCode(), 0);
        EXPECT_FALSE(QFileInfo(lock).isSymLink() || QFileInfo::exists(lock))
            << "the lock is let go at the end";
    }
    EXPECT_EQ(readBytes(outside), QByteArray("not a lock")) << "a link is never followed";
    const QStringList aside = QDir(scratch.filePath(QStringLiteral("lock-3")))
                                  .entryList({kLockName + u'*'}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(aside.size(), 1) << "a folder in the lock's place is kept aside";
    EXPECT_EQ(readBytes(scratch.filePath(QStringLiteral("lock-3/")) + aside.first() +
                        QStringLiteral("/inside/kept.txt")),
              QByteArray("kept"));
}

// A program that keeps its lock fresh holds the folder, on this computer or another: the start says who
// holds it and where the lock is, and fails.
TEST_F(Launch, ALiveHolderIsNamedAndTheLaunchFails) {
    channels = QProcess::SeparateChannels;
    const QString lock = QDir(data).filePath(kLockName);
    writeBytes(lock, lockOfAnotherHost());
    auto run = start(data, {QStringLiteral("--launch-check")});
    ASSERT_TRUE(ends(*run, 20000)) << "the start hangs";
    EXPECT_EQ(run->readAllStandardOutput().trimmed(), QByteArray("LAUNCH_FAILED"));
    EXPECT_EQ(run->exitCode(), 1);
    const QString errors = QString::fromUtf8(run->readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("faraway-host"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QDir(data).canonicalPath() + u'/' + kLockName)) << errors.toStdString();
    EXPECT_EQ(readBytes(lock), lockOfAnotherHost()) << "a held lock is left alone";
}

// The scratch folder of a render is its own: links planted at any name it could have are never written
// through or emptied, and it is gone afterwards, whether the render worked or failed.
TEST_F(Launch, RenderScratchFolderIsPrivateAndRemoved) {
    struct Case {
        const char* what;
        QString prefix;
        QStringList args;
        int status;
        bool plant = true;
    };
    const QString png = scratch.filePath(QStringLiteral("out.png"));
    const QString folderInTheWay = scratch.filePath(QStringLiteral("in-the-way.png"));
    QDir().mkpath(folderInTheWay);
    const QList<Case> cases = {
        {"snapshot", QStringLiteral("vexil-snapshot-"), {QStringLiteral("--snapshot"), png}, 0},
        {"previews",
         QStringLiteral("vexil-previews-"),
         {QStringLiteral("--previews"), scratch.filePath(QStringLiteral("previews"))},
         0},
        {"a failed snapshot",
         QStringLiteral("vexil-snapshot-"),
         {QStringLiteral("--snapshot"), folderInTheWay},
         1},
        {"a failed snapshot, nothing planted",
         QStringLiteral("vexil-snapshot-"),
         {QStringLiteral("--snapshot"), folderInTheWay},
         1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString tmp = scratch.filePath(QStringLiteral("tmp-%1").arg(&c - cases.data()));
        const QString victim = scratch.filePath(QStringLiteral("victim-%1").arg(&c - cases.data()));
        QDir().mkpath(tmp);
        QDir().mkpath(victim + QStringLiteral("/deep"));
        writeBytes(victim + QStringLiteral("/rates.json"), "my own rates");
        writeBytes(victim + QStringLiteral("/deep/notes.txt"), "my notes");

        // The shell's process id is the program's once it is replaced by it: the link sits at the name the
        // program's own id would give.
        QProcess run;
        QProcessEnvironment env = environment(data);
        env.insert(QStringLiteral("TMPDIR"), tmp);
        if (c.plant) env.insert(QStringLiteral("VICTIM"), victim);
        env.insert(QStringLiteral("PREFIX"), c.prefix);
        env.insert(QStringLiteral("VEXIL"), QStringLiteral(VEXIL_BINARY));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral("-c"),
                              QStringLiteral("{ [ -z \"$VICTIM\" ] || ln -s \"$VICTIM\" "
                                             "\"$TMPDIR/$PREFIX$$\"; } && "
                                             "exec \"$VEXIL\" \"$@\""),
                              QStringLiteral("sh")} +
                      c.args);
        ASSERT_TRUE(run.waitForFinished(120000));
        EXPECT_EQ(run.exitCode(), c.status);
        EXPECT_EQ(readBytes(victim + QStringLiteral("/rates.json")), QByteArray("my own rates"));
        EXPECT_EQ(readBytes(victim + QStringLiteral("/deep/notes.txt")), QByteArray("my notes"));
        // Only the planted link is left.
        const QStringList left =
            QDir(tmp).entryList({QStringLiteral("vexil-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
        EXPECT_EQ(left.size(), c.plant ? 1 : 0) << left.join(u' ').toStdString();
        for (const QString& name : left)
            EXPECT_TRUE(QFileInfo(QDir(tmp).filePath(name)).isSymLink()) << name.toStdString();
    }
}

// Where the data folder takes no lock file (read-only, with its sheets folder writable), two launches at
// the same moment still run one program: the lock goes elsewhere, named after the folder.
TEST_F(Launch, TwoLaunchesOnAFolderThatTakesNoLockRunOneInstance) {
    const QString pages = data + QStringLiteral("/pages");
    ASSERT_TRUE(QDir().mkpath(pages));
    giveToOrdinaryUser(data);
    giveToOrdinaryUser(pages);
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0555), 0);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        expectOneInstance(data, data, {}, true);
    }
    ::chmod(QFile::encodeName(data).constData(), 0755);
}
