// JSON text for the reference engine's dump and journal: one escaper used for every string, so
// any bytes a caller handed over come out as a valid JSON string.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::reference_engine {

// The text as a quoted JSON string: quote, backslash and control characters escaped, valid UTF-8
// kept as it is, and every byte that is not part of valid UTF-8 written as U+FFFD.
std::string jsonString(std::string_view text);

// Appends jsonString(text) to `out`.
void appendJsonString(std::string& out, std::string_view text);

// A number as JSON: whole values without a fraction, others with up to 15 significant digits;
// NaN and infinities (which JSON cannot hold) as null.
std::string jsonNumber(double value);

// Length in bytes of the valid UTF-8 sequence starting at text[at], or 0 when the bytes there
// are not valid UTF-8 (overlong forms and surrogates included).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

// True when the whole text is valid UTF-8.
bool isValidUtf8(std::string_view text);

// Number of characters (code points) of a valid UTF-8 text.
std::size_t utf8Length(std::string_view text);

} // namespace vantrel::reference_engine
