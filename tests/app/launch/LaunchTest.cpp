// The real program, started as a user would start it (off screen, offline, on a scratch data folder):
// one instance per data folder, and unsaved text that survives a termination signal.
#include "LaunchFixture.h"

#include <QFileInfo>

TEST_F(Launch, TwoSimultaneousLaunchesRunOneInstance) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        expectOneInstance(data, data);
    }
}

TEST_F(Launch, OneInstanceThroughALinkAndWithAnotherTemporaryFolder) {
    const QString link = scratch.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(data, link));
    const QString otherTmp = scratch.filePath(QStringLiteral("tmp2"));
    QDir().mkpath(otherTmp);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        expectOneInstance(data, link);
        expectOneInstance(data, data, {{QStringLiteral("TMPDIR"), otherTmp}});
    }
}

TEST_F(Launch, LockOfAKilledRunIsTakenOver) {
    auto first = start(data);
    // Once the index exists the first run is past its lock.
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(QDir(data).filePath(QStringLiteral("pages.json"))) && t.elapsed() < 15000)
        QThread::msleep(20);
    first->kill();
    first->waitForFinished(5000);

    auto second = start(data, {QStringLiteral("--launch-check")});
    ASSERT_TRUE(ends(*second, 20000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(second->readAllStandardOutput().trimmed(), QByteArray("LAUNCH_OK"));
}

TEST_F(Launch, UnsavedTextSurvivesATerminationSignalAsARecoveredSheet) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const QString dir = scratch.filePath(QStringLiteral("signal%1").arg(signal));
        const QString pages = dir + QStringLiteral("/pages");
        QDir().mkpath(pages);
        {
            QFile note(dir + QStringLiteral("/note.txt"));
            ASSERT_TRUE(note.open(QIODevice::WriteOnly));
            note.write("text of the old single sheet\n");
        }
        // The sheets folder may not be written; the data folder may.
        ASSERT_NO_FATAL_FAILURE(giveToOrdinaryUser(dir));
        ASSERT_NO_FATAL_FAILURE(giveToOrdinaryUser(pages));
        ASSERT_EQ(::chmod(QFile::encodeName(pages).constData(), 0555), 0);

        auto run = start(dir, {}, {}, true);
        QElapsedTimer t;
        t.start();
        while (pagesOf(dir).isEmpty() && t.elapsed() < 15000)
            QThread::msleep(20);
        ASSERT_EQ(pagesOf(dir).size(), 1);
        ::kill(pid_t(run->processId()), signal);
        ASSERT_TRUE(ends(*run, 15000));
        EXPECT_EQ(run->exitCode(), 0);
        EXPECT_EQ(recoveryFiles(dir).size(), 1) << "the unsaved text went nowhere";

        ASSERT_EQ(::chmod(QFile::encodeName(pages).constData(), 0755), 0);
        auto next = start(dir, {QStringLiteral("--launch-check")}, {}, true);
        ASSERT_TRUE(ends(*next, 20000));
        EXPECT_EQ(next->readAllStandardOutput().trimmed(), QByteArray("LAUNCH_OK"));
        const QJsonArray sheets = pagesOf(dir);
        ASSERT_EQ(sheets.size(), 2);
        QString recoveredId;
        for (const QJsonValue& v : sheets) {
            if (v.toObject().value(QStringLiteral("name")).toString() ==
                QStringLiteral("Sheet 1 (recovered)"))
                recoveredId = v.toObject().value(QStringLiteral("id")).toString();
        }
        ASSERT_FALSE(recoveredId.isEmpty()) << QJsonDocument(sheets).toJson().constData();
        QFile sheet(pages + QStringLiteral("/") + recoveredId + QStringLiteral(".txt"));
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
        EXPECT_EQ(sheet.readAll(), QByteArray("text of the old single sheet\n"));
        EXPECT_TRUE(recoveryFiles(dir).isEmpty()) << "an adopted recovery file is removed";
    }
}
