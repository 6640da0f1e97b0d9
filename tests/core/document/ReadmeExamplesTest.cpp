#include "tests/support/Sheets.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The README's table of examples, row by row: the row's name and its examples in order.
QList<std::pair<QString, QStringList>> readmeExamples() {
    QFile file(QStringLiteral(VEXIL_TEST_DATA "/../../README.md"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString readme = QString::fromUtf8(file.readAll());
    const qsizetype from = readme.indexOf(QStringLiteral("## The language"));
    const qsizetype to = readme.indexOf(QStringLiteral("\n## "), from + 1);
    if (from < 0 || to < 0) return {};
    static const QRegularExpression row(QStringLiteral("^\\| ([^|]+?) \\| (.+) \\|$"),
                                        QRegularExpression::MultilineOption);
    static const QRegularExpression example(QStringLiteral("`([^`]+)`"));
    QList<std::pair<QString, QStringList>> rows;
    for (const QRegularExpressionMatch& m : row.globalMatch(readme.mid(from, to - from))) {
        QStringList lines;
        for (const QRegularExpressionMatch& e : example.globalMatch(m.captured(2)))
            lines << e.captured(1);
        rows.append({m.captured(1), lines});
    }
    return rows;
}

} // namespace

// Every example the README shows gives a value, each row read as a sheet of its own (a row's later
// examples may use its earlier ones).
TEST(ReadmeExamples, EveryExampleGivesAValue) {
    VexilCore::EvalContext context = Sheets::context();
    context.rates->rates.insert(QStringLiteral("JPY"), 150.0);
    context.rates->rates.insert(QStringLiteral("AUD"), 1.5);
    context.crypto->pricesUSD.insert(QStringLiteral("ETH"), 3000.0);
    const QList<std::pair<QString, QStringList>> rows = readmeExamples();
    int examples = 0;
    for (const auto& [name, lines] : rows) {
        // The summary words need lines above them; the help's own tests try them.
        if (name == QStringLiteral("Totals")) continue;
        // The condition's example reads a variable the reader is meant to have.
        const QStringList sheet =
            name == QStringLiteral("Other") ? QStringList{QStringLiteral("x = 5")} + lines : lines;
        const QList<VexilCore::LineOutcome> outcomes =
            VexilCore::DocumentEvaluator(context).evaluate(sheet.join(u'\n'));
        ASSERT_EQ(outcomes.size(), sheet.size()) << name.toStdString();
        for (qsizetype i = 0; i < sheet.size(); ++i) {
            EXPECT_TRUE(Sheets::describe(outcomes[i]).startsWith(QStringLiteral("= ")))
                << name.toStdString() << ": " << sheet[i].toStdString() << " gives "
                << Sheets::describe(outcomes[i]).toStdString();
        }
        examples += int(lines.size());
    }
    EXPECT_GE(examples, 35) << "the README's table of examples was not found whole";
}
