// Writes dBASE IV tables (version 0x03, no memo) with text encoded in cp1252, for the
// sample export generator and for test fixtures. Streams records to the file, so a table
// of any size is written in bounded memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::source {

struct DbfFieldSpec {
    std::string name; // at most 10 ASCII characters
    char type = 'C';  // C N F D L
    int length = 10;
    int decimals = 0;
};

class DbfWriter {
public:
    // Creates (overwrites) `path`. On failure `ok()` is false and `error()` says why.
    DbfWriter(const std::filesystem::path& path,
              std::vector<DbfFieldSpec> fields,
              unsigned char languageDriver = 0x57);
    ~DbfWriter(); // finishes the file if finish() was not called

    // Field setters for the record being built; `field` indexes the field list.
    // Text is UTF-8; it is encoded to cp1252 ('?' for what cp1252 lacks) and cut to the
    // field's width. Numbers are right-aligned with the field's decimals; a number too wide
    // for its field is written as '*' fill, as dBASE does.
    void setText(std::size_t field, std::string_view utf8);
    void setNumber(std::size_t field, double value);
    // Exact decimal: `scaled` / 10^`scale` (money in paise is scale 2), rounded half away
    // from zero to the field's decimals; '*' fill when too wide, as setNumber.
    void setFixed(std::size_t field, std::int64_t scaled, int scale);
    void setDate(std::size_t field, int year, int month, int day); // year 0 writes blanks
    void setBool(std::size_t field, bool value);
    void setBlank(std::size_t field);
    // Sets a field from a text as a user would type it: C text, N/F numbers, D "YYYY-MM-DD"
    // or "YYYYMMDD", L "T"/"F"; blank text leaves the field blank.
    void set(std::size_t field, std::string_view value);

    // The last-update date the header records (today by default). Set a fixed one where
    // two runs must write identical bytes.
    void setLastUpdate(int year, int month, int day);

    // Appends the record built so far (deleted when `deleted`) and starts a blank one.
    void addRecord(bool deleted = false);
    // Writes the record count and the end-of-file marker. Returns ok().
    bool finish();

    bool ok() const { return m_ok; }

    const std::string& error() const { return m_error; }

    std::size_t fieldIndex(std::string_view name) const; // case-insensitive; npos when absent

private:
    std::vector<char> m_buffer; // declared before m_out: the stream uses it until closed
    std::ofstream m_out;
    std::vector<DbfFieldSpec> m_fields;
    std::vector<std::size_t> m_offsets;
    std::string m_record;
    std::uint32_t m_count = 0;
    std::uint16_t m_headerLength = 0;
    int m_updateYear = 0, m_updateMonth = 0, m_updateDay = 0;
    bool m_ok = true;
    bool m_finished = false;
    std::string m_error;
};

} // namespace vantrel::source
