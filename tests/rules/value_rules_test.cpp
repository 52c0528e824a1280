/*
 * Table-driven tests pin down the vantrel::rules value helpers: blank detection and trimming, name
 * comparison, name and address clean-up, a zero tolerance for doubles, reading numbers and whole
 * numbers from text, decimal formatting, half-even rounding, and counting or cutting text by code
 * points. Each test loops over a static case array, and SCOPED_TRACE names the failing case. The
 * tests share no state, so they can run in any order. Formatting and parsing are also checked
 * against each other: decimalText output must read back through tryNumberFromText.
 */
#include "rules/value_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace vs = vantrel::rules;

// Only plain spaces make text blank, so a lone tab or newline does not. trim also strips only
// spaces, so "  a b \t " keeps its inner tab and becomes "a b \t".
TEST(ValueRules, BlankIsSpacesOnly) {
    struct Case {
        const char* text;
        bool blank;
    };

    static const Case kCases[] = {
        {"", true}, {"   ", true}, {" a ", false}, {"\t", false}, {"\n", false}, {"0", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vs::isBlank(c.text), c.blank);
    }
    EXPECT_EQ(vs::trim("  a b \t "), "a b \t");
    EXPECT_EQ(vs::trim("    "), "");
}

// Outer spaces are ignored even in exact mode, so " Cash " equals "Cash". Only a non-exact
// comparison also ignores letter case. Empty and all-space names compare equal.
TEST(ValueRules, CompareNames) {
    struct Case {
        const char* a;
        const char* b;
        bool exact;
        bool equal;
    };

    static const Case kCases[] = {
        {" Cash ", "CASH", false, true},
        {" Cash ", "CASH", true, false},
        {" Cash ", "Cash", true, true},
        {"Cash", "Cash A/c", false, false},
        {"", "   ", true, true},
        // Letters the exports' code page holds upper-case too, so a name decoded from it still
        // matches the upper-case name the user typed.
        {"caf\xC3\xA9", "CAF\xC3\x89", false, true},
        {"\xC3\xBF", "\xC5\xB8", false, true},
        {"caf\xC3\xA9", "CAF\xC3\x89", true, false},
        // Inner blanks count.
        {"A B", "AB", false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.a) + "|" + c.b);
        EXPECT_EQ(vs::compareNames(c.a, c.b, c.exact) == 0, c.equal);
    }
    // Only the sign of the result is checked: swapping the arguments flips it, and different names
    // never give zero.
    EXPECT_EQ(vs::compareNames("A", "B", true), -vs::compareNames("B", "A", true));
    EXPECT_NE(vs::compareNames("A", "B", true), 0);
}

TEST(ValueRules, NameAndAddressCleanUp) {
    struct Case {
        const char* name;
        std::string in;
        // Both cleaners share this signature, so one table can hold cases for either function.
        std::string (*clean)(std::string_view);
        std::string out;
    };

    // bracketsAsParentheses rewrites only angle brackets. withoutAddressFiller drops both the
    // two-byte sequence and a lone 0xFF byte, while other accented letters stay.
    static const Case kCases[] = {
        {"name brackets", "<Item>", vs::bracketsAsParentheses, "(Item)"},
        {"name keeps ampersand and quotes", "A & 'B'", vs::bracketsAsParentheses, "A & 'B'"},
        {"address drops U+00FF",
         "Flat \xC3\xBF"
         "12",
         vs::withoutAddressFiller, "Flat 12"},
        {"address keeps other accents", "Caf\xC3\xA9", vs::withoutAddressFiller, "Caf\xC3\xA9"},
        {"address drops a stray 0xFF byte",
         "a\xFF"
         "b",
         vs::withoutAddressFiller, "ab"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.clean(c.in), c.out);
    }
}

TEST(ValueRules, ZeroTolerance) {
    struct Case {
        double value;
        bool zero;
        double negated;
        bool notPositive;
    };

    // The tolerance boundary lies between 9e-10, which counts as zero, and 1e-9, which does not.
    // At 1e-9, isNotPositive depends only on the sign.
    static const Case kCases[] = {
        {0.0, true, 0.0, true},           {0.0000000009, true, 0.0, true},
        {-0.0000000009, true, 0.0, true}, {0.000000001, false, 0.0, false},
        {-0.000000001, false, 0.0, true}, {5, false, -5, false},
        {-2.5, false, 2.5, true},         {-3, false, 3, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(vs::isZero(c.value), c.zero);
        EXPECT_EQ(vs::negated(c.value), c.negated);
        EXPECT_EQ(vs::isNotPositive(c.value), c.notPositive);
    }
    // Within the tolerance the result is a true zero, so it prints "0" and not "-0".
    EXPECT_FALSE(std::signbit(vs::negated(0.0000000005)));
}

// numberFromText takes its text by reference and writes back the text without its '#' marks and
// the blanks around them. Text without '#' comes back unchanged, as in "100 D". Blank or empty
// text reads as 0. With cut set, the leading numeral of "1.2.3" is read as 1.2.
TEST(ValueRules, NumberFromText) {
    struct Case {
        const char* in;
        bool cut;
        double value;
        const char* cleaned; // the text written back
    };

    static const Case kCases[] = {
        {"#12.50", false, 12.5, "12.50"},
        {" # 12.50 # ", false, 12.5, "12.50"},
        {"100 D", false, 100, "100 D"},
        {"1.2.3", true, 1.2, "1.2.3"},
        {"", false, 0, ""},
        {"   ", false, 0, "   "},
        {"#", false, 0, ""},
        {"-250.5", false, -250.5, "-250.5"},
        {"+7", false, 7, "+7"},
        {".5", false, 0.5, ".5"},
        {"5.", false, 5, "5."},
        {"1e3", false, 1000, "1e3"},
        {"1.5E-2", false, 0.015, "1.5E-2"},
        {"0012", false, 12, "0012"},
        {"1.2", true, 1.2, "1.2"},
        // The one-letter mark after a blank goes even when the letter is not ASCII.
        {"100 \xC3\xA9", false, 100, "100 \xC3\xA9"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.in);
        std::string text = c.in;
        EXPECT_DOUBLE_EQ(vs::numberFromText(text, c.cut), c.value);
        EXPECT_EQ(text, c.cleaned);
        // tryNumberFromText gets the unmodified input and must give the same value as the throwing
        // form.
        EXPECT_EQ(vs::tryNumberFromText(c.in, c.cut), std::optional<double>(c.value));
    }
}

// Without cut, "1.2.3" is refused. A trailing mark of two letters, as in "12 AB", is refused too.
// So are overflow ("1e999"), hexadecimal and the words inf and nan.
TEST(ValueRules, NumberFromTextRefusesWhatIsNotANumeral) {
    static const char* const kTexts[] = {
        "abc", "1.2.3", "1,234", "12 AB", "-",     ".",   "e5",
        "1e",  "inf",   "nan",   "0x10",  "1e999", "--1", "1 2 3",
    };
    for (const char* text : kTexts) {
        SCOPED_TRACE(text);
        std::string value = text;
        try {
            vs::numberFromText(value, false);
            ADD_FAILURE() << "no error";
        } catch (const vs::ValueError& e) {
            // The error text must quote the refused value, so a user can see which cell failed.
            EXPECT_NE(std::string(e.what()).find(value), std::string::npos) << e.what();
        }
        EXPECT_EQ(vs::tryNumberFromText(text), std::nullopt);
    }
}

// Fractions round half to even, so 2.5 gives 2 and 3.5 gives 4. The whole int32 range is accepted,
// and one past its top is refused. Unlike numberFromText, a '#' here makes "12#" an error.
TEST(ValueRules, WholeNumberFromText) {
    struct Case {
        const char* in;
        std::optional<std::int32_t> value;
    };

    static const Case kCases[] = {
        {"", 0},
        {"   ", 0},
        {" 42 ", 42},
        {"-7", -7},
        {"2.5", 2},
        {"3.5", 4},
        {"2.6", 3},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::nullopt},
        {"abc", std::nullopt},
        {"12#", std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(vs::tryWholeNumberFromText(c.in), c.value);
        if (c.value) {
            EXPECT_EQ(vs::wholeNumberFromText(c.in), *c.value);
        } else {
            EXPECT_THROW(vs::wholeNumberFromText(c.in), vs::ValueError);
        }
    }
}

// A missing column reads as "0", but present empty text stays empty rather than becoming "0".
TEST(ValueRules, NumericColumnText) {
    EXPECT_EQ(vs::numericColumnText(std::nullopt), "0");
    EXPECT_EQ(vs::numericColumnText(std::string_view("  12.5 ")), "12.5");
    EXPECT_EQ(vs::numericColumnText(std::string_view("")), "");
}

// takeFirstWord splits at the first space and removes only that one space, so "A  B" leaves " B".
// A leading space gives an empty word.
TEST(ValueRules, TakeFirstWordAndTwoBlanks) {
    struct Case {
        const char* in;
        const char* word;
        const char* rest;
    };

    static const Case kCases[] = {
        {"ABC DEF GHI", "ABC", "DEF GHI"},
        {"ABC", "ABC", ""},
        {"", "", ""},
        {" ABC", "", "ABC"},
        {"A  B", "A", " B"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.in);
        std::string text = c.in;
        EXPECT_EQ(vs::takeFirstWord(text), c.word);
        EXPECT_EQ(text, c.rest);
    }
    EXPECT_TRUE(vs::startsWithTwoBlanks("  x"));
    EXPECT_TRUE(vs::startsWithTwoBlanks("  "));
    EXPECT_FALSE(vs::startsWithTwoBlanks(" x"));
    EXPECT_FALSE(vs::startsWithTwoBlanks(" "));
    // Tabs are not blanks here, matching isBlank.
    EXPECT_FALSE(vs::startsWithTwoBlanks("\t\tx"));
}

TEST(ValueRules, DecimalText) {
    struct Case {
        double value;
        const char* text;
    };

    static const Case kCases[] = {
        {1500, "1500"},
        {-250.5, "-250.5"},
        {0.1 + 0.2, "0.3"},
        {-0.0, "0"},
        {0.0, "0"},
        {1e20, "100000000000000000000"},
        {1e-7, "0.0000001"},
        {12.5, "12.5"},
        {1.0 / 3.0, "0.333333333333333"},
        {123456789012345678.0, "123456789012346000"},
        {999999999999999.9, "1000000000000000"},
        {-0.000123, "-0.000123"},
        {1000000000000.0, "1000000000000"},
        {18, "18"},
        {9, "9"},
        {2.0005, "2.0005"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vs::decimalText(c.value), c.text);
    }
    EXPECT_THROW(vs::decimalText(std::numeric_limits<double>::quiet_NaN()), vs::ValueError);
    EXPECT_THROW(vs::decimalText(std::numeric_limits<double>::infinity()), vs::ValueError);
}

TEST(ValueRules, DecimalTextReadsBack) {
    // Every value whose shortest text has at most 15 digits must come back unchanged.
    static const double kValues[] = {0.1, 123.456, -98765.4321, 1e-300, 5e300, 0.007, 1234567.89};
    for (double v : kValues) {
        SCOPED_TRACE(v);
        EXPECT_EQ(vs::tryNumberFromText(vs::decimalText(v)), std::optional<double>(v));
    }
}

TEST(ValueRules, RoundHalfEven) {
    struct Case {
        double value;
        int decimals;
        double rounded;
    };

    static const Case kCases[] = {
        {2.0005, 3, 2.0},
        {2.0015, 3, 2.002},
        {-2.0015, 3, -2.002},
        {-2.0005, 3, -2.0},
        {2.00051, 3, 2.001},
        {2.0004999, 3, 2.0},
        {1.2345, 3, 1.234},
        {1.2355, 3, 1.236},
        {0.0005, 3, 0.0},
        {0.0015, 3, 0.002},
        {0.00049, 3, 0.0},
        {0.00001, 3, 0.0},
        {9.9995, 3, 10.0},
        {999.9996, 3, 1000.0},
        {2.5, 0, 2.0},
        {3.5, 0, 4.0},
        {12.125, 2, 12.12},
        {12.135, 2, 12.14},
        // Stored a little above the half, yet an exact half by its text: the even neighbour wins.
        {0.0125, 3, 0.012},
        {1500, 3, 1500},
        {0.1 + 0.2, 3, 0.3},
        {123456.7895, 3, 123456.79},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.value << " to " << c.decimals);
        EXPECT_EQ(vs::roundHalfEven(c.value, c.decimals), c.rounded);
    }
    // NaN passes through rounding instead of throwing, unlike decimalText.
    EXPECT_TRUE(std::isnan(vs::roundHalfEven(std::numeric_limits<double>::quiet_NaN(), 3)));
}

TEST(ValueRules, CharactersAreCodePoints) {
    const std::string fortyEs = [] {
        std::string s;
        for (int i = 0; i < 45; ++i) {
            s += "\xC3\xA9"; // é, two bytes
        }
        return s;
    }();
    // The counts are code points, not bytes: 45 two-byte letters count 45. Cutting to 40 keeps
    // whole letters, so 80 bytes remain.
    EXPECT_EQ(vs::characterCount(fortyEs), 45U);
    EXPECT_EQ(vs::characterCount(vs::cutToCharacters(fortyEs, 40)), 40U);
    EXPECT_EQ(vs::cutToCharacters(fortyEs, 40).size(), 80U);

    struct Case {
        const char* name;
        std::string text;
        std::size_t count;
        std::size_t cut;
        std::string cutText;
    };

    // A truncated sequence or a stray continuation byte counts as one character per byte. A cut
    // therefore never splits a valid multi-byte letter, but it can keep part of a broken one, as
    // "a\xE2" shows.
    static const Case kCases[] = {
        {"ascii", "ABCDEFGHIJKL", 12, 10, "ABCDEFGHIJ"},
        {"shorter than the cut", "AB", 2, 10, "AB"},
        {"empty", "", 0, 10, ""},
        {"three-byte rupee sign",
         "\xE2\x82\xB9"
         "100",
         4, 1, "\xE2\x82\xB9"},
        {"four-byte", "\xF0\x9F\x98\x80x", 2, 1, "\xF0\x9F\x98\x80"},
        {"truncated sequence counts per byte", "a\xE2\x82", 3, 2, "a\xE2"},
        {"stray continuation byte", "\x80\x80", 2, 1, "\x80"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vs::characterCount(c.text), c.count);
        EXPECT_EQ(vs::cutToCharacters(c.text, c.cut), c.cutText);
    }
}
