/*
 * Writes a dBASE-style table: a header with one 32-byte descriptor per field, then fixed-length
 * records. Each record is a deletion flag byte followed by the fields at offsets computed once in
 * the constructor. Callers fill the current record through the set methods, which write into
 * m_record, then call addRecord to append it and reset it to spaces. finish appends the closing
 * byte and patches the header's record count, plus the last-update date if one was set. The file
 * is therefore complete only after finish, which the destructor calls if the caller has not. Text
 * is converted from UTF-8 and stored in cp1252.
 */
#include "dbf_writer/dbf_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace vantrel::source {

namespace {

// cp1252 code points 0x80-0x9F; 0 where cp1252 leaves the byte undefined.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Code points below 0x80 and from 0xA0 to 0xFF map to the same byte. The rest are searched for in
// the table, and any not found become '?'.
char toCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        return static_cast<char>(cp);
    }
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == cp) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

// Encodes UTF-8 into cp1252; a malformed sequence becomes '?' byte by byte.
std::string encodeCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        // Counts the continuation bytes from the lead byte: 110xxxxx gives 1, 1110xxxx gives 2 and
        // 11110xxx gives 3. A stray continuation byte or an invalid lead byte gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A bad lead byte, or a sequence that would run past the end, becomes a single '?' for
        // that byte, and scanning resumes at the next byte.
        if (extra < 0 || (extra > 0 && i + extra >= utf8.size())) {
            out.push_back(extra == 0 ? static_cast<char>(c) : '?');
            ++i;
            continue;
        }
        // 0x3F >> extra keeps the lead byte's payload bits: 5 for a two-byte sequence, 4 for three
        // bytes and 3 for four bytes.
        char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // A bad continuation byte replaces only the lead byte with '?'. The bytes after it are
        // then read again as sequences of their own.
        if (!valid) {
            out.push_back('?');
            ++i;
            continue;
        }
        out.push_back(toCp1252(cp));
        i += extra + 1;
    }
    return out;
}

// Stores the value little-endian, the byte order the header's 16-bit lengths use.
void putLe16(std::string& s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

DbfWriter::DbfWriter(const std::filesystem::path& path,
                     std::vector<DbfFieldSpec> fields,
                     unsigned char languageDriver)
    : m_fields(std::move(fields)) {
    // Starts at 1 because byte 0 of every record is the deletion flag.
    std::size_t recordLength = 1;
    for (const DbfFieldSpec& f : m_fields) {
        m_offsets.push_back(recordLength);
        recordLength += static_cast<std::size_t>(f.length);
    }
    // The header is 32 bytes, plus 32 per field descriptor, plus one closing byte: three fields
    // give 32 + 96 + 1 = 129.
    m_headerLength = static_cast<std::uint16_t>(32 + 32 * m_fields.size() + 1);
    m_record.assign(recordLength, ' ');
    // Sample exports write millions of records; a large buffer keeps system calls rare.
    m_buffer.resize(std::size_t{1} << 20);
    // The stream writes through m_buffer, so the buffer must outlive m_out.
    m_out.rdbuf()->pubsetbuf(m_buffer.data(), static_cast<std::streamsize>(m_buffer.size()));
    m_out.open(path, std::ios::binary | std::ios::trunc);
    // After a failed open the object can still be used: the set methods fill m_record, but nothing
    // reaches a file and finish returns false.
    if (!m_out) {
        m_ok = false;
        m_error = "cannot create " + path.string();
        return;
    }
    std::string header(m_headerLength, '\0');
    header[0] = 0x03;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Header bytes 1 to 3 hold the creation date as year modulo 100, month and day. finish
    // overwrites them with setLastUpdate's date when one was given.
    header[1] = static_cast<char>(tm.tm_year % 100);
    header[2] = static_cast<char>(tm.tm_mon + 1);
    header[3] = static_cast<char>(tm.tm_mday);
    putLe16(header, 8, m_headerLength);
    putLe16(header, 10, static_cast<std::uint16_t>(recordLength));
    header[29] = static_cast<char>(languageDriver);
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const DbfFieldSpec& f = m_fields[i];
        std::size_t at = 32 + 32 * i;
        // Names are cut to 10 bytes, and the zero-filled header supplies the padding and the
        // terminator.
        std::memcpy(&header[at], f.name.data(), std::min<std::size_t>(f.name.size(), 10));
        header[at + 11] = f.type;
        header[at + 16] = static_cast<char>(f.length & 0xFF);
        // A character field keeps the high byte of its length where other types keep decimals, so
        // text fields longer than 255 fit: a length of 300 stores 44 and 1.
        header[at + 17] = static_cast<char>(f.type == 'C' ? (f.length >> 8) : f.decimals);
    }
    header[m_headerLength - 1] = 0x0D;
    m_out.write(header.data(), static_cast<std::streamsize>(header.size()));
}

DbfWriter::~DbfWriter() {
    if (!m_finished) {
        finish();
    }
}

// A case-insensitive linear search: the first match wins, and npos means no field has that name.
std::size_t DbfWriter::fieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (equalsIgnoreCase(m_fields[i].name, name)) {
            return i;
        }
    }
    return std::string::npos;
}

void DbfWriter::setBlank(std::size_t field) {
    std::fill_n(m_record.begin() + static_cast<std::ptrdiff_t>(m_offsets.at(field)),
                m_fields.at(field).length, ' ');
}

void DbfWriter::setText(std::size_t field, std::string_view utf8) {
    setBlank(field);
    // ASCII is the same in cp1252: copy it without building an encoded copy.
    std::size_t width = std::min<std::size_t>(utf8.size(), m_fields.at(field).length);
    // Only the bytes that fit are checked. If they are ASCII they are copied straight, since any
    // non-ASCII tail beyond the width would be cut anyway.
    if (std::all_of(utf8.begin(), utf8.begin() + static_cast<std::ptrdiff_t>(width),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::memcpy(&m_record[m_offsets[field]], utf8.data(), width);
        return;
    }
    std::string bytes = encodeCp1252(utf8);
    // cp1252 uses one byte per character, so cutting at the field length never splits a character.
    std::size_t n = std::min<std::size_t>(bytes.size(), m_fields.at(field).length);
    std::memcpy(&m_record[m_offsets[field]], bytes.data(), n);
}

void DbfWriter::setNumber(std::size_t field, double value) {
    const DbfFieldSpec& f = m_fields.at(field);
    char buf[64];
    // %*.*f right-aligns the number to the field width. A value that needs more characters fills
    // the field with asterisks: a field of width 5 with 2 decimals cannot hold 123.456, which
    // prints as 123.46.
    int n = std::snprintf(buf, sizeof buf, "%*.*f", f.length, f.decimals, value);
    if (n < 0 || n > f.length) {
        std::fill_n(m_record.begin() + static_cast<std::ptrdiff_t>(m_offsets[field]), f.length,
                    '*');
        return;
    }
    std::memcpy(&m_record[m_offsets[field]], buf, static_cast<std::size_t>(n));
}

// scaled is the value times ten to the power of scale, so 12345 with scale 3 stands for 12.345.
void DbfWriter::setFixed(std::size_t field, std::int64_t scaled, int scale) {
    const DbfFieldSpec& f = m_fields.at(field);
    bool negative = scaled < 0;
    // Magnitude in units of the field's last decimal, rounded half away from zero.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(scaled)
                                            : static_cast<unsigned long long>(scaled);
    // When the value has fewer decimals than the field, it is scaled up: 15 at scale 1 written
    // into 2 decimals becomes 150.
    for (int s = scale; s < f.decimals; ++s) {
        magnitude *= 10;
    }
    // When the value has more decimals than the field, it is divided down, rounding only at the
    // last step: 12345 at scale 3 into 2 decimals gives (12345 + 5) / 10 = 1235.
    for (int s = f.decimals; s < scale; ++s) {
        magnitude = s + 1 == scale ? (magnitude + 5) / 10 : magnitude / 10;
    }
    char digits[32];
    int n = 0;
    // Digits are produced lowest first, with the point inserted after as many digits as the field
    // has decimals and at least one digit before it. 1235 with 2 decimals yields 5, 3, ., 2, 1,
    // which reads back as 12.35.
    for (int d = 0; magnitude > 0 || d <= f.decimals; ++d) {
        if (d == f.decimals && d > 0) {
            digits[n++] = '.';
        }
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    // A minus is appended last, so it ends up in front once the buffer is reversed into the field.
    // It is skipped only when the buffer is the single digit 0.
    if (negative && (n > 1 || digits[0] != '0')) {
        digits[n++] = '-';
    }
    std::size_t at = m_offsets[field];
    // A result wider than the field, sign and point included, fills the field with asterisks.
    if (n > f.length) {
        std::fill_n(m_record.begin() + static_cast<std::ptrdiff_t>(at), f.length, '*');
        return;
    }
    // Right-aligns the number: leading spaces, then the buffer written backward from the field's
    // last byte.
    std::fill_n(m_record.begin() + static_cast<std::ptrdiff_t>(at), f.length - n, ' ');
    for (int i = 0; i < n; ++i) {
        m_record[at + static_cast<std::size_t>(f.length - 1 - i)] = digits[i];
    }
}

void DbfWriter::setDate(std::size_t field, int year, int month, int day) {
    // A zero year means no date and leaves the field blank.
    if (year == 0) {
        setBlank(field);
        return;
    }
    // A field shorter than eight bytes cannot hold year, month and day, so it is left as it is.
    if (m_fields.at(field).length < 8) {
        return;
    }
    char* out = &m_record[m_offsets[field]];
    // Each part is reduced to its width and zero-padded, giving eight digits: four for the year,
    // then two each for month and day.
    int values[3] = {year % 10000, month % 100, day % 100};
    int widths[3] = {4, 2, 2};
    for (int part = 0; part < 3; ++part) {
        int v = values[part];
        for (int i = widths[part] - 1; i >= 0; --i) {
            out[i] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        out += widths[part];
    }
}

// Only stores the date; finish writes it over the header's creation date.
void DbfWriter::setLastUpdate(int year, int month, int day) {
    m_updateYear = year;
    m_updateMonth = month;
    m_updateDay = day;
}

void DbfWriter::setBool(std::size_t field, bool value) {
    setText(field, value ? "T" : "F");
}

// Character fields keep the value untrimmed. Other types are trimmed first, and a value of only
// spaces blanks the field.
void DbfWriter::set(std::size_t field, std::string_view value) {
    const DbfFieldSpec& f = m_fields.at(field);
    std::string_view trimmed = value;
    while (!trimmed.empty() && trimmed.front() == ' ') {
        trimmed.remove_prefix(1);
    }
    while (!trimmed.empty() && trimmed.back() == ' ') {
        trimmed.remove_suffix(1);
    }
    if (f.type == 'C') {
        setText(field, value);
        return;
    }
    if (trimmed.empty()) {
        setBlank(field);
        return;
    }
    switch (f.type) {
    case 'N':
    case 'F': {
        char* end = nullptr;
        std::string copy(trimmed);
        // Text that strtod cannot consume completely is written as text instead of a number.
        double v = std::strtod(copy.c_str(), &end);
        if (end != copy.c_str() + copy.size()) {
            setText(field, copy); // deliberately garbage: tests use it for bad numbers
        } else {
            setNumber(field, v);
        }
        return;
    }
    case 'D': {
        std::string digits;
        // Hyphens are removed, so a hyphenated year-month-day becomes the plain digit string the
        // field holds.
        for (char c : trimmed) {
            if (c != '-') {
                digits.push_back(c);
            }
        }
        setText(field, digits);
        return;
    }
    default:
        setText(field, trimmed);
    }
}

void DbfWriter::addRecord(bool deleted) {
    // Byte 0 marks the record as deleted or live. After the write, the record is reset to spaces
    // so the next one starts blank.
    m_record[0] = deleted ? '*' : ' ';
    m_out.write(m_record.data(), static_cast<std::streamsize>(m_record.size()));
    ++m_count;
    std::fill(m_record.begin(), m_record.end(), ' ');
}

bool DbfWriter::finish() {
    // A second call, including the destructor's, does nothing and returns the first call's result.
    if (m_finished) {
        return m_ok;
    }
    m_finished = true;
    if (!m_out.is_open()) {
        return m_ok;
    }
    // The closing byte is written before any seek, while the put position is still at the end of
    // the records.
    m_out.put(0x1A);
    if (m_updateYear != 0) {
        char date[3] = {static_cast<char>(m_updateYear % 100), static_cast<char>(m_updateMonth),
                        static_cast<char>(m_updateDay)};
        m_out.seekp(1);
        m_out.write(date, 3);
    }
    // Bytes 4 to 7 hold the record count, little-endian. The count is known only now, so it is
    // patched in after all the records.
    m_out.seekp(4);
    char count[4];
    for (int i = 0; i < 4; ++i) {
        count[i] = static_cast<char>((m_count >> (8 * i)) & 0xFF);
    }
    m_out.write(count, 4);
    m_out.close();
    // The check follows close because close flushes the buffer, and a failed flush or close sets
    // the stream's failbit.
    if (!m_out) {
        m_ok = false;
        m_error = "cannot write the table";
    }
    return m_ok;
}

} // namespace vantrel::source
