/*
 * Checks the JSON text helpers. jsonString quotes any byte string as a JSON string literal: it
 * escapes quote, backslash and control bytes (DEL too), and keeps valid UTF-8 as it is. Each byte
 * of an invalid UTF-8 sequence becomes one three-byte replacement sequence, so a two-byte cut or
 * overlong sequence gives two of them and a three-byte surrogate gives three. utf8Length counts
 * characters rather than bytes, and isValidUtf8 rejects a lead byte that is out of range.
 */
#include "reference_engine/json_text.h"

#include <gtest/gtest.h>

namespace {

using vantrel::reference_engine::jsonString;

TEST(JsonText, EscapesEveryTextIntoAValidString) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };

    const Case kCases[] = {
        {"plain", "Cash", "\"Cash\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line breaks and tab", "a\r\nb\tc", "\"a\\r\\nb\\tc\""},
        {"other controls", std::string("\x01\x1F\x7F", 3), "\"\\u0001\\u001f\\u007f\""},
        {"NUL", std::string("a\0b", 3), "\"a\\u0000b\""},
        {"UTF-8 kept", "R\xC3\xA9sum\xC3\xA9 \xE2\x82\xB9",
         "\"R\xC3\xA9sum\xC3\xA9 \xE2\x82\xB9\""},
        {"stray byte",
         "a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},
        {"cut sequence", "\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"overlong slash", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jsonString(c.in), c.out);
    }
}

TEST(JsonText, CountsCharactersNotBytes) {
    // Two multibyte characters and one ASCII byte take six bytes but count as 3.
    EXPECT_EQ(vantrel::reference_engine::utf8Length("\xC3\xA9\xE2\x82\xB9x"), 3u);
    EXPECT_TRUE(vantrel::reference_engine::isValidUtf8("\xF0\x9F\x98\x80"));
    EXPECT_FALSE(vantrel::reference_engine::isValidUtf8("\xF5\x80\x80\x80"));
}

} // namespace
