// The rules that read text a user's export holds: numbers and amounts, whole numbers, dates,
// names. Each input is one cell's text. Besides not crashing, the forms that throw and the forms
// that do not must agree, a number written back as text must read back, and the character
// rules must never split a character.
#include "rules/value_rules.h"
#include "source/marg_store.h"
#include "target/element_builder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace rules = vantrel::rules;

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void numbers(std::string_view text, bool cutAtSecondPoint) {
    const auto quiet = rules::tryNumberFromText(text, cutAtSecondPoint);
    std::string written(text);
    try {
        const double value = rules::numberFromText(written, cutAtSecondPoint);
        check(quiet.has_value() && (*quiet == value || (std::isnan(*quiet) && std::isnan(value))));
        check(std::isfinite(value));
        const std::string back = rules::decimalText(value);
        const auto reread = rules::tryNumberFromText(back);
        check(reread.has_value());
        // decimalText keeps at most 15 significant digits.
        check(std::fabs(*reread - value) <= std::fabs(value) * 1e-14);
        for (int decimals : {0, 2, 3, 15}) {
            const double rounded = rules::roundHalfEven(value, decimals);
            check(std::isfinite(rounded));
        }
        (void)rules::isZero(value);
        (void)rules::negated(value);
    } catch (const rules::ValueError& error) {
        check(!quiet.has_value());
        check(std::string_view(error.what()).size() > 0);
    }

    const auto whole = rules::tryWholeNumberFromText(text);
    try {
        const std::int32_t value = rules::wholeNumberFromText(text);
        check(whole.has_value() && *whole == value);
    } catch (const rules::ValueError&) {
        check(!whole.has_value());
    }

    // A number column keeping a text the reader could not read: NaN, or the number it spells.
    const auto cell = vantrel::source::Value::text(std::string(text));
    const double asCell = cell.number();
    try {
        const double named = vantrel::source::cellNumber(cell, "pro", "Qty");
        check(!std::isnan(named) && named == asCell);
    } catch (const rules::ValueError&) {
        check(std::isnan(asCell));
    }
}

void dates(std::string_view text) {
    const auto date = vantrel::target::dateFromText(text);
    if (date) {
        check(date->month >= 1 && date->month <= 12 && date->day >= 1 && date->day <= 31);
    }
}

void characters(std::string_view text) {
    const std::size_t count = rules::characterCount(text);
    check(count <= text.size());
    check(text.empty() || count > 0);
    for (std::size_t keep : {std::size_t{0}, std::size_t{1}, count / 2, count, count + 1}) {
        const std::string cut = rules::cutToCharacters(text, keep);
        check(cut.size() <= text.size() && text.substr(0, cut.size()) == cut);
        check(rules::characterCount(cut) == std::min(keep, count));
    }
    const std::string upper = rules::toUpperCase(text);
    check(rules::compareNames(text, upper, false) == 0);
    check(rules::compareNames(text, text, true) == 0);
    const std::string_view trimmed = rules::trim(text);
    check(rules::isBlank(text) == trimmed.empty());
    (void)rules::bracketsAsParentheses(text);
    (void)rules::withoutAddressFiller(text);
    std::string words(text);
    (void)rules::takeFirstWord(words);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    numbers(text, false);
    numbers(text, true);
    dates(text);
    characters(text);
    return 0;
}
