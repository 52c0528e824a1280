/*
 * Tests DbfTable, the dBASE table reader, against files built byte by byte. tableBytes lays out a
 * header, field descriptors and records from a TableSpec, whose with* copies override the version,
 * language driver, record count or record length to make the header disagree with the data. Each
 * test writes the bytes into the fixture's temporary folder, opens them, and checks errors,
 * warnings, descriptors, values decoded per type, memo lookups and code-page decoding. readAll
 * walks every record slot as a loader would and copies each decoded text out, so that under a
 * sanitizer any view reaching outside the file is touched.
 */
#include "source/dbf_reader.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vantrel::source::DbfTable;
using vantrel::source::DbfValue;
using Kind = vantrel::source::DbfValue::Kind;
using namespace std::string_literals;

// One field descriptor for tableBytes; the defaults give a one-byte character field. A name longer
// than 10 bytes is cut to 10.
struct FieldSpec {
    std::string_view name;
    char type = 'C';
    // Only the low byte reaches the descriptor. A longer character field must carry its high byte
    // in decimals, as the long-field test does.
    int length = 1;
    int decimals = 0;
    unsigned char flags = 0; // descriptor byte 18 (Visual FoxPro nullable = 0x02)
};

// Writes value little-endian into width bytes starting at at, overwriting what is there. For
// example, 0x0102 with width 2 stores 0x02 and then 0x01. The string must already be long enough,
// and bits above width bytes are dropped.
void putLe(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Everything tableBytes needs. The with* methods return modified copies, so a single base spec can
// feed several cases without being changed.
struct TableSpec {
    TableSpec(std::vector<FieldSpec> f, std::vector<std::string> r)
        : fields(std::move(f)), records(std::move(r)) {}

    std::vector<FieldSpec> fields;
    std::vector<std::string> records; // each: deletion flag byte, then the fields' bytes
    unsigned char version = 0x03;
    unsigned char languageDriver = 0x57;
    std::optional<std::uint32_t> count; // header record count; records.size() when unset
    // Header record length; when unset, tableBytes uses the sum of the field lengths plus one.
    std::optional<std::uint16_t> recordLength;

    TableSpec withVersion(unsigned char v) const {
        TableSpec s = *this;
        s.version = v;
        return s;
    }

    TableSpec withLanguageDriver(unsigned char d) const {
        TableSpec s = *this;
        s.languageDriver = d;
        return s;
    }

    TableSpec withCount(std::uint32_t c) const {
        TableSpec s = *this;
        s.count = c;
        return s;
    }

    TableSpec withRecordLength(std::uint16_t length) const {
        TableSpec s = *this;
        s.recordLength = length;
        return s;
    }
};

// The bytes of a table as a dBASE writer lays them out; the overrides make it lie.
std::string tableBytes(const TableSpec& layout) {
    // The header starts as 32 zero bytes. Descriptors follow, then a 0x0D terminator, then the
    // records, then 0x1A.
    std::string bytes(32, '\0');
    bytes[0] = static_cast<char>(layout.version);
    bytes[1] = 124;
    bytes[2] = 1;
    bytes[3] = 31;
    // Starts at 1 for the deletion-flag byte that begins every record.
    std::uint32_t recordLength = 1;
    for (const FieldSpec& f : layout.fields) {
        std::string d(32, '\0');
        // Copies at most 10 name bytes. The rest of the 32-byte descriptor stays zero, which also
        // ends shorter names with a NUL.
        d.replace(0, std::min<std::size_t>(f.name.size(), 10), f.name.substr(0, 10));
        d[11] = f.type;
        d[16] = static_cast<char>(f.length & 0xFF);
        d[17] = static_cast<char>(f.decimals);
        d[18] = static_cast<char>(f.flags);
        bytes += d;
        // Adds the full int length, even though the descriptor stored only its low byte.
        recordLength += static_cast<std::uint32_t>(f.length);
    }
    bytes += '\x0D';
    // Offset 4 holds the 4-byte record count, offset 8 the 2-byte header length, and offset 10 the
    // 2-byte record length, all little-endian. The header length is taken after the terminator is
    // appended: one field gives 32 + 32 + 1 = 65.
    putLe(bytes, 4, layout.count.value_or(static_cast<std::uint32_t>(layout.records.size())), 4);
    putLe(bytes, 8, static_cast<std::uint32_t>(bytes.size()), 2);
    putLe(bytes, 10, layout.recordLength.value_or(static_cast<std::uint16_t>(recordLength)), 2);
    // The language driver byte, from which the reader chooses the code page for text.
    bytes[29] = static_cast<char>(layout.languageDriver);
    for (const std::string& r : layout.records) {
        bytes += r;
    }
    // The tests that cut the file start by removing this final byte again.
    bytes += '\x1A';
    return bytes;
}

// Creates or truncates the file and writes the bytes exactly, in binary mode.
void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Rewrites an existing file in place. Truncating to nothing and writing again, over and over,
// makes the file system flush each time and turns a fraction of a second into several.
void overwriteFile(const std::filesystem::path& path, std::string_view bytes) {
    {
        // Opening with in|out keeps the existing file instead of truncating it, so the file must
        // already exist; the crash test writes it first. The inner scope closes the stream, so
        // every byte is written before the resize.
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Shrinks the file, or extends it, to exactly the new length, dropping any tail left over from
    // a longer earlier write.
    std::filesystem::resize_file(path, bytes.size());
}

// Reads every field of every slot, as a loader would; returns the live records' values.
std::vector<std::vector<DbfValue>> readAll(const DbfTable& table, std::deque<std::string>& keep) {
    std::vector<std::vector<DbfValue>> rows;
    std::string scratch;
    for (std::size_t r = 0; r < table.recordSlots(); ++r) {
        // Deleted slots are skipped, so the result holds only live records, and a row's index can
        // differ from its slot number.
        if (table.isDeleted(r)) {
            continue;
        }
        std::vector<DbfValue> row;
        for (std::size_t f = 0; f < table.fields().size(); ++f) {
            // decode can point v.text into the table's raw bytes or into scratch. scratch is
            // reused on the next call, which is why the text is copied out below.
            DbfValue v = table.decode(r, f, scratch);
            (void)table.raw(r, f);
            if (!v.text.empty()) {
                keep.emplace_back(v.text); // touches every byte the view points at
                // A deque keeps earlier strings at fixed addresses as it grows, so each stored
                // view stays valid; a vector could move them.
                v.text = keep.back();
            }
            row.push_back(v);
        }
        rows.push_back(row);
    }
    return rows;
}

class DbfReaderTest : public ::testing::Test {
protected:
    vantrel::testing::TempDir m_dir;

    // Writes the bytes under name in the fixture's folder and opens that file. It returns null,
    // with the reason in error, when the open fails. Reusing the default name overwrites the
    // previous file.
    std::unique_ptr<DbfTable>
    openBytes(std::string_view bytes, std::string& error, const std::string& name = "t.dbf") {
        writeFile(m_dir / name, bytes);
        return DbfTable::open(m_dir / name, error);
    }
};

// ----------------------------------------------------------------------------------------------

TEST_F(DbfReaderTest, OpenRefusesWhatIsNotAReadableTable) {
    // Every damaged header comes from one valid table: a header length of 4000, which runs past
    // the file's end; a header length of 16, which lies inside the fixed 32 bytes; and version
    // byte 0x04.
    std::string valid = tableBytes(TableSpec({{"NAME", 'C', 4}}, {" ABCD"}));
    std::string headerTooLong = valid;
    putLe(headerTooLong, 8, 4000, 2);
    std::string tinyHeaderLength = valid;
    putLe(tinyHeaderLength, 8, 16, 2);
    std::string dbase7 = valid;
    dbase7[0] = 0x04;

    struct Case {
        const char* name;
        std::optional<std::string> bytes; // unset: the path is a directory
        const char* error;
    };

    // Each error must contain the phrase given here and also the file's name.
    const Case cases[] = {
        {"empty file", ""s, "empty"},
        {"shorter than its header", valid.substr(0, 20), "shorter than a dBASE header"},
        {"text file", "NAME,AMOUNT\nA001,12.50\nA002,13.75\n"s, "not a dBASE table"},
        {"header length beyond the file", headerTooLong, "runs past the end of the file"},
        {"header length inside the first 32 bytes", tinyHeaderLength, "shorter than a dBASE"},
        {"dBASE 7", dbase7, "dBASE 7"},
        {"a directory", std::nullopt, "directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::path path = m_dir / "case.dbf";
        // remove_all clears whatever the previous case left there, whether file or directory, so
        // that writeFile or create_directory starts fresh.
        std::filesystem::remove_all(path);
        if (c.bytes) {
            writeFile(path, *c.bytes);
        } else {
            std::filesystem::create_directory(path);
        }
        std::string error;
        EXPECT_EQ(DbfTable::open(path, error), nullptr);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_NE(error.find("case.dbf"), std::string::npos) << error;
    }
}

TEST_F(DbfReaderTest, MissingFileIsAClearError) {
    std::string error;
    EXPECT_EQ(DbfTable::open(m_dir / "nothere.dbf", error), nullptr);
    EXPECT_NE(error.find("nothere.dbf: no such file"), std::string::npos) << error;
}

// Cuts the 0x1A marker and cut more bytes off the end, then checks which codes decode, the live
// count and the warnings. With three 4-byte records (flag plus 3 code bytes), cutting 3 bytes
// leaves the third record one byte long, so only two whole records remain.
TEST_F(DbfReaderTest, RecordsReadAsFarAsTheHeaderAndTheFileAgree) {
    const std::vector<FieldSpec> fields = {{"CODE", 'C', 3}};
    const std::vector<std::string> three = {" AAA", " BBB", " CCC"};

    struct Case {
        const char* name;
        TableSpec layout;
        std::size_t cut; // bytes cut off the end of the file
        std::vector<std::string> codes;
        const char* warning; // "" when none is expected
    };

    // When the header count and the file's whole records disagree, the smaller of the two wins and
    // a warning says which disagreement was found. A 0x1A in the flag position ends the records
    // there.
    const Case cases[] = {
        {"agree", TableSpec(fields, three), 0, {"AAA", "BBB", "CCC"}, ""},
        {"last record cut short",
         TableSpec(fields, three),
         3,
         {"AAA", "BBB"},
         "holds only 2 whole records"},
        {"count higher than the file holds",
         TableSpec(fields, three).withCount(9),
         0,
         {"AAA", "BBB", "CCC"},
         "counts 9 records"},
        {"count lower than the file holds",
         TableSpec(fields, three).withCount(2),
         0,
         {"AAA", "BBB"},
         "counts 2 records, but the file holds 1 more whole record after them"},
        {"record length longer than the file",
         TableSpec(fields, three).withRecordLength(60000),
         0,
         {},
         "holds only 0 whole records"},
        {"no records", TableSpec(fields, {}), 0, {}, ""},
        {"deleted records skipped",
         TableSpec(fields, {" AAA", "*BBB", " CCC", "*DDD"}),
         0,
         {"AAA", "CCC"},
         ""},
        {"end-of-data flag stops reading",
         TableSpec(fields, {" AAA",
                            "\x1A"
                            "BBB",
                            " CCC"}),
         0,
         {"AAA"},
         "end-of-data mark (0x1A) stands where record 2 should begin"},
        {"any flag but '*' is a live record",
         TableSpec(fields, {"\0AAA"s, "xBBB"}),
         0,
         {"AAA", "BBB"},
         "2 records have a deletion flag that is neither blank nor '*'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = tableBytes(c.layout);
        bytes.resize(bytes.size() - 1 - c.cut); // without the end marker, then the cut
        std::string error;
        auto table = openBytes(bytes, error);
        ASSERT_NE(table, nullptr) << error;
        std::deque<std::string> keep;
        auto rows = readAll(*table, keep);
        std::vector<std::string> codes;
        for (const auto& row : rows) {
            codes.emplace_back(row.at(0).text);
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(table->liveRecordCount(), c.codes.size());
        // What lies past the last record slot (after an end-of-data flag, say) is no record,
        // even where the file still holds its bytes.
        std::string scratch;
        EXPECT_TRUE(table->decode(table->recordSlots(), 0, scratch).isNull());
        // decodeRecord fills the caller's vectors; one value and one scratch string match the
        // single field.
        std::vector<DbfValue> past(1);
        std::vector<std::string> pastScratch(1);
        table->decodeRecord(table->recordSlots(), past, pastScratch);
        EXPECT_TRUE(past[0].isNull());
        std::string warnings;
        for (const std::string& w : table->warnings()) {
            warnings += w + "\n";
        }
        // An empty expected warning means the table must report no warnings at all, not merely
        // lack a particular one.
        if (*c.warning == '\0') {
            EXPECT_TRUE(table->warnings().empty()) << warnings;
        } else {
            EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
        }
    }
}

// A record length of 3 covers only the flag and field A (bytes 1 and 2). Field B needs bytes 3 to
// 6, so it decodes as null, with a warning that names it.
TEST_F(DbfReaderTest, RecordLengthShorterThanTheFieldsReadsTheRestAsNull) {
    std::string error;
    auto table = openBytes(
        tableBytes(TableSpec({{"A", 'C', 2}, {"B", 'N', 4}}, {" ab  12"}).withRecordLength(3)),
        error);
    ASSERT_NE(table, nullptr) << error;
    std::string scratch;
    EXPECT_EQ(table->decode(0, 0, scratch).text, "ab");
    EXPECT_TRUE(table->decode(0, 1, scratch).isNull());
    std::string warnings;
    for (const std::string& w : table->warnings()) {
        warnings += w + "\n";
    }
    EXPECT_NE(warnings.find("run past the end of the 3-byte record (B)"), std::string::npos)
        << warnings;
}

// ----------------------------------------------------------------------------------------------

struct ValueCase {
    const char* name;
    FieldSpec field;
    std::string bytes; // the field's bytes in the record
    Kind kind;
    std::string text = {}; // Text, DateTime; "YYYY-MM-DD" for Date
    double number = 0;     // Number, Integer
    // Version and language driver of the table that this single field is written into.
    unsigned char version = 0x03;
    unsigned char languageDriver = 0x57;
};

// Returns the low width bytes of value in little-endian order, as a new string to append to field
// bytes, where putLe overwrites in place.
std::string le(std::uint64_t value, int width) {
    std::string bytes(static_cast<std::size_t>(width), '\0');
    for (int i = 0; i < width; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// The buffer holds exactly the ten characters of YYYY-MM-DD, so the string is built with an
// explicit length rather than by looking for a terminator.
std::string dateText(const DbfValue& v) {
    char buffer[10];
    vantrel::source::writeIsoDate(v.date, buffer);
    return std::string(buffer, 10);
}

// The kind must match first; ASSERT stops there on a mismatch. After that, only the member that
// kind uses is compared. For Bool, the expected number stands for the truth value, non-zero
// meaning true. Integer results are checked both as a double and as an integer.
void checkValue(const ValueCase& c, const DbfValue& v) {
    ASSERT_EQ(static_cast<int>(v.kind), static_cast<int>(c.kind));
    switch (c.kind) {
    case Kind::Text:
    case Kind::DateTime:
    case Kind::Binary:
        EXPECT_EQ(v.text, c.text);
        break;
    case Kind::Date:
        EXPECT_EQ(dateText(v), c.text);
        break;
    case Kind::Number:
    case Kind::Integer:
        EXPECT_DOUBLE_EQ(v.number, c.number);
        if (c.kind == Kind::Integer) {
            EXPECT_EQ(static_cast<double>(v.integer), c.number);
        }
        break;
    case Kind::Bool:
        EXPECT_EQ(v.boolean, c.number != 0);
        break;
    case Kind::Null:
        break;
    }
}

TEST_F(DbfReaderTest, ValuesReadByTheirTypesRules) {
    const FieldSpec c10{"C", 'C', 10};
    const FieldSpec n10{"N", 'N', 10, 2};
    const FieldSpec d8{"D", 'D', 8};
    const FieldSpec l1{"L", 'L', 1};
    // Character fields keep leading blanks, drop trailing ones and stop at a NUL. Numeric fields
    // accept blanks, NULs, a sign, a comma as point, an exponent and trailing star fill, and
    // anything else is null. Dates must be real calendar days. Logicals accept T, Y, N and F in
    // either case. Nineteen digits still read as Integer, while twenty become Number.
    const ValueCase cases[] = {
        {"C trailing blanks stripped, leading kept", c10, "  lead    ", Kind::Text, "  lead"},
        {"C all blanks is empty, not null", c10, "          ", Kind::Text, ""},
        {"C NUL ends the value", c10,
         "ab\0\x1A"
         "reak  "s,
         Kind::Text, "ab"},
        {"C control characters stay", c10, "a\r\nb      ", Kind::Text, "a\r\nb"},
        {"C cp1252", c10, "Caf\xE9 \x80    ", Kind::Text, "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"C undefined cp1252 byte keeps its number", c10, "\x81\x8D\x8F\x90\x9D     ", Kind::Text,
         "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"C cp437 by language driver 0x01", c10, "\x81\x9B        ", Kind::Text, "\xC3\xBC\xC2\xA2",
         0, 0x03, 0x01},
        {"C cp866 by language driver 0x26", c10, "\x80\xAF        ", Kind::Text, "\xD0\x90\xD0\xBF",
         0, 0x03, 0x26},
        {"C unknown language driver reads as cp1252", c10, "\xE9         ", Kind::Text, "\xC3\xA9",
         0, 0x03, 0xEE},
        {"C GBK", c10, "\xC4\xE3\xBA\xC3      ", Kind::Text, "\xE4\xBD\xA0\xE5\xA5\xBD", 0, 0x03,
         0x4D},
        {"C GBK lead byte cut off at the end", c10, "A\xC4        ", Kind::Text, "A\xC3\x84", 0,
         0x03, 0x4D},

        {"N integer", n10, "      1234", Kind::Integer, "", 1234},
        {"N negative decimal", n10, "  -1234.50", Kind::Number, "", -1234.5},
        {"N leading plus", n10, "     +7.25", Kind::Number, "", 7.25},
        {"N NULs are blanks", n10, "1234.\0\0\0\0\0"s, Kind::Number, "", 1234},
        {"N comma is a decimal point", n10, "     12,75", Kind::Number, "", 12.75},
        {"N exponent", {"N", 'N', 13, 7}, "1.3945052E+02", Kind::Number, "", 139.45052},
        {"N star overflow fill after digits",
         {"N", 'N', 11, 3},
         "12.345*****",
         Kind::Number,
         "",
         12.345},
        {"N only star fill", n10, "**********", Kind::Null},
        {"N blank", n10, "          ", Kind::Null},
        {"N all NULs", n10, std::string(10, '\0'), Kind::Null},
        {"N two points", n10, "     1.2.3", Kind::Null},
        {"N letters", n10, "    12abc ", Kind::Null},
        {"N inner blank", n10, "   12 34  ", Kind::Null},
        {"N sign alone", n10, "         -", Kind::Null},
        {"N point alone", n10, "         .", Kind::Null},
        {"N exponent without digits", n10, "      1e+ ", Kind::Null},
        {"N leading point", n10, "      -.25", Kind::Number, "", -0.25},
        {"N trailing point", n10, "       12.", Kind::Number, "", 12},
        {"N 19 digits",
         {"N", 'N', 19},
         "9223372036854775800",
         Kind::Integer,
         "",
         9223372036854775800.0},
        {"N 20 digits reads as a double",
         {"N", 'N', 20},
         "12345678901234567890",
         Kind::Number,
         "",
         12345678901234567890.0},
        {"N 17 decimals",
         {"N", 'N', 19, 17},
         "0.12345678901234567",
         Kind::Number,
         "",
         0.12345678901234567},
        {"N huge exponent", n10, "    1e9999", Kind::Null},
        {"F like N", {"F", 'F', 10, 2}, "     -0.05", Kind::Number, "", -0.05},

        {"D date", d8, "20240229", Kind::Date, "2024-02-29"},
        {"D not a leap year", d8, "20230229", Kind::Null},
        {"D century leap rule", d8, "19000229", Kind::Null},
        {"D blanks", d8, "        ", Kind::Null},
        {"D zeros", d8, "00000000", Kind::Null},
        {"D garbage", d8, "NotAYear", Kind::Null},
        {"D month 13", d8, "20241301", Kind::Null},
        {"D blank-padded month", d8, "2024 1 1", Kind::Null},
        {"D NULs", d8, std::string(8, '\0'), Kind::Null},
        {"D not 8 bytes long", {"D", 'D', 6}, "202401", Kind::Null},

        {"L T", l1, "T", Kind::Bool, "", 1},
        {"L y", l1, "y", Kind::Bool, "", 1},
        {"L N", l1, "N", Kind::Bool, "", 0},
        {"L f", l1, "f", Kind::Bool, "", 0},
        {"L question mark", l1, "?", Kind::Null},
        {"L blank", l1, " ", Kind::Null},
        {"L garbage", l1, "X", Kind::Null},

        {"I", {"I", 'I', 4}, le(static_cast<std::uint32_t>(-42), 4), Kind::Integer, "", -42, 0x30},
        {"Y",
         {"Y", 'Y', 8},
         le(static_cast<std::uint64_t>(-200000), 8),
         Kind::Number,
         "",
         -20,
         0x30},
        {"B", {"B", 'B', 8, 2}, le(0x4009000000000000ULL, 8), Kind::Number, "", 3.125, 0x30},
        {"B NaN", {"B", 'B', 8, 2}, le(0x7FF8000000000000ULL, 8), Kind::Null, "", 0, 0x30},
        {"T",
         {"T", 'T', 8},
         le(2451545, 4) + le(86399999, 4),
         Kind::DateTime,
         "2000-01-01T23:59:59.999",
         0,
         0x30},
        {"T day 0", {"T", 'T', 8}, le(0, 8), Kind::Null, "", 0, 0x30},
        {"T blanks", {"T", 'T', 8}, "        ", Kind::Null, "", 0, 0x30},
        {"T a whole day of milliseconds",
         {"T", 'T', 8},
         le(2451545, 4) + le(86400000, 4),
         Kind::Null,
         "",
         0,
         0x30},
        {"T before year 1", {"T", 'T', 8}, le(1721425, 4) + le(0, 4), Kind::Null, "", 0, 0x30},
        {"T first day of year 1",
         {"T", 'T', 8},
         le(1721426, 4) + le(0, 4),
         Kind::DateTime,
         "0001-01-01T00:00:00.000",
         0,
         0x30},
        {"unknown type reads as text", {"Q", 'Q', 4}, "ab  ", Kind::Text, "ab"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Catches a case whose bytes do not fill the field exactly, which would shift the record.
        ASSERT_EQ(c.bytes.size(), static_cast<std::size_t>(c.field.length));
        std::string error;
        // The leading blank is the live deletion flag. The I, Y, B and T cases set version 0x30,
        // the only version used here for binary field types.
        auto table = openBytes(tableBytes(TableSpec({c.field}, {" " + c.bytes})
                                              .withVersion(c.version)
                                              .withLanguageDriver(c.languageDriver)),
                               error);
        ASSERT_NE(table, nullptr) << error;
        std::string scratch;
        checkValue(c, table->decode(0, 0, scratch));
    }
}

// Plain ASCII text comes back as a view into the raw field bytes. Text that needs code-page
// conversion is built in scratch instead, and the pointer comparisons show which buffer each view
// uses.
TEST_F(DbfReaderTest, AsciiTextIsAViewIntoTheFile) {
    std::string error;
    auto table = openBytes(
        tableBytes(TableSpec({{"A", 'C', 6}, {"B", 'C', 6}}, {" plain Caf\xE9  "})), error);
    ASSERT_NE(table, nullptr) << error;
    std::string scratch;
    DbfValue plain = table->decode(0, 0, scratch);
    EXPECT_EQ(plain.text, "plain");
    EXPECT_EQ(plain.text.data(), table->raw(0, 0).data());
    DbfValue decoded = table->decode(0, 1, scratch);
    EXPECT_EQ(decoded.text, "Caf\xC3\xA9");
    EXPECT_EQ(decoded.text.data(), scratch.data());
}

TEST_F(DbfReaderTest, FieldsFollowTheirDescriptors) {
    // Record length 20 equals 1 + 4 + 12 + 3, which leaves the third field exactly 3 bytes, so its
    // decimals byte cannot widen it. Language driver 0x01 makes the field name decode through the
    // same code page as the text does.
    std::string bytes = tableBytes(TableSpec({{"CODE", 'C', 4},
                                              {"AMOUNT", 'N', 12, 2},
                                              {"Gr\x81"
                                               "N",
                                               'C', 3, 1}},
                                             {" A001        1.50xyz"})
                                       .withLanguageDriver(0x01)
                                       .withRecordLength(20));
    std::string error;
    auto table = openBytes(bytes, error);
    ASSERT_NE(table, nullptr) << error;
    const auto& fields = table->fields();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[1].name, "AMOUNT");
    EXPECT_EQ(fields[1].type, 'N');
    EXPECT_EQ(fields[1].length, 12);
    EXPECT_EQ(fields[1].decimals, 2);
    // The deletion-flag byte and CODE's 4 bytes come before AMOUNT, so it starts at offset 5.
    EXPECT_EQ(fields[1].offset, 5u);
    // A stray decimals byte on a short C field (the record length says the length is 3).
    EXPECT_EQ(fields[2].name, "Gr\xC3\xBCN");
    EXPECT_EQ(fields[2].length, 3);
    EXPECT_EQ(fields[2].decimals, 0);
    // The lookup ignores case and returns -1 for an unknown name.
    EXPECT_EQ(table->fieldIndex("amount"), 1);
    EXPECT_EQ(table->fieldIndex("missing"), -1);
    EXPECT_EQ(table->codePage(), "CP437");
    std::string scratch;
    EXPECT_EQ(table->decode(0, 2, scratch).text, "xyz");
}

// Decodes slots 0 to 2, where slot 2 lies past the last record, both as a whole record and field
// by field, and requires the same results. values holds one entry more than the four fields, so
// the result for a field index past the end must match as well.
TEST_F(DbfReaderTest, DecodeRecordGivesWhatDecodeGives) {
    std::string error;
    auto table = openBytes(
        tableBytes(TableSpec({{"A", 'C', 5}, {"B", 'N', 6, 2}, {"C", 'C', 4}, {"D", 'D', 8}},
                             {" Caf\xE9   1.50 x  20240131", " plain  junkabcd        "})),
        error);
    ASSERT_NE(table, nullptr) << error;
    for (std::size_t r = 0; r < 3; ++r) {
        SCOPED_TRACE("record " + std::to_string(r));
        std::vector<DbfValue> values(5);
        std::vector<std::string> scratch(4);
        table->decodeRecord(r, values, scratch);
        std::string one;
        for (std::size_t f = 0; f < values.size(); ++f) {
            DbfValue expected = table->decode(r, f, one);
            EXPECT_EQ(static_cast<int>(values[f].kind), static_cast<int>(expected.kind));
            EXPECT_EQ(values[f].text, expected.text);
            EXPECT_EQ(values[f].number, expected.number);
            EXPECT_EQ(values[f].date.day, expected.date.day);
        }
    }
}

// The descriptor stores 44 with decimals 1, and record length 303 (1 + 300 + 2) allows the
// character field 1 * 256 + 44 = 300 bytes. The N field after it therefore still reads 42 from the
// right offset.
TEST_F(DbfReaderTest, LongCharacterFieldTakesItsHighByteFromDecimals) {
    std::string text(300, 'x');
    std::string error;
    auto table = openBytes(
        tableBytes(TableSpec({{"LONG", 'C', 300 - 256, 1}, {"N", 'N', 2}}, {" " + text + "42"})
                       .withRecordLength(303)),
        error);
    ASSERT_NE(table, nullptr) << error;
    EXPECT_EQ(table->fields()[0].length, 300);
    std::string scratch;
    EXPECT_EQ(table->decode(0, 0, scratch).text, text);
    EXPECT_EQ(table->decode(0, 1, scratch).integer, 42);
}

TEST_F(DbfReaderTest, VisualFoxProNullFlagsMakeValuesNull) {
    // CODE and AMOUNT are nullable (bits 0 and 1); the null-flags field comes last.
    const std::vector<FieldSpec> fields = {{"CODE", 'C', 3, 0, 0x02},
                                           {"NOTE", 'C', 3},
                                           {"AMOUNT", 'N', 4, 0, 0x02},
                                           {"_NullFlags", '0', 1, 0, 0x05}};
    std::string error;
    // The last byte of each record is its null-flags value: 0, 1, 2 or 7. Value 7 also sets a bit
    // that no nullable field uses here, and NOTE stays non-null in every row.
    auto table = openBytes(tableBytes(TableSpec(fields, {" abcdef  12\x00"s, " abcdef  12\x01",
                                                         " abcdef  12\x02", " abcdef  12\x07"})
                                          .withVersion(0x30)),
                           error);
    ASSERT_NE(table, nullptr) << error;
    // The null-flags field is not listed among the table's fields, leaving three.
    ASSERT_EQ(table->fields().size(), 3u);
    std::string scratch;
    const bool nulls[4][3] = {
        {false, false, false}, {true, false, false}, {false, false, true}, {true, false, true}};
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t f = 0; f < 3; ++f) {
            SCOPED_TRACE("record " + std::to_string(r) + " field " + std::to_string(f));
            EXPECT_EQ(table->decode(r, f, scratch).isNull(), nulls[r][f]);
        }
    }
}

// ----------------------------------------------------------------------------------------------

struct MemoCase {
    const char* name;
    unsigned char version;
    std::string memoName; // "" for no memo file
    std::string memo;
    std::string pointer; // the M field's 10 bytes (or 4 for Visual FoxPro)
    Kind kind;
    std::string text = {};
};

// A zero-filled block of size bytes that starts with the given bytes, the way memo files lay out
// their blocks. start must not be longer than size.
std::string block(std::size_t size, std::string_view start) {
    std::string b(size, '\0');
    b.replace(0, start.size(), start);
    return b;
}

// Four bytes, most significant first, for the big-endian numbers in the FoxPro-style memo file
// below.
std::string be32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

TEST_F(DbfReaderTest, MemosReadFromTheMemoFileBesideTheTable) {
    // Block 0 is the header. Memo 1 ends at its first 0x1A, so the text after it is ignored, and
    // memo 2 holds a byte that needs code-page conversion.
    std::string db3 =
        block(512, "") + block(512, "First memo\r\nline two\x1A junk") + block(512, "Caf\xE9\x1A");
    // Bytes 20 and 21, read little-endian, give 0x0200 = 512, the size of every block below.
    std::string db4Header = block(512, "");
    db4Header[20] = 0x00;
    db4Header[21] = 0x02;
    // Each block begins with an 8-byte header whose length includes those 8 bytes. The first
    // claims 0x14 = 20, leaving 12 bytes of text, which end before JUNK. The second claims 0x1000
    // bytes, more than the file holds, so it reads as null.
    std::string db4 = db4Header +
                      block(512, "\xFF\xFF\x08\x00\x14\x00\x00\x00"
                                 "First memo\r\nJUNK"s) +
                      block(512, "\xFF\xFF\x08\x00\x00\x10\x00\x00"
                                 "cut"s);
    // Byte 7 gives a block size of 64 (bytes 6 and 7, big-endian). Each memo starts with a 4-byte
    // type and a 4-byte length, both big-endian: type 1 gives text and type 0 binary. A zero
    // length is null, and the last memo claims 100 bytes while only 5 follow.
    std::string fptHeader = block(64, "");
    fptHeader[7] = 64;
    std::string fpt = fptHeader + block(64, be32(1) + be32(5) + "hello") +
                      block(64, be32(0) + be32(3) + "\x01\x02\xFF") + block(64, be32(1) + be32(0)) +
                      be32(1) + be32(100) + "short";
    // The pointer is a block number written as ten right-aligned ASCII bytes, or as a 4-byte
    // little-endian integer for version 0x30. Blank, non-numeric, out-of-range and cut-short
    // pointers all read as null.
    const MemoCase cases[] = {
        {"dBASE III up to 0x1A", 0x83, "t.dbt", db3, "         1", Kind::Text,
         "First memo\r\nline two"},
        {"dBASE III decoded", 0x83, "t.dbt", db3, "2         ", Kind::Text, "Caf\xC3\xA9"},
        {"dBASE III blank pointer", 0x83, "t.dbt", db3, "          ", Kind::Null},
        {"dBASE III garbage pointer", 0x83, "t.dbt", db3, "      x1  ", Kind::Null},
        {"dBASE III past the end", 0x83, "t.dbt", db3, "        99", Kind::Null},
        {"upper-case memo file name", 0x83, "T.DBT", db3, "         1", Kind::Text,
         "First memo\r\nline two"},
        {"dBASE IV length counts its header", 0x8B, "t.dbt", db4, "         1", Kind::Text,
         "First memo\r\n"},
        {"dBASE IV cut short by the end", 0x8B, "t.dbt", db4, "         2", Kind::Null},
        {"FoxPro text", 0xF5, "t.fpt", fpt, "         1", Kind::Text, "hello"},
        {"FoxPro binary", 0xF5, "t.fpt", fpt, "         2", Kind::Binary, "\x01\x02\xFF"},
        {"FoxPro empty memo", 0xF5, "t.fpt", fpt, "         3", Kind::Null},
        {"FoxPro cut short by the end", 0xF5, "t.fpt", fpt, "         4", Kind::Null},
        {"FoxPro past the end", 0xF5, "t.fpt", fpt, "      9999", Kind::Null},
        {"Visual FoxPro binary pointer", 0x30, "t.fpt", fpt, le(1, 4), Kind::Text, "hello"},
        {"missing memo file", 0x83, "", "", "         1", Kind::Null},
        {"empty memo file", 0x8B, "t.dbt", "", "         1", Kind::Null},
        {"memo file too short for its header", 0xF5, "t.fpt", "\0\0"s, "         1", Kind::Null},
    };
    for (const MemoCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder, so a memo file from an earlier case is never found beside
        // this table.
        vantrel::testing::TempDir dir;
        if (!c.memoName.empty()) {
            writeFile(dir / c.memoName, c.memo);
        }
        auto length = static_cast<int>(c.pointer.size());
        writeFile(dir / "t.dbf",
                  tableBytes(TableSpec({{"ID", 'C', 2}, {"NOTE", 'M', length}}, {" 01" + c.pointer})
                                 .withVersion(c.version)));
        std::string error;
        auto table = DbfTable::open(dir / "t.dbf", error);
        ASSERT_NE(table, nullptr) << error;
        std::string scratch;
        // Reuses checkValue with an empty FieldSpec; only the kind and the text matter.
        ValueCase check{c.name, {}, {}, c.kind, c.text};
        checkValue(check, table->decode(0, 1, scratch));
        EXPECT_EQ(table->decode(0, 0, scratch).text, "01");
        // Without a memo file the table still opens and the ID field still reads, but there must
        // be exactly one warning, and it must mention the memo file.
        if (c.memoName.empty()) {
            ASSERT_EQ(table->warnings().size(), 1u);
            EXPECT_NE(table->warnings()[0].find("memo file"), std::string::npos);
        }
    }
}

// ----------------------------------------------------------------------------------------------

TEST(DbfCodePages, LanguageDriverNamesTheCodePage) {
    struct Case {
        unsigned char driver;
        const char* codePage;
    };

    // Several driver bytes, among them 0x00 and 0xFF, give CP1252, which the reader also falls
    // back to for a driver it does not map.
    const Case cases[] = {{0x00, "CP1252"}, {0x57, "CP1252"}, {0x01, "CP437"}, {0x02, "CP850"},
                          {0x26, "CP866"},  {0x4D, "CP936"},  {0x7B, "CP932"}, {0xC9, "CP1251"},
                          {0x68, "CP1252"}, {0xFF, "CP1252"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.driver));
        EXPECT_EQ(vantrel::source::codePageForLanguageDriver(c.driver), c.codePage);
    }
}

TEST(DbfCodePages, DecodesToUtf8) {
    struct Case {
        const char* name;
        std::string codePage;
        std::string bytes;
        std::string utf8;
    };

    // A byte the code page leaves undefined keeps its value as the code point. An invalid second
    // byte of a double-byte pair is not swallowed: the lead byte decodes alone and the next byte
    // reads on its own.
    const Case cases[] = {
        {"ASCII", "CP1252", "abc", "abc"},
        {"cp1252 euro", "CP1252", "\x80", "\xE2\x82\xAC"},
        {"cp1252 undefined byte", "CP1252", "\x90", "\xC2\x90"},
        {"cp1251", "CP1251", "\xC0", "\xD0\x90"},
        {"cp1255 does not compose", "CP1255", "\xE0\xC8", "\xD7\x90\xD6\xB8"},
        {"cp950", "CP950", "\xA4\xA4", "\xE4\xB8\xAD"},
        {"GBK invalid second byte", "CP936", "\x81\x20", "\xC2\x81 "},
        {"unknown code page reads as cp1252", "NO-SUCH-PAGE", "\xE9", "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // decodeToUtf8 appends to out rather than replacing it, which the leading '>' in each
        // expectation checks.
        std::string out = ">";
        vantrel::source::decodeToUtf8(c.bytes, c.codePage, out);
        EXPECT_EQ(out, ">" + c.utf8);
    }
}

// ----------------------------------------------------------------------------------------------

// Every truncation and several byte values at every offset of a small table with a memo file:
// opening and reading must neither crash nor read outside the files (run under a sanitizer).
TEST_F(DbfReaderTest, DamagedFilesNeverCrash) {
    // A memo file with 512-byte blocks, one memo with a block header and one plain memo ended by
    // 0x1A.
    std::string dbt = block(512, "") +
                      block(512, "\xFF\xFF\x08\x00\x10\x00\x00\x00"
                                 "memo text"s) +
                      block(512, "plain\x1A");
    dbt[20] = 0x00;
    dbt[21] = 0x02;
    // Three records: the second is deleted, and the third holds a byte outside ASCII, star fill,
    // an invalid date, X as a logical and a memo pointer past the memo file.
    std::string dbf = tableBytes(
        TableSpec({{"CODE", 'C', 4},
                   {"AMOUNT", 'N', 8, 2},
                   {"DAY", 'D', 8},
                   {"OK", 'L', 1},
                   {"NOTE", 'M', 10}},
                  {" A001 1234.5020240131T         1", "*A002   -1.0020240229F         2",
                   " A\xE9"
                   "33   ***** NotDateX         9"})
            .withVersion(0x8B));
    std::filesystem::path table = m_dir / "f.dbf";
    std::filesystem::path memo = m_dir / "f.dbt";
    std::size_t opened = 0;
    // The open either fails with a message, or the whole table is read, plus one decode past the
    // last slot and one past the last field. opened counts the successful opens.
    auto exercise = [&] {
        std::string error;
        auto t = DbfTable::open(table, error);
        if (!t) {
            EXPECT_FALSE(error.empty());
            return;
        }
        ++opened;
        std::deque<std::string> keep;
        readAll(*t, keep);
        std::string scratch;
        (void)t->decode(t->recordSlots() + 5, 0, scratch);
        (void)t->decode(0, t->fields().size() + 1, scratch);
    };
    // Bytes put at each offset: NUL, 0xFF, the end marker, the header terminator, the deletion
    // flag and a digit.
    const unsigned char values[] = {0x00, 0xFF, 0x1A, 0x0D, '*', '9'};
    // Damages one file at a time while the other holds its intact bytes.
    for (const std::string* target : {&dbf, &dbt}) {
        const std::filesystem::path& path = target == &dbf ? table : memo;
        const std::string& other = target == &dbf ? dbt : dbf;
        writeFile(target == &dbf ? memo : table, other);
        writeFile(path, *target);
        // Covers every prefix of the table and every 13th prefix of the memo file, from empty up
        // to one byte short of whole.
        for (std::size_t cut = 0; cut < target->size(); cut += target == &dbf ? 1 : 13) {
            overwriteFile(path, std::string_view(*target).substr(0, cut));
            exercise();
        }
        for (std::size_t at = 0; at < target->size(); at += target == &dbf ? 1 : 13) {
            for (unsigned char value : values) {
                std::string damaged = *target;
                // Each damaged copy differs from the intact bytes in exactly one byte.
                damaged[at] = static_cast<char>(value);
                overwriteFile(path, damaged);
                exercise();
            }
        }
        // Restores the intact file before the other file is damaged, so that pass reads this one
        // undamaged.
        writeFile(path, *target);
    }
    // At least one variant must open, so the loop really read tables and did not just gather
    // errors.
    EXPECT_GT(opened, 0u);
}

} // namespace
