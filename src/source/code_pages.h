// Code pages of dBASE tables, decoded to UTF-8. A single-byte code page is a 256-entry table
// of UTF-8 sequences, built once from iconv; a multi-byte one goes through iconv value by
// value. Bytes a code page leaves undefined read as the code point of the same number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::source {

inline constexpr const char* kDefaultCodePage = "CP1252";

struct Utf8Char {
    char bytes[4] = {};
    unsigned char length = 0;
};

struct CodePage {
    std::string name;
    bool available = false;    // iconv knows it
    bool multiByte = false;    // some byte is a lead byte (iconv wanted more input)
    bool asciiIdentity = true; // bytes 0x00-0x7F read as themselves
    std::array<Utf8Char, 256> table{};
};

// The code page of that iconv name, built on first use and kept for the program's life.
// `available` is false when this system's iconv does not know it.
const CodePage& codePageNamed(const std::string& name);

// Appends the bytes decoded from `page` to `out` as UTF-8.
void appendDecoded(const CodePage& page, const unsigned char* p, std::size_t n, std::string& out);

} // namespace vantrel::source
