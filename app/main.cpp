// The program entry: reads the command line once and takes one of three roads: render a snapshot, render
// the preview set, or run the application.
#include "ui/common/AccessibleFocus.h"
#include "ui/selfcheck/ShortcutCheck.h"
#include "ui/selfcheck/Snapshot.h"
#include "ui/shell/AboutWindow.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/AppEnvironment.h"
#include "ui/shell/AppStyle.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/HugePages.h"
#include "ui/shell/QuitSignals.h"
#include "ui/shell/SingleInstance.h"
#include "ui/shell/WindowActivation.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QSessionManager>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VexilUI;

void writeLine(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Runs a render in a scratch folder of its own: made afresh under a name nobody can foresee, open to
// this user alone (mode 0700), and removed with all it holds when the render ends, however it ends. A
// fixed name in the shared temporary folder could be a link planted by someone else. Answers whether
// the render worked; when it did not, the reason is on standard error.
bool renderInScratch(const char* prefix, const char* what,
                     const std::function<void(const QString&)>& render) {
    const QTemporaryDir scratch(
        QDir(QDir::tempPath()).filePath(QString::fromLatin1(prefix) + QStringLiteral("XXXXXX")));
    QString reason;
    if (!scratch.isValid()) {
        reason = QStringLiteral("no scratch folder could be made in %1: %2")
                     .arg(QDir::toNativeSeparators(QDir::tempPath()), scratch.errorString());
    } else {
        try {
            render(scratch.path());
            return true;
        } catch (const Snapshot::Error& failure) {
            reason = failure.description();
        }
    }
    writeLine(stderr, QByteArray(what) + " failed: " + reason.toUtf8());
    return false;
}

int runSnapshot(const CommandLine::Args& args, const std::string& path) {
    const bool rendered = renderInScratch("vexil-snapshot-", "snapshot", [&](const QString& scratch) {
        Snapshot::render(Snapshot::optionsFrom(CommandLine::snapshotSwitches(args)),
                         QString::fromStdString(path), scratch);
    });
    if (!rendered) return 1;
    writeLine(stdout, QByteArray("wrote ") + QByteArray::fromStdString(path));
    return 0;
}

int runPreviews(const std::string& directory) {
    return renderInScratch("vexil-previews-", "previews",
                           [&](const QString& scratch) {
                               Snapshot::renderPreviewSet(QString::fromStdString(directory), scratch);
                           })
               ? 0
               : 1;
}

// Another program, here or on another computer, holds the data folder and does not answer: the user is
// told who and where its lock is, and the launch check fails.
void reportHeldElsewhere(const SingleInstance::Holder& holder, bool launchCheck) {
    const QString text = SingleInstance::heldText(holder);
    writeLine(stderr, ("vexil: " + text).toUtf8());
    if (launchCheck) {
        writeLine(stdout, "LAUNCH_FAILED");
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("VEXIL"), text);
    box.setInformativeText(QStringLiteral("Quit it there first. If that program has ended without letting go "
                                          "of the folder, start VEXIL again in a minute."));
    box.exec();
}

int runApplication(QApplication& app, const CommandLine::Args& args,
                   const WindowActivation::LaunchTokens& launchTokens) {
    QGuiApplication::setDesktopFileName(QStringLiteral("vexil"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vexil/AppIcon.png")));
    QApplication::setQuitOnLastWindowClosed(false); // closing the window only hides it

    AppEnvironment env = AppEnvironment::live(AppEnvironment::processEnvironment());
    const CommandLine::NormalSwitches switches = CommandLine::normalSwitches(args);
    // The data folder is claimed before anything in it is read: a second run would save over the first.
    SingleInstance instance(env.dataDirectory, {env.spareRecoveryDirectory, env.runtimeDirectory});
    instance.setChannelFolders(
        SingleInstance::channelFolders(env.runtimeDirectory, env.spareRecoveryDirectory));
    SingleInstance::Claim claim = instance.claim();
    // The running program may bring its window forward only with the token the desktop gave this launch.
    const QByteArray token = WindowActivation::tokenFor(launchTokens, QGuiApplication::platformName());
    // The running program shows its window: a launch check says that this start launched nothing.
    const auto shownByRunning = [&] {
        if (!switches.quitAfterLaunch) return 0;
        writeLine(stdout, "LAUNCH_ALREADY_RUNNING");
        return CommandLine::kAlreadyRunningStatus;
    };
    if (claim == SingleInstance::Claim::HeldElsewhere) {
        if (instance.askRunningInstanceToShow(3000, token)) return shownByRunning();
        // Nobody answers: the holder may be on its way out.
        claim = instance.claim(2000);
        if (claim == SingleInstance::Claim::HeldElsewhere) {
            reportHeldElsewhere(instance.holder(), switches.quitAfterLaunch.has_value());
            return 1;
        }
    }
    if (claim == SingleInstance::Claim::Unavailable && instance.askRunningInstanceToShow(500, token))
        return shownByRunning();
    // Without the channel this run goes on; a later start finds the lock and says it gets no answer.
    if (!instance.listen())
        writeLine(stderr,
                  ("vexil: a later start cannot bring this window to the front: " + instance.listenError())
                      .toUtf8());

    auto delegate = std::make_unique<AppDelegate>(std::move(env));
    delegate->quitAfterLaunch = switches.quitAfterLaunch;
    delegate->runShortcutCheck = switches.runShortcutCheck;
    delegate->aboutCheckOnly = switches.aboutCheckOnly;
    delegate->makeShortcutCheck = [](AppDelegate& app, bool aboutOnly) -> QObject* {
        auto* check = new ShortcutCheck(app, aboutOnly, &app);
        check->start();
        return check;
    };

    AppDelegate* d = delegate.get();
    QObject::connect(&instance, &SingleInstance::showRequested, d, &AppDelegate::showNotebook);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, d, &AppDelegate::applicationWillTerminate);
    // Where nobody can be asked, unsaved text goes to recovery files on the way out.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, d,
                     [d](QSessionManager&) { d->terminateForSystem(); });
    installQuitSignalHandlers(d, [d] { d->terminateForSystem(); });
    QTimer::singleShot(0, d, &AppDelegate::applicationDidFinishLaunching);

    const int status = app.exec();
    d->applicationWillTerminate();
    // Text that could be kept nowhere is a failure, whatever ended the program.
    const bool lost = d->unsavedTextLost();
    delegate.reset(); // widgets go before the application object
    return status != 0 ? status : lost ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const CommandLine::Args args(argv, argv + argc);
    // Answered before anything else, without a display or a window.
    if (const auto unknown = CommandLine::unknownArgument(args)) {
        const QByteArray named = QByteArray::fromStdString(*unknown);
        writeLine(stderr,
                  (named.startsWith('-') ? "vexil: unknown option '" : "vexil: unexpected argument '") +
                      named + "'\nTry 'vexil --help' for the options.");
        return CommandLine::kUsageStatus;
    }
    if (CommandLine::has(args, "--help")) {
        const std::string help = CommandLine::helpText();
        std::fwrite(help.data(), 1, help.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (CommandLine::has(args, "--version")) {
        // The About window's words, "Version 1.0", after the program's name.
        writeLine(
            stdout,
            "VEXIL " +
                AboutWindowController::versionString().mid(qsizetype(std::strlen("Version "))).toUtf8());
        return 0;
    }
    const CommandLine::RoadChoice road = CommandLine::chooseRoad(args);
    // The rendering roads never show a window and must run without a display.
    if (road.road != CommandLine::Road::Normal && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (road.road == CommandLine::Road::Normal)
        HugePages::restartForLongSheets(
            argv, AppEnvironment::dataDirectoryOf(AppEnvironment::processEnvironment()));
    HugePages::restoreUsersTunables();

    // Before Qt, which takes the startup id out of the environment.
    const WindowActivation::LaunchTokens launchTokens = WindowActivation::launchTokens();
    // Qt sees only the program's name, so it never takes the user's arguments for its own.
    static int qtArgc = 1;
    static char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QCoreApplication::setApplicationName(QStringLiteral("Vexil"));
    applyAppStyle();
    keepAccessibleFocusWithTheKeys();

    switch (road.road) {
    case CommandLine::Road::Snapshot:
        return runSnapshot(args, road.path);
    case CommandLine::Road::Previews:
        return runPreviews(road.path);
    case CommandLine::Road::Normal:
        break;
    }
    return runApplication(app, args, launchTokens);
}
