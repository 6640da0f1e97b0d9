// What a user waits for on a big sheet: the program's start with the sheet in its data folder, up to
// the window's first frame, and a move of the pointer over the results column.
#include "bench/ui/BenchSheets.h"
#include "ui/notebook/NotebookController.h"
#include "ui/notebook/NotebookTextView.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/AppEnvironment.h"
#include "ui/shell/MainWindow.h"
#include "ui/storage/IntStore.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace VexilUI;

namespace {

// A data folder holding one sheet file and nothing else, as a user's folder after a while.
bool writeDataFolder(const QTemporaryDir& dir, const QString& text) {
    if (!QDir(dir.path()).mkpath(QStringLiteral("pages"))) return false;
    QFile file(dir.filePath(QStringLiteral("pages/6F9619FF-8B86-D011-B42D-00C04FC964FF.txt")));
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

std::unique_ptr<AppDelegate> launch(const QTemporaryDir& dir) {
    AppEnvironment env;
    env.dataDirectory = dir.path();
    env.prefsStore = std::make_shared<MemoryIntStore>();
    env.isolated = true;
    auto app = std::make_unique<AppDelegate>(std::move(env));
    app->applicationDidFinishLaunching();
    return app;
}

bool shown(AppDelegate& app) {
    if (!QTest::qWaitForWindowExposed(app.window())) return false;
    app.notebook()->textView()->viewport()->repaint();
    return true;
}

// Where the editor's middle is on the screen once the window is up: the pointer waits there while
// the program starts, as it does when a user starts it from a launcher over the window's place.
std::optional<QPoint> editorCentre() {
    QTemporaryDir dir;
    if (!writeDataFolder(dir, QStringLiteral("1"))) return std::nullopt;
    const std::unique_ptr<AppDelegate> app = launch(dir);
    if (!shown(*app)) return std::nullopt;
    QWidget* viewport = app->notebook()->textView()->viewport();
    return viewport->mapToGlobal(viewport->rect().center());
}

// The resident memory of this process in megabytes, as /proc tells it; 0 where it cannot be read.
double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// Lets the sheet just opened draw itself and finish what it does between events, as it does while a
// user starts reading.
void settle(NotebookTextView* view) {
    view->viewport()->repaint();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void openSheet(benchmark::State& state, const QString& text) {
    const std::optional<QPoint> pointer = editorCentre();
    if (!pointer) {
        state.SkipWithError("window not exposed");
        return;
    }
    // The last window and its folder go while the clock is stopped: closing is not opening.
    std::unique_ptr<AppDelegate> app;
    std::unique_ptr<QTemporaryDir> dir;
    for (auto _ : state) {
        state.PauseTiming();
        app.reset();
        dir = std::make_unique<QTemporaryDir>();
        if (!writeDataFolder(*dir, text)) {
            state.SkipWithError("data folder not written");
            return;
        }
        QCursor::setPos(*pointer);
        state.ResumeTiming();
        app = launch(*dir);
        if (!shown(*app)) {
            state.SkipWithError("window not exposed");
            return;
        }
    }
    // The memory of the sheet as a user has it open, measured once everything between events is done.
    if (app) {
        settle(app->notebook()->textView());
        state.counters["rssMB"] = residentMegabytes();
    }
    app.reset();
    state.counters["lines"] = double(text.count(u'\n') + 1);
    state.counters["bytes"] = double(text.toUtf8().size());
}

void BM_OpenMixedSheetInWindow(benchmark::State& state) {
    openSheet(state, BenchSheets::mixedSheetOf(int(state.range(0))));
}

// Short lines and no blank line: one block of summaries, and many lines to the megabyte.
void BM_OpenShortLinesInWindow(benchmark::State& state) {
    openSheet(state, BenchSheets::shortLinesOf(int(state.range(0))));
}

// The pointer goes to and fro over three places in the results column on screen: a result, the
// spacing below its line and the next result. Every move is hit-tested, changes the hover, redraws
// the pill and is followed by the tooltip, as while a user reads the results with a tooltip shown.
// A sheet opens at its end, where its caret is; the view at the top is the other end of the text.
void hoverResults(benchmark::State& state, bool atEnd) {
    QTemporaryDir dir;
    if (!writeDataFolder(dir, BenchSheets::mixedSheetOf(int(state.range(0))))) {
        state.SkipWithError("data folder not written");
        return;
    }
    const std::unique_ptr<AppDelegate> app = launch(dir);
    QWidget* window = app->window();
    if (!shown(*app)) {
        state.SkipWithError("window not exposed");
        return;
    }
    NotebookTextView* view = app->notebook()->textView();
    // A sheet open for a while has drawn what it shows.
    settle(view);
    view->moveCursor(atEnd ? QTextCursor::End : QTextCursor::Start);
    window->activateWindow();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window)) {
        state.SkipWithError("window not active");
        return;
    }
    view->viewport()->repaint();
    const QPointF scroll = view->viewPoint(QPointF(0, 0));
    const QRectF visible(scroll, QSizeF(view->viewport()->size()));
    std::vector<QRectF> results;
    const auto look = [&](const auto& item) {
        if (const std::optional<QRectF> rect = view->resultRect(item.first); rect && visible.contains(*rect))
            results.push_back(rect->translated(-scroll));
        return results.size() == 2;
    };
    if (atEnd)
        std::find_if(view->items().rbegin(), view->items().rend(), look);
    else
        std::find_if(view->items().begin(), view->items().end(), look);
    if (results.size() < 2) {
        state.SkipWithError("no results on screen");
        return;
    }
    std::sort(results.begin(), results.end(),
              [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    const QPoint points[] = {results[0].center().toPoint(),
                             QPointF(results[0].center().x(), results[0].bottom() + 2).toPoint(),
                             results[1].center().toPoint()};
    size_t next = 0;
    qint64 hovered = 0;
    for (auto _ : state) {
        // Straight to the editor, as the window delivers a move, then whatever it asks to redraw.
        const QPoint at = points[next];
        const QPoint global = view->viewport()->mapToGlobal(at);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(global), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
        QHelpEvent tip(QEvent::ToolTip, at, global);
        QCoreApplication::sendEvent(view->viewport(), &tip);
        QCoreApplication::processEvents();
        if (view->hoveredLine()) ++hovered;
        next = (next + 1) % std::size(points);
    }
    QToolTip::hideText();
    if (hovered == 0) state.SkipWithError("the pointer never hovered a result");
    state.counters["hovered"] = double(hovered) / double(std::max<qint64>(state.iterations(), 1));
    state.counters["lines"] = double(state.range(0));
}

void BM_HoverResultsAtEnd(benchmark::State& state) {
    hoverResults(state, true);
}

void BM_HoverResultsAtTop(benchmark::State& state) {
    hoverResults(state, false);
}

} // namespace

BENCHMARK(BM_OpenMixedSheetInWindow)
    ->Arg(2500)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_OpenShortLinesInWindow)
    ->Arg(1 << 20)
    ->Arg(5 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_HoverResultsAtEnd)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverResultsAtTop)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
