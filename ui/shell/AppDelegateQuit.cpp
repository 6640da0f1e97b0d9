// Quitting without losing text: an ordinary quit is held while a sheet cannot be saved, and the user
// decides where its text goes; a quit nobody can be asked about leaves the text in recovery files.
#include "ui/shell/AppDelegate.h"

#include "core/values/DataFile.h"
#include "ui/notebook/NotebookController.h"
#include "ui/shell/MainWindow.h"
#include "ui/sidebar/PagesController.h"
#include "ui/storage/PageLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTimer>

namespace VexilUI {

namespace {

AppDelegate::UnsavedChoice askWithAlert(QWidget* parent, const QString& text, const QString& details) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Quit VEXIL"));
    box.setText(text);
    box.setInformativeText(details);
    QPushButton* elsewhere = box.addButton(QStringLiteral("Save Elsewhere\u2026"), QMessageBox::AcceptRole);
    QPushButton* anyway = box.addButton(QStringLiteral("Quit Anyway"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(elsewhere);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == elsewhere) return AppDelegate::UnsavedChoice::SaveElsewhere;
    if (box.clickedButton() == anyway) return AppDelegate::UnsavedChoice::QuitAnyway;
    return AppDelegate::UnsavedChoice::Cancel;
}

} // namespace

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit)
        return QObject::eventFilter(watched, event);
    // An open popup (Help) would keep the application from closing its windows and ending.
    if (m_notebook) m_notebook->closeHelpIfShown();
    if (!confirmQuit()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool AppDelegate::confirmQuit() {
    if (m_quitApproved || !m_library) return true;
    if (PagesController* pages = pagesController()) pages->commitEditing(); // a name still in its field
    if (m_notebook) m_notebook->notes()->flush();
    m_library->flushAll();
    if (m_library->unsaved().isEmpty() && !m_library->indexSaveError()) return true;
    // Asked from the event loop, not from inside the quit event.
    QTimer::singleShot(0, this, &AppDelegate::resolveUnsaved);
    return false;
}

void AppDelegate::resolveUnsaved() {
    if (m_askingAboutUnsaved || !m_library) return;
    m_askingAboutUnsaved = true;
    QString trouble;
    // Sheets whose entry alone is unsaved and whose text the user has placed elsewhere.
    QSet<QString> placed;
    bool listPlaced = false;
    for (;;) {
        m_library->flushAll(); // there may be room again by now
        QList<PageLibrary::Unsaved> unsaved = m_library->unsaved();
        unsaved.removeIf(
            [&](const PageLibrary::Unsaved& u) { return !u.textUnsaved && placed.contains(u.id); });
        const std::optional<QString> listError = listPlaced ? std::nullopt : m_library->indexSaveError();
        if (unsaved.isEmpty() && !listError) {
            terminate();
            break;
        }
        QString text;
        if (unsaved.size() == 1)
            text = QStringLiteral("\u201C%1\u201D could not be saved.").arg(unsaved.first().name);
        else if (unsaved.size() > 1)
            text = QStringLiteral("%1 sheets could not be saved.").arg(unsaved.size());
        else
            text = QStringLiteral("The list of sheets could not be saved.");
        QStringList details;
        if (!trouble.isEmpty()) details.append(trouble);
        if (listError)
            details.append(QStringLiteral("The list of sheets (names, folders, pins, order): Not saved: ") +
                           *listError);
        for (const PageLibrary::Unsaved& u : unsaved)
            details.append(QStringLiteral("\u201C%1\u201D: %2").arg(u.name, u.reason));
        details.append(
            QStringLiteral("Save the text in another place, quit and lose it, or cancel and keep it open."));
        const UnsavedChoice choice = askUnsaved ? askUnsaved(text, details.join(u'\n'))
                                                : askWithAlert(m_window.get(), text, details.join(u'\n'));
        if (choice == UnsavedChoice::Cancel) {
            showNotebook();
            break;
        }
        if (choice == UnsavedChoice::QuitAnyway) {
            for (const PageLibrary::Unsaved& u : unsaved)
                if (u.store) u.store->dropPending();
            terminate();
            break;
        }
        trouble.clear();
        bool cancelled = false;
        for (const PageLibrary::Unsaved& u : unsaved) {
            QString name = u.name;
            name.replace(u'/', u'-');
            const QString suggested = QDir::home().filePath(name + QStringLiteral(".txt"));
            const QString path =
                askSavePath ? askSavePath(suggested)
                            : QFileDialog::getSaveFileName(m_window.get(),
                                                           QStringLiteral("Save \u201C%1\u201D").arg(u.name),
                                                           suggested, QStringLiteral("Text (*.txt)"));
            if (path.isEmpty()) {
                cancelled = true;
                break;
            }
            if (const auto error = VexilCore::DataFile::write(path, m_library->textOf(u).toUtf8())) {
                trouble = QStringLiteral("\u201C%1\u201D could not be written to %2: %3")
                              .arg(u.name, QDir::toNativeSeparators(path), *error);
                break;
            }
            if (u.store) u.store->dropPending();
            placed.insert(u.id);
        }
        if (cancelled) {
            showNotebook();
            break;
        }
        // The list itself has no text to place: once its sheets' texts are safe elsewhere it is let go.
        if (trouble.isEmpty()) listPlaced = true;
    }
    m_askingAboutUnsaved = false;
}

void AppDelegate::terminateForSystem() {
    // Only into a sheet shown whole: keys for one whose load gave way to the quit go with it. A second
    // signal meanwhile only ends the program.
    if (m_sheetLoaded && !m_applyingInput) {
        m_applyingInput = true;
        // What is queued now, not what may come later; no timer's work keeps the end waiting.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers,
                                        deliveredInputMs);
        m_applyingInput = false;
    }
    terminate();
}

void AppDelegate::terminate() {
    m_quitApproved = true;
    if (quitApplication)
        quitApplication();
    else
        QCoreApplication::quit();
}

} // namespace VexilUI
