/*
 * Tests the snapshot tooling, which turns command-line switches into render options, builds a
 * notebook window holding a fixed sample sheet and sample rate tables, and writes it out as PNG
 * images or as a set of preview files. Option parsing and the sample data are checked as plain
 * functions. The fixture tests then build windows with a temporary scratch folder, where the rates
 * cache is written, and inspect the controller, the page library and the images that result.
 */
#include "ui/selfcheck/Snapshot.h"

#include "core/rates/Providers.h"
#include "core/rates/RatesCacheFile.h"
#include "ui/common/Controls.h"
#include "ui/notebook/NotebookController.h"
#include "ui/notebook/NotebookTextView.h"
#include "ui/shell/MainWindow.h"
#include "ui/storage/PageLibrary.h"
#include "ui/storage/Preferences.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace VexilUI;

namespace {

// Puts a program name in front so the parser reads args as the arguments after argv[0];
// {"--pages"} becomes {"vexil", "--pages"}.
CommandLine::SnapshotSwitches parsed(std::vector<std::string> args) {
    args.insert(args.begin(), "vexil");
    return CommandLine::snapshotSwitches(args);
}

class SnapshotTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The scratch folder does not exist until a window is built, so the last test can use its
    // absence to show that no window was made.
    QString scratch() const { return dir.filePath(QStringLiteral("scratch")); }
    // Hooks are shared across the process; resetting them stops a sidebar factory that captured
    // one test's locals by reference from being called after those locals are gone.
    void TearDown() override { Snapshot::Hooks::shared() = {}; }
};

} // namespace

TEST(SnapshotOptions, SwitchesChangeOnlyTheirFields) {
    struct Case {
        std::vector<std::string> args;
        QSizeF size;
        qint64 font, decimals;
        bool pages, reduce;
        std::optional<QColor> wordmark;
    };
    const QSizeF standard(900, 640);
    // A switch with a missing or unusable value keeps its default. "--font" followed by
    // "--decimals" keeps font 18 while decimals still reads 4. A width without a height keeps 900
    // x 640. A colour with a leading "#" gives no wordmark colour.
    const Case cases[] = {
        {{}, standard, 18, 8, false, false, std::nullopt},
        {{"--font", "-3", "--decimals", "40"}, standard, -3, 40, false, false, std::nullopt},
        {{"--font", "--decimals", "4"}, standard, 18, 4, false, false, std::nullopt},
        {{"--width", "800"}, standard, 18, 8, false, false, std::nullopt},
        {{"--width", "800", "--height", "500"}, {800, 500}, 18, 8, false, false, std::nullopt},
        {{"--pages", "--reduce-transparency"}, standard, 18, 8, true, true, std::nullopt},
        {{"--wordmark-color", "ff8800"}, standard, 18, 8, false, false, QColor::fromRgbF(1, 136 / 255.0f, 0)},
        {{"--wordmark-color", "#ff8800"}, standard, 18, 8, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const Snapshot::Options options = Snapshot::optionsFrom(parsed(c.args));
        // Failures are told apart by the first argument only.
        const std::string label = c.args.empty() ? "defaults" : c.args.front();
        EXPECT_EQ(options.size, c.size) << label;
        EXPECT_EQ(options.fontSize, c.font) << label;
        EXPECT_EQ(options.decimals, c.decimals) << label;
        EXPECT_EQ(options.pages, c.pages) << label;
        EXPECT_EQ(options.reduceTransparency, c.reduce) << label;
        EXPECT_EQ(options.wordmarkColor.has_value(), c.wordmark.has_value()) << label;
        // The has_value check above already reports a mismatch, so colours are compared only when
        // both exist; rgb() leaves alpha out of the comparison.
        if (c.wordmark && options.wordmarkColor) {
            EXPECT_EQ(options.wordmarkColor->rgb(), c.wordmark->rgb());
        }
        // No switch sets the text, the hover line or the caret, so every case must keep their
        // defaults.
        EXPECT_EQ(options.text, Snapshot::sampleText());
        EXPECT_EQ(options.hoverLine, 7);
        EXPECT_TRUE(options.caretAtEnd);
    }
}

TEST(SnapshotData, SampleSheetAndTables) {
    const QStringList lines = Snapshot::sampleText().split(u'\n');
    // Indices start at zero: lines[7] is the eighth line, the same line the default hoverLine of 7
    // points at.
    ASSERT_EQ(lines.size(), 15);
    EXPECT_TRUE(lines[5].isEmpty());
    EXPECT_EQ(lines[7], QStringLiteral("500 x line2"));
    EXPECT_EQ(lines[8], QStringLiteral("$1,200 to EUR   // indicative"));

    const double now = 1'700'000'000;
    const VexilCore::RatesTable fiat = Snapshot::sampleRates(now);
    EXPECT_EQ(fiat.rates.size(), 21);
    EXPECT_EQ(fiat.rate(QStringLiteral("EUR")), 0.9187);
    EXPECT_EQ(fiat.rate(QStringLiteral("CUP")), 24.0);
    // Timestamps are offsets from now. With now = 1,700,000,000 the provider timestamp is
    // 1,699,992,500 and fetchedAt is 1,699,999,400.
    EXPECT_EQ(now - fiat.providerTimestamp, 7500);
    EXPECT_EQ(now - fiat.fetchedAt, 600);
    EXPECT_EQ(fiat.source, VexilCore::RatesProvider::dailyLabel());
    const VexilCore::CryptoTable crypto = Snapshot::sampleCrypto(now);
    EXPECT_EQ(crypto.price(QStringLiteral("BTC")), 83600.0);
    EXPECT_EQ(now - crypto.providerTimestamp, 90);
    EXPECT_EQ(now - crypto.fetchedAt, 60);

    // The cache holds "fiat" first and reads back as the rates service reads it.
    const auto bytes = Snapshot::CacheFile{fiat, crypto}.encode();
    ASSERT_TRUE(bytes);
    // Checking the raw prefix fixes the key order, which a decode round trip alone would not show.
    EXPECT_TRUE(bytes->startsWith("{\"fiat\":{"));
    const auto decoded = VexilCore::RatesCacheFile::decode(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->fiat, fiat);
    EXPECT_EQ(decoded->crypto, crypto);
}

TEST_F(SnapshotTest, WindowShowsTheSampleWithTheSampleRates) {
    Snapshot::Options options;
    // 99 is above the preference's range; the check below expects 30.
    options.fontSize = 99; // clamped by the preference
    const auto made = Snapshot::makeWindow(options, scratch());
    NotebookController& notebook = *made->controller;
    EXPECT_TRUE(QFile::exists(QDir(scratch()).filePath(QStringLiteral("rates.json"))));
    EXPECT_EQ(notebook.prefs().fontSize(), 30);
    EXPECT_EQ(made->window->size(), QSize(900, 640));
    for (const auto& [line, value] : {std::pair(8, "1,102.44"), std::pair(9, "3,840.17")}) {
        const std::optional<QString> shown = notebook.shownValue(line);
        ASSERT_TRUE(shown) << line;
        EXPECT_TRUE(shown->contains(QLatin1String(value))) << shown->toStdString();
    }
    EXPECT_EQ(notebook.textView()->hoveredLine(), 7);
    // With caretAtEnd, the selection starts at the length of the sample text.
    EXPECT_EQ(notebook.textView()->selectedRange().location, Snapshot::sampleText().size());
    EXPECT_FALSE(notebook.tintView()->solid());
    EXPECT_TRUE(notebook.effectView()->isHidden());
    // The window must be either not visible or shown with WA_DontShowOnScreen, so nothing appears
    // on the user's screen.
    EXPECT_FALSE(made->window->isVisible() && !made->window->testAttribute(Qt::WA_DontShowOnScreen));
}

TEST_F(SnapshotTest, EmptySheetReducedTransparencyAndNoHover) {
    Snapshot::Options options;
    options.text.clear();
    options.hoverLine.reset();
    options.reduceTransparency = true;
    const auto made = Snapshot::makeWindow(options, scratch());
    EXPECT_EQ(made->controller->textView()->selectedRange().location, 0);
    EXPECT_FALSE(made->controller->textView()->hoveredLine());
    EXPECT_TRUE(made->controller->tintView()->solid());
    EXPECT_TRUE(made->controller->textView()->items().empty());
}

TEST_F(SnapshotTest, PagesListFourSheetsWithTheLastSelectedThroughTheDrawerHook) {
    std::optional<qreal> headerTop;
    PageLibrary* seen = nullptr;
    // The factory records the library it is given and returns a sidebar whose third member
    // receives the header top. Both results are captured by reference into locals, which is why
    // TearDown clears the hook.
    Snapshot::Hooks::shared().makeSidebar = [&](PageLibrary& library, NotebookController&) {
        seen = &library;
        return Snapshot::Hooks::Sidebar{new QWidget, nullptr, [&](qreal top) { headerTop = top; }};
    };
    Snapshot::Options options;
    options.pages = true;
    const auto made = Snapshot::makeWindow(options, scratch());
    ASSERT_TRUE(made->library);
    EXPECT_EQ(seen, made->library.get());
    QStringList names;
    for (const PageLibrary::Page& page : made->library->pages())
        names << page.name;
    EXPECT_EQ(names, (QStringList{"Freelance hours", "Japan trip", "Groceries", "Weekend in Lisbon"}));
    EXPECT_EQ(made->library->selectedID(), made->library->pages().constLast().id);
    EXPECT_EQ(made->library->pages().constLast().color, QStringLiteral("DFFF57"));
    // The window reports a header top of 36 to the sidebar's callback.
    EXPECT_EQ(headerTop, 36);
    EXPECT_TRUE(made->controller->sidebarView());
    // The notebook still shows the options' text, not the sheet's file.
    EXPECT_EQ(made->controller->textView()->canonicalText(), Snapshot::sampleText());
}

TEST_F(SnapshotTest, RenderWritesThePngWithMarginsAroundTheWindow) {
    struct Case {
        QSizeF size;
        bool reduce;
        bool pages;
    };
    // The second case covers a smaller size together with reduced transparency and the pages
    // sidebar.
    for (const Case& c : {Case{{900, 640}, false, false}, Case{{600, 400}, true, true}}) {
        Snapshot::Options options;
        options.size = c.size;
        options.reduceTransparency = c.reduce;
        options.pages = c.pages;
        const QString out = dir.filePath(QStringLiteral("out.png"));
        Snapshot::render(options, out, scratch());
        QImage image(out);
        ASSERT_FALSE(image.isNull());
        // A 48-pixel margin on each side adds 96 to each dimension: 900 x 640 gives 996 x 736, and
        // 600 x 400 gives 696 x 496.
        EXPECT_EQ(image.size(), (c.size + QSizeF(96, 96)).toSize());
        // The backdrop shows in the margin, opaque.
        EXPECT_EQ(qAlpha(image.pixel(2, 2)), 255);
    }
}

TEST_F(SnapshotTest, WriteErrorsAreTheFileSystemsNotSnapshotErrors) {
    // The folder "missing" is never created, so writing the PNG fails.
    const QString out = dir.filePath(QStringLiteral("missing/out.png"));
    try {
        Snapshot::render(Snapshot::Options(), out, scratch());
        FAIL() << "no error";
    } catch (const Snapshot::Error& error) {
        // The error must carry the file system's domain rather than the snapshot domain, and its
        // description must name the file.
        EXPECT_NE(error.domain(), QStringLiteral("Snapshot"));
        EXPECT_TRUE(error.description().contains(QStringLiteral("out.png")));
    }
    EXPECT_EQ(Snapshot::Error::snapshot(2).description(),
              QStringLiteral("The operation couldn\u2019t be completed. (Snapshot error 2.)"));
}

TEST_F(SnapshotTest, PreviewSetWritesTenFilesAndOverwritesThem) {
    const QString out = dir.filePath(QStringLiteral("previews/nested"));
    // The second run must overwrite the first, leaving the same ten files. The nested folder is
    // created on demand.
    for (int run = 0; run < 2; ++run)
        Snapshot::renderPreviewSet(out, scratch());
    QStringList files = QDir(out).entryList(QDir::Files, QDir::Name);
    QStringList expected = Snapshot::previewFileNames();
    expected.sort();
    EXPECT_EQ(files, expected);
    EXPECT_EQ(files.size(), 10);
    // The sizes are the window size plus the 96-pixel margin: 520 x 360 gives 616 x 456, and 900 x
    // 640 gives 996 x 736.
    EXPECT_EQ(QImage(QDir(out).filePath("6-minimum-window.png")).size(), QSize(616, 456));
    EXPECT_EQ(QImage(QDir(out).filePath("1-main-18pt.png")).size(), QSize(996, 736));
    EXPECT_TRUE(QFile(QDir(out).filePath("about-animation.gif")).size() > 0);
}

TEST_F(SnapshotTest, PreviewSetBelowARegularFileFailsBeforeRendering) {
    QFile file(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A regular file sits where a parent folder is needed; the call must throw before it builds
    // any window.
    EXPECT_THROW(Snapshot::renderPreviewSet(dir.filePath(QStringLiteral("plain/previews")), scratch()),
                 Snapshot::Error);
    EXPECT_FALSE(QDir(scratch()).exists()); // no window was built
}
