// The fixed rules every importer applies to values read from the Marg export: what counts as
// blank, when two names are the same, how names and addresses are cleaned, the zero tolerance
// of amounts, how numbers are read from text and written back as text, and UTF-8 character
// counting. Pure functions: no state, no I/O, no locale.
//
// Text is UTF-8 throughout. A "blank" is the space character only: trimming removes leading and
// trailing spaces and nothing else (no tabs, no NULs).
//
// How a number column reads (decided here once; every importer uses these functions):
//   - a blank text (empty or spaces only), or one left empty after cleaning, reads as 0, so a
//     blank number is never a reason to drop a record;
//   - a text that is not a plain decimal numeral ([+|-]digits[.digits][e[+|-]digits], '.' as the
//     decimal point, no digit grouping, no "inf"/"nan", no hexadecimal) throws ValueError from
//     numberFromText / wholeNumberFromText, whose message quotes the text. Importers catch it
//     around one record and log that record; the try* forms return std::nullopt instead.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::rules {

// A value that cannot be read or written as its rules demand (a number column holding "abc").
class ValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Amounts closer to zero than this are zero.
constexpr double kZeroTolerance = 0.000000001;

// --- Blanks and names ---------------------------------------------------------------------

// The text without leading and trailing spaces. The result views `text`: it lives as long as the
// text it was taken from.
std::string_view trim(std::string_view text);

// True when nothing but spaces is left (the empty text is blank).
bool isBlank(std::string_view text);

// Upper case of the letters ASCII and Windows-1252 can hold (a-z, à-þ but ÷, ÿ, š, œ, ž); every
// other character is left as it is. Independent of the locale.
std::string toUpperCase(std::string_view text);

// 0 when the two names are the same once trimmed (and, when `exact` is false, upper-cased);
// otherwise -1 or 1 by code point order. Callers rely only on 0 versus non-zero.
int compareNames(std::string_view a, std::string_view b, bool exact);

// True when the text is at least two characters long and begins with two spaces.
bool startsWithTwoBlanks(std::string_view text);

// Returns the text before the first space and leaves in `text` what follows that space. Without
// a space the whole text is returned and `text` becomes empty.
std::string takeFirstWord(std::string& text);

// --- Clean-up of names and addresses ----------------------------------------------------

// A name as the engine's forms take it: "<" becomes "(" and ">" becomes ")", because the
// engine's name fields refuse angle brackets although XML could carry them escaped.
std::string bracketsAsParentheses(std::string_view text);

// An address line without U+00FF ("\u00FF", the character of code 255 in the export's code
// page), which the exporter writes as a filler into empty address lines.
std::string withoutAddressFiller(std::string_view text);

// --- Zero tolerance -------------------------------------------------------------------------

// True when -kZeroTolerance < value < kZeroTolerance (both bounds excluded).
bool isZero(double value);

// 0 when |value| <= kZeroTolerance (so exactly the tolerance is 0 here, unlike isZero), else
// -value.
double negated(double value);

// True when value < kZeroTolerance: zero and every negative value are not positive.
bool isNotPositive(double value);

// --- Numbers from text ----------------------------------------------------------------------

// Reads a number column the way the export writes it:
//   1. blank -> 0 (the text is left as it is);
//   2. trims, removes every "#", trims again, and writes that cleaned text back into `text`;
//   3. with `cutAtSecondPoint`, keeps only what precedes a second "." ("1.2.3" -> 1.2);
//   4. when the next-to-last character is a space, drops the last character (a one-letter mark
//      such as "100 D" -> 100);
//   5. reads what is left as a plain decimal numeral; empty reads 0.
// Throws ValueError naming the text when step 5 finds no number, or one out of double range.
double numberFromText(std::string& text, bool cutAtSecondPoint = false);

// The same steps without writing back and without throwing: std::nullopt where numberFromText
// throws.
std::optional<double> tryNumberFromText(std::string_view text, bool cutAtSecondPoint = false);

// A 32-bit integer: blank -> 0; otherwise the trimmed text read as a plain decimal numeral and
// rounded to the nearest integer, a half to the even one ("2.5" -> 2, "3.5" -> 4), as the
// host conversion the rules were written against does. Throws ValueError naming the text when
// it is not a number or lies outside the 32-bit range.
std::int32_t wholeNumberFromText(std::string_view text);

// The same without throwing.
std::optional<std::int32_t> tryWholeNumberFromText(std::string_view text);

// The text of a numeric column: "0" for null (std::nullopt), else the value trimmed.
std::string numericColumnText(std::optional<std::string_view> value);

// --- Numbers to text ------------------------------------------------------------------------

// The decimal text of a number: the shortest text that reads back to the same value when one of
// at most 15 significant digits does, else the value rounded to 15 significant digits; never an
// exponent, no trailing zeros, no trailing point, "." as the point, "-" for negatives, and "0"
// for both zeros. 1500 -> "1500", -250.5 -> "-250.5", 0.1 + 0.2 -> "0.3", 1e20 ->
// "100000000000000000000", 1e-7 -> "0.0000001".
// Throws ValueError for NaN and infinities, which have no decimal text.
std::string decimalText(double value);

// Rounds to `decimals` places after the point (REQUIRES 0 <= decimals <= 15), a half to the even
// neighbour. Whether a value is a half is judged on its decimal text (above), not on its binary
// value: 2.0005 is stored a little below 2.0005 and 2.0015 a little above 2.0015, yet both read
// as exact halves, so 2.0005 -> 2 and 2.0015 -> 2.002, as a person reading the figures expects.
// NaN and infinities are returned unchanged.
double roundHalfEven(double value, int decimals);

// --- UTF-8 characters -----------------------------------------------------------------------

// Number of characters (code points). A byte that does not start a well-formed sequence counts
// as one character, so malformed text is never miscounted to zero.
std::size_t characterCount(std::string_view text);

// The first `count` characters of the text, never splitting a multi-byte sequence.
std::string cutToCharacters(std::string_view text, std::size_t count);

} // namespace vantrel::rules
