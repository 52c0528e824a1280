/*
 * ASCII-only case folding for the keyed collection: foldCase builds a lowered copy, equalsFolded
 * compares two texts byte by byte after folding, and foldedHash hashes the folded bytes, so any
 * keys equalsFolded calls equal also hash alike.
 */
#include "source/keyed_collection.h"

#include <cstdint>

namespace vantrel::source {

namespace {

// Only A-Z change; bytes above 0x7F pass unchanged.
char foldByte(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string foldCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        c = foldByte(c);
    }
    return folded;
}

bool equalsFolded(std::string_view a, std::string_view b) {
    // Folding never changes length, so unequal sizes never match.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldByte(a[i]) != foldByte(b[i])) {
            return false;
        }
    }
    return true;
}

namespace detail {

// FNV-1a over the folded bytes: no folded copy of the key is built.
std::size_t foldedHash(std::string_view key) noexcept {
    std::uint64_t hash = 14695981039346656037ULL;
    for (char c : key) {
        // The unsigned cast keeps bytes above 0x7F from sign-extending before the xor.
        hash ^= static_cast<unsigned char>(foldByte(c));
        hash *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(hash);
}

} // namespace detail

} // namespace vantrel::source
