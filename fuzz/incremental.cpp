// A sheet and a run of edits from the input, evaluated incrementally after each edit: the outcomes
// must be exactly those of a fresh evaluation of the whole text. The input's first part (up to the
// first U+0001) is the sheet; each later part is one edit: its first character picks where, its
// second how many characters go, and the rest is typed there. Most edits are given with their span,
// as the sheet's view gives them; every third is found by comparing the texts.
#include "FuzzContext.h"
#include "FuzzSupport.h"

#include "core/document/Incremental.h"

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace VexilCore;

namespace {

void check(IncrementalEvaluator& incremental, EvalContext& context, const QString& text, int step,
           std::optional<EditSpan> span = {}) {
    // Every edit runs at a later moment, as keystrokes do.
    context.now = context.now.peek() + 1;
    context.randomSeed = quint64(step);
    incremental.evaluate(context, text, span);
    const QList<LineOutcome> fresh = DocumentEvaluator(context).evaluate(text);
    VEXIL_FUZZ_CHECK(incremental.outcomes() == fresh);
    VEXIL_FUZZ_CHECK(incremental.grandTotals() == DocumentEvaluator(context).grandTotals(fresh));
}

void run(const QString& input) {
    const QList<QStringView> parts = QStringView(input).split(u'\u0001');
    EvalContext context = VexilFuzz::fixedContext();
    IncrementalEvaluator incremental;
    QString text = parts.front().toString();
    check(incremental, context, text, 0);
    for (qsizetype k = 1; k < parts.size(); ++k) {
        const QStringView edit = parts[k];
        const qsizetype at = edit.isEmpty() ? 0 : edit[0].unicode() % (text.size() + 1);
        const qsizetype gone =
            std::min<qsizetype>(edit.size() < 2 ? 0 : edit[1].unicode() % 8, text.size() - at);
        const QStringView typed = edit.mid(std::min<qsizetype>(2, edit.size()));
        text.remove(at, gone);
        text.insert(at, typed);
        check(incremental, context, text, int(k),
              k % 3 == 0 ? std::nullopt : std::optional(EditSpan{at, gone, typed.size()}));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VexilFuzz::fixEnvironment();
    run(QStringLiteral("x = 5\n1 glass = 250 ml\nx * 2 glasses\ntotal\x01\x02\x01y\x01\x06"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const VexilFuzz::SecondLimit limit;
    run(VexilFuzz::inputText(data, size));
    return 0;
}
