#include "source/dbf_reader.h"

#include "source/code_pages.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vantrel::source {

namespace {

// "1 record", "2 records".
std::string counted(std::size_t n, std::string_view noun) {
    return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr unsigned char kDeletedFlag = '*';
constexpr unsigned char kEndOfData = 0x1A;

// ---------------------------------------------------------------------------------------------
// Read-only file mapping.

class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    ~MappedFile() {
        if (m_data != nullptr) {
            ::munmap(m_data, m_size);
        }
    }

    // Maps a regular file. Returns false and sets `error` (without the path) on failure.
    // An empty file maps to no bytes and succeeds.
    bool open(const std::filesystem::path& path, std::string& error) {
        // O_NONBLOCK: a FIFO given as a table must not block the open.
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            error = errno == ENOENT ? "no such file" : std::strerror(errno);
            return false;
        }

        struct stat st {};

        if (::fstat(fd, &st) != 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            error = "is a directory, not a dBASE table";
            ::close(fd);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error = "is not a regular file";
            ::close(fd);
            return false;
        }
        m_size = static_cast<std::size_t>(st.st_size);
        if (m_size > 0) {
            void* data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (data == MAP_FAILED) {
                error = std::string("cannot be mapped: ") + std::strerror(errno);
                ::close(fd);
                m_size = 0;
                return false;
            }
            m_data = data;
        }
        ::close(fd);
        return true;
    }

    const unsigned char* data() const { return static_cast<const unsigned char*>(m_data); }

    std::size_t size() const { return m_size; }

private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
};

std::uint16_t readLe16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t readLe32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t readLe64(const unsigned char* p) {
    return static_cast<std::uint64_t>(readLe32(p)) |
           (static_cast<std::uint64_t>(readLe32(p + 4)) << 32);
}

std::uint16_t readBe16(const unsigned char* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t readBe32(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

bool isAscii(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if ((word & 0x8080808080808080ULL) != 0) {
            return false;
        }
    }
    for (; i < n; ++i) {
        if (p[i] >= 0x80) {
            return false;
        }
    }
    return true;
}

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;

std::uint64_t load64(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// True when none of the n bytes is a NUL or above 0x7F: text that needs neither cutting at a
// NUL nor decoding. Eight bytes at a time: a byte of 0x01-0x7F neither borrows nor sets its
// high bit when 1 is subtracted, so any high bit in (w - 1s) | w means a NUL or a high byte.
bool isPlainAscii(const unsigned char* p, std::size_t n) {
    if (n >= 8) {
        // The last word may overlap the one before it; looking at a byte twice is harmless.
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            std::uint64_t w = load64(p + i);
            if (((w - kOnes) | w) & kHighBits) {
                return false;
            }
        }
        std::uint64_t w = load64(p + n - 8);
        return (((w - kOnes) | w) & kHighBits) == 0;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == 0 || p[i] >= 0x80) {
            return false;
        }
    }
    return true;
}

std::size_t withoutTrailingBlanks(const unsigned char* p, std::size_t n) {
    while (n >= 8) {
        // Little-endian: the word's last byte is its highest, so the blanks at the end of the
        // text are the zero bytes at the top of w ^ blanks.
        std::uint64_t x = load64(p + n - 8) ^ kBlanks;
        if (x != 0) {
            return n - static_cast<std::size_t>(__builtin_clzll(x) / 8);
        }
        n -= 8;
    }
    while (n > 0 && p[n - 1] == ' ') {
        --n;
    }
    return n;
}

// ---------------------------------------------------------------------------------------------
// Value rules.

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool isBlankByte(unsigned char c) {
    return c == ' ' || c == '\0';
}

bool isDigit(unsigned char c) {
    return static_cast<unsigned>(c - '0') < 10;
}

DbfValue parseNumberInGeneral(const unsigned char* p, std::size_t n);

// The shape nearly every writer uses: blanks, an optional '-', digits, an optional '.' and
// digits, then nothing or blanks. Anything else (and over 15 digits) takes the general rule.
DbfValue parseNumber(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    while (i + 8 <= n) {
        std::uint64_t x = load64(p + i) ^ kBlanks;
        if (x != 0) {
            i += static_cast<std::size_t>(__builtin_ctzll(x) / 8);
            break;
        }
        i += 8;
    }
    while (i < n && p[i] == ' ') {
        ++i;
    }
    if (i == n) {
        return {};
    }
    bool negative = p[i] == '-';
    i += negative ? 1 : 0;
    std::uint64_t mantissa = 0;
    std::size_t start = i;
    while (i < n && isDigit(p[i])) {
        mantissa = mantissa * 10 + (p[i] - '0');
        ++i;
    }
    std::size_t digits = i - start;
    std::size_t fracDigits = 0;
    bool hasPoint = i < n && p[i] == '.';
    if (hasPoint) {
        ++i;
        start = i;
        while (i < n && isDigit(p[i])) {
            mantissa = mantissa * 10 + (p[i] - '0');
            ++i;
        }
        fracDigits = i - start;
        digits += fracDigits;
    }
    while (i < n && p[i] == ' ') {
        ++i;
    }
    if (i != n || digits == 0 || digits > 15) {
        return parseNumberInGeneral(p, n);
    }
    DbfValue v;
    if (!hasPoint) {
        v.kind = DbfValue::Kind::Integer;
        auto magnitude = static_cast<std::int64_t>(mantissa);
        v.integer = negative ? -magnitude : magnitude;
        v.number = static_cast<double>(v.integer);
        return v;
    }
    // Up to 15 digits the mantissa is exact in a double and so is 10^k for k <= 22, so one
    // division gives the correctly rounded value.
    double value = static_cast<double>(mantissa) / kPow10[fracDigits];
    v.kind = DbfValue::Kind::Number;
    v.number = negative ? -value : value;
    return v;
}

// N and F text: NULs are blanks; blanks, then '*' overflow fill, then blanks come off both ends;
// ',' is a decimal point. `[+-]?[0-9]+` is an integer, the float grammar a double, the rest
// (including nothing) null.
DbfValue parseNumberInGeneral(const unsigned char* p, std::size_t n) {
    DbfValue v;
    std::size_t b = 0;
    std::size_t e = n;
    while (b < e && isBlankByte(p[b])) {
        ++b;
    }
    while (e > b && isBlankByte(p[e - 1])) {
        --e;
    }
    if (b < e && (p[b] == '*' || p[e - 1] == '*')) {
        while (b < e && p[b] == '*') {
            ++b;
        }
        while (e > b && p[e - 1] == '*') {
            --e;
        }
        while (b < e && isBlankByte(p[b])) {
            ++b;
        }
        while (e > b && isBlankByte(p[e - 1])) {
            --e;
        }
    }
    if (b == e) {
        return v;
    }

    std::size_t i = b;
    bool negative = false;
    if (p[i] == '+' || p[i] == '-') {
        negative = p[i] == '-';
        ++i;
    }
    std::uint64_t mantissa = 0;
    std::size_t digits = 0;
    std::size_t intDigits = 0;
    while (i < e && isDigit(p[i])) {
        mantissa = mantissa * 10 + (p[i] - '0');
        ++intDigits;
        ++i;
    }
    digits = intDigits;
    bool hasPoint = false;
    std::size_t fracDigits = 0;
    if (i < e && (p[i] == '.' || p[i] == ',')) {
        hasPoint = true;
        ++i;
        while (i < e && isDigit(p[i])) {
            mantissa = mantissa * 10 + (p[i] - '0');
            ++fracDigits;
            ++i;
        }
        digits += fracDigits;
    }
    if (digits == 0) {
        return v;
    }
    bool hasExponent = false;
    bool negativeExponent = false;
    if (i < e && (p[i] == 'e' || p[i] == 'E')) {
        hasExponent = true;
        ++i;
        if (i < e && (p[i] == '+' || p[i] == '-')) {
            negativeExponent = p[i] == '-';
            ++i;
        }
        std::size_t expStart = i;
        while (i < e && isDigit(p[i])) {
            ++i;
        }
        if (i == expStart) {
            return v;
        }
    }
    if (i != e) {
        return v;
    }

    if (!hasPoint && !hasExponent) {
        if (digits <= 18) {
            auto magnitude = static_cast<std::int64_t>(mantissa);
            v.kind = DbfValue::Kind::Integer;
            v.integer = negative ? -magnitude : magnitude;
            v.number = static_cast<double>(v.integer);
            return v;
        }
        const char* first = reinterpret_cast<const char*>(p + b + (p[b] == '+' ? 1 : 0));
        const char* last = reinterpret_cast<const char*>(p + e);
        std::int64_t value = 0;
        auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec == std::errc() && ptr == last) {
            v.kind = DbfValue::Kind::Integer;
            v.integer = value;
            v.number = static_cast<double>(value);
            return v;
        }
        // Wider than 64 bits: read as a double below.
    }

    if (!hasExponent && digits <= 15) {
        double value = static_cast<double>(mantissa) / kPow10[fracDigits];
        v.kind = DbfValue::Kind::Number;
        v.number = negative ? -value : value;
        return v;
    }

    // General case: from_chars wants neither '+' nor ',', nor "1." and ".5" for sure.
    char buffer[320];
    std::size_t length = 0;
    if (e - b + 2 > sizeof buffer) {
        return v;
    }
    std::size_t k = b;
    if (p[k] == '+' || p[k] == '-') {
        if (p[k] == '-') {
            buffer[length++] = '-';
        }
        ++k;
    }
    if (intDigits == 0) {
        buffer[length++] = '0';
    }
    for (; k < e; ++k) {
        auto c = static_cast<char>(p[k]);
        if (c == '.' || c == ',') {
            if (fracDigits == 0) {
                continue;
            }
            c = '.';
        }
        buffer[length++] = c;
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(buffer, buffer + length, value);
    if (ec == std::errc::result_out_of_range && negativeExponent) {
        v.kind = DbfValue::Kind::Number;
        v.number = negative ? -0.0 : 0.0;
        return v;
    }
    if (ec != std::errc() || ptr != buffer + length || !std::isfinite(value)) {
        return v;
    }
    v.kind = DbfValue::Kind::Number;
    v.number = value;
    return v;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

DbfValue parseDate(const unsigned char* p, std::size_t n) {
    DbfValue v;
    if (n != 8) {
        return v;
    }
    // All eight bytes are '0'-'9': each is 0x3n, and adding 6 keeps it 0x3n only for n <= 9.
    std::uint64_t w = load64(p);
    if ((w & 0xF0F0F0F0F0F0F0F0ULL) != 0x3030303030303030ULL ||
        ((w + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) != 0x3030303030303030ULL) {
        return v;
    }
    int year = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
    int month = (p[4] - '0') * 10 + (p[5] - '0');
    int day = (p[6] - '0') * 10 + (p[7] - '0');
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return v;
    }
    v.kind = DbfValue::Kind::Date;
    v.date = {year, month, day};
    return v;
}

DbfValue parseLogical(const unsigned char* p, std::size_t n) {
    DbfValue v;
    if (n == 0) {
        return v;
    }
    switch (p[0]) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        v.kind = DbfValue::Kind::Bool;
        v.boolean = true;
        break;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        v.kind = DbfValue::Kind::Bool;
        v.boolean = false;
        break;
    default:
        break;
    }
    return v;
}

constexpr std::int64_t kJulianDayOfOrdinalZero = 1721425; // 0000-12-31
constexpr std::int64_t kMaxOrdinal = 3652059;             // 9999-12-31
constexpr std::uint32_t kMillisecondsPerDay = 86400000;

// Proleptic Gregorian date of a day count from 1970-01-01 (H. Hinnant's civil_from_days).
DbfDate civilFromDays(std::int64_t z) {
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    auto doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    unsigned d = doy - (153 * mp + 2) / 5 + 1;
    unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2 ? 1 : 0)), static_cast<int>(m), static_cast<int>(d)};
}

void writeDigits(char* out, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

DbfValue parseDateTime(const unsigned char* p, std::size_t n, std::string& scratch) {
    DbfValue v;
    if (n != 8) {
        return v;
    }
    std::uint32_t julianDay = readLe32(p);
    std::uint32_t ms = readLe32(p + 4);
    std::int64_t ordinal = static_cast<std::int64_t>(julianDay) - kJulianDayOfOrdinalZero;
    if (julianDay == 0 || ms >= kMillisecondsPerDay || ordinal < 1 || ordinal > kMaxOrdinal) {
        return v;
    }
    // Ordinal 719163 is 1970-01-01.
    DbfDate date = civilFromDays(ordinal - 719163);
    scratch.resize(23);
    char* w = scratch.data();
    writeIsoDate(date, w);
    w[10] = 'T';
    writeDigits(w + 11, ms / 3600000, 2);
    w[13] = ':';
    writeDigits(w + 14, ms / 60000 % 60, 2);
    w[16] = ':';
    writeDigits(w + 17, ms / 1000 % 60, 2);
    w[19] = '.';
    writeDigits(w + 20, ms % 1000, 3);
    v.kind = DbfValue::Kind::DateTime;
    v.date = date;
    v.text = std::string_view(scratch.data(), 23);
    return v;
}

bool isVisualFoxPro(unsigned char version) {
    return version == 0x30 || version == 0x31 || version == 0x32;
}

// Versions of dBASE III, IV and 5, FoxBASE, FoxPro, Visual FoxPro and their memo variants.
bool isKnownVersion(unsigned char version) {
    switch (version) {
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x07:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x43:
    case 0x63:
    case 0x7B:
    case 0x83:
    case 0x87:
    case 0x8B:
    case 0x8C:
    case 0x8E:
    case 0xB3:
    case 0xCB:
    case 0xE5:
    case 0xF5:
    case 0xFB:
        return true;
    default:
        return false;
    }
}

DbfValue
decodeText(const CodePage& page, const unsigned char* p, std::size_t n, std::string& scratch) {
    DbfValue v;
    v.kind = DbfValue::Kind::Text;
    if (page.asciiIdentity && isAscii(p, n)) {
        v.text = std::string_view(reinterpret_cast<const char*>(p), n);
        return v;
    }
    scratch.clear();
    appendDecoded(page, p, n, scratch);
    v.text = scratch;
    return v;
}

DbfValue
decodeCharacter(const CodePage& page, const unsigned char* p, std::size_t n, std::string& scratch) {
    n = withoutTrailingBlanks(p, n);
    if (page.asciiIdentity && isPlainAscii(p, n)) {
        DbfValue v;
        v.kind = DbfValue::Kind::Text;
        v.text = std::string_view(reinterpret_cast<const char*>(p), n);
        return v;
    }
    if (const void* nul = std::memchr(p, 0, n)) {
        n = withoutTrailingBlanks(
            p, static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - p));
    }
    return decodeText(page, p, n, scratch);
}

DbfValue parseInteger(const unsigned char* p, std::size_t n) {
    DbfValue v;
    if (n == 4) {
        v.kind = DbfValue::Kind::Integer;
        v.integer = static_cast<std::int32_t>(readLe32(p));
        v.number = static_cast<double>(v.integer);
    }
    return v;
}

DbfValue parseDouble(const unsigned char* p, std::size_t n) {
    DbfValue v;
    if (n == 8) {
        double value;
        std::uint64_t bits = readLe64(p);
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) {
            v.kind = DbfValue::Kind::Number;
            v.number = value;
        }
    }
    return v;
}

DbfValue parseCurrency(const unsigned char* p, std::size_t n) {
    DbfValue v;
    if (n == 8) {
        v.kind = DbfValue::Kind::Number;
        v.number = static_cast<double>(static_cast<std::int64_t>(readLe64(p))) / 10000.0;
    }
    return v;
}

enum class ValueKind {
    Character,
    Number,
    Date,
    Logical,
    Memo,
    Integer,
    Double,
    Currency,
    DateTime,
    Unsupported
};

enum class MemoFormat { None, FoxPro, DbaseIII, DbaseIV };

struct FieldLayout {
    ValueKind kind = ValueKind::Unsupported;
    std::size_t offset = 0; // from the start of the record
    std::size_t length = 0; // bytes inside the record (0 when the field does not fit)
    int nullBit = -1;
    bool binaryMemo = false;
};

std::string asciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && asciiLower(a) == asciiLower(b);
}

// The memo file beside `table`: its stem and extension .fpt (first) or .dbt, any case.
std::filesystem::path findMemoFile(const std::filesystem::path& table) {
    std::filesystem::path dir = table.parent_path();
    std::string stem = table.stem().string();
    for (const char* ext : {".fpt", ".FPT", ".dbt", ".DBT"}) {
        std::filesystem::path candidate = dir / (stem + ext);
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) {
            return candidate;
        }
    }
    std::error_code ec;
    std::filesystem::path found;
    std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec);
    std::string wantFpt = asciiLower(stem + ".fpt");
    std::string wantDbt = asciiLower(stem + ".dbt");
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = asciiLower(it->path().filename().string());
        if (name == wantFpt) {
            return it->path();
        }
        if (name == wantDbt && found.empty()) {
            found = it->path();
        }
    }
    return found;
}

} // namespace

// ---------------------------------------------------------------------------------------------

struct DbfTable::Impl {
    std::filesystem::path path;
    MappedFile file;
    unsigned char version = 0;
    unsigned char languageDriver = 0;
    const CodePage* codePage = nullptr;
    std::vector<DbfField> fields;
    std::vector<FieldLayout> layout;
    std::size_t headerLength = 0;
    std::size_t dataStart = 0; // where record 1 begins (see readFields)
    std::size_t recordLength = 0;
    std::size_t maxSlots = 0; // min(header count, whole records in the file)
    std::size_t nullFlagsOffset = 0;
    std::size_t nullFlagsLength = 0; // 0 when the table has no null flags

    MemoFormat memoFormat = MemoFormat::None;
    MappedFile memo;
    std::size_t memoBlockSize = 0;
    // Set when memo text cannot be read at all; the problem is reported once the records
    // whose memos are lost have been counted.
    std::string memoLost;

    // Problems whose count is every live record, reported once the flags have been read.
    std::vector<std::string> everyRecordProblems;

    // End-of-data flags are found on first use, so opening a large table to read its
    // fields does not touch every page of it. Problems found by that pass are added then,
    // which is why the lists are mutable.
    mutable std::once_flag slotsOnce;
    mutable std::atomic<bool> slotsCounted{false};
    mutable std::size_t slots = 0;
    mutable std::size_t liveRecords = 0;
    mutable std::vector<DbfProblem> problems;
    mutable std::vector<std::string> warnings;

    void readFields(const unsigned char* bytes, std::size_t size);
    void openMemo();
    void readRecordCount(std::uint32_t count, std::size_t size);

    void report(std::string description, std::size_t records) const {
        warnings.push_back(path.string() + ": " + description);
        problems.push_back({std::move(description), records});
    }

    const unsigned char* record(std::size_t index) const {
        return file.data() + dataStart + index * recordLength;
    }

    bool hasMemoPointer(const unsigned char* rec) const {
        for (const FieldLayout& f : layout) {
            if (f.kind == ValueKind::Memo && memoBlock(rec + f.offset, f.length) != 0) {
                return true;
            }
        }
        return false;
    }

    void countSlots() const {
        // Callers ask in their loop condition; once counted, one load answers.
        if (slotsCounted.load(std::memory_order_acquire)) {
            return;
        }
        std::call_once(slotsOnce, [this] {
            std::size_t live = 0;
            std::size_t oddFlags = 0;
            std::size_t firstOdd = 0;
            unsigned char firstOddFlag = 0;
            std::size_t lostMemos = 0;
            std::size_t i = 0;
            for (; i < maxSlots; ++i) {
                const unsigned char* rec = record(i);
                unsigned char flag = *rec;
                if (flag == kEndOfData) {
                    break;
                }
                if (flag == kDeletedFlag) {
                    continue;
                }
                ++live;
                if (flag != ' ' && oddFlags++ == 0) {
                    firstOdd = i;
                    firstOddFlag = flag;
                }
                if (!memoLost.empty() && hasMemoPointer(rec)) {
                    ++lostMemos;
                }
            }
            slots = i;
            liveRecords = live;
            if (i < maxSlots) {
                report("an end-of-data mark (0x1A) stands where record " + std::to_string(i + 1) +
                           " should begin, so reading stops there; " +
                           counted(maxSlots - i, "record") +
                           " from there on that the header counts are not read.",
                       maxSlots - i);
            }
            if (oddFlags > 0) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", firstOddFlag);
                report(counted(oddFlags, "record") + (oddFlags == 1 ? " has" : " have") +
                           " a deletion flag that is neither blank nor '*' (the first, record " +
                           std::to_string(firstOdd + 1) + ", has " + hex +
                           "); they are read as live records.",
                       oddFlags);
            }
            for (const std::string& description : everyRecordProblems) {
                report(description, live);
            }
            if (!memoLost.empty()) {
                report(memoLost + "; the memo text of " + counted(lostMemos, "record") +
                           " is lost (read as blank).",
                       lostMemos);
            }
            slotsCounted.store(true, std::memory_order_release);
        });
    }

    // Block number of a memo pointer: 4 bytes binary, else ASCII digits padded with blanks or
    // NULs. 0 when there is no memo, and also when the pointer is garbage.
    static std::uint64_t memoBlock(const unsigned char* p, std::size_t n) {
        if (n == 4) {
            return readLe32(p);
        }
        std::size_t b = 0;
        std::size_t e = n;
        while (b < e && isBlankByte(p[b])) {
            ++b;
        }
        while (e > b && isBlankByte(p[e - 1])) {
            --e;
        }
        if (e - b > 15) {
            return 0;
        }
        std::uint64_t block = 0;
        for (std::size_t i = b; i < e; ++i) {
            if (!isDigit(p[i])) {
                return 0;
            }
            block = block * 10 + (p[i] - '0');
        }
        return block;
    }

    DbfValue
    decodeField(const unsigned char* rec, const FieldLayout& f, std::string& scratch) const {
        if (f.nullBit >= 0) {
            auto byte = static_cast<std::size_t>(f.nullBit / 8);
            if (byte < nullFlagsLength &&
                (rec[nullFlagsOffset + byte] >> (f.nullBit % 8) & 1) != 0) {
                return {};
            }
        }
        const unsigned char* p = rec + f.offset;
        std::size_t n = f.length;
        switch (f.kind) {
        case ValueKind::Character:
            return decodeCharacter(*codePage, p, n, scratch);
        case ValueKind::Number:
            return parseNumber(p, n);
        case ValueKind::Date:
            return parseDate(p, n);
        case ValueKind::Logical:
            return parseLogical(p, n);
        case ValueKind::Memo:
            return decodeMemo(f, p, scratch);
        case ValueKind::Integer:
            return parseInteger(p, n);
        case ValueKind::Double:
            return parseDouble(p, n);
        case ValueKind::Currency:
            return parseCurrency(p, n);
        case ValueKind::DateTime:
            return parseDateTime(p, n, scratch);
        case ValueKind::Unsupported:
            break;
        }
        return {};
    }

    // Rare, and large enough to crowd the per-value path if inlined into it.
    [[gnu::noinline]] DbfValue
    decodeMemo(const FieldLayout& f, const unsigned char* p, std::string& scratch) const {
        DbfValue v;
        std::uint64_t block = memoBlock(p, f.length);
        if (block == 0 || memoFormat == MemoFormat::None || memoBlockSize == 0) {
            return v;
        }
        const unsigned char* base = memo.data();
        std::size_t size = memo.size();
        if (block > size / memoBlockSize) {
            return v;
        }
        std::size_t start = static_cast<std::size_t>(block) * memoBlockSize;
        const unsigned char* text = nullptr;
        std::size_t length = 0;
        bool binary = f.binaryMemo;
        std::size_t left = size - start;
        if (memoFormat == MemoFormat::FoxPro) {
            if (left < 8) {
                return v;
            }
            std::uint32_t type = readBe32(base + start);
            length = readBe32(base + start + 4);
            if (length > left - 8) {
                return v;
            }
            text = base + start + 8;
            binary = binary || type != 1;
        } else if (memoFormat == MemoFormat::DbaseIV && left >= 8 && base[start] == 0xFF &&
                   base[start + 1] == 0xFF && base[start + 2] == 0x08 && base[start + 3] == 0x00) {
            // The length in the block header counts the 8 header bytes themselves.
            std::uint32_t stored = readLe32(base + start + 4);
            length = stored < 8 ? 0 : stored - 8;
            if (length > left - 8) {
                return v;
            }
            text = base + start + 8;
        } else {
            text = base + start;
            const void* end = std::memchr(text, kEndOfData, left);
            length = end != nullptr
                         ? static_cast<std::size_t>(static_cast<const unsigned char*>(end) - text)
                         : left;
        }
        if (length == 0) {
            return v;
        }
        if (binary) {
            v.kind = DbfValue::Kind::Binary;
            v.text = std::string_view(reinterpret_cast<const char*>(text), length);
            return v;
        }
        return decodeText(*codePage, text, length, scratch);
    }
};

namespace {

struct Descriptor {
    const unsigned char* bytes;
    char type;
    int lengthByte;
    int decimalsByte;
};

bool isDescriptorEnd(unsigned char c) {
    return c == 0x0D || c == 0x0A;
}

// The record length the descriptors add up to, with C fields' decimals byte read as the high
// byte of their length (`wide`) or not.
std::size_t fieldsLength(const std::vector<Descriptor>& descriptors, bool wide) {
    std::size_t length = 1;
    for (const Descriptor& d : descriptors) {
        length += static_cast<std::size_t>(d.lengthByte);
        if (wide && d.type == 'C') {
            length += static_cast<std::size_t>(d.decimalsByte) * 256;
        }
    }
    return length;
}

bool fieldsFill(const std::vector<Descriptor>& descriptors, std::size_t recordLength) {
    return fieldsLength(descriptors, false) == recordLength ||
           fieldsLength(descriptors, true) == recordLength;
}

// Visual FoxPro puts a 263-byte database-container path between the descriptors' end mark
// and the first record.
constexpr std::size_t kBacklinkSize = 263;

} // namespace

// Field descriptors, where the records begin, the length rule for long C fields and the
// null-flag bits.
//
// The header length and the descriptors' end mark (0x0D) should agree on where records begin.
// When they do not, the end mark wins: a header length 32 bytes short would otherwise drop the
// last field and one 7 bytes long would shift every value. Two disagreements are not damage:
// NUL padding after the end mark (dBASE III files from several writers have one 0x00 there),
// and a table without any end mark, whose descriptors fill the header length exactly.
void DbfTable::Impl::readFields(const unsigned char* bytes, std::size_t size) {
    Impl& t = *this;
    const bool vfp = isVisualFoxPro(t.version);

    std::vector<Descriptor> descriptors;
    std::size_t pos = kHeaderSize;
    std::size_t endMark = 0; // 0: none found
    for (; pos + kDescriptorSize <= t.headerLength; pos += kDescriptorSize) {
        const unsigned char* d = bytes + pos;
        if (isDescriptorEnd(d[0])) {
            endMark = pos;
            break;
        }
        descriptors.push_back({d, static_cast<char>(d[11]), d[16], d[17]});
    }
    if (endMark == 0 && pos < t.headerLength && isDescriptorEnd(bytes[pos])) {
        endMark = pos;
    }

    t.dataStart = t.headerLength;
    if (endMark == 0 && !fieldsFill(descriptors, t.recordLength)) {
        // A header length too short: the descriptors may go on past it up to an end mark,
        // which counts only when the fields then fill the record exactly.
        std::vector<Descriptor> longer = descriptors;
        // No table has more than 255 fields, so the search ends well before the records.
        const std::size_t searchEnd = pos + 256 * kDescriptorSize;
        std::size_t at = pos;
        for (; at + kDescriptorSize <= size && at < searchEnd && !isDescriptorEnd(bytes[at]);
             at += kDescriptorSize) {
            const unsigned char* d = bytes + at;
            longer.push_back({d, static_cast<char>(d[11]), d[16], d[17]});
        }
        if (at < size && isDescriptorEnd(bytes[at]) && fieldsFill(longer, t.recordLength)) {
            const std::size_t start = at + 1 + (vfp ? kBacklinkSize : 0);
            if (start <= size) {
                everyRecordProblems.push_back(
                    "the header length (" + std::to_string(t.headerLength) +
                    " bytes) ends inside the field descriptors, whose end mark is at byte " +
                    std::to_string(at) + "; the " +
                    counted(longer.size() - descriptors.size(), "field") +
                    " past the header length are read, and records from byte " +
                    std::to_string(start) + ".");
                descriptors = std::move(longer);
                t.dataStart = start;
            }
        }
    } else if (endMark != 0) {
        const std::size_t start = endMark + 1 + (vfp ? kBacklinkSize : 0);
        const bool agree = t.headerLength == start || (vfp && t.headerLength == endMark + 1);
        const bool padded = t.headerLength > start &&
                            std::all_of(bytes + start, bytes + t.headerLength, [](unsigned char c) {
                                return c == 0x00 || c == 0x0D || c == kEndOfData;
                            });
        if (!agree && !padded && start <= size) {
            everyRecordProblems.push_back(
                "the header says records begin at byte " + std::to_string(t.headerLength) +
                ", but the field descriptors end at byte " + std::to_string(endMark) +
                "; records are read from byte " + std::to_string(start) +
                ", where the descriptors put them.");
            t.dataStart = start;
        }
    }

    // FoxPro and Clipper keep C lengths over 255 with the decimals byte as the high byte; some
    // writers (a spreadsheet export) put a stray decimals byte on short C fields instead. The
    // record length tells which.
    bool useWide = !(fieldsLength(descriptors, false) == t.recordLength &&
                     fieldsLength(descriptors, true) != t.recordLength);

    std::size_t offset = 1;
    int nextNullBit = 0;
    std::string unknownTypes;
    std::string pastEnd;
    for (const Descriptor& d : descriptors) {
        std::size_t length = static_cast<std::size_t>(d.lengthByte);
        int decimals = d.decimalsByte;
        if (d.type == 'C') {
            if (useWide) {
                length += static_cast<std::size_t>(d.decimalsByte) * 256;
            }
            decimals = 0;
        }
        std::size_t fieldOffset = offset;
        offset += length;
        std::size_t inRecord = fieldOffset + length <= t.recordLength ? length : 0;
        if (d.type == '0') {
            if (vfp && t.nullFlagsLength == 0) {
                t.nullFlagsOffset = fieldOffset;
                t.nullFlagsLength = inRecord;
            }
            continue;
        }

        DbfField field;
        const auto* name = reinterpret_cast<const char*>(d.bytes);
        std::size_t nameLength = 0;
        while (nameLength < 11 && name[nameLength] != '\0') {
            ++nameLength;
        }
        appendDecoded(*t.codePage, d.bytes, nameLength, field.name);
        field.type = d.type;
        field.length = static_cast<int>(length);
        field.decimals = decimals;
        field.offset = fieldOffset;
        if (vfp && (d.bytes[18] & 0x02) != 0) {
            field.nullBit = nextNullBit++;
        }
        if (inRecord != length) {
            pastEnd += (pastEnd.empty() ? "" : ", ") + field.name;
        }

        FieldLayout f;
        f.offset = fieldOffset;
        f.length = inRecord;
        f.nullBit = field.nullBit;
        switch (d.type) {
        case 'C':
            f.kind = ValueKind::Character;
            break;
        case 'N':
        case 'F':
            f.kind = ValueKind::Number;
            break;
        case 'D':
            f.kind = ValueKind::Date;
            break;
        case 'L':
            f.kind = ValueKind::Logical;
            break;
        case 'M':
            f.kind = ValueKind::Memo;
            break;
        case 'G':
        case 'P':
            f.kind = ValueKind::Memo;
            f.binaryMemo = true;
            break;
        case 'B':
            // Visual FoxPro's B is a double; elsewhere a binary memo.
            f.kind = vfp ? ValueKind::Double : ValueKind::Memo;
            f.binaryMemo = !vfp;
            break;
        case 'I':
            f.kind = ValueKind::Integer;
            break;
        case 'Y':
            f.kind = ValueKind::Currency;
            break;
        case 'T':
            f.kind = ValueKind::DateTime;
            break;
        default:
            // Read as text: whatever the bytes mean, the user sees them instead of a blank,
            // which for a number field would pass for zero.
            f.kind = ValueKind::Character;
            unknownTypes += (unknownTypes.empty() ? "" : ", ") + field.name + " (type '" +
                            std::string(1, d.type) + "')";
            break;
        }
        t.fields.push_back(std::move(field));
        t.layout.push_back(f);
    }
    if (t.nullFlagsLength == 0) {
        for (FieldLayout& f : t.layout) {
            f.nullBit = -1;
        }
        for (DbfField& f : t.fields) {
            f.nullBit = -1;
        }
    }
    if (!unknownTypes.empty()) {
        everyRecordProblems.push_back("fields of a type this reader does not know are read as "
                                      "text: " +
                                      unknownTypes + ".");
    }
    // A record length of 0 is reported on its own: no record is read at all.
    if (!pastEnd.empty() && t.recordLength > 0) {
        everyRecordProblems.push_back("fields run past the end of the " +
                                      std::to_string(t.recordLength) + "-byte record (" + pastEnd +
                                      "); their values read as blank.");
    }
}

void DbfTable::Impl::openMemo() {
    Impl& t = *this;
    bool hasMemo = false;
    for (const FieldLayout& f : t.layout) {
        hasMemo = hasMemo || f.kind == ValueKind::Memo;
    }
    if (!hasMemo) {
        return;
    }
    std::filesystem::path memoPath = findMemoFile(t.path);
    if (memoPath.empty()) {
        t.memoLost = "its memo file (" + t.path.stem().string() + ".fpt or .dbt) is missing";
        return;
    }
    std::string error;
    if (!t.memo.open(memoPath, error)) {
        t.memoLost = "its memo file " + memoPath.filename().string() + " " + error;
        return;
    }
    std::string ext = asciiLower(memoPath.extension().string());
    const unsigned char* m = t.memo.data();
    if (ext == ".fpt") {
        t.memoFormat = MemoFormat::FoxPro;
        t.memoBlockSize = t.memo.size() >= 8 ? readBe16(m + 6) : 0;
    } else if (t.version == 0x83) {
        t.memoFormat = MemoFormat::DbaseIII;
        t.memoBlockSize = 512;
    } else {
        t.memoFormat = MemoFormat::DbaseIV;
        std::size_t blockSize = t.memo.size() >= 22 ? readLe16(m + 20) : 0;
        t.memoBlockSize = blockSize == 0 ? 512 : blockSize;
    }
    if (t.memoBlockSize == 0) {
        t.memoLost = "its memo file " + memoPath.filename().string() + " gives a block size of 0";
    }
}

// How many records the reader takes: the header's count, but no more than the file holds
// (GDAL reads exactly the count too). Every disagreement is reported with the records it
// concerns, so that a count left stale by the writer can be told from damage.
void DbfTable::Impl::readRecordCount(std::uint32_t count, std::size_t size) {
    Impl& t = *this;
    const std::size_t bytes = size - t.dataStart;
    const std::size_t whole = t.recordLength == 0 ? 0 : bytes / t.recordLength;
    t.maxSlots = std::min<std::size_t>(count, whole);
    if (t.recordLength == 0) {
        if (count > 0) {
            report("the header gives a record length of 0, so none of its " +
                       counted(count, "record") + " can be read.",
                   count);
        }
        return;
    }
    if (count > whole) {
        const std::size_t rest = bytes % t.recordLength;
        const bool cutInside = rest > 0 && *record(whole) != kEndOfData;
        std::string description = "the header counts " + counted(count, "record") +
                                  " but the file holds only " + counted(whole, "whole record");
        if (cutInside) {
            description += " and ends " + counted(rest, "byte") + " into record " +
                           std::to_string(whole + 1) + "; the file is cut short";
        }
        report(description + "; the missing " + counted(count - whole, "record") +
                   " cannot be read.",
               count - whole);
        return;
    }
    // Records past the count, up to an end-of-data mark: a count the writer did not update
    // holds records that look like records, garbage mostly does not.
    std::size_t extra = 0;
    std::size_t likeRecords = 0;
    for (std::size_t i = count; i < whole; ++i) {
        const unsigned char flag = *record(i);
        if (flag == kEndOfData) {
            break;
        }
        ++extra;
        if (flag == ' ' || flag == kDeletedFlag) {
            ++likeRecords;
        }
    }
    if (extra > 0) {
        report("the header counts " + counted(count, "record") + ", but the file holds " +
                   std::to_string(extra) + " more whole " + (extra == 1 ? "record" : "records") +
                   " after them (" + std::to_string(likeRecords) +
                   " beginning like a record); only the counted ones are read.",
               extra);
    }
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<DbfTable> DbfTable::open(const std::filesystem::path& path, std::string& error) {
    auto t = std::make_unique<Impl>();
    t->path = path;
    std::string why;
    if (!t->file.open(path, why)) {
        error = path.string() + ": " + why + ".";
        return nullptr;
    }
    const unsigned char* h = t->file.data();
    std::size_t size = t->file.size();
    if (size == 0) {
        error = path.string() + ": the file is empty, not a dBASE table.";
        return nullptr;
    }
    if (size < kHeaderSize) {
        error = path.string() + ": only " + std::to_string(size) +
                " bytes, shorter than a dBASE header (32 bytes); not a dBASE table.";
        return nullptr;
    }
    t->version = h[0];
    if (!isKnownVersion(t->version)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", t->version);
        error = path.string() + ": not a dBASE table (unknown version byte " + hex + ").";
        return nullptr;
    }
    if ((t->version & 0x07) == 0x04) {
        error = path.string() + ": a dBASE 7 table, which this reader does not read.";
        return nullptr;
    }
    t->headerLength = readLe16(h + 8);
    t->recordLength = readLe16(h + 10);
    std::uint32_t count = readLe32(h + 4);
    if (t->headerLength < kHeaderSize) {
        error = path.string() + ": header length " + std::to_string(t->headerLength) +
                " is shorter than a dBASE header; not a dBASE table.";
        return nullptr;
    }
    if (t->headerLength > size) {
        error = path.string() + ": header length " + std::to_string(t->headerLength) +
                " runs past the end of the file (" + std::to_string(size) +
                " bytes); the file is cut short or not a dBASE table.";
        return nullptr;
    }
    t->languageDriver = h[29];
    const CodePage* page = &codePageNamed(codePageForLanguageDriver(t->languageDriver));
    if (!page->available) {
        t->report("this system cannot decode code page " + page->name + "; text is read as " +
                      kDefaultCodePage + ".",
                  0);
        page = &codePageNamed(kDefaultCodePage);
    }
    t->codePage = page;

    t->readFields(h, size);
    t->readRecordCount(count, size);
    t->openMemo();
    return std::unique_ptr<DbfTable>(new DbfTable(std::move(t)));
}

DbfTable::DbfTable(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

DbfTable::~DbfTable() = default;

const std::filesystem::path& DbfTable::path() const {
    return m_impl->path;
}

unsigned char DbfTable::version() const {
    return m_impl->version;
}

unsigned char DbfTable::languageDriver() const {
    return m_impl->languageDriver;
}

const std::string& DbfTable::codePage() const {
    return m_impl->codePage->name;
}

const std::vector<DbfField>& DbfTable::fields() const {
    return m_impl->fields;
}

int DbfTable::fieldIndex(std::string_view name) const {
    const auto& fields = m_impl->fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (equalsIgnoringAsciiCase(fields[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::size_t DbfTable::recordSlots() const {
    m_impl->countSlots();
    return m_impl->slots;
}

bool DbfTable::isDeleted(std::size_t record) const {
    if (record >= m_impl->maxSlots) {
        return true;
    }
    return *m_impl->record(record) == kDeletedFlag;
}

std::size_t DbfTable::liveRecordCount() const {
    m_impl->countSlots();
    return m_impl->liveRecords;
}

std::string_view DbfTable::raw(std::size_t record, std::size_t field) const {
    const Impl& t = *m_impl;
    if (record >= t.maxSlots || field >= t.layout.size()) {
        return {};
    }
    const FieldLayout& f = t.layout[field];
    return {reinterpret_cast<const char*>(t.record(record) + f.offset), f.length};
}

// Flattened: every value of every record comes through here, and a call per value into the
// number and text rules measurably slows a full read.
[[gnu::flatten]] DbfValue
DbfTable::decode(std::size_t record, std::size_t field, std::string& scratch) const {
    const Impl& t = *m_impl;
    // Bytes after an end-of-data flag are no record, though they lie inside the file.
    t.countSlots();
    if (record >= t.slots || field >= t.layout.size()) {
        return {};
    }
    return t.decodeField(t.record(record), t.layout[field], scratch);
}

[[gnu::flatten]] void DbfTable::decodeRecord(std::size_t record,
                                             std::span<DbfValue> values,
                                             std::span<std::string> scratch) const {
    const Impl& t = *m_impl;
    std::size_t count = std::min({values.size(), scratch.size(), t.layout.size()});
    t.countSlots();
    if (record >= t.slots) {
        count = 0;
    } else {
        const unsigned char* rec = t.record(record);
        for (std::size_t f = 0; f < count; ++f) {
            // Built in place: assigning a returned temporary stores it field by field and
            // reloads it in wider words, which stalls store forwarding on every value.
            ::new (static_cast<void*>(&values[f]))
                DbfValue(t.decodeField(rec, t.layout[f], scratch[f]));
        }
    }
    std::fill(values.begin() + static_cast<std::ptrdiff_t>(count), values.end(), DbfValue{});
}

const std::vector<std::string>& DbfTable::warnings() const {
    m_impl->countSlots();
    return m_impl->warnings;
}

const std::vector<DbfProblem>& DbfTable::problems() const {
    m_impl->countSlots();
    return m_impl->problems;
}

void writeIsoDate(const DbfDate& date, char* out) {
    writeDigits(out, static_cast<unsigned>(date.year), 4);
    out[4] = '-';
    writeDigits(out + 5, static_cast<unsigned>(date.month), 2);
    out[7] = '-';
    writeDigits(out + 8, static_cast<unsigned>(date.day), 2);
}

} // namespace vantrel::source
