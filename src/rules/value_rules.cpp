#include "rules/value_rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace vantrel::rules {

namespace {

constexpr char kBlank = ' ';

// Byte length of the character starting at `pos`. Anything that is not the lead byte of a
// complete, well-formed sequence is one character of one byte, so no input can make a caller
// loop forever or split a good sequence.
std::size_t characterLength(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    }
    if (length == 1 || pos + length > text.size()) {
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if (next < 0x80 || next > 0xBF) {
            return 1;
        }
    }
    return length;
}

// Byte offset where the last character of a non-empty text starts.
std::size_t lastCharacterStart(std::string_view text) {
    std::size_t pos = 0;
    std::size_t last = 0;
    while (pos < text.size()) {
        last = pos;
        pos += characterLength(text, pos);
    }
    return last;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t upperCodePoint(char32_t cp) {
    if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)) {
        return cp - 0x20;
    }
    switch (cp) {
    case 0xFF:
        return 0x178;
    case 0x153:
        return 0x152;
    case 0x161:
        return 0x160;
    case 0x17E:
        return 0x17D;
    default:
        return cp;
    }
}

// A plain decimal numeral, spaces around it allowed: [+|-]digits[.digits][(e|E)[+|-]digits] with
// at least one digit in the mantissa. from_chars alone would also take "inf", "nan" and ".",
// and reject a leading "+".
std::optional<double> parsePlainNumber(std::string_view text) {
    text = trim(text);
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::size_t mantissaStart = pos;
    std::size_t digits = 0;
    auto skipDigits = [&] {
        std::size_t n = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            ++pos;
            ++n;
        }
        return n;
    };
    digits += skipDigits();
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        digits += skipDigits();
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            ++pos;
        }
        if (skipDigits() == 0) {
            return std::nullopt;
        }
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    double value = 0;
    const char* first = text.data() + mantissaStart;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || end != last) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// Reading a number column begins here: trim, drop every "#" (the exporter writes some
// numbers with a mark), trim again.
std::string cleanNumberText(std::string_view text) {
    std::string cleaned;
    for (char c : trim(text)) {
        if (c != '#') {
            cleaned += c;
        }
    }
    return std::string(trim(cleaned));
}

// Steps 3-5 on the cleaned text.
std::optional<double> readCleanedNumber(std::string_view text, bool cutAtSecondPoint) {
    if (cutAtSecondPoint) {
        const std::size_t first = text.find('.');
        if (first != std::string_view::npos) {
            const std::size_t second = text.find('.', first + 1);
            if (second != std::string_view::npos) {
                text = text.substr(0, second);
            }
        }
    }
    if (!text.empty()) {
        const std::size_t last = lastCharacterStart(text);
        if (last > 0) {
            const std::size_t beforeLast = lastCharacterStart(text.substr(0, last));
            if (text[beforeLast] == kBlank) {
                text = text.substr(0, last);
            }
        }
    }
    // A text of "#" and spaces only is as blank as an empty one.
    if (isBlank(text)) {
        return 0.0;
    }
    return parsePlainNumber(text);
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return out;
}

// A finite number as its decimal digits: value = 0.d1d2...dn x 10^pointPosition, sign apart.
// `digits` holds at most 15 digits, no trailing zeros, and is "0" for zero.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int pointPosition = 0;
};

DecimalDigits decimalDigits(double value) {
    DecimalDigits out;
    if (value == 0) {
        out.digits.push_back('0');
        out.pointPosition = 1;
        return out;
    }
    // Rounding to 15 significant digits yields the shortest round-tripping text whenever one
    // of at most 15 digits exists: a double lies within 2^-53 (relative) of that text, far
    // below half a unit of the 15th digit, so the rounding lands on it exactly.
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                         std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    const std::size_t e = text.find('e');
    for (char c : text.substr(0, e)) {
        if (c != '.') {
            out.digits += c;
        }
    }
    int exponent = 0;
    std::string_view exponentText = text.substr(e + 1);
    if (!exponentText.empty() && exponentText.front() == '+') {
        exponentText.remove_prefix(1);
    }
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    while (out.digits.size() > 1 && out.digits.back() == '0') {
        out.digits.pop_back();
    }
    out.negative = value < 0;
    out.pointPosition = exponent + 1;
    return out;
}

// digits x 10^exponent, read as text so the result is the double nearest that decimal.
double fromDigits(bool negative, const std::string& digits, int exponent) {
    const std::string text = digits + "e" + std::to_string(exponent);
    double result = 0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return negative && result != 0 ? -result : result;
}

} // namespace

std::string_view trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) {
        return text.substr(0, 0);
    }
    const std::size_t last = text.find_last_not_of(kBlank);
    return text.substr(first, last - first + 1);
}

bool isBlank(std::string_view text) {
    return trim(text).empty();
}

std::string toUpperCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t length = characterLength(text, pos);
        const auto lead = static_cast<unsigned char>(text[pos]);
        if (length == 1) {
            out += (lead >= 'a' && lead <= 'z') ? static_cast<char>(lead - 0x20) : text[pos];
        } else if (length == 2) {
            const auto cp = static_cast<char32_t>(
                ((lead & 0x1F) << 6) | (static_cast<unsigned char>(text[pos + 1]) & 0x3F));
            appendUtf8(out, upperCodePoint(cp));
        } else {
            out.append(text.substr(pos, length));
        }
        pos += length;
    }
    return out;
}

int compareNames(std::string_view a, std::string_view b, bool exact) {
    int order = 0;
    if (exact) {
        order = trim(a).compare(trim(b));
    } else {
        order = toUpperCase(trim(a)).compare(toUpperCase(trim(b)));
    }
    return (order > 0) - (order < 0);
}

bool startsWithTwoBlanks(std::string_view text) {
    return text.size() >= 2 && text[0] == kBlank && text[1] == kBlank;
}

std::string takeFirstWord(std::string& text) {
    const std::size_t blank = text.find(kBlank);
    std::string word;
    if (blank == std::string::npos) {
        word = std::move(text);
        text.clear();
    } else {
        word = text.substr(0, blank);
        text.erase(0, blank + 1);
    }
    return word;
}

std::string bracketsAsParentheses(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = c == '<' ? '(' : c == '>' ? ')' : c;
    }
    return out;
}

std::string withoutAddressFiller(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Code 255 of the export's code page arrives here decoded as U+00FF; a raw 0xFF byte
    // (never part of valid UTF-8) goes too, in case an undecoded one slipped through.
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t length = characterLength(text, pos);
        const std::string_view character = text.substr(pos, length);
        if (character != "\xC3\xBF" && character != "\xFF") {
            out.append(character);
        }
        pos += length;
    }
    return out;
}

bool isZero(double value) {
    return value > -kZeroTolerance && value < kZeroTolerance;
}

double negated(double value) {
    if (std::fabs(value) <= kZeroTolerance) {
        return 0.0;
    }
    return -value;
}

bool isNotPositive(double value) {
    return value < kZeroTolerance;
}

double numberFromText(std::string& text, bool cutAtSecondPoint) {
    if (isBlank(text)) {
        return 0.0;
    }
    text = cleanNumberText(text);
    const std::optional<double> value = readCleanedNumber(text, cutAtSecondPoint);
    if (!value) {
        throw ValueError(quoted(text) + " is not a number");
    }
    return *value;
}

std::optional<double> tryNumberFromText(std::string_view text, bool cutAtSecondPoint) {
    if (isBlank(text)) {
        return 0.0;
    }
    return readCleanedNumber(cleanNumberText(text), cutAtSecondPoint);
}

std::optional<std::int32_t> tryWholeNumberFromText(std::string_view text) {
    if (isBlank(text)) {
        return 0;
    }
    const std::optional<double> value = parsePlainNumber(text);
    if (!value) {
        return std::nullopt;
    }
    // nearbyint in the default rounding mode sends a half to the even integer.
    const double rounded = std::nearbyint(*value);
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
          rounded <= std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(rounded);
}

std::int32_t wholeNumberFromText(std::string_view text) {
    const std::optional<std::int32_t> value = tryWholeNumberFromText(text);
    if (!value) {
        throw ValueError(quoted(trim(text)) + " is not a whole number of 32 bits");
    }
    return *value;
}

std::string numericColumnText(std::optional<std::string_view> value) {
    if (!value) {
        return "0";
    }
    return std::string(trim(*value));
}

std::string decimalText(double value) {
    if (!std::isfinite(value)) {
        throw ValueError("a number that is not finite has no decimal text");
    }
    // Whole numbers below 10^15 have at most 15 digits, so their text is the integer's: most
    // quantities and rates are whole, and the digit search is the costly part of the rule.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<long long>(value));
    }
    const DecimalDigits d = decimalDigits(value);
    const auto count = static_cast<int>(d.digits.size());
    std::string out;
    if (d.negative && d.digits != "0") {
        out += '-';
    }
    if (d.pointPosition <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.pointPosition), '0');
        out += d.digits;
    } else if (d.pointPosition >= count) {
        out += d.digits;
        out.append(static_cast<std::size_t>(d.pointPosition - count), '0');
    } else {
        out.append(d.digits, 0, static_cast<std::size_t>(d.pointPosition));
        out += '.';
        out.append(d.digits, static_cast<std::size_t>(d.pointPosition), std::string::npos);
    }
    return out;
}

double roundHalfEven(double value, int decimals) {
    if (!std::isfinite(value) || value == 0) {
        return value;
    }
    decimals = std::clamp(decimals, 0, 15);
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        return value;
    }
    const DecimalDigits d = decimalDigits(value);
    const int keep = d.pointPosition + decimals;
    if (keep >= static_cast<int>(d.digits.size())) {
        // Nothing to round; still go through the digits so that 0.1 + 0.2 comes back as 0.3.
        return fromDigits(d.negative, d.digits,
                          d.pointPosition - static_cast<int>(d.digits.size()));
    }
    if (keep < 0) {
        return 0.0;
    }
    std::string kept = d.digits.substr(0, static_cast<std::size_t>(keep));
    const std::string_view dropped = std::string_view(d.digits).substr(kept.size());
    bool up = false;
    if (dropped.front() != '5') {
        up = dropped.front() > '5';
    } else if (dropped.size() > 1) {
        up = true; // trailing zeros are stripped, so more digits mean more than a half
    } else {
        const int lastKept = kept.empty() ? 0 : kept.back() - '0';
        up = lastKept % 2 == 1;
    }
    if (kept.empty()) {
        kept.push_back('0');
    }
    if (up) {
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') {
            kept[--i] = '0';
        }
        if (i == 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[i - 1];
        }
    }
    return fromDigits(d.negative, kept, -decimals);
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += characterLength(text, pos)) {
        ++count;
    }
    return count;
}

std::string cutToCharacters(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
        pos += characterLength(text, pos);
    }
    return std::string(text.substr(0, pos));
}

} // namespace vantrel::rules
