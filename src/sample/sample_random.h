// The random source and the calendar of the sample export generator. Every draw is built
// here on top of the raw 64-bit output of std::mt19937_64, whose sequence the standard fixes,
// so one seed gives the same export on every compiler and library (the library's own
// distributions are not specified bit for bit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vantrel::sample {

__extension__ using Uint128 = unsigned __int128;

class SampleRandom {
public:
    explicit SampleRandom(std::uint64_t seed) : m_engine(seed) {}

    // A whole number in [lo, hi], evenly spread (multiply-shift on 64 bits; the bias is below
    // 2^-40 for the ranges used here). REQUIRES: lo <= hi.
    std::int64_t uniform(std::int64_t lo, std::int64_t hi) {
        auto span = static_cast<Uint128>(static_cast<std::uint64_t>(hi - lo)) + 1;
        auto wide = static_cast<Uint128>(m_engine()) * span;
        return lo + static_cast<std::int64_t>(static_cast<std::uint64_t>(wide >> 64));
    }

    // True with probability perMille / 1000.
    bool chance(int perMille) { return uniform(0, 999) < perMille; }

    // An index into a list of `size` entries. REQUIRES: size > 0.
    std::size_t index(std::size_t size) {
        return static_cast<std::size_t>(uniform(0, static_cast<std::int64_t>(size) - 1));
    }

    template <typename T>
    const T& pick(const std::vector<T>& from) {
        return from[index(from.size())];
    }

    // An index drawn with the given whole-number weights. REQUIRES: some weight above zero.
    std::size_t weighted(const std::vector<int>& weights);

private:
    std::mt19937_64 m_engine;
};

// A calendar date; `day` 0 means no date (a blank dBASE date).
struct Date {
    int year = 0;
    int month = 0;
    int day = 0;

    bool blank() const { return year == 0; }
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromDate(const Date& date);
Date dateFromDays(std::int64_t days);

inline Date addDays(const Date& date, std::int64_t days) {
    return dateFromDays(daysFromDate(date) + days);
}

inline bool operator<(const Date& a, const Date& b) {
    return daysFromDate(a) < daysFromDate(b);
}

// Integer division rounding half away from zero. REQUIRES: divisor > 0.
inline std::int64_t roundDiv(std::int64_t value, std::int64_t divisor) {
    return value >= 0 ? (value + divisor / 2) / divisor : -((-value + divisor / 2) / divisor);
}

} // namespace vantrel::sample
