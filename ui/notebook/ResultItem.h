#pragma once

#include <QString>
#include <QStringView>

#include <atomic>
#include <utility>

namespace VexilUI {

// What the results column shows beside a line: the formatted result, or the error message. Its text is
// kept once on the heap, its characters right after a small header, and shared by its copies, so that
// the column of a long sheet costs a pointer a line and lines showing the very same result one text.
class ResultItem {
public:
    ResultItem() = default;
    // madeAt: for a summary's error, which may name a line of its block, the line the item stands at
    // as it is made. A block that moves whole keeps its item, and the line named moves with it.
    ResultItem(QStringView text, bool isError, int madeAt = -1);
    ResultItem(const QString& text, bool isError, int madeAt = -1)
        : ResultItem(QStringView(text), isError, madeAt) {}
    ResultItem(const char16_t* text, bool isError) : ResultItem(QStringView(text), isError) {}
    ResultItem(const char* text, bool isError) : ResultItem(QString::fromUtf8(text), isError) {}
    ResultItem(const ResultItem& other) : m_shared(other.m_shared) {
        if (m_shared) m_shared->refs.fetch_add(1, std::memory_order_relaxed);
    }
    ResultItem(ResultItem&& other) noexcept : m_shared(std::exchange(other.m_shared, nullptr)) {}
    ~ResultItem() { release(); }
    ResultItem& operator=(const ResultItem& other) {
        ResultItem(other).swap(*this);
        return *this;
    }
    ResultItem& operator=(ResultItem&& other) noexcept {
        ResultItem(std::move(other)).swap(*this);
        return *this;
    }
    void swap(ResultItem& other) noexcept { std::swap(m_shared, other.m_shared); }

    // A view of the characters, valid while this item (or a copy of it) lives.
    QStringView view() const;
    QString text() const { return view().toString(); }
    bool isError() const { return m_shared && (m_shared->sizeAndError & 1u); }
    int madeAt() const { return m_shared ? m_shared->madeAt : -1; }
    // The text as it reads on the line the item stands at now.
    QString textAt(int line) const;
    // Whether both are the very same text, not merely an equal one.
    bool sharesWith(const ResultItem& other) const { return m_shared == other.m_shared; }

    friend bool operator==(const ResultItem& a, const ResultItem& b) {
        return a.m_shared == b.m_shared ||
               (a.isError() == b.isError() && a.madeAt() == b.madeAt() && a.view() == b.view());
    }

private:
    struct Shared {
        std::atomic<int> refs{1};
        quint32 sizeAndError = 0; // the length times two, plus one for an error
        qint32 madeAt = -1;
        // The characters follow.
    };
    void release();

    Shared* m_shared = nullptr; // none for an empty result that is no error
};

} // namespace VexilUI
