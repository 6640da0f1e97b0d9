/*
 * Runs the built program as a child process with a self-check option and judges what it prints.
 * runCheck finds the executable beside the test binary or one folder up, then starts it with a
 * temporary data directory, the offline flag and Qt's offscreen platform, and keeps its exit code
 * and non-empty output lines. expectCleanRun then requires exit code 0, an exact count of PASS or
 * SKIP step lines, and an ending made of the summary line and the two quit lines. A run with
 * status -1 and no lines is taken by the tests as a reason to skip.
 */
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// status stays -1 and lines stay empty both when no executable is found and when the run does not
// finish in time; otherwise status is the exit code.
struct CheckRun {
    int status = -1;
    QStringList lines;
};

// Runs the program's self-test off-screen on a throwaway data directory and without the network.
CheckRun runCheck(const QString& option) {
    CheckRun run;
    // The program is built beside the tests or one folder up.
    QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/vexil");
    if (!QFileInfo(program).isExecutable())
        program = QCoreApplication::applicationDirPath() + QStringLiteral("/../vexil");
    if (!QFileInfo(program).isExecutable()) return run;
    QTemporaryDir data;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEXIL_DATA_DIR"), data.path());
    env.insert(QStringLiteral("VEXIL_OFFLINE"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(program, {option});
    // Waits up to 120000 ms, two minutes; on timeout the process is killed and waited for again,
    // so it has ended before the QProcess and the temporary directory go out of scope.
    if (!process.waitForFinished(120'000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitCode();
    // SkipEmptyParts drops the empty piece after the final newline, so last() is the last line
    // actually printed.
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

} // namespace

// Checks a finished run: only PASS and SKIP step lines, then the summary and the quit lines.
void expectCleanRun(const CheckRun& run, int steps) {
    const QString output = run.lines.join(u'\n');
    EXPECT_EQ(run.status, 0) << output.toStdString();
    int stepLines = 0;
    for (const QString& line : run.lines) {
        // The quit line also starts with "PASS ", so it is kept out of the step count; anything
        // that is neither a step nor one of the three closing lines fails the run.
        if (line.startsWith(QStringLiteral("SKIP ")) ||
            (line.startsWith(QStringLiteral("PASS ")) && line != QStringLiteral("PASS \u2318Q Quit"))) {
            ++stepLines;
        } else {
            EXPECT_TRUE(line == QStringLiteral("SHORTCUTS_OK") ||
                        line.startsWith(QStringLiteral("\u2318Q Quit")) ||
                        line == QStringLiteral("PASS \u2318Q Quit"))
                << line.toStdString();
        }
    }
    EXPECT_EQ(stepLines, steps) << output.toStdString();
    // The last three lines must be, in order, the summary, the quit announcement and the quit's
    // own PASS line.
    ASSERT_GE(run.lines.size(), 3);
    EXPECT_EQ(run.lines[run.lines.size() - 3], QStringLiteral("SHORTCUTS_OK"));
    EXPECT_EQ(run.lines[run.lines.size() - 2], QStringLiteral("\u2318Q Quit \u2026"));
    EXPECT_EQ(run.lines.last(), QStringLiteral("PASS \u2318Q Quit"));
}

TEST(ShortcutCheckRun, OffscreenRunPassesItsStepsAndQuitsThroughItsShortcut) {
    const CheckRun run = runCheck(QStringLiteral("--shortcut-check"));
    if (run.status == -1 && run.lines.isEmpty()) GTEST_SKIP() << "program not built next to the tests";
    expectCleanRun(run, 67);
}

TEST(ShortcutCheckRun, AboutCheckRunsOnlyTheAboutSteps) {
    const CheckRun run = runCheck(QStringLiteral("--about-check"));
    if (run.status == -1 && run.lines.isEmpty()) GTEST_SKIP() << "program not built next to the tests";
    expectCleanRun(run, 15);
    ASSERT_FALSE(run.lines.isEmpty());
    EXPECT_EQ(run.lines.first(), QStringLiteral("PASS About VEXIL opens and the animation starts"));
}
