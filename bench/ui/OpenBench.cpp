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
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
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

// The pointer goes back and forth between two results near the top of the window; every move is
// hit-tested, changes the hover and redraws the pill.
void BM_HoverResults(benchmark::State& state) {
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
    // A sheet open for a while is laid out to its end and shows its caret there; the pointer then
    // moves over the results at the top.
    view->document()->documentLayout()->documentSize();
    QCoreApplication::processEvents();
    view->moveCursor(QTextCursor::Start);
    window->activateWindow();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window)) {
        state.SkipWithError("window not active");
        return;
    }
    view->viewport()->repaint();
    std::vector<QPoint> points;
    const QPointF scroll = view->viewPoint(QPointF(0, 0));
    for (const auto& [line, item] : view->items()) {
        if (points.size() == 2) break;
        if (const std::optional<QRectF> rect = view->resultRect(line))
            points.push_back((rect->center() - scroll).toPoint());
    }
    if (points.size() < 2) {
        state.SkipWithError("no results on screen");
        return;
    }
    size_t next = 0;
    qint64 hovered = 0;
    for (auto _ : state) {
        // Straight to the editor, as the window delivers a move, then whatever it asks to redraw.
        QMouseEvent move(QEvent::MouseMove, QPointF(points[next]),
                         QPointF(view->viewport()->mapToGlobal(points[next])), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
        QCoreApplication::processEvents();
        if (view->hoveredLine()) ++hovered;
        next = 1 - next;
    }
    if (hovered == 0) state.SkipWithError("the pointer never hovered a result");
    state.counters["hovered"] = double(hovered) / double(std::max<qint64>(state.iterations(), 1));
    state.counters["lines"] = double(state.range(0));
}

} // namespace

BENCHMARK(BM_OpenMixedSheetInWindow)
    ->Arg(2500)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_OpenShortLinesInWindow)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HoverResults)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
