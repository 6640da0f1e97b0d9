#pragma once

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace VexilUI {

// Values by 0-based line, in line order: the few calls of a map, kept in one sorted array so that an
// edit that adds or removes lines moves the entries below it by adjusting their keys in place, and a
// sheet whose every line has a value costs no node per line.
template <class T> class LineMap {
public:
    using value_type = std::pair<int, T>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    LineMap() = default;
    LineMap(std::initializer_list<value_type> entries) : m_entries(entries) {
        std::stable_sort(m_entries.begin(), m_entries.end(), byLine);
        m_entries.erase(
            std::unique(m_entries.begin(), m_entries.end(),
                        [](const value_type& a, const value_type& b) { return a.first == b.first; }),
            m_entries.end());
    }

    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    auto rbegin() const { return m_entries.rbegin(); }
    auto rend() const { return m_entries.rend(); }
    size_t size() const { return m_entries.size(); }
    void reserve(size_t count) { m_entries.reserve(count); }
    // Gives back room reserved for entries that did not come, when it is most of it.
    void trim() {
        if (m_entries.size() < m_entries.capacity() / 2) m_entries.shrink_to_fit();
    }
    bool empty() const { return m_entries.empty(); }

    const_iterator lower_bound(int line) const {
        return std::lower_bound(m_entries.begin(), m_entries.end(), line, keyBelow);
    }
    iterator lower_bound(int line) {
        return std::lower_bound(m_entries.begin(), m_entries.end(), line, keyBelow);
    }
    // lower_bound(line) for a line at or after the one at `from`: it looks near `from` first, so lines
    // gone through in order cost a few steps each, not a search of the whole map.
    iterator lower_bound(int line, iterator from) {
        size_t step = 1;
        iterator low = from;
        while (low != end()) {
            const size_t left = size_t(end() - low);
            const iterator probe = low + std::ptrdiff_t(std::min(step, left) - 1);
            if (probe->first >= line) return std::lower_bound(low, probe + 1, line, keyBelow);
            low = probe + 1;
            step *= 2;
        }
        return low;
    }
    const_iterator find(int line) const {
        const auto it = lower_bound(line);
        return it != end() && it->first == line ? it : end();
    }
    iterator find(int line) {
        const auto it = lower_bound(line);
        return it != end() && it->first == line ? it : end();
    }
    size_t count(int line) const { return find(line) != end() ? 1 : 0; }
    const T& at(int line) const {
        const auto it = find(line);
        if (it == end()) throw std::out_of_range("no value on that line");
        return it->second;
    }

    void emplace(int line, T value) {
        const auto it = lower_bound(line);
        if (it == end() || it->first != line) insert(it, line, std::move(value));
    }
    // A line after every other, as a sheet's lines are gone through from the top.
    void append(int line, T value) {
        if (!m_entries.empty() && m_entries.back().first >= line) {
            emplace(line, std::move(value));
            return;
        }
        m_entries.emplace_back(line, std::move(value));
    }
    iterator erase(const_iterator it) { return m_entries.erase(it); }
    // A line with no entry, at its lower_bound.
    iterator insert(const_iterator at, int line, T value) {
        return m_entries.insert(at, value_type(line, std::move(value)));
    }

    // Follows an edit: the entries of the removed lines from first on go, and those after them move by
    // inserted - removed. Answers whether any entry went or moved.
    bool splice(int first, int removed, int inserted) {
        const auto from = lower_bound(first);
        const auto after = lower_bound(first + removed);
        const bool gone = from != after;
        const auto kept = m_entries.erase(from, after);
        const int delta = inserted - removed;
        if (delta == 0 || kept == m_entries.end()) return gone;
        for (auto it = kept; it != m_entries.end(); ++it)
            it->first += delta;
        return true;
    }

    // Gives each line of lines (in increasing order) its value, or takes its value away where it has
    // none. Answers whether any entry changed. Many lines put in or taken away (a paste) move the
    // entries after them once, not once each.
    bool patch(const std::vector<std::pair<int, std::optional<T>>>& lines) {
        if (lines.empty()) return false;
        // How many entries come or go: each line is looked for from where the one before was.
        size_t moves = 0;
        iterator at = begin();
        for (const auto& [line, value] : lines) {
            at = lower_bound(line, at);
            moves += (at != end() && at->first == line) != value.has_value();
        }
        if (moves > kFewMoves) return merge(lines);
        bool changed = false;
        size_t from = 0;
        for (const auto& [line, value] : lines) {
            const auto it = lower_bound(line, begin() + std::ptrdiff_t(from));
            from = size_t(it - begin());
            const bool found = it != end() && it->first == line;
            if (!value) {
                if (!found) continue;
                m_entries.erase(it);
            } else if (!found) {
                insert(it, line, *value);
            } else if (it->second != *value) {
                it->second = *value;
            } else {
                continue;
            }
            changed = true;
        }
        return changed;
    }

    bool operator==(const LineMap&) const = default;

private:
    // Entries put in or taken away one by one, each moving those after it.
    static constexpr size_t kFewMoves = 16;

    // patch() in one pass over the entries from the first line of lines on.
    bool merge(const std::vector<std::pair<int, std::optional<T>>>& lines) {
        const auto start = lower_bound(lines.front().first);
        std::vector<value_type> tail;
        tail.reserve(size_t(end() - start) + lines.size());
        bool changed = false;
        auto old = start;
        for (const auto& [line, value] : lines) {
            for (; old != end() && old->first < line; ++old)
                tail.push_back(std::move(*old));
            const bool found = old != end() && old->first == line;
            if (value) {
                changed = changed || !found || old->second != *value;
                tail.emplace_back(line, *value);
            } else {
                changed = changed || found;
            }
            if (found) ++old;
        }
        std::move(old, end(), std::back_inserter(tail));
        m_entries.erase(start, end());
        std::move(tail.begin(), tail.end(), std::back_inserter(m_entries));
        return changed;
    }

    static bool byLine(const value_type& a, const value_type& b) { return a.first < b.first; }
    static bool keyBelow(const value_type& entry, int line) { return entry.first < line; }
    std::vector<value_type> m_entries;
};

} // namespace VexilUI
