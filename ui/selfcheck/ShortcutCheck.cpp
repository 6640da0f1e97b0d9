/*
 * Drives the running app through a scripted self-check of its shortcuts, clicks and windows. Each
 * step's action posts synthetic keys or mouse events, or calls the notebook, About window and
 * menus directly. Its verify callback then returns nothing on success or a message with what it
 * found. start() queues the steps through add() and hands them to the SelfTestRunner base with
 * runNext(0). The steps share the sheet text, caret, font-size preference, clipboards and window
 * state, so each step relies on what the ones before it left behind. The end hook detaches the
 * test clipboard and posts the quit key to the main window.
 */
#include "ui/selfcheck/ShortcutCheck.h"

#include "ui/common/Controls.h"
#include "ui/notebook/NotebookController.h"
#include "ui/notebook/NotebookScrollView.h"
#include "ui/notebook/NotebookTextView.h"
#include "ui/notebook/Pasteboard.h"
#include "ui/selfcheck/SyntheticEvents.h"
#include "ui/shell/AboutAnimation.h"
#include "ui/shell/AboutWindow.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainMenu.h"
#include "ui/shell/MainWindow.h"
#include "ui/storage/Preferences.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QUndoStack>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace VexilUI {

namespace {

using namespace Synthetic;

// Null does nothing. A minimised window is restored first, then shown, raised and asked to
// activate.
void makeKeyAndOrderFront(QWidget* window) {
    if (!window) return;
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
    // The window system activates later; the keys that follow must already find this window key.
    if (QApplication::activeWindow() != window) QApplication::setActiveWindow(window);
}

// Hidden: no ordinary window is on screen unminimised.
bool applicationHidden() {
    for (QWidget* w : ordinaryWindows())
        if (w->isVisible() && !w->isMinimized()) return false;
    return true;
}

// Wraps text in double quotes for failure messages. A newline becomes backslash-n, a double quote
// or backslash gets a backslash in front, and every other character is kept, so 1"2 prints as
// "1\"2".
QString quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'"' || c == u'\\')
            out += u'\\', out += c;
        else
            out += c;
    }
    return out + u'"';
}

// Prints up to 15 significant digits and adds ".0" to whole numbers, so 16 prints as 16.0. Both
// 16.5 and exponent forms stay as they are.
QString decimal(qreal value) {
    QString s = QString::number(value, 'g', 15);
    if (!s.contains(u'.') && !s.contains(u'e')) s += QStringLiteral(".0");
    return s;
}

// activate fronts the window that is active now, or the app's main window when none is.
// frontmostName always answers an empty string.
SelfTestRunner::Hooks liveHooks(AppDelegate& app) {
    SelfTestRunner::Hooks hooks;
    hooks.print = &SelfTestRunner::printLine;
    hooks.isActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    hooks.activate = [&app] {
        QWidget* window = QApplication::activeWindow();
        makeKeyAndOrderFront(window ? window : app.window());
    };
    hooks.frontmostName = [] { return QString(); };
    // std::_Exit runs no destructors or atexit handlers and need not flush streams, so stdout is
    // flushed first to keep the printed results.
    hooks.exit = [](int status) {
        std::fflush(stdout);
        std::_Exit(status);
    };
    return hooks;
}

} // namespace

// The end hook runs after the last step. It detaches the view from the test clipboard before this
// object's clipboard can go, fronts the main window, and posts q with the command mask so the app
// quits.
ShortcutCheck::ShortcutCheck(AppDelegate& app, bool aboutOnly, QObject* parent)
    : SelfTestRunner(liveHooks(app), parent), app(app), aboutOnly(aboutOnly) {
    hooks().end = [this] {
        if (NotebookController* nb = this->app.notebook()) nb->textView()->setTestClipboard(nullptr);
        makeKeyAndOrderFront(this->app.window());
        postKey(keyWindow(), QStringLiteral("q"), CommandMask, 12);
    };
}

// The view is detached only while it still points at this object's clipboard, so it never keeps a
// pointer to the clipboard this object owns.
ShortcutCheck::~ShortcutCheck() {
    if (app.notebook() && app.notebook()->textView()->testClipboard() == m_testClipboard.get())
        app.notebook()->textView()->setTestClipboard(nullptr);
}

// Both clipboards are made afresh on each start. An About-only run never hands the notebook's view
// a clipboard and queues only the About steps.
void ShortcutCheck::start() {
    m_optionClipboard = std::make_shared<MemoryPasteboard>();
    m_testClipboard = std::make_unique<MemoryPasteboard>();
    if (!aboutOnly) app.notebook()->textView()->setTestClipboard(m_testClipboard.get());
    if (aboutOnly) {
        addAboutSteps();
    } else {
        addInterfaceSteps();
        addAboutSteps();
        addClosingSteps();
    }
    runNext(0);
}

// Steps run in the order they are added; wait travels with the step to the runner.
void ShortcutCheck::add(QString name, std::function<void()> act,
                        std::function<std::optional<QString>()> verify, double wait) {
    steps.push_back({std::move(name), std::move(act), std::move(verify), wait});
}

QString ShortcutCheck::text() const {
    return app.notebook()->textView()->canonicalText();
}

// The container is laid out and the sheet recalculated at once, so results and their rectangles
// exist before the next click or check.
void ShortcutCheck::setText(const QString& text) {
    NotebookTextView* view = app.notebook()->textView();
    view->setSheetText(text);
    view->layoutContainer();
    app.notebook()->recalc();
}

// Sets an absolute position in the sheet, which also drops any selection.
void ShortcutCheck::caret(int position) {
    NotebookTextView* view = app.notebook()->textView();
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(position);
    view->setTextCursor(cursor);
}

// Success when the whole canonical text matches exactly; otherwise the message quotes the text as
// it is now.
std::optional<QString> ShortcutCheck::expectText(const QString& expected) const {
    const QString now = text();
    if (now == expected) return std::nullopt;
    return QStringLiteral("text is ") + quoted(now);
}

// Keys go to the active window, such as Settings while it is key, and fall back to the main window
// when none is active.
QWidget* ShortcutCheck::keyWindow() const {
    QWidget* window = QApplication::activeWindow();
    return window ? window : app.window();
}

void ShortcutCheck::key(const QString& characters, quint32 flags, int keyCode) {
    postKey(keyWindow(), characters, flags, keyCode);
}

// Unlike key(), this fronts the main window first, so the chord reaches the notebook even after
// another window took focus.
void ShortcutCheck::commandKey(const QString& characters, int keyCode) {
    makeKeyAndOrderFront(app.window());
    postKey(keyWindow(), characters, CommandMask, keyCode);
}

// The layout is activated and the view scrolled to its top first, so the result's rectangle
// matches what is on screen. A press and a release are posted at the rectangle's centre, with
// flags giving the modifiers. A line without a result posts nothing.
void ShortcutCheck::click(int resultLine, quint32 flags) {
    QWidget* window = app.window();
    NotebookTextView* view = app.notebook()->textView();
    if (QLayout* layout = window->layout()) layout->activate();
    view->ensureCursorVisible();
    view->verticalScrollBar()->setValue(0);
    const std::optional<QRectF> rect = view->resultRect(resultLine);
    if (!rect) {
        // The step that wanted the click fails on its own check; this says why.
        printLine(QStringLiteral("No result on line %1 to click").arg(resultLine + 1));
        return;
    }
    // The text view's coordinates are its viewport's content coordinates.
    const QPointF inViewport =
        rect->center() - QPointF(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    const QPointF point = view->viewport()->mapTo(window, inViewport);
    postMouse(window, Mouse::Down, point, flags);
    postMouse(window, Mouse::Up, point, flags);
}

// Collects depth-first the text of every label and line edit, the given widget's own included, in
// child order.
QStringList ShortcutCheck::labels(QWidget* view) {
    QStringList out;
    if (!view) return out;
    if (auto* label = qobject_cast<QLabel*>(view)) out.append(label->text());
    if (auto* field = qobject_cast<QLineEdit*>(view)) out.append(field->text());
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child)) out += labels(widget);
    return out;
}

// Collects depth-first only the line edits that can be typed into; read-only ones are left out.
QList<QLineEdit*> ShortcutCheck::fields(QWidget* view) {
    QList<QLineEdit*> out;
    if (!view) return out;
    if (auto* field = qobject_cast<QLineEdit*>(view); field && !field->isReadOnly()) out.append(field);
    for (QObject* child : view->children())
        if (auto* widget = qobject_cast<QWidget*>(child)) out += fields(widget);
    return out;
}

// Flattens a menu depth-first, with each submenu's own action listed before the items inside it.
QList<QAction*> ShortcutCheck::items(QMenu* menu) {
    QList<QAction*> out;
    if (!menu) return out;
    for (QAction* action : menu->actions()) {
        out.append(action);
        if (action->menu()) out += items(action->menu());
    }
    return out;
}

void ShortcutCheck::addInterfaceSteps() {
    NotebookController* nb = app.notebook();
    NotebookTextView* tv = nb->textView();
    QWidget* window = app.window();
    // Verify for steps whose action cannot fail in a way worth checking.
    const auto always = [] { return std::optional<QString>(); };
    // Builds a verify that passes when the sheet text ends with end, for steps where only the tail
    // is predictable.
    const auto suffix = [this](QString end) {
        return [this, end] {
            const QString now = text();
            return now.endsWith(end) ? std::nullopt
                                     : std::optional<QString>(QStringLiteral("text ") + quoted(now));
        };
    };
    // Builds a verify that compares the view's font size exactly with the expected one.
    const auto size = [tv](qreal expected) {
        return [tv, expected] {
            return tv->fontSize() == expected
                       ? std::nullopt
                       : std::optional<QString>(QStringLiteral("size ") + decimal(tv->fontSize()));
        };
    };
    // Adds a step whose action posts one key to the key window, without fronting the main window
    // first.
    const auto keyStep = [this](QString name, QString chars, quint32 flags, int code,
                                std::function<std::optional<QString>()> verify) {
        add(
            std::move(name), [this, chars, flags, code] { key(chars, flags, code); }, std::move(verify));
    };
    const auto expect = [this](QString expected) {
        return [this, expected] { return expectText(expected); };
    };

    add(
        QStringLiteral("window is key"),
        [this, window, tv] {
            makeKeyAndOrderFront(window);
            tv->setFocus(Qt::OtherFocusReason);
            setText(QStringLiteral("10\n20\n30"));
            caret(8);
        },
        [window] {
            return QApplication::activeWindow() == window
                       ? std::nullopt
                       : std::optional<QString>(QStringLiteral("main window isn't key (app not frontmost?)"));
        });
    add(
        QStringLiteral("click a result: caret on a later line gets lineN"),
        [this] {
            setText(QStringLiteral("Petrol: 30+45.6+88\n200\n\n500 x"));
            caret(int(text().size()));
            click(1, 0);
        },
        expect(QStringLiteral("Petrol: 30+45.6+88\n200\n\n500 x line2")));
    add(
        QStringLiteral("click a result: caret above inserts below the result"),
        [this] {
            caret(0);
            click(0, 0);
        },
        [this] {
            const QString now = text();
            return now.startsWith(QStringLiteral("Petrol: 30+45.6+88\nline1\n200"))
                       ? std::nullopt
                       : std::optional<QString>(QStringLiteral("text ") + quoted(now));
        });
    add(
        QStringLiteral("click a result while the window is in the background"),
        [this, window] {
            setText(QStringLiteral("7\n\n2 *"));
            caret(int(text().size()));
            // There is no resigning key on demand here; clearing the active window stands in for it.
            if (QApplication::activeWindow() == window) QApplication::setActiveWindow(nullptr);
            // The window is no longer active, yet the click must still insert the reference into
            // the last line.
            click(0, 0);
        },
        expect(QStringLiteral("7\n\n2 * line1")));
    add(
        QStringLiteral("click the left edge of a long result"),
        [this, window, tv] {
            makeKeyAndOrderFront(window);
            // The large product gives a long result. The trailing empty lines put the caret below
            // it, so the click's reference lands at the sheet's end.
            setText(QStringLiteral("123456789.123 * 1000\n\n"));
            caret(int(text().size()));
            if (QLayout* layout = window->layout()) layout->activate();
            const std::optional<QRectF> rect = tv->resultRect(0);
            if (!rect) return;
            // The point lies 3 units inside the result's left edge, at its vertical centre, to
            // test that the edge itself takes the click.
            const QPointF inViewport =
                QPointF(rect->left() + 3.0, rect->center().y()) -
                QPointF(tv->horizontalScrollBar()->value(), tv->verticalScrollBar()->value());
            const QPointF point = tv->viewport()->mapTo(window, inViewport);
            postMouse(window, Mouse::Down, point, 0);
            postMouse(window, Mouse::Up, point, 0);
        },
        suffix(QStringLiteral("line1")));
    add(
        QStringLiteral("\u2325 click copies a result"),
        [this, nb] {
            // The notebook copies into the option clipboard. It is shared, so this step can read
            // it after the notebook has written to it.
            nb->pasteboard = m_optionClipboard;
            setText(QStringLiteral("Petrol: 30+45.6+88"));
            click(0, OptionMask);
        },
        [this] {
            const std::optional<QString> copied = m_optionClipboard->string();
            const QString now = text();
            // 30 + 45.6 + 88 is 163.6. The option click must copy that figure and leave the text
            // unchanged.
            if (copied == QStringLiteral("163.6") && now == QStringLiteral("Petrol: 30+45.6+88"))
                return std::optional<QString>();
            return std::optional<QString>(QStringLiteral("clipboard ") +
                                          copied.value_or(QStringLiteral("nil")) + QStringLiteral(", text ") +
                                          quoted(now));
        });
    add(
        QStringLiteral("reset"),
        [this] {
            setText(QStringLiteral("10\n20\n30"));
            caret(8);
        },
        always);
    add(
        QStringLiteral("stress: mouse in and out, hovering results, typing and resizing"),
        [this, window, tv] {
            setText(QStringLiteral("Petrol: 30+45.6+88\n200 x 3\n\n$50 to EUR"));
            caret(int(text().size()));
            const qreal w = window->width();
            const qreal h = window->height();
            // Six columns and three rows of points, some outside the window on the left and right.
            // Each move i takes column i % 6 and row i % 3.
            const qreal xs[] = {-20, 30, 200, 0.6 * w, w - 60, w + 30};
            const qreal ys[] = {40, 0.5 * h, h - 80};
            const QPointer<QWidget> guard(window);
            // All 240 moves are posted at once, while the typing, font changes and resizes run
            // from timers 12 ms apart, the last at 2880 ms. Every third timer types a digit and a
            // plus, or a newline when i is also a multiple of 21 (0, 63, 126, 189). Every 60th
            // steps the font-size preference, and every 80th resizes the window to widths 900, 980
            // and 1060.
            for (int i = 0; i < 240; ++i) {
                postMouse(window, Mouse::Moved, QPointF(xs[i % 6], ys[i % 3]), 0);
                QTimer::singleShot((i + 1) * 12, this, [this, i, guard, tv] {
                    if (i % 3 == 0)
                        tv->insertPlainText(i % 21 == 0 ? QStringLiteral("\n")
                                                        : QString::number(i % 10) + u'+');
                    if (i % 60 == 0) {
                        Preferences& prefs = *app.prefs();
                        const std::optional<qint64> stored =
                            prefs.store().intForKey(QStringLiteral("fontSize"));
                        // No stored size gives 16, and 11 or less gives 12. Anything else gives
                        // one more than the size capped at 30, so the written value never exceeds
                        // 31.
                        const qint64 next = !stored         ? 16
                                            : *stored <= 11 ? 12
                                                            : std::min<qint64>(*stored, 30) + 1;
                        prefs.write(QStringLiteral("fontSize"), next, Preferences::fontRange);
                    }
                    // The guard skips the resize once the window has been destroyed before its
                    // timer fires.
                    if (i % 80 == 0 && guard) guard->resize(900 + i, 600);
                });
            }
        },
        [this, tv] {
            // The font size is put back to 15 before the count is compared, because the size steps
            // below count from 15. The sheet must still have one line per newline plus one.
            Preferences& prefs = *app.prefs();
            if (prefs.store().intForKey(QStringLiteral("fontSize")) != 15) {
                prefs.store().set(15, QStringLiteral("fontSize"));
                prefs.notifyChanged();
            }
            const int lines = int(text().count(u'\n')) + 1;
            if (tv->lineCount() == lines) return std::optional<QString>();
            return std::optional<QString>(QStringLiteral("line count ") + QString::number(tv->lineCount()) +
                                          QStringLiteral(" vs ") + QString::number(lines));
        },
        4.0);
    add(
        QStringLiteral("reset after stress"),
        [this, nb] {
            setText(QStringLiteral("10\n20\n30"));
            // The undo stack is emptied so the undo and redo steps below only see the line moves
            // that follow.
            nb->undo()->clear();
            caret(8);
        },
        always);
    // The caret is at the end of 30, on the last line, so moving up swaps it with 20. The caret
    // moves with the line, so moving down swaps them back.
    keyStep(QStringLiteral("\u2325\u2318\u2191 Move Line Up"), QString(QChar(0xF700)), 0xB80000, 126,
            expect(QStringLiteral("10\n30\n20")));
    keyStep(QStringLiteral("\u2325\u2318\u2193 Move Line Down"), QString(QChar(0xF701)), 0xB80000, 125,
            expect(QStringLiteral("10\n20\n30")));
    // The chords the menu shows: desktops keep Ctrl+Alt+arrows, Ctrl+Shift+arrows reach the window.
    keyStep(QStringLiteral("\u21E7\u2318\u2191 Move Line Up"), QString(QChar(0xF700)), 0xB20000, 126,
            expect(QStringLiteral("10\n30\n20")));
    keyStep(QStringLiteral("\u21E7\u2318\u2193 Move Line Down"), QString(QChar(0xF701)), 0xB20000, 125,
            expect(QStringLiteral("10\n20\n30")));
    // Undo reverts the last move down, which brings back 10, 30, 20. Redo and a second undo
    // alternate from there.
    keyStep(QStringLiteral("\u2318Z Undo"), QStringLiteral("z"), CommandMask, 6,
            expect(QStringLiteral("10\n30\n20")));
    keyStep(QStringLiteral("\u21E7\u2318Z Redo"), QStringLiteral("Z"), ShiftMask | CommandMask, 6,
            expect(QStringLiteral("10\n20\n30")));
    keyStep(QStringLiteral("\u2318Z again"), QStringLiteral("z"), CommandMask, 6,
            expect(QStringLiteral("10\n30\n20")));
    // The same redo chord sent with a lower-case character must still redo.
    keyStep(QStringLiteral("\u21E7\u2318Z Redo (lower-case event variant)"), QStringLiteral("z"),
            ShiftMask | CommandMask, 6, expect(QStringLiteral("10\n20\n30")));
    add(
        QStringLiteral("\u2318J Insert Line Reference"),
        [this, tv] {
            caret(8);
            tv->insertPlainText(QStringLiteral("\n2 *"));
            key(QStringLiteral("j"), CommandMask, 38);
        },
        suffix(QStringLiteral("2 * line")));
    keyStep(QStringLiteral("typing the line number completes it"), QStringLiteral("1"), 0, 18, [this, nb] {
        const QString now = text();
        const std::optional<QString> result = nb->shownValue(3);
        if (now.endsWith(QStringLiteral("2 * line1")) && result == QStringLiteral("20"))
            return std::optional<QString>();
        return std::optional<QString>(QStringLiteral("text ") + quoted(now) + QStringLiteral(", result ") +
                                      result.value_or(QStringLiteral("nil")));
    });
    // The size was set to 15 in the stress step's check, so the four steps go 16, 17, 16 and back
    // to 15.
    keyStep(QStringLiteral("\u2318= Bigger"), QStringLiteral("="), CommandMask, 24, size(16));
    keyStep(QStringLiteral("\u21E7\u2318+ Bigger"), QStringLiteral("+"), ShiftMask | CommandMask, 24,
            size(17));
    keyStep(QStringLiteral("\u2318- Smaller"), QStringLiteral("-"), CommandMask, 27, size(16));
    keyStep(QStringLiteral("\u23180 Actual Size"), QStringLiteral("0"), CommandMask, 29, size(15));
    // Passes only when the selection spans the whole text, from 0 to its length.
    keyStep(QStringLiteral("\u2318A Select All"), QStringLiteral("a"), CommandMask, 0, [this, tv] {
        const QTextCursor cursor = tv->textCursor();
        const int length = int(text().size());
        if (cursor.selectionStart() == 0 && cursor.selectionEnd() == length) return std::optional<QString>();
        return std::optional<QString>(QStringLiteral("selection {%1, %2}")
                                          .arg(cursor.selectionStart())
                                          .arg(cursor.selectionEnd() - cursor.selectionStart()));
    });
    // Copy writes into the test clipboard, which must hold the whole sheet selected by the step
    // before.
    keyStep(QStringLiteral("\u2318C Copy"), QStringLiteral("c"), CommandMask, 8, [this] {
        const std::optional<QString> copied = m_testClipboard->string();
        if (copied == QStringLiteral("10\n20\n30\n2 * line1")) return std::optional<QString>();
        return std::optional<QString>(QStringLiteral("clipboard ") + copied.value_or(QStringLiteral("nil")));
    });
    // Cut and paste both use the test clipboard, so the paste puts back exactly the copied sheet.
    // The two undos then step back through the paste and then the cut.
    keyStep(QStringLiteral("\u2318X Cut"), QStringLiteral("x"), CommandMask, 7, [this] {
        return text().isEmpty() ? std::nullopt : std::optional<QString>(QStringLiteral("text not cut"));
    });
    keyStep(QStringLiteral("\u2318V Paste"), QStringLiteral("v"), CommandMask, 9,
            expect(QStringLiteral("10\n20\n30\n2 * line1")));
    keyStep(QStringLiteral("\u2318Z undoes Paste"), QStringLiteral("z"), CommandMask, 6, [this] {
        const QString now = text();
        return now.isEmpty() ? std::nullopt : std::optional<QString>(QStringLiteral("text ") + quoted(now));
    });
    keyStep(QStringLiteral("\u2318Z undoes Cut"), QStringLiteral("z"), CommandMask, 6,
            expect(QStringLiteral("10\n20\n30\n2 * line1")));
    // Opens the find bar, which the next step closes again before its own key.
    keyStep(QStringLiteral("\u2318F Find"), QStringLiteral("f"), CommandMask, 3, [nb] {
        return nb->scrollView()->isFindBarVisible()
                   ? std::nullopt
                   : std::optional<QString>(QStringLiteral("find bar not shown"));
    });
    add(
        QStringLiteral("\u2318R Refresh Rates"),
        [this, nb, tv] {
            // The find bar is hidden and focus returned to the editor, so the refresh chord
            // reaches the notebook and not the find field.
            nb->scrollView()->setFindBarVisible(false);
            tv->setFocus(Qt::OtherFocusReason);
            key(QStringLiteral("r"), CommandMask, 15);
        },
        [nb] {
            const auto& state = nb->rates().state();
            // Passes only when the rates state is failed; idle or refreshing is reported as the
            // message.
            if (state.isFailed()) return std::optional<QString>();
            return std::optional<QString>(
                QStringLiteral("rates state ") +
                (state.isIdle() ? QStringLiteral("idle") : QStringLiteral("refreshing")));
        });
    add(
        QStringLiteral("plain key typing reaches the editor"),
        [this] {
            // The caret goes to the end, so the typed k must be the sheet's last character.
            caret(int(text().size()));
            key(QStringLiteral("k"), 0, 40);
        },
        suffix(QStringLiteral("k")));
    keyStep(QStringLiteral("\u21E7\u2318? Help"), QStringLiteral("?"), ShiftMask | CommandMask, 44, [nb] {
        return nb->isHelpShown() ? std::nullopt : std::optional<QString>(QStringLiteral("help not shown"));
    });
    // This step checks nothing, since Help may still be on screen while it closes; the step after
    // it checks.
    keyStep(QStringLiteral("Esc closes Help"), QString(QChar(0x1B)), 0, 53, always);
    add(
        QStringLiteral("Help closed (after close animation)"), [] {},
        [nb] {
            return nb->isHelpShown() ? std::optional<QString>(QStringLiteral("help still shown"))
                                     : std::nullopt;
        });
    // Esc with no Help open must not close or hide the main window.
    keyStep(QStringLiteral("plain Esc without Help is harmless"), QString(QChar(0x1B)), 0, 53, [window] {
        return window->isVisible() ? std::nullopt : std::optional<QString>(QStringLiteral("window gone"));
    });
    // Finds the first visible top-level window titled Settings, or none.
    const auto settingsWindow = []() -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringLiteral("Settings")) return w;
        return nullptr;
    };
    keyStep(QStringLiteral("\u2318, Settings"), QStringLiteral(","), CommandMask, 43, [settingsWindow] {
        QWidget* settings = settingsWindow();
        return settings && QApplication::activeWindow() == settings
                   ? std::nullopt
                   : std::optional<QString>(QStringLiteral("settings not key"));
    });
    // The key goes to Settings while it is key and must still enlarge the editor from 15 to 16.
    // Settings' first editable box must show 16 too.
    keyStep(QStringLiteral("\u2318+ while Settings is key updates its box"), QStringLiteral("="), CommandMask,
            24, [settingsWindow, tv] {
                QWidget* settings = settingsWindow();
                const QList<QLineEdit*> boxes = fields(settings);
                if (!settings || boxes.isEmpty())
                    return std::optional<QString>(QStringLiteral("no settings field"));
                if (tv->fontSize() == 16 && boxes.first()->text().trimmed() == QStringLiteral("16"))
                    return std::optional<QString>();
                return std::optional<QString>(QStringLiteral("size ") + decimal(tv->fontSize()) +
                                              QStringLiteral(", box ") + boxes.first()->text());
            });
    // Sent to Settings while it is key, so only that window closes and the main window stays
    // visible.
    keyStep(QStringLiteral("\u2318W closes Settings only"), QStringLiteral("w"), CommandMask, 13,
            [settingsWindow, window] {
                const bool visible = settingsWindow() != nullptr;
                if (!visible && window->isVisible()) return std::optional<QString>();
                return std::optional<QString>(QStringLiteral("settings visible ") +
                                              (visible ? QStringLiteral("true") : QStringLiteral("false")));
            });
    // commandKey fronts the main window first, so Actual Size reaches the notebook and brings the
    // size from 16 back to 15.
    add(
        QStringLiteral("\u23180 resets size"), [this] { commandKey(QStringLiteral("0"), 29); }, size(15));
    add(
        QStringLiteral("red close button hides the window, app keeps running"),
        [this, window] {
            // The text set here must survive the close and come back with the reopened window.
            setText(QStringLiteral("42 * 2"));
            window->close();
        },
        [window] {
            // The window is hidden, but top-level widgets remain, so the app has not quit.
            if (!window->isVisible() && !QApplication::topLevelWidgets().isEmpty())
                return std::optional<QString>();
            return std::optional<QString>(
                QStringLiteral("window visible ") +
                (window->isVisible() ? QStringLiteral("true") : QStringLiteral("false")));
        });
    add(
        QStringLiteral("app is still running after close"), [] {},
        [] {
            return QCoreApplication::instance() && !QCoreApplication::closingDown()
                       ? std::nullopt
                       : std::optional<QString>(QStringLiteral("app stopped"));
        });
    add(
        QStringLiteral("Dock icon click reopens the notebook"), [this] { app.showNotebook(); },
        [this, window] {
            const QString now = text();
            if (window->isVisible() && now == QStringLiteral("42 * 2")) return std::optional<QString>();
            return std::optional<QString>(
                QStringLiteral("visible ") +
                (window->isVisible() ? QStringLiteral("true") : QStringLiteral("false")) +
                QStringLiteral(", text ") + quoted(now));
        });
    add(
        QStringLiteral("\u2318W closes the notebook window too"),
        [this] { commandKey(QStringLiteral("w"), 13); },
        [window] {
            return window->isVisible() ? std::optional<QString>(QStringLiteral("still visible"))
                                       : std::nullopt;
        });
    add(
        QStringLiteral("Dock icon click brings the closed window back"), [this] { app.showNotebook(); },
        [window] {
            return window->isVisible() ? std::nullopt : std::optional<QString>(QStringLiteral("not shown"));
        });
    // Minimise goes to whichever window is key, which the step before left as the reshown main
    // window.
    keyStep(QStringLiteral("\u2318M Minimize"), QStringLiteral("m"), CommandMask, 46, [window] {
        return window->isMinimized() ? std::nullopt : std::optional<QString>(QStringLiteral("not minimized"));
    });
    add(
        QStringLiteral("restore"), [window] { window->showNormal(); },
        [window] {
            return window->isMinimized() ? std::optional<QString>(QStringLiteral("still minimized"))
                                         : std::nullopt;
        });
    // Passes when no ordinary window is left both visible and unminimised.
    add(
        QStringLiteral("\u2318H Hide"), [this] { commandKey(QStringLiteral("h"), 4); },
        [] {
            return applicationHidden() ? std::nullopt : std::optional<QString>(QStringLiteral("not hidden"));
        });
    add(
        QStringLiteral("unhide"),
        [] {
            // Only minimised ordinary windows are restored here; the check then needs at least one
            // visible and unminimised.
            for (QWidget* w : ordinaryWindows())
                if (w->isMinimized()) w->showNormal();
        },
        [] {
            return applicationHidden() ? std::optional<QString>(QStringLiteral("still hidden"))
                                       : std::nullopt;
        });
}

// The About controller is looked up among the app's direct children only, and it is null until
// About has been opened.
AboutWindowController* ShortcutCheck::about() const {
    return app.findChild<AboutWindowController*>(QString(), Qt::FindDirectChildrenOnly);
}

// Clicks the centre of the About icon, mapped into the About window. It does nothing when either
// the controller or its icon view is missing.
void ShortcutCheck::clickAboutIcon() {
    AboutWindowController* controller = about();
    if (!controller || !controller->iconView()) return;
    QWidget* window = controller->window();
    const QPointF point =
        controller->iconView()->mapTo(window, QRectF(controller->iconView()->rect()).center());
    postMouse(window, Mouse::Down, point, 0);
    postMouse(window, Mouse::Up, point, 0);
}

// The steps run in order on one About window: it opens, plays once, opens and closes the pop-up,
// then reopens and restarts, and play counts build up from 1 to 3. A custom about.gif is written
// to the data directory, checked, and removed again.
void ShortcutCheck::addAboutSteps() {
    const QString gifPath = QDir(app.env().dataDirectory).filePath(QStringLiteral("about.gif"));
    const auto open = [this] { app.showAbout(); };
    const auto close = [this] {
        if (AboutWindowController* controller = about()) controller->close();
    };
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    using Result = std::optional<QString>;
    const Result noAbout = QStringLiteral("no About");

    add(QStringLiteral("About VEXIL opens and the animation starts"), open, [this, flag] {
        AboutWindowController* a = about();
        if (!a || !a->window() || !a->window()->isVisible()) return Result(QStringLiteral("About not shown"));
        const QStringList texts = labels(a->window());
        const bool hasVersion = std::any_of(texts.begin(), texts.end(), [](const QString& t) {
            return t.startsWith(QStringLiteral("Version "));
        });
        // On failure the message lists every label found, each one in quotes.
        if (!texts.contains(QStringLiteral("VEXIL")) || !texts.contains(AboutWindowController::credit()) ||
            !hasVersion) {
            QStringList quotedLabels;
            for (const QString& t : texts)
                quotedLabels.append(u'"' + t + u'"');
            return Result(QStringLiteral("labels [") + quotedLabels.join(QStringLiteral(", ")) + u']');
        }
        const QSize icon = a->iconView()->size();
        // The icon view must be exactly 96 by 96; the sizes are printed with .0 after them.
        if (icon != QSize(96, 96))
            return Result(QStringLiteral("icon view (%1.0, %2.0)").arg(icon.width()).arg(icon.height()));
        if (a->isAnimating() && a->playCount() == 1) return Result();
        return Result(QStringLiteral("animating ") + flag(a->isAnimating()) + QStringLiteral(", plays ") +
                      QString::number(a->playCount()));
    });
    add(
        QStringLiteral("it plays every frame once and rests on the app icon"), [] {},
        [this, flag, noAbout] {
            AboutWindowController* a = about();
            if (!a) return noAbout;
            // After its wait the first play must have stopped after 48 frames shown and be showing
            // the static icon.
            if (!a->isAnimating() && a->framesShown() == 48 && a->isShowingStaticIcon()) return Result();
            return Result(QStringLiteral("animating ") + flag(a->isAnimating()) +
                          QStringLiteral(", frames ") + QString::number(a->framesShown()) +
                          QStringLiteral(", static ") + flag(a->isShowingStaticIcon()));
        },
        2.52);
    // Builds a verify that needs the animation stopped and exactly the expected number of plays.
    const auto plays = [this, noAbout](int expected) {
        return [this, noAbout, expected] {
            AboutWindowController* a = about();
            if (!a) return noAbout;
            if (!a->isAnimating() && a->playCount() == expected) return Result();
            return Result(QStringLiteral("plays ") + QString::number(a->playCount()));
        };
    };
    add(
        QStringLiteral("it doesn't loop"), [] {}, plays(1), 1.0);
    add(
        QStringLiteral("clicking the icon pops up the GIF"), [this] { clickAboutIcon(); },
        [this, flag, noAbout] {
            AboutWindowController* a = about();
            if (!a) return noAbout;
            // When the pop-up is missing, the message says whether a bundled click GIF exists at
            // all.
            if (!a->isPopupShown() || !a->popupView() || !a->popupView()->animates())
                return Result(QStringLiteral("no pop-up (bundled GIF: ") + flag(a->clickGIF().has_value()) +
                              u')');
            // The pop-up's GIF must have 79 frames, counted by QImageReader, and the pop-up must
            // be 240 wide.
            const int frames = QImageReader(*a->clickGIF()).imageCount();
            const int width = a->popupView()->width();
            if (frames == 79 && width == 240) return Result();
            return Result(QStringLiteral("frames %1, width %2.0").arg(frames).arg(width));
        });
    add(
        QStringLiteral("the GIF keeps playing while the pop-up is open"), [] {},
        [this, noAbout] {
            AboutWindowController* a = about();
            if (!a) return noAbout;
            return a->isPopupShown() && a->popupView() && a->popupView()->animates()
                       ? Result()
                       : Result(QStringLiteral("stopped"));
        },
        1.5);
    add(
        QStringLiteral("clicking the icon again closes it"), [this] { clickAboutIcon(); },
        [this] {
            AboutWindowController* a = about();
            return a && a->isPopupShown() ? Result(QStringLiteral("still shown")) : Result();
        },
        0.8);
    add(
        QStringLiteral("the open-page animation didn't replay on click"), [] {},
        [this, noAbout] {
            AboutWindowController* a = about();
            if (!a) return noAbout;
            return a->playCount() == 1 ? Result()
                                       : Result(QStringLiteral("plays ") + QString::number(a->playCount()));
        });
    // The icon click opens the pop-up, and About closes 300 ms later, so the pop-up is open when
    // the close comes.
    add(
        QStringLiteral("closing About also closes an open pop-up"),
        [this, close] {
            clickAboutIcon();
            QTimer::singleShot(300, this, close);
        },
        [this] {
            AboutWindowController* a = about();
            return a && a->isPopupShown() ? Result(QStringLiteral("pop-up left open")) : Result();
        },
        0.8);
    add(
        QStringLiteral("closing and reopening About plays it again"),
        [close, open] {
            close();
            open();
        },
        [this, flag, noAbout] {
            AboutWindowController* a = about();
            if (!a) return noAbout;
            if (a->isAnimating() && a->playCount() == 2) return Result();
            return Result(QStringLiteral("animating ") + flag(a->isAnimating()) + QStringLiteral(", plays ") +
                          QString::number(a->playCount()));
        });
    // The play count rises to 3 and fewer than 11 frames may have been shown, which tells a
    // restart from a play carried on.
    add(QStringLiteral("choosing About while it's open restarts it"), open, [this, noAbout] {
        AboutWindowController* a = about();
        if (!a) return noAbout;
        if (a->isAnimating() && a->playCount() == 3 && a->framesShown() < 11) return Result();
        return Result(QStringLiteral("plays ") + QString::number(a->playCount()) +
                      QStringLiteral(", frames ") + QString::number(a->framesShown()));
    });
    add(
        QStringLiteral("second play also finishes once"), [] {},
        [this, noAbout] {
            AboutWindowController* a = about();
            if (!a) return noAbout;
            if (!a->isAnimating() && a->framesShown() == 48) return Result();
            return Result(QStringLiteral("frames ") + QString::number(a->framesShown()));
        },
        2.52);
    add(
        QStringLiteral("Reduce Motion: no animation, just the icon"),
        [this] {
            // playOnce(true) is the reduced-motion path, and it must leave the static icon with no
            // animation.
            if (AboutWindowController* a = about()) a->playOnce(true);
        },
        [this, flag, noAbout] {
            AboutWindowController* a = about();
            if (!a) return noAbout;
            if (!a->isAnimating() && a->isShowingStaticIcon()) return Result();
            return Result(QStringLiteral("animating ") + flag(a->isAnimating()));
        });
    // The file is written before About is closed and reopened, so the reopened window finds it.
    add(
        QStringLiteral("a custom about.gif plays once instead"),
        [gifPath, close, open] {
            const QByteArray gif = AboutAnimation::makeGIF(96, 4, 0.2);
            QFile file(gifPath);
            if (file.open(QIODevice::WriteOnly)) file.write(gif); // a failed write shows in the check
            file.close();
            close();
            open();
        },
        [this] {
            AboutWindowController* a = about();
            return a && a->isAnimating() ? Result() : Result(QStringLiteral("custom GIF not playing"));
        });
    add(
        QStringLiteral("custom GIF finished after its 4 frames"), [] {},
        [this, gifPath, noAbout] {
            AboutWindowController* a = about();
            Result result;
            if (!a)
                result = noAbout;
            else if (a->isAnimating() || a->framesShown() != 4)
                result = QStringLiteral("frames ") + QString::number(a->framesShown());
            // The GIF is removed whatever the result, so later runs start with the bundled
            // animation.
            QFile::remove(gifPath);
            return result;
        },
        1.2);
    add(QStringLiteral("close About"), close, [this] {
        AboutWindowController* a = about();
        return a && a->window() && a->window()->isVisible() ? Result(QStringLiteral("still visible"))
                                                            : Result();
    });
}

// Opens About from the notebook's own button, closes it and hands focus back to the editor, then
// checks the menu bar's items and shortcuts.
void ShortcutCheck::addClosingSteps() {
    using Result = std::optional<QString>;
    QWidget* window = app.window();
    NotebookController* nb = app.notebook();
    add(
        QStringLiteral("clicking the in-window About icon opens the About window"),
        [window, nb] {
            makeKeyAndOrderFront(window);
            if (QLayout* layout = window->layout()) layout->activate();
            QWidget* button = nb->aboutButton();
            // With no About button nothing is clicked, and the check reports About not shown.
            if (!button) return;
            const QPointF point = button->mapTo(window, QRectF(button->rect()).center());
            postMouse(window, Mouse::Down, point, 0);
            postMouse(window, Mouse::Up, point, 0);
        },
        [this] {
            AboutWindowController* a = about();
            return a && a->window() && a->window()->isVisible() ? Result()
                                                                : Result(QStringLiteral("About not shown"));
        });
    add(
        QStringLiteral("close About and refocus the notebook"),
        [this, window, nb] {
            if (AboutWindowController* a = about()) a->close();
            makeKeyAndOrderFront(window);
            nb->textView()->setFocus(Qt::OtherFocusReason);
        },
        [this, window] {
            AboutWindowController* a = about();
            if (a && a->window() && a->window()->isVisible())
                return Result(QStringLiteral("About still visible"));
            if (QApplication::activeWindow() != window)
                return Result(QStringLiteral("main window isn't key"));
            return Result();
        });
    add(
        QStringLiteral("menu items present: Hide Others \u2325\u2318H, Show All, Zoom, About"), [] {},
        [this] {
            QList<QAction*> all;
            if (auto* menu = app.findChild<MainMenu*>())
                for (QMenu* m : menu->menus())
                    all += items(m);
            // Matches an action by its exact title and, when key is given, by one of its
            // shortcuts. The modifiers come from mask, and an upper-case key adds Shift, so N with
            // the command mask wants Command+Shift+N.
            const auto has = [&all](const QString& title, const QString& key = QString(), quint32 mask = 0) {
                for (QAction* action : all) {
                    if (action->text() != title) continue;
                    if (key.isEmpty()) return true;
                    Qt::KeyboardModifiers mods = modifiers(mask);
                    if (key.at(0).isUpper()) mods |= Qt::ShiftModifier;
                    const QKeySequence wanted(QKeyCombination(mods, Qt::Key(qtKey(key))));
                    if (action->shortcuts().contains(wanted)) return true;
                }
                return false;
            };
            const quint32 cmd = CommandMask, optCmd = OptionMask | CommandMask,
                          ctrlCmd = ControlMask | CommandMask;
            const bool appGroup = has(QStringLiteral("Hide Others"), QStringLiteral("h"), optCmd) &&
                                  has(QStringLiteral("Show All")) && has(QStringLiteral("Zoom")) &&
                                  has(QStringLiteral("About VEXIL")) &&
                                  has(QStringLiteral("Quit VEXIL"), QStringLiteral("q"), cmd) &&
                                  !has(QStringLiteral("Notebook"));
            // The drawer's item may carry either title, Close the Drawer or Open the Drawer, with
            // the same chord.
            const bool drawerGroup = has(QStringLiteral("New Folder"), QStringLiteral("N"), cmd) &&
                                     has(QStringLiteral("New Sheet"), QStringLiteral("n"), cmd) &&
                                     has(QStringLiteral("Search the Drawer"), QStringLiteral("f"), optCmd) &&
                                     (has(QStringLiteral("Close the Drawer"), QStringLiteral("s"), ctrlCmd) ||
                                      has(QStringLiteral("Open the Drawer"), QStringLiteral("s"), ctrlCmd));
            // The groups are checked in this order: the drawer items, then no Pin item, then the
            // app items, then Copy All Results. The first group that fails decides the message.
            if (!drawerGroup) return Result(QStringLiteral("missing item"));
            if (has(QStringLiteral("Pin")))
                return Result(QStringLiteral("missing Drawer or Copy All Results item"));
            if (!appGroup) return Result(QStringLiteral("missing item"));
            if (!has(QStringLiteral("Copy All Results"), QStringLiteral("C"), cmd))
                return Result(QStringLiteral("missing Drawer or Copy All Results item"));
            return Result();
        });
}

} // namespace VexilUI
