// One keystroke on a long sheet, with the caret and the view at its top, middle or end: the edit,
// re-evaluation, colouring, results and a synchronous repaint of the editor with its overlay; and a
// sheet's start to its first frame.
#include "bench/ui/BenchSheets.h"
#include "core/rates/RatesService.h"
#include "ui/notebook/FindBar.h"
#include "ui/notebook/HelpContent.h"
#include "ui/notebook/NotebookController.h"
#include "ui/notebook/NotebookScrollView.h"
#include "ui/notebook/NotebookTextView.h"
#include "ui/notebook/Pasteboard.h"
#include "ui/selfcheck/Snapshot.h"
#include "ui/shell/AppEnvironment.h"
#include "ui/storage/IntStore.h"
#include "ui/storage/NoteStore.h"
#include "ui/storage/Preferences.h"

#include <QAbstractTextDocumentLayout>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <benchmark/benchmark.h>

using namespace VexilUI;
using BenchSheets::mixedSheetOf;

namespace {

QString sheetOf(int lines) {
    static const char* const pattern[] = {
        "# Budget",         "rent = 1200", "food = 320.50", "rent + food",
        "12 * 3.5",         "(4 + 6) / 3", "2 ^ 10",        "",
        "1000 - 1 - 2 - 3", "total",       "// a comment",  "",
        "3.14159 * 2 * 2",  "17 / 4",
    };
    QStringList list;
    for (int i = 0; i < lines; ++i)
        list << QString::fromLatin1(pattern[i % std::size(pattern)]);
    return list.join(u'\n');
}

// One line without a blank: "1+1+1...".
QString longLineOf(int characters) {
    QString line = QStringLiteral("1");
    while (line.size() + 2 <= characters)
        line += QStringLiteral("+1");
    return line;
}

struct Harness {
    QTemporaryDir dir;
    std::shared_ptr<Preferences> prefs = std::make_shared<Preferences>(std::make_shared<MemoryIntStore>());
    std::shared_ptr<NoteStore> notes = std::make_shared<NoteStore>(dir.filePath(QStringLiteral("sheet.txt")));
    std::shared_ptr<VexilCore::RatesService> rates = std::make_shared<VexilCore::RatesService>(
        dir.filePath(QStringLiteral("rates.json")), std::make_shared<OfflineFetcher>());
    std::unique_ptr<NotebookController> controller;
    QWidget window;

    Harness() {
        notes->setSaveDelay(3600); // the save timer never fires during the run
        controller = std::make_unique<NotebookController>(prefs, notes, rates);
        controller->pasteboard = std::make_shared<MemoryPasteboard>();
        controller->now = [] { return 1717502400.0; };
        window.resize(900, 700);
        controller->rootView()->setParent(&window);
        controller->rootView()->setGeometry(window.rect());
    }
    ~Harness() { controller->rootView()->setParent(nullptr); }
};

// Shows the harness's window and waits until it is exposed; a run that can't show it is skipped.
bool shown(Harness& h, benchmark::State& state) {
    h.window.show();
    if (QTest::qWaitForWindowExposed(&h.window)) return true;
    state.SkipWithError("window not exposed");
    return false;
}

// Start to first frame: a controller and its window, the sheet set, shown and painted once.
void BM_OpenToFirstFrame(benchmark::State& state, QString (*make)(int)) {
    const QString text = make(int(state.range(0)));
    for (auto _ : state) {
        Harness h;
        h.controller->setText(text);
        h.window.show();
        if (!QTest::qWaitForWindowExposed(&h.window)) {
            state.SkipWithError("window not exposed");
            return;
        }
        h.controller->textView()->viewport()->repaint();
    }
    state.counters["lines"] = double(state.range(0));
}

// Where the caret is, and the view with it: at the top of the sheet, in its middle, or at its end
// (where a sheet opens).
enum class Caret { Top, Middle, End };

// The caret at the end of a line whose text is the pattern's fifth ("12 * 3.5" on sheetOf's sheets),
// near the place asked; on another sheet, the end of the line there.
int caretLine(int lines, Caret where) {
    switch (where) {
    case Caret::Top:
        return std::min(4, lines - 1);
    case Caret::Middle:
        return lines / 2 + 4 - (lines / 2) % 14;
    case Caret::End:
        return lines < 5 ? lines - 1 : lines - 1 - (lines - 1 - 4) % 14;
    }
    return 0;
}

// Two keys typed in turn, the first and then the one that takes it back, with the caret in the line
// asked for, `column` characters in (at its end when negative).
void typeInTurn(benchmark::State& state, QString (*make)(int), Caret where, int column, Qt::Key first,
                Qt::Key second) {
    Harness h;
    NotebookController& controller = *h.controller;
    QWidget& window = h.window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("window not exposed");
        return;
    }
    NotebookTextView* view = controller.textView();
    const int lines = int(state.range(0));
    controller.setText(make(lines));
    // A sheet open for a while is laid out to its end: keystrokes are timed on that.
    view->document()->documentLayout()->documentSize();
    const QTextBlock block = view->document()->findBlockByNumber(caretLine(lines, where));
    view->setSelectedRange({block.position() + (column < 0 ? block.length() - 1 : column), 0});
    view->viewport()->repaint();

    bool firstKey = true;
    for (auto _ : state) {
        QTest::keyClick(view, firstKey ? first : second);
        firstKey = !firstKey;
        view->viewport()->repaint();
    }
    state.counters["lines"] = lines;
}

void BM_KeystrokeOn(benchmark::State& state, QString (*make)(int), Caret where) {
    typeInTurn(state, make, where, -1, Qt::Key_5, Qt::Key_Backspace);
}

// A line broken in two and joined again in the middle of the sheet, between "12" and " * 3.5" (both
// halves read as lines of their own): every line below moves, in the text, the engine and the results
// column.
void BM_ReturnOnSheet(benchmark::State& state) {
    typeInTurn(state, sheetOf, Caret::Middle, 2, Qt::Key_Return, Qt::Key_Backspace);
}

void BM_KeystrokeOnMixedSheet(benchmark::State& state) {
    BM_KeystrokeOn(state, mixedSheetOf, Caret::Middle);
}

// Return at the end of a line in the middle of the sheet and its undoing by Backspace, as a user breaks
// a long sheet of everyday lines: below it move the lines, their results and the error summaries that
// name lines.
void BM_ReturnOnMixedSheet(benchmark::State& state) {
    typeInTurn(state, mixedSheetOf, Caret::Middle, -1, Qt::Key_Return, Qt::Key_Backspace);
}

// The end of the last line, where the caret of a sheet just opened is.
void BM_KeystrokeOnMixedSheetAtEnd(benchmark::State& state) {
    BM_KeystrokeOn(state, mixedSheetOf, Caret::End);
}

void BM_OpenMixedSheet(benchmark::State& state) {
    BM_OpenToFirstFrame(state, mixedSheetOf);
}

// One 100,000-character line: opened, and a keystroke at its end.
void BM_OpenLongLine(benchmark::State& state) {
    BM_OpenToFirstFrame(state, longLineOf);
}

void BM_KeystrokeOnLongLine(benchmark::State& state) {
    Harness h;
    if (!shown(h, state)) return;
    NotebookTextView* view = h.controller->textView();
    h.controller->setText(longLineOf(int(state.range(0))));
    view->document()->documentLayout()->documentSize();
    view->setSelectedRange({view->document()->characterCount() - 1, 0});
    view->viewport()->repaint();
    bool add = true;
    for (auto _ : state) {
        QTest::keyClick(view, add ? Qt::Key_Plus : Qt::Key_Backspace);
        add = !add;
        view->viewport()->repaint();
    }
}

void BM_KeystrokeOnSheet(benchmark::State& state) {
    BM_KeystrokeOn(state, sheetOf, Caret::Middle);
}

void BM_KeystrokeOnSheetViewAtTop(benchmark::State& state) {
    BM_KeystrokeOn(state, sheetOf, Caret::Top);
}

void BM_KeystrokeOnSheetViewAtEnd(benchmark::State& state) {
    BM_KeystrokeOn(state, sheetOf, Caret::End);
}

// The find bar open on an everyday sheet viewed in its middle, searching "in": a letter typed in its
// field and taken back ("inc", "in"), or a key typed in the sheet while it marks its matches.
void findInTurn(benchmark::State& state, bool inField) {
    Harness h;
    if (!shown(h, state)) return;
    NotebookTextView* view = h.controller->textView();
    const int lines = int(state.range(0));
    h.controller->setText(mixedSheetOf(lines));
    view->document()->documentLayout()->documentSize();
    const QTextBlock block = view->document()->findBlockByNumber(lines / 2);
    view->setSelectedRange({block.position(), 0});
    h.controller->setFindBarVisible(true);
    FindBar* bar = h.controller->scrollView()->findBar();
    QTest::keyClicks(bar->field(), QStringLiteral("in"));
    QWidget* target = inField ? static_cast<QWidget*>(bar->field()) : view;
    if (!inField) view->setSelectedRange({view->selectedRange().location, 0});
    view->viewport()->repaint();
    bool firstKey = true;
    for (auto _ : state) {
        QTest::keyClick(target, firstKey ? Qt::Key_C : Qt::Key_Backspace);
        firstKey = !firstKey;
        view->viewport()->repaint();
    }
    state.counters["matches"] = bar->matchCount();
}

void BM_FindFieldKeyOnMixedSheet(benchmark::State& state) {
    findInTurn(state, true);
}

void BM_KeystrokeOnMixedSheetWhileFinding(benchmark::State& state) {
    findInTurn(state, false);
}

} // namespace

BENCHMARK(BM_KeystrokeOnSheet)->Arg(100)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeOnSheetViewAtTop)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeOnSheetViewAtEnd)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReturnOnSheet)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeOnMixedSheet)->Arg(1000)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReturnOnMixedSheet)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeOnMixedSheetAtEnd)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindFieldKeyOnMixedSheet)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeOnMixedSheetWhileFinding)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMixedSheet)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KeystrokeOnLongLine)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_OpenLongLine)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
