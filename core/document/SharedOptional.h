#pragma once

#include <atomic>
#include <optional>
#include <utility>

namespace VexilCore {

// An optional value kept apart on the heap and shared by its copies: one pointer wide, so that a
// record holding several that are mostly empty stays small, and copies of a record cost a count.
// The value is never changed in place; assigning gives the holder a value of its own.
template <class T> class SharedOptional {
public:
    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {}
    SharedOptional(const T& value) : m_box(new Box{value}) {}
    SharedOptional(T&& value) : m_box(new Box{std::move(value)}) {}
    SharedOptional(const std::optional<T>& value) : m_box(value ? new Box{*value} : nullptr) {}
    SharedOptional(std::optional<T>&& value) : m_box(value ? new Box{std::move(*value)} : nullptr) {}
    SharedOptional(const SharedOptional& other) : m_box(other.m_box) {
        if (m_box) m_box->refs.fetch_add(1, std::memory_order_relaxed);
    }
    SharedOptional(SharedOptional&& other) noexcept : m_box(std::exchange(other.m_box, nullptr)) {}
    ~SharedOptional() { release(); }

    SharedOptional& operator=(const SharedOptional& other) {
        SharedOptional(other).swap(*this);
        return *this;
    }
    SharedOptional& operator=(SharedOptional&& other) noexcept {
        SharedOptional(std::move(other)).swap(*this);
        return *this;
    }
    SharedOptional& operator=(std::nullopt_t) {
        reset();
        return *this;
    }
    template <class... Args> const T& emplace(Args&&... args) {
        reset();
        m_box = new Box{T(std::forward<Args>(args)...)};
        return m_box->value;
    }
    void reset() {
        release();
        m_box = nullptr;
    }
    void swap(SharedOptional& other) noexcept { std::swap(m_box, other.m_box); }

    bool has_value() const { return m_box != nullptr; }
    explicit operator bool() const { return m_box != nullptr; }
    const T& operator*() const { return m_box->value; }
    const T* operator->() const { return &m_box->value; }
    const T& value() const {
        if (!m_box) throw std::bad_optional_access();
        return m_box->value;
    }
    template <class U> T value_or(U&& fallback) const {
        return m_box ? m_box->value : static_cast<T>(std::forward<U>(fallback));
    }
    std::optional<T> toOptional() const { return m_box ? std::optional<T>(m_box->value) : std::nullopt; }
    // Whether both hold the very same value, not merely an equal one.
    bool sharesWith(const SharedOptional& other) const { return m_box == other.m_box; }

    // As std::optional compares: by the values held.
    friend bool operator==(const SharedOptional& a, const SharedOptional& b) {
        if (!a.m_box || !b.m_box) return a.m_box == b.m_box;
        return a.m_box->value == b.m_box->value;
    }
    friend bool operator==(const SharedOptional& a, std::nullopt_t) { return !a.m_box; }
    friend bool operator==(const SharedOptional& a, const T& b) { return a.m_box && a.m_box->value == b; }
    friend bool operator==(const SharedOptional& a, const std::optional<T>& b) {
        if (!a.m_box || !b) return !a.m_box && !b;
        return a.m_box->value == *b;
    }

private:
    struct Box {
        T value;
        std::atomic<int> refs{1};
    };
    void release() {
        if (m_box && m_box->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete m_box;
    }

    Box* m_box = nullptr;
};

} // namespace VexilCore
