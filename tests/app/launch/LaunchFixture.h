#pragma once

// The real program, started as a user would start it (off screen, offline, on a scratch data folder and a
// scratch home), for the tests of the whole program.
#include "support/FileFaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        FileFaults::openToEveryone(scratch.path());
        home = scratch.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        FileFaults::openToEveryone(home);
        data = scratch.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
    }

    // The environment of a run: off screen, offline, UTC, a scratch home.
    QProcessEnvironment environment(const QString& dataDir, const QHash<QString, QString>& env = {}) const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("VEXIL_DATA_DIR"), dataDir);
        e.insert(QStringLiteral("VEXIL_OFFLINE"), QStringLiteral("1"));
        e.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        e.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        e.insert(QStringLiteral("HOME"), home);
        e.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        e.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        e.remove(QStringLiteral("XDG_STATE_HOME"));
        e.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        for (auto it = env.cbegin(); it != env.cend(); ++it)
            e.insert(it.key(), it.value());
        return e;
    }

    // Starts the program on a data folder; an unprivileged run drops to the ordinary account when root.
    std::unique_ptr<QProcess> start(const QString& dataDir, const QStringList& args = {},
                                    const QHash<QString, QString>& env = {}, bool unprivileged = false) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment(dataDir, env));
        p->setProcessChannelMode(channels);
        const QString binary = QStringLiteral(VEXIL_BINARY);
        if (unprivileged && FileFaults::isRoot()) {
            p->start(QStringLiteral("/usr/bin/setpriv"),
                     QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                 QStringLiteral("--clear-groups"), QStringLiteral("--"), binary} +
                         args);
        } else {
            p->start(binary, args);
        }
        p->waitForStarted(10000);
        return p;
    }

    // Waits for the process to end by itself within ms.
    static bool ends(QProcess& p, int ms) {
        return p.state() == QProcess::NotRunning || p.waitForFinished(ms);
    }

    static void stop(QProcess& p) {
        if (p.state() == QProcess::NotRunning) return;
        ::kill(pid_t(p.processId()), SIGTERM);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

    // Runs two launches at once and checks that exactly one of them keeps running.
    void expectOneInstance(const QString& dirA, const QString& dirB, const QHash<QString, QString>& envB = {},
                           bool unprivileged = false) {
        auto a = start(dirA, {}, {}, unprivileged);
        auto b = start(dirB, {}, envB, unprivileged);
        QElapsedTimer t;
        t.start();
        while (a->state() != QProcess::NotRunning && b->state() != QProcess::NotRunning &&
               t.elapsed() < 15000) {
            a->waitForFinished(20);
            b->waitForFinished(20);
        }
        QProcess* gone = a->state() == QProcess::NotRunning ? a.get() : b.get();
        QProcess* kept = gone == a.get() ? b.get() : a.get();
        const bool oneEnded = gone->state() == QProcess::NotRunning;
        EXPECT_TRUE(oneEnded) << "both launches are still running: two instances";
        if (oneEnded) {
            EXPECT_EQ(gone->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(gone->exitCode(), 0);
            // The one left keeps running: it is the instance.
            EXPECT_FALSE(ends(*kept, 300)) << "no instance is left running";
        }
        stop(*a);
        stop(*b);
    }

    static QJsonArray pagesOf(const QString& dataDir) {
        QFile f(QDir(dataDir).filePath(QStringLiteral("pages.json")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("pages")).toArray();
    }

    static QStringList recoveryFiles(const QString& dataDir) {
        return QDir(dataDir).entryList({QStringLiteral("recovery-*")}, QDir::Files);
    }

    // Hands a folder made by root to the unprivileged account the runs drop to.
    static void giveToOrdinaryUser(const QString& path) {
        if (!FileFaults::isRoot()) return;
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), FileFaults::kNobody, FileFaults::kNobody), 0);
    }

    QTemporaryDir scratch;
    QString home;
    QString data;
    // Standard error goes to the test's own unless a test reads it.
    QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel;
};
