/*
 * Implements the weighted draw and the conversion between civil dates and a day count, on which
 * addDays and date ordering rest.
 */
#include "sample/sample_random.h"

namespace vantrel::sample {

// Subtracts each weight from one uniform draw over their sum; with weights {35, 45, 15, 5} the sum
// is 100, and a draw of 50 passes 35, leaves 15 below 45 and returns index 1.
std::size_t SampleRandom::weighted(const std::vector<int>& weights) {
    std::int64_t total = 0;
    for (int w : weights) {
        total += w;
    }
    std::int64_t draw = uniform(0, total - 1);
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (draw < weights[i]) {
            return i;
        }
        draw -= weights[i];
    }
    return weights.size() - 1;
}

// Howard Hinnant's days_from_civil / civil_from_days.
std::int64_t daysFromDate(const Date& date) {
    // Years are counted from March so a leap day falls last; 1970-01-01 becomes year 1969 and the
    // result works out to 0.
    std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t mp = (date.month + 9) % 12;
    std::int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Date dateFromDays(std::int64_t days) {
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t doe = days - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    auto day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    auto month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    auto year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return Date{year, month, day};
}

} // namespace vantrel::sample
