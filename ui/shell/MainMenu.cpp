/*
 * Builds the application's menu bar and runs its items. Each action is stored with a Target: a
 * notebook, sidebar, application or standard editing and window command. state() decides whether a
 * target is enabled, and for notebook commands also its title. validate() applies this as a menu
 * opens, and release() re-enables everything as it closes, so shortcuts still fire and perform()
 * checks state() again before acting. Editing commands act on focusWidget(), which falls back to
 * the last non-menu focus while a menu holds the keyboard, and placeBar() keeps the bar across the
 * window's top with its height reserved as the top margin.
 */
#include "ui/shell/MainMenu.h"

#include "ui/notebook/NotebookTextView.h"
#include "ui/notebook/Pasteboard.h"
#include "ui/notebook/RootView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>
#include <QUndoStack>

#include <algorithm>

namespace VexilUI {

namespace {

using Cmd = NotebookController::Command;

// Wraps one key combination so each item's shortcut list can be written in braces.
QKeySequence keys(QKeyCombination combination) {
    return QKeySequence(combination);
}

constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
constexpr Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

} // namespace

// Top-level windows a person can see and hide: no menus, tips or popups.
QList<QWidget*> ordinaryWindows() {
    // Filters by window type, so Hide and Show All act on these and never on popups.
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (type == Qt::Window || type == Qt::Dialog) windows.append(widget);
    }
    return windows;
}

// Menus are made first and collected in m_menus, then all put on the bar at the end. The bar is a
// child of window, or has no parent when window is null.
MainMenu::MainMenu(QWidget* window, NotebookController& notebook, AppMenuHooks app, QObject* parent)
    : QObject(parent), m_window(window), m_notebook(notebook), m_app(std::move(app)) {
    m_bar = new QMenuBar(window);

    // The "&" marks the Alt letter: "VE&XIL" opens with Alt+X, and plainTitle strips the "&".
    QMenu* appMenu = addMenu(QStringLiteral("VE&XIL"));
    add(appMenu, QStringLiteral("About VEXIL"), {}, AppCommand::ShowAbout);
    appMenu->addSeparator();
    // Items given an empty list get no shortcut.
    add(appMenu, QStringLiteral("Settings\u2026"), {keys(ctrl | Qt::Key_Comma)}, AppCommand::ShowSettings);
    appMenu->addSeparator();
    // Hide minimizes every visible ordinary window rather than hiding it; see performStandard.
    add(appMenu, QStringLiteral("Hide VEXIL"), {keys(ctrl | Qt::Key_H)}, StandardCommand::Hide);
    add(appMenu, QStringLiteral("Hide Others"), {keys(ctrlAlt | Qt::Key_H)}, StandardCommand::HideOthers);
    add(appMenu, QStringLiteral("Show All"), {}, StandardCommand::ShowAll);
    appMenu->addSeparator();
    add(appMenu, QStringLiteral("Quit VEXIL"), {keys(ctrl | Qt::Key_Q)}, StandardCommand::Quit);

    QMenu* file = addMenu(QStringLiteral("&File"));
    add(file, QStringLiteral("New Sheet"), {keys(ctrl | Qt::Key_N)}, SidebarCommand::NewPage);
    add(file, QStringLiteral("New Folder"), {keys(ctrlShift | Qt::Key_N)}, SidebarCommand::NewGroup);
    add(file, QStringLiteral("Search the Drawer"), {keys(ctrlAlt | Qt::Key_F)}, AppCommand::SearchDrawer);
    add(file, QStringLiteral("Rename Sheet"), {}, SidebarCommand::RenameSelected);
    file->addSeparator();
    add(file, QStringLiteral("Delete Sheet\u2026"), {}, SidebarCommand::DeleteSelected);

    QMenu* edit = addMenu(QStringLiteral("&Edit"));
    add(edit, QStringLiteral("Undo"), {keys(ctrl | Qt::Key_Z)}, StandardCommand::Undo);
    add(edit, QStringLiteral("Redo"), {keys(ctrlShift | Qt::Key_Z)}, StandardCommand::Redo);
    edit->addSeparator();
    add(edit, QStringLiteral("Cut"), {keys(ctrl | Qt::Key_X)}, StandardCommand::Cut);
    add(edit, QStringLiteral("Copy"), {keys(ctrl | Qt::Key_C)}, StandardCommand::Copy);
    add(edit, QStringLiteral("Paste"), {keys(ctrl | Qt::Key_V)}, StandardCommand::Paste);
    add(edit, QStringLiteral("Select All"), {keys(ctrl | Qt::Key_A)}, StandardCommand::SelectAll);
    runBeforeItsMenuCloses(
        add(edit, QStringLiteral("Copy All Results"), {keys(ctrlShift | Qt::Key_C)}, Cmd::CopyAllResults));
    // The total's button is out of the keyboard's reach; this item copies it from the keys.
    runBeforeItsMenuCloses(
        add(edit, QStringLiteral("Copy Total"), {keys(ctrlAlt | Qt::Key_C)}, Cmd::CopyTotal));
    edit->addSeparator();
    // Desktops take Ctrl+Alt+arrows for switching workspaces; Ctrl+Shift+arrows reach the window, so the
    // menu shows those (the first key of an item is the one it shows).
    add(edit, QStringLiteral("Move Line Up"), {keys(ctrlShift | Qt::Key_Up), keys(ctrlAlt | Qt::Key_Up)},
        Cmd::MoveLineUp);
    add(edit, QStringLiteral("Move Line Down"),
        {keys(ctrlShift | Qt::Key_Down), keys(ctrlAlt | Qt::Key_Down)}, Cmd::MoveLineDown);
    add(edit, QStringLiteral("Insert Line Reference"), {keys(ctrl | Qt::Key_J)}, Cmd::InsertLineReference);
    edit->addSeparator();
    add(edit, QStringLiteral("Find\u2026"), {keys(ctrl | Qt::Key_F)}, StandardCommand::Find);

    QMenu* view = addMenu(QStringLiteral("&View"));
    // One visible "Bigger" answers both Ctrl++ and Ctrl+=: a hidden action would lose its shortcut.
    add(view, QStringLiteral("Bigger"), {keys(ctrl | Qt::Key_Plus), keys(ctrl | Qt::Key_Equal)},
        Cmd::BiggerFont);
    add(view, QStringLiteral("Smaller"), {keys(ctrl | Qt::Key_Minus)}, Cmd::SmallerFont);
    add(view, QStringLiteral("Actual Size"), {keys(ctrl | Qt::Key_0)}, Cmd::ResetFont);
    view->addSeparator();
    add(view, QStringLiteral("Refresh Rates"), {keys(ctrl | Qt::Key_R)}, Cmd::RefreshRates);
    view->addSeparator();
    // The starting title depends on whether the drawer is open now. validate retitles the item
    // from the notebook's MenuState each time the View menu opens.
    add(view, NotebookController::drawerTitle(notebook.isDrawerOpen()),
        {keys(Qt::MetaModifier | Qt::ControlModifier | Qt::Key_S)}, Cmd::ToggleDrawer);

    QMenu* windowMenu = addMenu(QStringLiteral("&Window"));
    add(windowMenu, QStringLiteral("Minimize"), {keys(ctrl | Qt::Key_M)}, StandardCommand::Minimize);
    add(windowMenu, QStringLiteral("Zoom"), {}, StandardCommand::Zoom);
    add(windowMenu, QStringLiteral("Close"), {keys(ctrl | Qt::Key_W)}, StandardCommand::Close);

    QMenu* help = addMenu(QStringLiteral("&Help"));
    add(help, QStringLiteral("VEXIL Help"), {keys(ctrl | Qt::Key_Question)}, AppCommand::ShowHelp);

    for (QMenu* menu : std::as_const(m_menus))
        m_bar->addMenu(menu);

    // Without a window there is no resize tracking, no bar placement and no F10.
    if (m_window) {
        m_window->installEventFilter(this);
        placeBar();
        // As on other Linux desktops, F10 opens the first menu; Alt+letter opens the title with that letter.
        auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), m_window);
        // F10 works only in this window, unlike the items, which answer application-wide.
        f10->setContext(Qt::WindowShortcut);
        connect(f10, &QShortcut::activated, this, &MainMenu::openFirstMenu);
    }

    // While a menu holds the keyboard, the editing items act on the widget that had it before.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Menus and the bar are never remembered, so the fallback is always the widget the user
        // was last working in.
        if (now && !isMenuWidget(now)) m_lastFocus = now;
    });
    // Seeds the fallback with whatever has the focus now, because focusChanged reports only later
    // changes.
    if (QWidget* focus = QApplication::focusWidget(); focus && !isMenuWidget(focus)) m_lastFocus = focus;
}

MainMenu::~MainMenu() {
    // The bar is normally deleted with its parent window, which also clears this pointer. It is
    // deleted here only when it has no parent, as when no window was given.
    if (m_bar && !m_bar->parent()) delete m_bar.data();
}

QMenu* MainMenu::addMenu(const QString& title) {
    // The menu is parented to the bar and goes when the bar does. Its entries are validated on
    // aboutToShow and released on aboutToHide.
    auto* menu = new QMenu(title, m_bar);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validate(menu); });
    connect(menu, &QMenu::aboutToHide, this, [this, menu] { release(menu); });
    m_menus.append(menu);
    return menu;
}

QAction* MainMenu::add(QMenu* menu, const QString& title, const QList<QKeySequence>& keys, Target target) {
    QAction* action = menu->addAction(title);
    action->setShortcuts(keys);
    // Settings, Quit and Close also answer from the Settings and About windows.
    action->setShortcutContext(Qt::ApplicationShortcut);
    // The target is captured by value, and a trigger goes through perform, which checks state
    // again.
    connect(action, &QAction::triggered, this, [this, target] { perform(target); });
    // m_entries is the list that validate and release walk to find a menu's actions.
    m_entries.push_back({action, target});
    return action;
}

QString MainMenu::plainTitle(const QMenu* menu) {
    return QString(menu->title()).remove(u'&');
}

void MainMenu::openFirstMenu() {
    // A desktop-wide menu bar is opened by the desktop, so F10 does nothing there.
    if (!m_bar || m_bar->isNativeMenuBar() || m_menus.isEmpty()) return;
    QMenu* first = m_menus.first();
    m_bar->setActiveAction(first->menuAction());
    // Its first item is ready for Return, as after a title's Alt+letter.
    const QList<QAction*> actions = first->actions();
    const auto ready = std::find_if(actions.begin(), actions.end(), [](const QAction* action) {
        return !action->isSeparator() && action->isVisible() && action->isEnabled();
    });
    // When every item is a separator, hidden or disabled, only the menu title is highlighted.
    if (ready != actions.end()) first->setActiveAction(*ready);
}

// menuTitle is matched without its "&", and title against the item's current text, which validate
// may have changed. The first match wins; the result is null when nothing matches.
QAction* MainMenu::item(const QString& menuTitle, const QString& title) const {
    for (QMenu* menu : m_menus) {
        if (plainTitle(menu) != menuTitle) continue;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->text() == title) return action;
    }
    return nullptr;
}

NotebookController::MenuState MainMenu::state(const Target& target) const {
    // Only notebook commands may carry a title; every other branch returns none for it.
    if (const auto* command = std::get_if<Cmd>(&target)) return m_notebook.validateMenuItem(*command);
    if (const auto* command = std::get_if<SidebarCommand>(&target)) {
        // Sidebar items stay disabled until a perform hook is set. With no validate hook, all of
        // them are enabled.
        if (!m_sidebar.perform) return {false, std::nullopt};
        return {!m_sidebar.validate || m_sidebar.validate(*command), std::nullopt};
    }
    // Application items are enabled exactly when their perform hook is set.
    if (std::holds_alternative<AppCommand>(target)) return {bool(m_app.perform), std::nullopt};
    return {standardEnabled(std::get<StandardCommand>(target)), std::nullopt};
}

// Updates only this menu's entries, so closed menus keep the enabled state that release gave them.
void MainMenu::validate(QMenu* menu) {
    for (const Entry& entry : m_entries) {
        if (!menu->actions().contains(entry.action)) continue;
        const NotebookController::MenuState s = state(entry.target);
        entry.action->setEnabled(s.enabled);
        if (s.title) entry.action->setText(*s.title);
    }
}

void MainMenu::release(QMenu* menu) {
    // Re-enabling on close keeps a disabled action from blocking its shortcut while the menu is
    // shut; perform still refuses anything state() would disable.
    for (const Entry& entry : m_entries)
        if (menu->actions().contains(entry.action)) entry.action->setEnabled(true);
}

void MainMenu::perform(const Target& target) {
    // Shortcuts arrive here without any menu having opened, so the check is made again at the
    // moment of action.
    if (!state(target).enabled) return;
    if (const auto* command = std::get_if<Cmd>(&target)) return m_notebook.perform(*command);
    if (const auto* command = std::get_if<SidebarCommand>(&target)) return m_sidebar.perform(*command);
    if (const auto* command = std::get_if<AppCommand>(&target)) return m_app.perform(*command);
    performStandard(std::get<StandardCommand>(target));
}

bool MainMenu::isMenuWidget(const QWidget* widget) {
    return qobject_cast<const QMenuBar*>(widget) || qobject_cast<const QMenu*>(widget);
}

QWidget* MainMenu::focusWidget() const {
    QWidget* focus = QApplication::focusWidget();
    // While a menu or the bar has the focus, the remembered widget stands in if it is still
    // visible; otherwise there is no editing target.
    if (focus && isMenuWidget(focus))
        return m_lastFocus && m_lastFocus->isVisible() ? m_lastFocus.data() : nullptr;
    return focus;
}

QWidget* MainMenu::targetWindow() const {
    // The active window wins, then the window of the focus widget, then the main window.
    if (QWidget* active = QApplication::activeWindow()) return active;
    if (QWidget* focus = focusWidget()) return focus->window();
    return m_window;
}

bool MainMenu::standardEnabled(StandardCommand command) const {
    QWidget* focus = focusWidget();
    auto* notebookText = qobject_cast<NotebookTextView*>(focus);
    auto* line = qobject_cast<QLineEdit*>(focus);
    auto* text = qobject_cast<QTextEdit*>(focus);
    auto* plain = qobject_cast<QPlainTextEdit*>(focus);
    // Read-only editors count as not editable, which disables Cut and Paste but leaves Copy
    // available.
    const bool editable =
        (line && !line->isReadOnly()) || (text && !text->isReadOnly()) || (plain && !plain->isReadOnly());
    switch (command) {
    case StandardCommand::HideOthers:
        return false; // Linux desktops have no such request
    case StandardCommand::Hide:
    case StandardCommand::ShowAll:
    case StandardCommand::Quit:
        return true;
    case StandardCommand::Undo:
        // The sheet's undo history lives in the notebook's undo stack, and shouldChangeText can
        // still refuse the change.
        if (notebookText) return m_notebook.undo()->canUndo() && notebookText->shouldChangeText();
        if (line) return line->isUndoAvailable();
        // QTextEdit and QPlainTextEdit are offered Undo and Redo whenever they are editable,
        // without asking whether any history exists.
        return (text || plain) && editable;
    case StandardCommand::Redo:
        if (notebookText) return m_notebook.undo()->canRedo() && notebookText->shouldChangeText();
        if (line) return line->isRedoAvailable();
        return (text || plain) && editable;
    case StandardCommand::Cut:
    case StandardCommand::Copy: {
        const bool selected = (line && line->hasSelectedText()) ||
                              (text && text->textCursor().hasSelection()) ||
                              (plain && plain->textCursor().hasSelection());
        // Example: a read-only line edit with a selection allows Copy but not Cut; with nothing
        // selected, both are off.
        return selected && (command == StandardCommand::Copy || editable);
    }
    case StandardCommand::Paste: {
        // Only plain text is pasted: the sheet asks its own clipboard (the self-test's, when it has one).
        if (notebookText) return !notebookText->isReadOnly() && notebookText->canPaste();
        const QMimeData* held = QGuiApplication::clipboard()->mimeData();
        // Other editors need an editable field and clipboard data that holds text.
        return editable && held && held->hasText();
    }
    case StandardCommand::SelectAll:
        return line || text || plain;
    case StandardCommand::Find: {
        QWidget* window = targetWindow();
        // Find searches the sheet, so it is enabled only when the target window is the one holding
        // the root view.
        return window && window == m_notebook.rootView()->window();
    }
    case StandardCommand::Minimize:
    case StandardCommand::Zoom:
    case StandardCommand::Close: {
        QWidget* window = targetWindow();
        // Window commands need a visible target window.
        return window && window->isVisible();
    }
    }
    // Reached only for a value outside the enum.
    return false;
}

void MainMenu::performStandard(StandardCommand command) {
    // Widgets are tested in the same order as in standardEnabled, so the check and the action
    // agree on the target.
    QWidget* focus = focusWidget();
    auto* notebookText = qobject_cast<NotebookTextView*>(focus);
    auto* line = qobject_cast<QLineEdit*>(focus);
    auto* text = qobject_cast<QTextEdit*>(focus);
    auto* plain = qobject_cast<QPlainTextEdit*>(focus);
    switch (command) {
    case StandardCommand::Hide:
        // Hide minimizes each visible window; ShowAll below restores only the minimized ones.
        for (QWidget* window : ordinaryWindows())
            if (window->isVisible()) window->showMinimized();
        return;
    case StandardCommand::HideOthers:
        // HideOthers is never enabled and perform checks that first, so there is nothing to do.
        return;
    case StandardCommand::ShowAll:
        for (QWidget* window : ordinaryWindows())
            if (window->isMinimized()) window->showNormal();
        return;
    case StandardCommand::Quit:
        // Asks the event loop to end; the windows are not closed one by one first.
        QCoreApplication::quit();
        return;
    case StandardCommand::Undo:
        // The sheet keeps its history in the notebook, not in the editor.
        if (notebookText)
            emit notebookText->undoRequested();
        else if (line)
            line->undo();
        else if (text)
            text->undo();
        else if (plain)
            plain->undo();
        return;
    case StandardCommand::Redo:
        // As with Undo, the sheet's Redo is a signal handled by the notebook's history.
        if (notebookText)
            emit notebookText->redoRequested();
        else if (line)
            line->redo();
        else if (text)
            text->redo();
        else if (plain)
            plain->redo();
        return;
    case StandardCommand::Cut:
        // The sheet editor gets the call first, then each standard editor in turn; when none of
        // them has the focus, nothing happens.
        if (notebookText)
            notebookText->cut();
        else if (line)
            line->cut();
        else if (text)
            text->cut();
        else if (plain)
            plain->cut();
        return;
    case StandardCommand::Copy:
        if (notebookText)
            notebookText->copy();
        else if (line)
            line->copy();
        else if (text)
            text->copy();
        else if (plain)
            plain->copy();
        return;
    case StandardCommand::Paste:
        if (notebookText)
            notebookText->paste();
        else if (line)
            line->paste();
        else if (text)
            text->paste();
        else if (plain)
            plain->paste();
        return;
    case StandardCommand::SelectAll:
        if (line)
            line->selectAll();
        else if (text)
            text->selectAll();
        else if (plain)
            plain->selectAll();
        return;
    case StandardCommand::Find:
        // Find is handled by the notebook, not by the focused widget.
        m_notebook.performFind();
        return;
    case StandardCommand::Minimize:
        if (QWidget* window = targetWindow()) window->showMinimized();
        return;
    case StandardCommand::Zoom:
        if (QWidget* window = targetWindow()) {
            // Zoom toggles: a maximized window returns to normal, and any other window is
            // maximized.
            if (window->isMaximized())
                window->showNormal();
            else
                window->showMaximized();
        }
        return;
    case StandardCommand::Close:
        // close() lets the window refuse through its close event.
        if (QWidget* window = targetWindow()) window->close();
        return;
    }
}

void MainMenu::placeBar() {
    if (!m_window) return;
    // A desktop-wide menu bar takes no room in the window.
    const int height = m_bar->isNativeMenuBar() ? 0 : m_bar->sizeHint().height();
    // The bar is laid over the top strip of the window at full width.
    m_bar->setGeometry(0, 0, m_window->width(), height);
    const QMargins margins(0, height, 0, 0);
    // The margins and the root view's geometry are reset only when the bar's height changes.
    if (m_window->contentsMargins() != margins) {
        m_window->setContentsMargins(margins);
        RootView* root = m_notebook.rootView();
        // The root view is sized by hand to the area under the bar, and only while it is the
        // window's direct child.
        if (root && root->parentWidget() == m_window) root->setGeometry(m_window->contentsRect());
    }
}

bool MainMenu::eventFilter(QObject* watched, QEvent* event) {
    // Every resize of the window places the bar again; events are never consumed.
    if (watched == m_window && event->type() == QEvent::Resize) placeBar();
    return QObject::eventFilter(watched, event);
}

} // namespace VexilUI
