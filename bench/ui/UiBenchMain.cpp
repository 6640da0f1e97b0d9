#include "bench/ui/BenchSheets.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <cstring>

namespace {

// Whole lines of the mixed sheet, to about the size asked in bytes: what a paste puts in.
QString clipOf(int bytes) {
    QString text = VexilUI::BenchSheets::mixedSheetOf(200000);
    text.truncate(text.lastIndexOf(u'\n', bytes));
    return text;
}

QString readText(const char* path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Holds the file's text on the clipboard until ended, for the real program to paste.
int holdClipboard(QApplication& app, const char* path) {
    QGuiApplication::clipboard()->setText(readText(path));
    std::printf("holding\n");
    std::fflush(stdout);
    return app.exec();
}

// A layout that lays nothing out: the document's own cost alone.
class NoLayout : public QAbstractTextDocumentLayout {
public:
    using QAbstractTextDocumentLayout::QAbstractTextDocumentLayout;
    void draw(QPainter*, const PaintContext&) override {}
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }

protected:
    void documentChanged(int, int, int) override {}
};

// What QTextDocument alone takes to take the file's text in through a cursor, to give it all up (select
// all and delete), and to take it in again (an undo), in milliseconds, as the editor does each.
int timeDocument(const char* path) {
    const QString text = readText(path);
    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    doc.setDocumentLayout(new NoLayout(&doc));
    QElapsedTimer clock;
    const auto putIn = [&] {
        clock.start();
        QTextCursor cursor(&doc);
        cursor.beginEditBlock();
        cursor.insertText(text);
        cursor.endEditBlock();
        return clock.elapsed();
    };
    const qint64 in = putIn();
    clock.start();
    QTextCursor all(&doc);
    all.select(QTextCursor::Document);
    all.beginEditBlock();
    all.removeSelectedText();
    all.endEditBlock();
    const qint64 out = clock.elapsed();
    const qint64 again = putIn();
    std::printf("%lld %lld %lld\n", static_cast<long long>(in), static_cast<long long>(out),
                static_cast<long long>(again));
    return 0;
}

// The benchmarks' sheets as files, so the real program can be timed on the very same text.
int writeSheets(const QString& folder) {
    using namespace VexilUI::BenchSheets;
    const std::pair<const char*, QString> sheets[] = {
        {"mixed-1000.txt", mixedSheetOf(1000)},         {"mixed-2500.txt", mixedSheetOf(2500)},
        {"mixed-10000.txt", mixedSheetOf(10000)},       {"mixed-20000.txt", mixedSheetOf(20000)},
        {"mixed-50000.txt", mixedSheetOf(50000)},       {"short-1MB.txt", shortLinesOf(1 << 20)},
        {"short-5MB.txt", shortLinesOf(5 << 20)},       {"mixed-200000.txt", mixedSheetOf(200000)},
        {"tall-1600000.txt", numberedLinesOf(1600000)}, {"paste-2MB.txt", clipOf(2 << 20)},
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
    if (argc == 3 && std::strcmp(argv[1], "--hold-clipboard") == 0) return holdClipboard(app, argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--time-document") == 0) return timeDocument(argv[2]);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
