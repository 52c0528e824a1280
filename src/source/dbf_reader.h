// Reads dBASE III/IV, FoxPro and Visual FoxPro tables straight from a read-only memory
// mapping: header, field descriptors, records, memo files (.dbt/.fpt), code pages.
//
// How values read (decided here once, so no caller decides again):
//   C  text before the first NUL, trailing blanks removed, decoded to UTF-8; never null
//      (all blanks read as "") except by a Visual FoxPro null flag.
//   N F  the number the ASCII text spells (NULs count as blanks, '*' overflow fill and
//      blanks trimmed, ',' read as '.'); blank or garbage reads as null.
//   D  a real calendar date from exactly eight digits, else null.
//   L  T/t/Y/y true, F/f/N/n false, anything else null.
//   M  the memo text (null when absent, empty, unreadable or past the end of the memo file);
//      a FoxPro memo of a type other than text reads as Binary.
//   G P, and B outside Visual FoxPro: binary memos (Binary, raw bytes).
//   I B Y T  Visual FoxPro integer, double (NaN/inf null), currency, datetime.
//   Any other type reads as text, like C, and problems() names the fields: a blank would pass
//   for zero in a number field.
// A value that cannot be read as its type is null, never an error and never a read
// outside the mapped file; raw() still gives its bytes.
//
// Which records are read, and what is reported (problems()) when the file disagrees:
//   - records begin where the field descriptors' end mark (0x0D) puts them, also when the
//     header length says otherwise (NUL padding after the mark is not a disagreement);
//   - the header's record count is followed, but never past the whole records the file
//     holds; records after the count, or missing from the file, are reported with their number;
//   - an end-of-data flag byte (0x1A) where a record should begin ends the records;
//   - a record whose flag byte is neither blank nor '*' is live, as shapelib (GDAL) takes it:
//     only '*' marks a deletion, and some writers leave 0x00 on live records. Such records
//     are reported once per table with their number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::source {

struct DbfField {
    std::string name;       // decoded, not trimmed
    char type = 'C';        // the descriptor's type byte
    int length = 0;         // bytes in the record (C fields over 255 bytes included)
    int decimals = 0;       // always 0 for C
    std::size_t offset = 0; // from the start of the record: the first field, after the
                            // deletion flag byte, is at 1
    int nullBit = -1;       // Visual FoxPro null-flag bit owned by this field, -1 when none
};

struct DbfDate {
    int year = 0, month = 0, day = 0;
};

// One decoded value. `text` points either into the mapping (pure ASCII C values, which
// need no decoding) or into the scratch string handed to `decode`; it stays valid until
// the next `decode` with the same scratch, and as long as the table lives.
struct DbfValue {
    enum class Kind { Null, Text, Number, Integer, Bool, Date, DateTime, Binary };
    Kind kind = Kind::Null;
    std::string_view text;    // Text; Binary (raw bytes); DateTime "YYYY-MM-DDTHH:MM:SS.mmm"
    double number = 0;        // Number (N F B Y); also set, as a double, for Integer
    std::int64_t integer = 0; // Integer (I, and N/F values written as whole numbers)
    bool boolean = false;     // Bool
    DbfDate date;             // Date

    bool isNull() const { return kind == Kind::Null; }
};

// Something about a table that loses or alters what a reader of it would see.
struct DbfProblem {
    std::string description; // one sentence, without the file's name
    std::size_t records = 0; // records affected; 0 when it cannot be told
};

class DbfTable {
public:
    // Opens and maps `path`. The memo file beside it is looked up without regard to the
    // case of its name (.fpt first, then .dbt) when the table has memo fields.
    // Returns null and sets `error` to a sentence naming the file and what is wrong when
    // the file is missing, unreadable, too short for its header, or not a dBASE table.
    // A missing memo file is not fatal: memo values read as null and `problems()` says so.
    static std::unique_ptr<DbfTable> open(const std::filesystem::path& path, std::string& error);

    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    const std::filesystem::path& path() const;
    unsigned char version() const;
    unsigned char languageDriver() const;
    // Code page name as iconv spells it ("CP1252", "IBM437", ...).
    const std::string& codePage() const;
    const std::vector<DbfField>& fields() const; // without the VFP _NullFlags field
    // Index into fields() of the first field named `name` (ASCII case-insensitive), or -1.
    int fieldIndex(std::string_view name) const;

    // Physical record slots: min(header count, whole records in the file), and stopping at
    // an end-of-data flag byte 0x1A. Deleted records are counted here.
    std::size_t recordSlots() const;
    bool isDeleted(std::size_t record) const; // REQUIRES: record < recordSlots()
    // Live records only (what a reader prints).
    std::size_t liveRecordCount() const;

    // Raw bytes of one field of one record. REQUIRES: record < recordSlots(), field <
    // fields().size()
    std::string_view raw(std::size_t record, std::size_t field) const;
    // Decodes one field of one record. `scratch` may be overwritten. Out-of-range arguments
    // read as null. Safe to call from several threads, each with its own scratch.
    DbfValue decode(std::size_t record, std::size_t field, std::string& scratch) const;

    // Decodes every field of one record: values[i] from fields()[i], each text in scratch[i]
    // when it needs decoding, so all of a record's values stay valid together. A value with
    // no field or no scratch string of its own reads as null. The same values as decode()
    // field by field, with one call per record instead of one per value.
    void decodeRecord(std::size_t record,
                      std::span<DbfValue> values,
                      std::span<std::string> scratch) const;

    // Problems that did not stop the table from opening (missing memo file, a record count
    // the file disagrees with, a field type this reader does not know, ...), in the order
    // found; empty when none. The first call reads every record's flag byte.
    const std::vector<DbfProblem>& problems() const;
    // The same, each as "<path>: <description>".
    const std::vector<std::string>& warnings() const;

private:
    struct Impl;
    explicit DbfTable(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// Decodes `bytes` from the code page `codePage` (an iconv name) into UTF-8, appending to
// `out`. Single-byte code pages use a table built once per code page from iconv; bytes
// the code page leaves undefined become the code point of the same number.
void decodeToUtf8(std::string_view bytes, const std::string& codePage, std::string& out);

// Writes the date as "YYYY-MM-DD" into out[0..9] (no terminating NUL).
void writeIsoDate(const DbfDate& date, char* out);

// The iconv name of the code page a language-driver byte declares (CP1252 when unknown).
std::string codePageForLanguageDriver(unsigned char languageDriver);

} // namespace vantrel::source
