// What a sheet's save costs the thread that asks for it: written on the save thread, against written
// there and then (a flush), on a 5 MB sheet.
#include "bench/ui/BenchSheets.h"
#include "ui/storage/NoteStore.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

using VexilUI::NoteStore;

void BM_SaveAsked(benchmark::State& state, bool inBackground) {
    QTemporaryDir dir;
    const QString text = VexilUI::BenchSheets::shortLinesOf(5 << 20);
    NoteStore store(dir.filePath(QStringLiteral("sheet.txt")));
    store.load();
    QElapsedTimer clock;
    for (auto _ : state) {
        store.textDidChange([&text] { return text; });
        clock.start();
        if (inBackground)
            store.saveInBackground();
        else
            store.flush();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        store.waitForSave();
        if (store.status() != NoteStore::Status::saved()) state.SkipWithError("not saved");
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_SaveAsked, OnTheSaveThread, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveAsked, Flushed, false)->UseManualTime()->Unit(benchmark::kMillisecond);
