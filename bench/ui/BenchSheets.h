#pragma once
// Sheets the interface benchmarks type into, open and hover over.

#include "ui/notebook/HelpContent.h"
#include "ui/selfcheck/Snapshot.h"

#include <QString>
#include <QStringList>

namespace VexilUI::BenchSheets {

// The sample sheet and every example of the help, repeated to the length asked.
inline QString mixedSheetOf(int lines) {
    QStringList source = Snapshot::sampleText().split(u'\n');
    for (const HelpContent::Example& example : HelpContent::calculableExamples())
        source += example.lines;
    QStringList list;
    for (int i = 0; i < lines; ++i)
        list << source[i % source.size()];
    return list.join(u'\n');
}

// Short lines without a blank one, so the whole sheet is one block with a summary every few lines,
// to about the size asked in bytes.
inline QString shortLinesOf(int bytes) {
    static const char* const pattern[] = {"a = 5", "a * 2", "3 + 4", "sum", "12 / 4", "note", "7 km", "avg"};
    QString text;
    text.reserve(bytes + 16);
    for (size_t i = 0; text.size() < bytes; ++i) {
        if (!text.isEmpty()) text += u'\n';
        text += QLatin1String(pattern[i % std::size(pattern)]);
    }
    return text;
}

// A tall sheet of numbered sums, one a line.
inline QString numberedLinesOf(int lines) {
    QString text;
    text.reserve(qsizetype(lines) * 12);
    for (int i = 0; i < lines; ++i) {
        if (i > 0) text += u'\n';
        text += QString::number(i) + QStringLiteral(" + 7");
    }
    return text;
}

} // namespace VexilUI::BenchSheets
