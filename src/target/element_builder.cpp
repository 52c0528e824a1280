/*
 * Decides whether a value is empty for its kind and writes its text as an XML element. addElement
 * asks ElementValue::isEmptyFor first, and only a value that is kept or forced by `always` is
 * rendered through text(). For a Date kind held as text, isEmptyFor parses the trimmed text with
 * dateFromText, which splits on the separator, reads each part with digitsValue and checks the day
 * with isCalendarDate.
 */
#include "target/element_builder.h"

#include "rules/value_rules.h"

#include <charconv>
#include <cstdio>
#include <optional>

namespace vantrel::target {

namespace {

// Dates up to this one are how the export and the engine write "no date".
constexpr CalendarDate kNoDateUpTo{1900, 1, 1};

// The whole view must parse as one integer: "12a" leaves `end` short and gives nullopt, and so
// does an empty part such as the middle of "05--2024".
std::optional<int> digitsValue(std::string_view digits) {
    int value = 0;
    if (digits.empty()) {
        return std::nullopt;
    }
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

bool isCalendarDate(const CalendarDate& date) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1) {
        return false;
    }
    // Gregorian rule: 1900 is not a leap year and 2000 is, so 29-02-1900 is rejected.
    const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    return date.day <= (date.month == 2 && leap ? 29 : kDays[date.month - 1]);
}

bool isYesText(std::string_view text) {
    return text == "T" || rules::toUpperCase(text) == "TRUE";
}

} // namespace

// Voucher documents carry dates "dd-mm-yyyy" (bill due dates "dd/mm/yyyy"); the store gives
// "yyyy-mm-dd". Anything else is no date.
std::optional<CalendarDate> dateFromText(std::string_view text) {
    // Any '/' makes '/' the separator, and exactly two separators are needed: "05/03/2024" splits
    // into "05", "03" and "2024".
    const char separator = text.find('/') != std::string_view::npos ? '/' : '-';
    const auto first = text.find(separator);
    const auto second = first == std::string_view::npos ? first : text.find(separator, first + 1);
    if (second == std::string_view::npos ||
        text.find(separator, second + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view a = text.substr(0, first);
    const std::string_view b = text.substr(first + 1, second - first - 1);
    const std::string_view c = text.substr(second + 1);
    const auto x = digitsValue(a);
    const auto y = digitsValue(b);
    const auto z = digitsValue(c);
    if (!x || !y || !z) {
        return std::nullopt;
    }
    CalendarDate date;
    // Year first is accepted only with '-': "2024-03-05" gives {2024, 3, 5}, while "2024/03/05"
    // falls through because its last part has two digits.
    if (a.size() == 4 && separator == '-') {
        date = {*x, *y, *z};
    } else if (c.size() == 4) {
        date = {*z, *y, *x};
    } else {
        return std::nullopt;
    }
    if (!isCalendarDate(date)) {
        return std::nullopt;
    }
    return date;
}

bool ElementValue::isEmptyFor(ValueKind kind) const {
    const std::string* text = std::get_if<std::string>(&m_value);
    const std::int64_t* whole = std::get_if<std::int64_t>(&m_value);
    const double* decimal = std::get_if<double>(&m_value);
    const bool* yes = std::get_if<bool>(&m_value);
    const CalendarDate* date = std::get_if<CalendarDate>(&m_value);
    switch (kind) {
    case ValueKind::Text:
        return text != nullptr && rules::isBlank(*text);
    case ValueKind::WholeNumber:
    case ValueKind::Decimal:
        // For number kinds a false yes/no counts as zero, while a text never matches and is never
        // empty.
        return (whole != nullptr && *whole == 0) || (decimal != nullptr && *decimal == 0) ||
               (yes != nullptr && !*yes);
    case ValueKind::Date:
        if (date != nullptr) {
            return *date <= kNoDateUpTo;
        }
        if (text != nullptr) {
            if (rules::isBlank(*text)) {
                return true;
            }
            // A non-blank text that is no date throws instead of being treated as empty, so a bad
            // date is not silently dropped.
            const std::optional<CalendarDate> read = dateFromText(rules::trim(*text));
            if (!read) {
                throw rules::ValueError("'" + *text + "' is not a date");
            }
            return *read <= kNoDateUpTo;
        }
        return false;
    case ValueKind::YesNo:
        if (yes != nullptr) {
            return !*yes;
        }
        if (text != nullptr) {
            return !isYesText(*text);
        }
        // Any nonzero number counts as yes.
        return (whole != nullptr && *whole == 0) || (decimal != nullptr && *decimal == 0);
    case ValueKind::Any:
        return false;
    }
    return false;
}

std::string ElementValue::text() const {
    if (const std::string* text = std::get_if<std::string>(&m_value)) {
        return *text;
    }
    if (const std::int64_t* whole = std::get_if<std::int64_t>(&m_value)) {
        return std::to_string(*whole);
    }
    if (const double* decimal = std::get_if<double>(&m_value)) {
        return rules::decimalText(*decimal);
    }
    if (const bool* yes = std::get_if<bool>(&m_value)) {
        return *yes ? "True" : "False";
    }
    // Every other alternative has returned above, so the date is the only one left.
    const CalendarDate& date = std::get<CalendarDate>(m_value);
    char text[32];
    // Day first, zero-padded: {2024, 3, 5} becomes "05-03-2024".
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.day, date.month, date.year);
    return text;
}

pugi::xml_node addElement(pugi::xml_node parent,
                          std::string_view name,
                          const ElementValue& value,
                          ValueKind kind,
                          bool always) {
    // With `always` set, isEmptyFor is not called, so no ValueError can be thrown.
    if (!always && value.isEmptyFor(kind)) {
        return {};
    }
    // The copy gives append_child the NUL-terminated name it needs.
    pugi::xml_node element = parent.append_child(std::string(name).c_str());
    const std::string text = value.text();
    element.text().set(text.data(), text.size());
    return element;
}

} // namespace vantrel::target
