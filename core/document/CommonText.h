#pragma once

#include <QStringView>

#include <algorithm>
#include <cstring>

namespace VexilCore {

// How many UTF-16 units a and b share at their start. Compared a page and then a block at a time:
// an edit leaves most of a long text as it was.
inline qsizetype commonPrefixLength(QStringView a, QStringView b) {
    constexpr qsizetype kBlock = 64, kPage = 4096;
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i + kPage <= n && std::memcmp(a.data() + i, b.data() + i, kPage * sizeof(QChar)) == 0)
        i += kPage;
    while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock * sizeof(QChar)) == 0)
        i += kBlock;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// How many UTF-16 units a and b share at their end, at most limit.
inline qsizetype commonSuffixLength(QStringView a, QStringView b, qsizetype limit) {
    constexpr qsizetype kBlock = 64, kPage = 4096;
    const qsizetype n = std::min({a.size(), b.size(), limit});
    qsizetype i = 0;
    while (i + kPage <= n && std::memcmp(a.data() + a.size() - i - kPage, b.data() + b.size() - i - kPage,
                                         kPage * sizeof(QChar)) == 0)
        i += kPage;
    while (i + kBlock <= n && std::memcmp(a.data() + a.size() - i - kBlock, b.data() + b.size() - i - kBlock,
                                          kBlock * sizeof(QChar)) == 0)
        i += kBlock;
    while (i < n && a[a.size() - 1 - i] == b[b.size() - 1 - i])
        ++i;
    return i;
}

} // namespace VexilCore
