#include "ViewFixture.h"

#include "ui/common/Theme.h"
#include "ui/notebook/Pasteboard.h"
#include "ui/notebook/TextViewGeometry.h"
#include "ui/notebook/TextViewLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextFrame>

#include <cmath>
#include <numeric>
#include <random>

using namespace VexilUI;
using VexilCore::TextRange;
namespace G = VexilUI::TextGeometry;

class NotebookTextViewGeometry : public ViewFixture, public ::testing::WithParamInterface<int> {};

TEST_P(NotebookTextViewGeometry, GutterColumnAndContainerFollowTheFontSize) {
    const qreal s = GetParam();
    makeView(s);
    ASSERT_EQ(view->viewWidth(), 800);
    EXPECT_EQ(view->fontSize(), s);
    EXPECT_EQ(view->smallFont().pixelSize(), Theme::smallFontPixelSize(s));
    const qreal advance = QFontMetricsF(view->smallFont()).horizontalAdvance(u'8');
    EXPECT_DOUBLE_EQ(view->digitAdvance(), advance);

    const qreal gutter = std::ceil(2 * advance + 1.7 * s);
    EXPECT_EQ(view->gutterWidth(), gutter);
    const qreal results = std::round(800 * 0.372);
    EXPECT_EQ(view->resultsWidth(), results);
    EXPECT_EQ(view->dividerX(), 800 - results);
    EXPECT_EQ(view->resultsLeft(), 800 - results + std::round(std::round(1.1 * s) * 0.8));
    const qreal container = 800 - gutter - results - std::round(1.1 * s);
    EXPECT_EQ(view->containerWidth(), container);
    // The lines wrap exactly there, right of the gutter, below the top inset.
    const TextViewLayout::Geometry& geometry = view->textLayout()->geometry();
    EXPECT_EQ(geometry.width, container);
    EXPECT_EQ(geometry.left, gutter);
    EXPECT_EQ(geometry.inset, std::round(0.7 * s));

    view->setSheetText("1 + 1\nsome words\n\nlast");
    const auto metrics = view->lineMetrics();
    ASSERT_EQ(metrics.size(), 4u);
    const qreal spacing = std::round(0.42 * s);
    for (size_t i = 0; i < metrics.size(); ++i) {
        EXPECT_EQ(metrics[i].index, int(i));
        EXPECT_EQ(metrics[i].rect.left(), gutter);
        EXPECT_EQ(metrics[i].rect.width(), container);
        EXPECT_DOUBLE_EQ(metrics[i].baseline - metrics[i].rect.top(),
                         metrics[0].baseline - metrics[0].rect.top());
        if (i > 0) {
            EXPECT_DOUBLE_EQ(metrics[i].rect.top(), metrics[i - 1].rect.bottom()) << i;
        }
    }
    EXPECT_EQ(metrics[0].rect.top(), std::round(0.7 * s));
    // The row height holds the line spacing, which the layout adds after every row.
    const QTextLine row = view->document()->firstBlock().layout()->lineAt(0);
    EXPECT_DOUBLE_EQ(metrics[0].rect.height(), row.height() + spacing);
    EXPECT_GT(metrics[1].textMaxX, metrics[0].textMaxX);
    EXPECT_EQ(metrics[2].textMaxX, gutter);
}

INSTANTIATE_TEST_SUITE_P(FontSizes, NotebookTextViewGeometry, ::testing::Values(11, 15, 18, 30));

class NotebookTextViewTest : public ViewFixture {
protected:
    void SetUp() override { makeView(15); }

    // Every line starts one row and the spacing below the one before it.
    void expectPitch(qreal spacing) {
        const TextViewLayout* layout = view->textLayout();
        const QTextBlock first = view->document()->firstBlock();
        const qreal row = layout->ensureLaidOut(first)->lineAt(0).height();
        EXPECT_EQ(view->pitch(), row + spacing);
        for (QTextBlock b = first; b.isValid(); b = b.next())
            EXPECT_EQ(layout->blockBoundingRect(b).top(),
                      layout->lineTop(first) + b.blockNumber() * (row + spacing))
                << b.blockNumber();
    }
};

TEST_F(NotebookTextViewTest, GutterGrowsWithTheNumberOfLines) {
    const qreal advance = view->digitAdvance();
    const struct { int lines, digits; } cases[] = {{1, 2}, {9, 2}, {10, 2}, {99, 2}, {100, 3}, {1000, 4}};
    for (const auto& c : cases) {
        view->setSheetText(QString("x\n").repeated(c.lines - 1));
        EXPECT_EQ(view->lineCount(), c.lines);
        EXPECT_EQ(view->gutterWidth(), std::ceil(c.digits * advance + 25.5)) << c.lines;
        EXPECT_EQ(view->textLayout()->geometry().left, view->gutterWidth());
    }
}

TEST_F(NotebookTextViewTest, EmptySheetHasOneLineWithAMetric) {
    view->setSheetText("");
    EXPECT_TRUE(view->isEmptyText());
    EXPECT_EQ(view->lineCount(), 1);
    const auto metrics = view->lineMetrics();
    ASSERT_EQ(metrics.size(), 1u);
    EXPECT_EQ(metrics[0].rect.top(), 11);
    EXPECT_GT(metrics[0].rect.height(), 6);
    // A final line feed makes an empty last line of its own.
    view->setSheetText("12\n");
    EXPECT_EQ(view->lineMetrics().size(), 2u);
    EXPECT_FALSE(view->isEmptyText());
}

TEST_F(NotebookTextViewTest, LoadingTextIsNoEditAndKeepsSpacingAndMargins) {
    QSignalSpy edits(view.get(), &View::textDidChange);
    QSignalSpy moves(view.get(), &View::selectionDidChange);
    view->setSheetText("a\r\nb\rc\u2029d\u2028e\u00A0f");
    EXPECT_EQ(edits.count(), 0);
    EXPECT_EQ(moves.count(), 0);
    EXPECT_EQ(view->canonicalText(), QString("a\nb\nc\nd\u2028e\u00A0f"));
    EXPECT_EQ(view->lineCount(), 4);
    expectPitch(6);
    EXPECT_EQ(view->textLayout()->geometry().inset, 11);
    EXPECT_EQ(view->textLayout()->geometry().left, view->gutterWidth());
}

TEST_F(NotebookTextViewTest, TypingAndPastingReportEditsAndKeepLineSpacing) {
    view->setSheetText("ab");
    view->setFocus();
    QSignalSpy edits(view.get(), &View::textDidChange);
    view->setSelectedRange({2, 0});
    QTest::keyClick(view.get(), Qt::Key_Return);
    QTest::keyClicks(view.get(), "cd");
    EXPECT_EQ(view->canonicalText(), "ab\ncd");
    EXPECT_EQ(edits.count(), 3);

    QMimeData data;
    data.setText("1\r\n2\n3");
    data.setHtml("<b>bold</b>");
    view->insertFromMimeData(&data);
    EXPECT_EQ(view->canonicalText(), "ab\ncd1\n2\n3");
    EXPECT_EQ(view->lineCount(), view->document()->blockCount());
    EXPECT_EQ(view->lineCount(), 4);
    expectPitch(6);
    // Copies are plain text only.
    view->setSelectedRange({0, 5});
    std::unique_ptr<QMimeData> copied(view->createMimeDataFromSelection());
    EXPECT_EQ(copied->formats(), QStringList{"text/plain"});
    EXPECT_EQ(copied->text(), "ab\ncd");
}

// The editor's own Return turns an empty line with a paragraph format into a plain one the first time
// instead of splitting it; every Return here adds exactly one spaced line.
TEST_F(NotebookTextViewTest, ReturnOnAnEmptyLineAddsOneSpacedLine) {
    const struct {
        const char* text;
        int caret;
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        const char* after;
    } cases[] = {
        {"", 0, Qt::NoModifier, Qt::Key_Return, "\n\nx"},
        {"a\n", 2, Qt::NoModifier, Qt::Key_Return, "a\n\n\nx"},
        {"a\n\nb", 2, Qt::NoModifier, Qt::Key_Return, "a\n\n\nx\nb"},
        {"a\n", 2, Qt::ShiftModifier, Qt::Key_Return, "a\n\n\nx"},
        {"a\n", 2, Qt::KeypadModifier, Qt::Key_Enter, "a\n\n\nx"},
    };
    view->setFocus();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        view->setSheetText(c.text);
        view->setSelectedRange({c.caret, 0});
        QSignalSpy edits(view.get(), &View::textDidChange);
        QTest::keyClick(view.get(), c.key, c.modifiers);
        QTest::keyClick(view.get(), c.key, c.modifiers);
        QTest::keyClicks(view.get(), "x");
        EXPECT_EQ(view->canonicalText(), QString(c.after));
        EXPECT_EQ(edits.count(), 3);
        const TextViewLayout* layout = view->textLayout();
        for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
            EXPECT_EQ(layout->blockBoundingRect(b).top(),
                      layout->lineTop(view->document()->firstBlock()) + b.blockNumber() * view->pitch())
                << b.blockNumber();
    }
}

// A word of thousands of characters is laid out in time only when rows may break anywhere: a line
// that holds one breaks anywhere, the others at words, through loads, typing and pastes.
TEST_F(NotebookTextViewTest, ALineWithAVeryLongWordWrapsAnywhere) {
    const QString word = QString(TextViewLayout::kLongestWord, u'1') + QStringLiteral("+1");
    const auto modes = [this] {
        QList<QTextOption::WrapMode> out;
        for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
            out << view->textLayout()->ensureLaidOut(b)->textOption().wrapMode();
        return out;
    };
    constexpr auto words = QTextOption::WrapAtWordBoundaryOrAnywhere;
    constexpr auto anywhere = QTextOption::WrapAnywhere;
    view->setSheetText("2 + 2\n" + word);
    EXPECT_EQ(modes(), (QList{words, anywhere}));
    view->replaceCharacters({6, word.size()}, "3");
    view->didChangeText();
    EXPECT_EQ(modes(), (QList{words, words}));

    QMimeData data;
    data.setText(word);
    view->setSelectedRange({0, 0});
    view->insertFromMimeData(&data);
    EXPECT_EQ(modes(), (QList{anywhere, words}));

    // Typed up to the limit, one character at a time.
    view->setSheetText(QString(TextViewLayout::kLongestWord, u'7'));
    EXPECT_EQ(modes(), (QList{words}));
    view->setFocus();
    view->setSelectedRange({0, 0});
    QTest::keyClicks(view.get(), "8");
    EXPECT_EQ(modes(), (QList{anywhere}));
    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_EQ(modes(), (QList{words}));
    EXPECT_EQ(view->canonicalText(), "8 " + QString(TextViewLayout::kLongestWord, u'7'));
}

// Every line is laid out in the direction its first strong character gives it, through loads,
// typing and new lines; one read right to left starts at the right of the text column.
TEST_F(NotebookTextViewTest, LinesLayOutInTheDirectionTheirTextGives) {
    constexpr auto ltr = Qt::LeftToRight;
    constexpr auto rtl = Qt::RightToLeft;
    const auto directions = [this] {
        QList<Qt::LayoutDirection> out;
        for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
            const QTextLayout* layout = view->textLayout()->ensureLaidOut(b);
            out << layout->textOption().textDirection();
            if (layout->textOption().textDirection() == rtl) {
                EXPECT_GT(layout->lineAt(0).naturalTextRect().left(), view->containerWidth() / 2);
            }
        }
        return out;
    };
    const QString shalom = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    // As a keyboard of that script sends it: the key's text, with no key code of its own.
    const auto type = [this](const QString& text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(view.get(), &press);
    };
    view->setSheetText("12 + 3\n" + shalom + " 5\n42 apples");
    EXPECT_EQ(directions(), (QList{ltr, rtl, ltr}));

    view->setFocus();
    view->setSelectedRange({7, 0});
    QTest::keyClicks(view.get(), "a");
    EXPECT_EQ(directions(), (QList{ltr, ltr, ltr}));
    view->setSelectedRange({0, 0});
    type(shalom);
    EXPECT_EQ(directions(), (QList{rtl, ltr, ltr}));

    // A new line after one read right to left starts empty, so left to right.
    view->setSheetText(shalom);
    view->setSelectedRange({4, 0});
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(directions(), (QList{rtl, ltr}));
    type("7 " + shalom);
    EXPECT_EQ(directions(), (QList{rtl, rtl}));
    view->replaceCharacters({0, 4}, "x");
    view->didChangeText();
    EXPECT_EQ(directions(), (QList{ltr, rtl}));
}

TEST_F(NotebookTextViewTest, ProgrammaticReplaceReportsOnlyThroughDidChangeText) {
    view->setSheetText("3 + 4\nx");
    QSignalSpy edits(view.get(), &View::textDidChange);
    view->replaceCharacters({4, 1}, "line1\nmore");
    EXPECT_EQ(edits.count(), 0);
    view->didChangeText();
    EXPECT_EQ(edits.count(), 1);
    EXPECT_EQ(view->canonicalText(), "3 + line1\nmore\nx");
    EXPECT_EQ(view->lineCount(), 3);
    view->setSelectedRange({2, 100});
    EXPECT_EQ(view->selectedRange(), (TextRange{2, 14}));
}

// The text the view keeps from the changes the editor reports is the editor's own, whichever way
// it changes; a change of formats alone counts as no edit.
TEST_F(NotebookTextViewTest, TheTextKeptAlongEveryChangeIsTheEditorsOwn) {
    const auto editorsText = [this] {
        QString text = view->document()->toRawText();
        text.replace(QChar::ParagraphSeparator, u'\n');
        return text;
    };
    std::mt19937 rng(33);
    const auto below = [&rng](int n) {
        return int(std::uniform_int_distribution<int>(0, std::max(n, 1) - 1)(rng));
    };
    const QStringList typed = {"1 + 2", "x", "line1 * 3", " "};
    const QStringList pieces = typed + QStringList{"\n", "\u05E9\u05DC\u05D5\u05DD", "\U0001F600", ""};
    view->setSheetText("rent = 1200\nrent * 12\n\n\u0645\u0631\u062D\u0628\u0627 5");
    view->setFocus();
    for (int step = 0; step < 400; ++step) {
        const int length = view->document()->characterCount() - 1;
        const quint64 edits = view->editCount();
        bool textMayChange = true;
        switch (below(9)) {
        case 0:
            view->setSelectedRange({below(length + 1), below(4)});
            QTest::keyClicks(view.get(), typed[below(int(typed.size()))]);
            break;
        case 1:
            view->setSelectedRange({below(length + 1), 0});
            QTest::keyClick(view.get(), below(2) ? Qt::Key_Backspace : Qt::Key_Delete);
            break;
        case 2:
            view->setSelectedRange({below(length + 1), 0});
            QTest::keyClick(view.get(), Qt::Key_Return);
            break;
        case 3: {
            QMimeData data;
            data.setText(pieces[below(int(pieces.size()))] + "\r\n" + pieces[below(int(pieces.size()))]);
            view->setSelectedRange({below(length + 1), below(6)});
            view->insertFromMimeData(&data);
            break;
        }
        case 4:
            view->replaceCharacters({below(length + 1), below(8)}, pieces[below(int(pieces.size()))]);
            view->didChangeText();
            break;
        case 5:
            if (below(10) == 0)
                view->setSheetText(QString("a\r\nb\u2029c\n").repeated(below(4)));
            else
                textMayChange = false;
            break;
        case 6:
            view->setFontSize(12 + below(20));
            textMayChange = false;
            break;
        case 7:
            view->setHighlights({{{below(length + 1), below(5)}, VexilCore::Role::Number}});
            textMayChange = false;
            break;
        default:
            view->resize(400 + below(400), 300 + below(300));
            view->layoutContainer();
            textMayChange = false;
            break;
        }
        ASSERT_EQ(view->canonicalText(), editorsText()) << "step " << step;
        if (!textMayChange) {
            ASSERT_EQ(view->editCount(), edits) << "step " << step;
        }
    }
}

TEST_F(NotebookTextViewTest, FontSizeChangeKeepsTextAndAppliesSpacing) {
    view->setSheetText("1\n2\n3");
    QSignalSpy edits(view.get(), &View::textDidChange);
    view->setFontSize(24);
    EXPECT_EQ(edits.count(), 0);
    EXPECT_EQ(view->editorFont().pixelSize(), 24);
    EXPECT_EQ(view->smallFont().pixelSize(), 19);
    expectPitch(10);
    EXPECT_EQ(view->lineMetrics()[0].rect.top(), 17);
}

TEST_F(NotebookTextViewTest, NarrowViewsAndTheContainerFloor) {
    view->resize(300, 300);
    QCoreApplication::processEvents();
    const qreal gutter = view->gutterWidth();
    EXPECT_EQ(view->resultsWidth(), std::max(0.0, std::round((300 - gutter) * 0.5)));
    view->setResultsFraction(0.9);
    EXPECT_EQ(view->resultsWidth(), std::max(0.0, std::round((300 - gutter) * 0.5)));
    view->resize(150, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->containerWidth(), 60);
    EXPECT_EQ(view->textLayout()->geometry().width, 60);
}

TEST_F(NotebookTextViewTest, ResultLayoutTruncatesAndUsesTheSmallFontForErrors) {
    view->setSheetText("1\n2\n3");
    const auto metrics = view->lineMetrics();
    const View::ResultItem value{"42", false};
    const auto layout = view->resultLayout(value, metrics[0]);
    const QFontMetricsF editor(view->editorFont());
    EXPECT_EQ(layout.text, "42");
    EXPECT_EQ(layout.font, view->editorFont());
    EXPECT_DOUBLE_EQ(layout.rect.right(), 800 - 18);
    EXPECT_DOUBLE_EQ(layout.rect.top(), metrics[0].baseline - editor.ascent());
    EXPECT_EQ(layout.rect.height(), std::ceil(editor.ascent() + editor.descent()));

    const View::ResultItem error{"Unknown unit", true};
    EXPECT_EQ(view->resultLayout(error, metrics[1]).font, view->smallFont());

    const QString longText = QString("1234567890").repeated(10);
    const auto cut = view->resultLayout({longText, false}, metrics[2]);
    EXPECT_TRUE(cut.text.endsWith(QChar(0x2026)));
    EXPECT_GE(cut.rect.left(), view->resultsLeft());
    EXPECT_LE(cut.rect.right(), 800 - 18);

    view->setItems({{0, value}, {1, error}, {2, {longText, false}}});
    EXPECT_TRUE(view->resultRect(0).has_value());
    EXPECT_FALSE(view->resultRect(1).has_value()); // errors have no result rectangle
    EXPECT_FALSE(view->resultRect(5).has_value());
    EXPECT_FALSE(view->isTruncated(0));
    EXPECT_TRUE(view->isTruncated(2));
    EXPECT_FALSE(view->isTruncated(7));
}

TEST_F(NotebookTextViewTest, TooNarrowForOneCharacterShowsTheEllipsisAlone) {
    view->resize(120, 300);
    QCoreApplication::processEvents();
    view->setSheetText("1");
    const auto metric = view->lineMetrics()[0];
    const auto layout = view->resultLayout({"123456", false}, metric);
    const qreal available = std::max(120 - 18 - view->resultsLeft(), 1.0);
    if (view->measure(QString("1\u2026"), view->editorFont()).width() > available) {
        EXPECT_EQ(layout.text, QString(QChar(0x2026)));
    }
}

TEST_F(NotebookTextViewTest, PillAndHitRectanglesOfAResult) {
    view->setSheetText("1 + 1\nbad");
    view->setItems({{0, {"2", false}}, {1, {"Oops", true}}});
    const QRectF text = *view->resultRect(0);
    EXPECT_EQ(view->pillRect(text), G::pillRect(text, view->dividerX(), 800, 15));
    const qreal y = text.center().y();
    EXPECT_EQ(view->resultLine({text.left() - 5, y}), 0);
    EXPECT_EQ(view->resultLine({text.left() - 7, y}), std::nullopt);
    EXPECT_EQ(view->resultLine({text.right() + 5, y}), 0);
    EXPECT_EQ(view->resultLine({text.right() + 7, y}), std::nullopt);
    // Error results are never hit.
    const auto metric = view->lineMetrics()[1];
    const auto error = view->resultLayout({"Oops", true}, metric);
    EXPECT_EQ(view->resultLine(error.rect.center()), std::nullopt);

    // A pill right at the divider is pushed 3 right of it.
    const QRectF nearDivider(view->dividerX() + 1, 10, 40, 18);
    EXPECT_EQ(view->pillRect(nearDivider).left(), view->dividerX() + 3);
}

TEST_F(NotebookTextViewTest, MeasureCachesBySizeFontAndText) {
    const QSizeF first = view->measure("12.5 kg", view->editorFont());
    EXPECT_EQ(first, view->measure("12.5 kg", view->editorFont()));
    EXPECT_EQ(first.width(), QFontMetricsF(view->editorFont()).horizontalAdvance("12.5 kg"));
    EXPECT_NE(first, view->measure("12.5 kg", view->smallFont()));
    // The cache is bounded: thousands of texts never break measurement.
    for (int i = 0; i < 4100; ++i)
        view->measure(QString::number(i), view->smallFont());
    EXPECT_EQ(view->measure("12.5 kg", view->editorFont()), first);
}

TEST_F(NotebookTextViewTest, AdvanceFallsBackToTheWidestGlyph) {
    const QFont font = view->smallFont();
    EXPECT_DOUBLE_EQ(View::advance("8", font), QFontMetricsF(font).horizontalAdvance(u'8'));
    EXPECT_DOUBLE_EQ(View::advance("", font), QFontMetricsF(font).maxWidth());
}

TEST_F(NotebookTextViewTest, HighlightsColourLinesWithoutReportingEdits) {
    view->setSheetText("12 kg\nnote\n");
    QSignalSpy edits(view.get(), &View::textDidChange);
    using VexilCore::Highlight;
    using VexilCore::Role;
    view->setHighlights(
        {{{0, 2}, Role::Number}, {{3, 2}, Role::Unit}, {{6, 4}, Role::Ref}, {{9, 5}, Role::Op}});
    EXPECT_EQ(edits.count(), 0);
    const auto first = view->textLayout()->ensureLaidOut(view->document()->firstBlock())->formats();
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[0].format.foreground().color(), Theme::plain());
    EXPECT_EQ(first[1].start, 0);
    EXPECT_EQ(first[1].format.foreground().color(), Theme::number());
    EXPECT_EQ(first[2].start, 3);
    EXPECT_EQ(first[2].format.foreground().color(), Theme::unit());
    const auto second = view->textLayout()->ensureLaidOut(view->document()->findBlockByNumber(1))->formats();
    ASSERT_EQ(second.size(), 2); // the range past the text is skipped
    EXPECT_EQ(second[1].format.underlineStyle(), QTextCharFormat::SingleUnderline);
    EXPECT_EQ(second[1].format.foreground().color(), Theme::ref());
    // New highlights replace the old ones.
    view->setHighlights({});
    EXPECT_EQ(view->textLayout()->ensureLaidOut(view->document()->firstBlock())->formats().size(), 1);

    // A line split in two gets its colours again, on both halves.
    view->setHighlights({{{0, 2}, Role::Number}});
    view->replaceCharacters({0, 0}, "\n");
    view->setHighlights({{{1, 2}, Role::Number}});
    EXPECT_EQ(view->textLayout()->ensureLaidOut(view->document()->firstBlock())->formats().size(), 1);
    const auto moved = view->textLayout()->ensureLaidOut(view->document()->findBlockByNumber(1))->formats();
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(moved[1].format.foreground().color(), Theme::number());
    EXPECT_EQ(view->document()->findBlockByNumber(1).layout()->lineCount(), 1); // laid out again
}

TEST_F(NotebookTextViewTest, ItemsHintAndFractionRedrawOnlyOnChange) {
    view->setSheetText("1\n2");
    const View::Items items{{0, {"1", false}}, {1, {"2", false}}};
    view->setItems(items);
    view->setHoveredLine(1);
    int requests = view->overlay().displayRequests();
    view->setItems(items); // equal: no redraw, hover kept
    EXPECT_EQ(view->overlay().displayRequests(), requests);
    EXPECT_EQ(view->hoveredLine(), 1);
    view->setItems({{0, {"1", false}}, {1, {"Bad", true}}});
    EXPECT_EQ(view->hoveredLine(), std::nullopt); // hovered result became an error
    EXPECT_GT(view->overlay().displayRequests(), requests);

    requests = view->overlay().displayRequests();
    view->setResultsFraction(std::nullopt);
    EXPECT_EQ(view->overlay().displayRequests(), requests);
    view->setResultsFraction(0.5);
    EXPECT_EQ(view->resultsWidth(), 400);
    EXPECT_EQ(view->resultsFraction(), 0.5);
    EXPECT_GT(view->overlay().displayRequests(), requests);
    requests = view->overlay().displayRequests();
    view->setHint({"Try:  1 + 1"});
    view->setHint({"Try:  1 + 1"});
    EXPECT_EQ(view->overlay().displayRequests(), requests + 2);
}

TEST_F(NotebookTextViewTest, PillColourOrder) {
    view->setSheetText("1\n2\n3");
    view->setItems({{0, {"1", false}}, {1, {"x", true}}});
    EXPECT_EQ(view->pillColor(0), std::nullopt);
    view->setHoveredLine(0);
    EXPECT_EQ(view->pillColor(0), Theme::lime());
    view->showPillFeedback(View::PillFeedback::Copied, 0);
    EXPECT_EQ(view->pillColor(0), Theme::copied()); // a flash outranks the hover
    view->showPillFeedback(View::PillFeedback::Inserted, 0);
    EXPECT_EQ(view->pillColor(0), Theme::rgb(0xDFFF57, 0.45));
    view->showPillFeedback(View::PillFeedback::Inserted, 1);
    EXPECT_EQ(view->pillColor(1), std::nullopt); // errors never get a pill
    EXPECT_EQ(view->pillColor(2), std::nullopt);
}

TEST_F(NotebookTextViewTest, DrawsWithoutFailingForAllStates) {
    view->setSheetText("");
    view->setHint({"Try:  20% of 250", "      1000mg to g"});
    view->grab();
    view->setSheetText("1\n2\n3");
    view->setItems({{0, {"1", false}}, {1, {"bad", true}}, {2, {QString("9").repeated(200), false}}});
    view->setHoveredLine(0);
    view->setDraggingDivider(true);
    const QImage image = view->grab().toImage();
    EXPECT_EQ(image.width(), 800);
}

// A long text opens at its end at once: the caret and the view go there with only the lines on
// screen laid out, and what is typed lands in the last line, drawn in its row.
TEST_F(NotebookTextViewTest, ALongTextOpensAtItsEndAtOnce) {
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << (i % 7 == 0 ? QStringLiteral("prose word %1 ").repeated(6).arg(i) : QString::number(i));
    const QString text = lines.join(u'\n');
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->setSheetText(text);
    view->placeCaretAtEnd();
    EXPECT_EQ(view->selectedRange().location, text.size());
    view->viewport()->repaint();
    QScrollBar* bar = view->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_LT(view->textLayout()->laidOutCount(), 200);
    const QRectF caret = view->cursorRect();
    EXPECT_GE(caret.top(), 0);
    EXPECT_LE(caret.bottom(), view->viewport()->height());
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_X);
    EXPECT_EQ(view->canonicalText(), text + u'x');
    const QTextBlock last = view->document()->lastBlock();
    EXPECT_EQ(view->cursorRect().top() + bar->value(),
              view->textLayout()->lineTop(last) + view->pitch() * (last.lineCount() - 1));
}

// Lines coloured as they are drawn change no text: the edit after them is handed on as the span of
// that edit alone, however far apart the lines drawn and the edit are.
TEST_F(NotebookTextViewTest, AnEditAfterLinesWereColouredIsHandedOnAsItsOwnSpan) {
    const QString text = QStringLiteral("1 + 1\n").repeated(5000) + QStringLiteral("2 * 3");
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->setSheetText(text);
    view->setHighlights({{{0, 1}, VexilCore::Role::Number}, {{text.size() - 1, 1}, VexilCore::Role::Number}});
    view->takeEditSpan(TextReader::Evaluator);
    view->takeEditSpan(TextReader::Undo);
    // The first lines and the last ones are laid out and coloured.
    view->viewport()->repaint();
    view->placeCaretAtEnd();
    view->viewport()->repaint();
    ASSERT_GT(view->textLayout()->laidOutCount(), 2);
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_4);
    const VexilCore::EditSpan typed{text.size(), 0, 1};
    EXPECT_EQ(view->takeEditSpan(TextReader::Evaluator), typed);
    EXPECT_EQ(view->takeEditSpan(TextReader::Undo), typed);
    // And a line coloured again meanwhile does not widen the next one either.
    view->setHighlights({{{0, 2}, VexilCore::Role::Number}});
    view->viewport()->repaint();
    QTest::keyClick(view.get(), Qt::Key_Backspace);
    EXPECT_EQ(view->takeEditSpan(TextReader::Evaluator), (VexilCore::EditSpan{text.size(), 1, 0}));
    EXPECT_EQ(view->canonicalText(), text);
}
// The undo history keeps no copy of the text: the view hands it the characters the edits since it
// last asked took away, so that putting them back over the span gives the text it knew, whatever those
// edits were (apart, overlapping, the whole text replaced).
TEST_F(NotebookTextViewTest, TheUndoSpanComesWithTheCharactersItTookAway) {
    struct Edit {
        int from, to; // to -1: the end of the text
        const char* put;
    };
    struct Case {
        const char* what;
        std::vector<Edit> edits;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"one key", {{3, 3, "x"}}},
        {"apart, the later one above", {{10, 10, "x"}, {1, 2, "yz"}}},
        {"over the first one and beyond", {{4, 4, "abc"}, {2, 9, ""}}},
        {"inside the first one", {{4, 4, "abcdef"}, {6, 8, "Q\n"}}},
        {"a line break taken away", {{6, 7, ""}, {0, 1, ""}}},
        {"then the whole text", {{4, 6, "k"}, {0, -1, "new\ntext"}}},
        {"the whole text, then a key", {{0, -1, "new\ntext"}, {3, 3, "!"}}},
    };
    const QString text = QStringLiteral("12 + 3\nx = 4\nx * 2");
    for (const Case& c : cases) {
        view->setSheetText(text);
        view->takeEditSpan(TextReader::Undo);
        for (const Edit& e : c.edits) {
            QTextCursor cursor(view->document());
            cursor.setPosition(e.from);
            cursor.setPosition(e.to < 0 ? int(view->canonicalText().size()) : e.to, QTextCursor::KeepAnchor);
            cursor.insertText(QString::fromUtf8(e.put));
        }
        QString removed;
        const std::optional<VexilCore::EditSpan> span = view->takeEditSpan(TextReader::Undo, &removed);
        ASSERT_TRUE(span) << c.what;
        EXPECT_EQ(removed.size(), span->removed) << c.what;
        QString back = view->canonicalText();
        back.replace(span->position, span->added, removed);
        EXPECT_EQ(back, text) << c.what;
    }
}

// A line counts one row until it is laid out: one found taller as the view reaches it, starting above
// the screen, moves the view with it, so that the first line starting on screen stays where it is.
TEST_F(NotebookTextViewTest, ALineFoundTallerAboveTheScreenLeavesWhatIsShownInPlace) {
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    const QString text = (QStringLiteral("word ").repeated(40) + u'\n').repeated(3000) + u'7';
    view->setSheetText(text);
    view->placeCaretAtEnd();
    view->viewport()->repaint();
    const TextViewLayout* layout = view->textLayout();
    QScrollBar* bar = view->verticalScrollBar();
    // Halfway up, where no line was laid out: the line at the top starts a little above the screen.
    bar->setValue(bar->value() / 2);
    QTextBlock cut = layout->blockAt(bar->value());
    if (layout->lineTop(cut) == bar->value()) {
        bar->setValue(bar->value() + 5);
        cut = layout->blockAt(bar->value());
    }
    ASSERT_FALSE(layout->isLaidOut(cut));
    const QTextBlock first = cut.next();
    const qreal shownAt = layout->lineTop(first) - bar->value();
    view->viewport()->repaint();
    ASSERT_TRUE(layout->isLaidOut(cut));
    EXPECT_GT(cut.lineCount(), 1);
    EXPECT_EQ(layout->lineTop(first) - bar->value(), shownAt);
    // Far from the screen, lines are given back their layouts once many were laid out.
    for (int step = 0; step < 60; ++step) {
        bar->setValue(bar->value() - view->viewport()->height());
        view->viewport()->repaint();
    }
    EXPECT_LT(layout->laidOutCount(), 200);
    EXPECT_FALSE(layout->isLaidOut(first));
}

// Each line sits at its own top: a text far taller than Qt's fixed point of 1/64 pixel in an int
// (2^25 pixels) is placed, hit and typed into at its end like a short one.
TEST_F(NotebookTextViewTest, ATextTallerThanQtsFixedPointIsPlacedLineByLine) {
    view->setFontSize(30);
    const int count = int(qreal(1 << 25) / view->pitch()) + 1000;
    const QString text = QStringLiteral("7\n").repeated(count - 1) + u'7';
    view->setSheetText(text);
    view->placeCaretAtEnd();
    const QTextBlock last = view->document()->lastBlock();
    const QRectF bounds = view->textLayout()->blockBoundingRect(last);
    EXPECT_GT(bounds.top(), qreal(1 << 25));
    EXPECT_EQ(bounds.height(), view->pitch());
    EXPECT_EQ(view->textLayout()->hitTest(bounds.center() + QPointF(100, 0), Qt::FuzzyHit), text.size());
    EXPECT_EQ(view->verticalScrollBar()->maximum(),
              int(view->textLayout()->documentSize().height()) - view->viewport()->height());
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_8);
    EXPECT_TRUE(view->canonicalText().endsWith(u"\n78"));
}

// A paste or a drop that makes a line longer than a line's layout can take is left out, and said;
// one of as many lines as it likes goes in.
TEST_F(NotebookTextViewTest, AnInsertMakingALineTooLongIsRefused) {
    MemoryPasteboard board;
    view->setTestClipboard(&board);
    view->setSheetText("1 + 1");
    view->setSelectedRange({5, 0});
    QSignalSpy refused(view.get(), &View::insertRefused);
    const QString longLine = QString(view->longestLine() - 2, u'7');
    board.setString(longLine);
    view->paste();
    EXPECT_EQ(view->canonicalText(), "1 + 1");
    QMimeData drop;
    drop.setText("\n2\n" + longLine + "777");
    view->insertFromMimeData(&drop);
    EXPECT_EQ(view->canonicalText(), "1 + 1");
    EXPECT_EQ(refused.count(), 2);
    board.setString(QStringLiteral("\n7").repeated(100'000));
    view->paste();
    EXPECT_EQ(view->lineCount(), 100'001);
    EXPECT_EQ(refused.count(), 2);
}
