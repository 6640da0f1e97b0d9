#include "bench/ui/BenchSheets.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <cstdio>
#include <cstring>

namespace {

// The benchmarks' sheets as files, so the real program can be timed on the very same text.
int writeSheets(const QString& folder) {
    using namespace VexilUI::BenchSheets;
    const std::pair<const char*, QString> sheets[] = {
        {"mixed-1000.txt", mixedSheetOf(1000)},   {"mixed-2500.txt", mixedSheetOf(2500)},
        {"mixed-10000.txt", mixedSheetOf(10000)}, {"mixed-20000.txt", mixedSheetOf(20000)},
        {"mixed-50000.txt", mixedSheetOf(50000)}, {"short-1MB.txt", shortLinesOf(1 << 20)},
        {"short-5MB.txt", shortLinesOf(5 << 20)},
    };
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 1;
    }
    for (const auto& [name, text] : sheets) {
        QFile file(QDir(folder).filePath(QLatin1String(name)));
        const QByteArray bytes = text.toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // No display needed: the widgets draw into off-screen buffers.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (argc == 3 && std::strcmp(argv[1], "--write-sheets") == 0)
        return writeSheets(QString::fromLocal8Bit(argv[2]));
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
