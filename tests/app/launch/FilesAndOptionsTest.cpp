// The real program's command line and the files it makes: options answered without a window, a launch
// check that meets a running program, what a kill between a write and its rename leaves, and the modes of
// what it makes.
#include "LaunchFixture.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace {

int modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool waitUntil(const std::function<bool()>& condition, int ms) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace

// Each option is answered at once, with no display to open a window on: the program would end with an
// error of its own if it tried. Nothing is made in the data folder.
TEST_F(Launch, OptionsAnswerWithoutAWindow) {
    struct Case {
        QStringList args;
        int status;
        QByteArray out; // the start of standard output
        QByteArray err; // a part of standard error
    };
    const QList<Case> cases{
        {{QStringLiteral("--help")}, 0, "Usage: vexil", {}},
        {{QStringLiteral("--version")}, 0, "VEXIL 1.", {}},
        {{QStringLiteral("--bogus")}, 2, {}, "unknown option '--bogus'"},
        {{QStringLiteral("--launch-check"), QStringLiteral("-x")}, 2, {}, "unknown option '-x'"},
        {{QStringLiteral("notes.txt")}, 2, {}, "unexpected argument 'notes.txt'"},
        // A switch's value is never taken for an option.
        {{QStringLiteral("--font"), QStringLiteral("--bogus"), QStringLiteral("--version")},
         0,
         "VEXIL 1.",
         {}},
    };
    const QString missing = scratch.filePath(QStringLiteral("never-made"));
    channels = QProcess::SeparateChannels;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        auto run = start(missing, c.args,
                         {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                          {QStringLiteral("DISPLAY"), QStringLiteral(":999")}});
        ASSERT_TRUE(ends(*run, 10000)) << "still running: it opened a window";
        EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run->exitCode(), c.status);
        const QByteArray out = run->readAllStandardOutput();
        const QByteArray err = run->readAllStandardError();
        EXPECT_TRUE(c.out.isEmpty() ? out.isEmpty() : out.startsWith(c.out)) << out.toStdString();
        EXPECT_TRUE(c.err.isEmpty() ? err.isEmpty() : err.contains(c.err)) << err.toStdString();
    }
    // The help names every option the README shows.
    auto help = start(missing, {QStringLiteral("--help")});
    ASSERT_TRUE(ends(*help, 10000));
    const QByteArray text = help->readAllStandardOutput();
    for (const char* option :
         {"--help", "--version", "--launch-check", "--snapshot", "--previews", "VEXIL_DATA_DIR"})
        EXPECT_TRUE(text.contains(option)) << option;
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// A launch check that finds the program already running brings its window forward and says so in one
// line, with a status of its own; the running program goes on.
TEST_F(Launch, ALaunchCheckWithTheProgramRunningSaysSo) {
    auto running = start(data);
    ASSERT_TRUE(
        waitUntil([&] { return QFile::exists(QDir(data).filePath(QStringLiteral("pages.json"))); }, 15000));
    channels = QProcess::SeparateChannels;
    auto check = start(data, {QStringLiteral("--launch-check")});
    ASSERT_TRUE(ends(*check, 20000));
    EXPECT_EQ(check->exitCode(), 3);
    EXPECT_EQ(check->readAllStandardOutput(), QByteArray("LAUNCH_ALREADY_RUNNING\n"));
    EXPECT_EQ(running->state(), QProcess::Running);
    stop(*running);
}

// Killed between writing a temporary file and renaming it into place (the list of sheets, a sheet), the
// program leaves that file; the next start removes it and nothing else, however like it a name looks.
TEST_F(Launch, AKillBetweenWriteAndRenameLeavesNothingAtTheNextStart) {
    struct Case {
        const char* what;
        QString ending;  // of the file being replaced at the kill
        QString folder;  // where the temporary file lies, in the data folder
        QByteArray note; // an old single sheet, which a fresh start writes as its first sheet
    };
    const QList<Case> cases{
        {"the list of sheets", QStringLiteral("/pages.json"), QString(), {}},
        {"a sheet", QStringLiteral(".txt"), QStringLiteral("pages"), "milk = $3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir =
            scratch.filePath(QStringLiteral("kill-") + QString::fromLatin1(c.what).replace(u' ', u'-'));
        QDir().mkpath(dir);
        if (!c.note.isEmpty()) writeFile(QDir(dir).filePath(QStringLiteral("note.txt")), c.note);
        auto killed = start(dir, {},
                            {{QStringLiteral("LD_PRELOAD"), QStringLiteral(VEXIL_KILL_AT_RENAME)},
                             {QStringLiteral("KILL_AT_RENAME_OF"), c.ending}});
        const QString dead = QString::number(killed->processId());
        ASSERT_TRUE(ends(*killed, 20000));
        ASSERT_EQ(killed->exitStatus(), QProcess::CrashExit) << "not killed at the rename";
        const QDir folder(QDir(dir).filePath(c.folder));
        const QStringList left =
            folder.entryList({u'*' + QStringLiteral(".tmp-*")}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
        EXPECT_TRUE(left.first().contains(QStringLiteral(".tmp-") + dead + u'-'))
            << left.first().toStdString();

        // Names like the leftover's that are not the program's own, or are still being written.
        const QString outside = scratch.filePath(QStringLiteral("outside.txt"));
        writeFile(outside, "kept");
        const QStringList kept{QStringLiteral("pages.json.tmp-%1-1").arg(dead),
                               QStringLiteral(".pages.json.tmp-%1-x").arg(dead),
                               QStringLiteral(".pages.json.tmp-%1").arg(dead),
                               QStringLiteral(".pages.json.tmp-%1-1").arg(::getpid()),
                               QStringLiteral(".linked.tmp-%1-1").arg(dead),
                               QStringLiteral(".folder.tmp-%1-1").arg(dead),
                               QStringLiteral(".theirs.tmp-%1-1").arg(dead)};
        for (const QString& name : kept) {
            const QString path = folder.filePath(name);
            if (name.startsWith(QStringLiteral(".linked")))
                ASSERT_TRUE(QFile::link(outside, path));
            else if (name.startsWith(QStringLiteral(".folder")))
                ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
            else
                writeFile(path, "not the program's");
        }
        if (FileFaults::isRoot()) {
            ASSERT_EQ(::chown(QFile::encodeName(folder.filePath(kept.last())).constData(),
                              FileFaults::kNobody, FileFaults::kNobody),
                      0);
        }

        auto next = start(dir, {QStringLiteral("--launch-check")});
        ASSERT_TRUE(ends(*next, 20000));
        EXPECT_EQ(next->readAllStandardOutput().trimmed(), QByteArray("LAUNCH_OK"));
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(left.first()))) << "the leftover is still there";
        for (const QString& name : kept)
            EXPECT_TRUE(QFileInfo(folder.filePath(name)).exists() ||
                        QFileInfo(folder.filePath(name)).isSymLink())
                << name.toStdString() << " was removed";
        EXPECT_EQ(readFile(outside), QByteArray("kept"));
        EXPECT_EQ(pagesOf(dir).size(), 1);
    }
}

// What the program makes is the user's alone: the data folder and its missing parents, the sheets'
// folder, the list of sheets, a sheet and the lock; whatever the umask lets others have.
TEST_F(Launch, FilesAndFoldersItMakesAreTheUsersAlone) {
    const mode_t before = ::umask(022);
    // A sheet a previous run could keep only in the state folder, which this start writes into the library.
    const QString state = home + QStringLiteral("/.local/state/Vexil");
    QDir().mkpath(state);
    ASSERT_EQ(::chmod(QFile::encodeName(state).constData(), 0700), 0);
    writeFile(state + QStringLiteral("/recovery-A1111111-1111-4111-8111-111111111111.txt"), "rent = $900\n");
    const QString parent = scratch.filePath(QStringLiteral("made"));
    const QString dir = parent + QStringLiteral("/data");
    auto run = start(dir);
    ::umask(before);
    ASSERT_TRUE(waitUntil(
        [&] {
            return pagesOf(dir).size() == 2 && !QDir(dir + QStringLiteral("/pages"))
                                                    .entryList({QStringLiteral("*.txt")}, QDir::Files)
                                                    .isEmpty();
        },
        15000))
        << "the recovered sheet was not written";
    const QString sheet =
        QDir(dir + QStringLiteral("/pages")).entryList({QStringLiteral("*.txt")}, QDir::Files).first();
    const QList<std::pair<QString, int>> expected{
        {parent, 0700},
        {dir, 0700},
        {dir + QStringLiteral("/pages"), 0700},
        {dir + QStringLiteral("/pages.json"), 0600},
        {dir + QStringLiteral("/pages/") + sheet, 0600},
        {dir + QStringLiteral("/.vexil.lock"), 0600},
    };
    for (const auto& [path, mode] : expected)
        EXPECT_EQ(modeOf(path), mode) << path.toStdString() << " has mode " << std::oct << modeOf(path);
    stop(*run);
}

// A library holding a long sheet (opened or not) starts the program afresh, under its own name, with the
// allocator asking for huge pages, where the kernel has them to give; the user's own settings are kept to
// be put back. Without such a sheet, or where the user's settings already say, it runs as started.
TEST_F(Launch, ALibraryWithALongSheetStartsWithHugePages) {
    QFile mode(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    const QByteArray offered = mode.open(QIODevice::ReadOnly) ? mode.readAll() : QByteArray();
    const bool huge = offered.contains("[always]") || offered.contains("[madvise]");
    constexpr qsizetype longSheet = 8 << 20;
    struct Case {
        const char* what;
        qsizetype longest; // bytes of the library's longest sheet
        QByteArray users;  // the user's own settings
        bool restarted;
    };
    const Case cases[] = {
        {"long", longSheet, "", huge},
        {"kept", longSheet, "glibc.malloc.arena_max=4", huge},
        {"short", longSheet - 1, "", false},
        {"said", longSheet, "glibc.malloc.hugetlb=0", false},
    };
    for (const Case& c : cases) {
        const QString dir = scratch.filePath(QString::fromLatin1(c.what));
        const QString pages = QDir(dir).filePath(QStringLiteral("pages"));
        writeFile(QDir(pages).filePath(QStringLiteral("11111111-1111-4111-8111-111111111111.txt")),
                  "1 + 1\n");
        writeFile(QDir(pages).filePath(QStringLiteral("22222222-2222-4222-8222-222222222222.txt")),
                  QByteArray("7\n").repeated(longSheet / 2).left(c.longest));
        auto run = start(dir, {}, {{QStringLiteral("GLIBC_TUNABLES"), QString::fromLatin1(c.users)}});
        ASSERT_TRUE(
            waitUntil([&] { return QFile::exists(QDir(dir).filePath(QStringLiteral("pages.json"))); }, 15000))
            << c.what;
        const QString proc = QStringLiteral("/proc/%1/").arg(run->processId());
        // The variables the running program was started with. The loader cuts the settings it reads
        // short after the first, there: the user's own with ours are checked where they are joined.
        const QList<QByteArray> environ = readFile(proc + QStringLiteral("environ")).split('\0');
        EXPECT_EQ(environ.contains("VEXIL_USERS_GLIBC_TUNABLES=" + c.users), c.restarted) << c.what;
        if (c.restarted && c.users.isEmpty()) {
            EXPECT_TRUE(environ.contains("GLIBC_TUNABLES=glibc.malloc.hugetlb=1")) << c.what;
        }
        EXPECT_EQ(readFile(proc + QStringLiteral("comm")), QByteArray("vexil\n")) << c.what;
        stop(*run);
        EXPECT_EQ(run->exitCode(), 0) << c.what;
    }
}
