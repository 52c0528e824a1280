// The program's one container: values under text keys that compare without regard to letter
// case, each key at most once, kept in the order they were added. Caches of names by Marg code,
// occurrence counters and code sets are all keyed collections.
//
// Letter case is folded for ASCII letters only (a-z equals A-Z); any other character, including
// accented letters, must match byte for byte. Marg codes are ASCII, and names met here compare
// the same way in every cache, so "É" and "é" are two keys.
//
// A lookup of a missing key is not an error: find() gives nullptr, lookup() false, value()
// std::nullopt. Nothing here throws except on memory exhaustion.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vantrel::source {

// `text` with ASCII letters in lower case, every other byte unchanged.
std::string foldCase(std::string_view text);

// True when the two texts are equal once ASCII letters are folded.
bool equalsFolded(std::string_view a, std::string_view b);

namespace detail {

// The hash of the folded key (FNV-1a), so keys that differ only in case hash alike.
std::size_t foldedHash(std::string_view key) noexcept;

// The index keeps each key with its hash: the standard library may re-hash stored keys while it
// walks a bucket, and comparing hashes first skips most key comparisons. Lookups pass a probe
// (a view and its hash), so finding a key never copies it.
struct IndexKey {
    std::string key;
    std::size_t hash = 0;
};

struct KeyProbe {
    std::string_view key;
    std::size_t hash = 0;
};

struct IndexHash {
    using is_transparent = void;

    std::size_t operator()(const IndexKey& k) const noexcept { return k.hash; }

    std::size_t operator()(const KeyProbe& k) const noexcept { return k.hash; }
};

struct IndexEqual {
    using is_transparent = void;

    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const noexcept {
        return a.hash == b.hash && equalsFolded(a.key, b.key);
    }
};

inline KeyProbe probe(std::string_view key) noexcept {
    return KeyProbe{key, foldedHash(key)};
}

} // namespace detail

template <typename T>
class KeyedCollection {
public:
    struct Entry {
        std::string key; // as first given
        T value;
    };

private:
    struct Slot {
        Entry entry;
        bool live = true;
    };

public:
    // Adds `value` under `key`. Returns false and changes nothing when the key is present.
    bool add(std::string key, T value) {
        const detail::KeyProbe probe = detail::probe(key);
        if (m_index.find(probe) != m_index.end()) {
            return false;
        }
        m_index.emplace(detail::IndexKey{key, probe.hash}, m_slots.size());
        m_slots.push_back(Slot{Entry{std::move(key), std::move(value)}, true});
        ++m_live;
        return true;
    }

    // Adds `value` under `key`, or replaces the value of a present key; a replaced entry keeps
    // its place in the order and its first spelling of the key.
    void assign(std::string key, T value) {
        if (T* present = find(key)) {
            *present = std::move(value);
            return;
        }
        add(std::move(key), std::move(value));
    }

    // Removes the key's entry; false when the key is missing. The others keep their order.
    bool remove(std::string_view key) {
        auto found = m_index.find(detail::probe(key));
        if (found == m_index.end()) {
            return false;
        }
        m_slots[found->second].live = false;
        m_index.erase(found);
        --m_live;
        // Removed entries stay as holes until they are the majority, so removing is O(1) and
        // the order needs no shifting.
        if (m_slots.size() > 32 && m_live < m_slots.size() / 2) {
            compact();
        }
        return true;
    }

    bool contains(std::string_view key) const {
        return m_index.find(detail::probe(key)) != m_index.end();
    }

    // The value under `key`, or nullptr. The pointer lives until the collection next changes.
    const T* find(std::string_view key) const {
        auto found = m_index.find(detail::probe(key));
        return found == m_index.end() ? nullptr : &m_slots[found->second].entry.value;
    }

    T* find(std::string_view key) {
        auto found = m_index.find(detail::probe(key));
        return found == m_index.end() ? nullptr : &m_slots[found->second].entry.value;
    }

    // True when the key is present; its value is then copied to `out` (left alone otherwise).
    bool lookup(std::string_view key, T& out) const {
        const T* present = find(key);
        if (present == nullptr) {
            return false;
        }
        out = *present;
        return true;
    }

    std::optional<T> value(std::string_view key) const {
        const T* present = find(key);
        return present == nullptr ? std::nullopt : std::optional<T>(*present);
    }

    std::size_t size() const { return m_live; }

    bool empty() const { return m_live == 0; }

    void clear() {
        m_index.clear();
        m_slots.clear();
        m_live = 0;
    }

    void reserve(std::size_t count) {
        m_index.reserve(count);
        m_slots.reserve(count);
    }

    // Iteration in insertion order over the entries present. Changing the collection while
    // iterating invalidates the iterators (as with std::vector).
    template <bool IsConst>
    class BasicIterator {
    public:
        using SlotIter = std::conditional_t<IsConst,
                                            typename std::vector<Slot>::const_iterator,
                                            typename std::vector<Slot>::iterator>;
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<IsConst, const Entry&, Entry&>;
        using pointer = std::conditional_t<IsConst, const Entry*, Entry*>;

        BasicIterator() = default;

        BasicIterator(SlotIter at, SlotIter end) : m_at(at), m_end(end) { skipHoles(); }

        reference operator*() const { return m_at->entry; }

        pointer operator->() const { return &m_at->entry; }

        BasicIterator& operator++() {
            ++m_at;
            skipHoles();
            return *this;
        }

        BasicIterator operator++(int) {
            BasicIterator before = *this;
            ++*this;
            return before;
        }

        bool operator==(const BasicIterator& other) const { return m_at == other.m_at; }

    private:
        void skipHoles() {
            while (m_at != m_end && !m_at->live) {
                ++m_at;
            }
        }

        SlotIter m_at{};
        SlotIter m_end{};
    };

    using iterator = BasicIterator<false>;
    using const_iterator = BasicIterator<true>;

    iterator begin() { return iterator(m_slots.begin(), m_slots.end()); }

    iterator end() { return iterator(m_slots.end(), m_slots.end()); }

    const_iterator begin() const { return const_iterator(m_slots.begin(), m_slots.end()); }

    const_iterator end() const { return const_iterator(m_slots.end(), m_slots.end()); }

private:
    void compact() {
        std::vector<Slot> kept;
        kept.reserve(m_live);
        m_index.clear();
        for (Slot& slot : m_slots) {
            if (slot.live) {
                m_index.emplace(
                    detail::IndexKey{slot.entry.key, detail::foldedHash(slot.entry.key)},
                    kept.size());
                kept.push_back(std::move(slot));
            }
        }
        m_slots = std::move(kept);
    }

    std::unordered_map<detail::IndexKey, std::size_t, detail::IndexHash, detail::IndexEqual>
        m_index;
    std::vector<Slot> m_slots;
    std::size_t m_live = 0;
};

// A set of keys in insertion order (a code set): the value is the key as given.
using KeyedSet = KeyedCollection<std::string>;

} // namespace vantrel::source
