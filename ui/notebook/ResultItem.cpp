/*
 * Stores a result's text in one reference-counted heap block: a Shared header followed directly by
 * the UTF-16 characters, with the length and the error flag packed into one 32-bit word (the
 * length shifted left by one, the error in the low bit). An empty result that is not an error
 * keeps no block at all, and view reads the characters straight out of the block without copying.
 */
#include "ui/notebook/ResultItem.h"

#include "core/document/BlockSummary.h"

#include <algorithm>
#include <limits>
#include <new>

namespace VexilUI {

ResultItem::ResultItem(QStringView text, bool isError, int madeAt) {
    if (text.isEmpty() && !isError) return;
    // Counted in 31 bits: a result longer than that (never met) would be shown cut.
    text = text.first(std::min<qsizetype>(text.size(), 0x7fffffff));
    void* room = ::operator new(sizeof(Shared) + size_t(text.size()) * sizeof(char16_t));
    m_shared = new (room) Shared;
    m_shared->sizeAndError = quint32(text.size()) << 1 | quint32(isError);
    m_shared->madeAt = madeAt;
    std::copy_n(text.utf16(), text.size(), reinterpret_cast<char16_t*>(m_shared + 1));
}

QStringView ResultItem::view() const {
    if (!m_shared) return {};
    return QStringView(reinterpret_cast<const char16_t*>(m_shared + 1),
                       qsizetype(m_shared->sizeAndError >> 1));
}

QString ResultItem::textAt(int line) const {
    const int made = madeAt();
    const QString shown = text();
    if (made < 0 || made == line) return shown;
    return VexilCore::BlockSummary::renumbered(shown, 1, std::numeric_limits<int>::max(), line - made)
        .value_or(shown);
}

void ResultItem::release() {
    if (m_shared && m_shared->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        m_shared->~Shared();
        ::operator delete(m_shared);
    }
    m_shared = nullptr;
}

} // namespace VexilUI
