/*
 * Implements the "dbf dump" subcommand, which opens a dBASE table, sends its warnings to standard
 * error and prints the table to standard output as JSON Lines. The first line is an object holding
 * the field list, and after it comes one array for each record that is not deleted, with its
 * values in field order. All output passes through BufferedWriter, which gathers bytes into one
 * large block. Its failure flag never clears, so a single flush at the end reports any failed
 * write. registerDbfCommands only stores the dump as an action, which runs after parsing.
 */
#include "app/cli/commands.h"
#include "source/dbf_reader.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

namespace {

// Buffers output and hands it to stdio in large blocks: a table of a million records prints
// tens of millions of small pieces.
class BufferedWriter {
public:
    // The buffer starts at kCapacity bytes and grows only inside reserve, when a single
    // reservation is larger than the whole buffer.
    explicit BufferedWriter(std::FILE* out) : m_out(out), m_buffer(kCapacity) {}

    // A copy would hold the same pending bytes, and both destructors would write them.
    BufferedWriter(const BufferedWriter&) = delete;
    BufferedWriter& operator=(const BufferedWriter&) = delete;

    // Pending bytes are written on destruction, but the result of that flush is lost; a caller
    // that must know of a failure calls flush itself, as dumpTable does.
    ~BufferedWriter() { flush(); }

    // Room for `n` more bytes; returns where to write them. Call `commit(n)` afterwards.
    char* reserve(std::size_t n) {
        // When the bytes do not fit, the buffer is emptied first, so the returned space always
        // starts a contiguous run of at least n bytes. For example, with all but 3 bytes of the
        // buffer used and n = 12, the buffer is flushed, and only an n above the buffer's size
        // grows it.
        if (m_used + n > m_buffer.size()) {
            flush();
            if (n > m_buffer.size()) {
                m_buffer.resize(n);
            }
        }
        return m_buffer.data() + m_used;
    }

    // n must not exceed what the matching reserve asked for; writeInteger commits the length from
    // to_chars, which never passes its 24 reserved bytes.
    void commit(std::size_t n) { m_used += n; }

    void put(char c) {
        *reserve(1) = c;
        ++m_used;
    }

    void put(std::string_view text) {
        // Text longer than the capacity is written straight through after the pending bytes, so
        // order is kept without growing the buffer to the text's size.
        if (text.size() > kCapacity) {
            flush();
            write(text.data(), text.size());
            return;
        }
        std::memcpy(reserve(text.size()), text.data(), text.size());
        m_used += text.size();
    }

    // Returns false when a write failed (a full disk, a closed pipe).
    bool flush() {
        if (m_used > 0) {
            write(m_buffer.data(), m_used);
            m_used = 0;
        }
        // Once any fwrite has come up short, this flush and every later one return false.
        return !m_failed && std::fflush(m_out) == 0;
    }

private:
    static constexpr std::size_t kCapacity = std::size_t{1} << 20;

    void write(const char* data, std::size_t n) {
        if (std::fwrite(data, 1, n, m_out) != n) {
            m_failed = true;
        }
    }

    std::FILE* m_out;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
    bool m_failed = false;
};

constexpr char kHexDigits[] = "0123456789abcdef";

// A JSON string of valid UTF-8 (the reader only hands out UTF-8): quotes, backslashes and
// control characters escaped, everything else as it is.
void writeJsonString(BufferedWriter& out, std::string_view text) {
    // Runs of bytes that need no escaping are copied as one substring, up to the next byte that
    // does. Bytes 0x80 and above pass untouched, so multibyte UTF-8 sequences stay whole.
    out.put('"');
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.put(text.substr(start, i - start));
        start = i + 1;
        switch (c) {
        case '"':
            out.put("\\\"");
            break;
        case '\\':
            out.put("\\\\");
            break;
        case '\n':
            out.put("\\n");
            break;
        case '\r':
            out.put("\\r");
            break;
        case '\t':
            out.put("\\t");
            break;
        case '\b':
            out.put("\\b");
            break;
        case '\f':
            out.put("\\f");
            break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
            out.put(std::string_view(escape, sizeof escape));
            break;
        }
        }
    }
    // This is the tail after the last escaped byte, or the whole text when nothing needed
    // escaping.
    out.put(text.substr(start));
    out.put('"');
}

void writeInteger(BufferedWriter& out, long long value) {
    // 24 bytes hold any long long: at most 19 digits and a sign.
    char* w = out.reserve(24);
    auto result = std::to_chars(w, w + 24, value);
    out.commit(static_cast<std::size_t>(result.ptr - w));
}

// Shortest text that reads back to the same double; JSON has no NaN or infinity.
void writeDouble(BufferedWriter& out, double value) {
    if (!std::isfinite(value)) {
        out.put("null");
        return;
    }
    char* w = out.reserve(32);
    // to_chars with no format gives the shortest form that reads back exactly, and 32 bytes cover
    // the longest such form of a double, such as -2.2250738585072014e-308.
    auto result = std::to_chars(w, w + 32, value);
    out.commit(static_cast<std::size_t>(result.ptr - w));
}

void writeValue(BufferedWriter& out, const source::DbfValue& v) {
    using Kind = source::DbfValue::Kind;
    switch (v.kind) {
    case Kind::Null:
        out.put("null");
        break;
    case Kind::Text:
    case Kind::DateTime:
        writeJsonString(out, v.text);
        break;
    case Kind::Number:
        writeDouble(out, v.number);
        break;
    case Kind::Integer:
        writeInteger(out, v.integer);
        break;
    case Kind::Bool:
        out.put(v.boolean ? "true" : "false");
        break;
    case Kind::Date: {
        // Twelve bytes: the quotes at w[0] and w[11], with the ten bytes between them left for
        // writeIsoDate to fill.
        char* w = out.reserve(12);
        w[0] = '"';
        source::writeIsoDate(v.date, w + 1);
        w[11] = '"';
        out.commit(12);
        break;
    }
    case Kind::Binary: {
        // Binary data becomes an object holding a lowercase hex string, two digits per byte, which
        // keeps it apart from Text, written as a plain string.
        out.put("{\"hex\": \"");
        for (char byte : v.text) {
            auto b = static_cast<unsigned char>(byte);
            char* w = out.reserve(2);
            w[0] = kHexDigits[b >> 4];
            w[1] = kHexDigits[b & 0xF];
            out.commit(2);
        }
        out.put("\"}");
        break;
    }
    }
}

// The type byte as a one-character string: the character of the same number.
std::string typeText(char type) {
    auto b = static_cast<unsigned char>(type);
    if (b < 0x80) {
        return std::string(1, type);
    }
    // Bytes 0x80 to 0xFF become the two-byte UTF-8 form of the code point with that number, so the
    // JSON stays valid UTF-8; for example, 0xC3 gives 0xC3 0x83.
    return {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
}

int dumpTable(const std::string& path) {
    std::string error;
    std::unique_ptr<source::DbfTable> table = source::DbfTable::open(path, error);
    if (!table) {
        std::fprintf(stderr, "vantrel: %s\n", error.c_str());
        return kExitFailed;
    }
    for (const std::string& warning : table->warnings()) {
        std::fprintf(stderr, "vantrel: warning: %s\n", warning.c_str());
    }

    // Nothing reaches standard output before this point, so a table that fails to open leaves no
    // partial JSON.
    BufferedWriter out(stdout);
    const auto& fields = table->fields();
    out.put("{\"fields\": [");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const source::DbfField& f = fields[i];
        out.put(i == 0 ? "{\"name\": " : ", {\"name\": ");
        writeJsonString(out, f.name);
        out.put(", \"type\": ");
        writeJsonString(out, typeText(f.type));
        out.put(", \"length\": ");
        writeInteger(out, f.length);
        out.put(", \"decimals\": ");
        writeInteger(out, f.decimals);
        out.put('}');
    }
    out.put("]}\n");

    // One scratch string is passed to every decode call of the dump instead of one string per
    // value.
    std::string scratch;
    std::size_t slots = table->recordSlots();
    // Record slots include deleted records, which are skipped, so the dump can have fewer record
    // lines than recordSlots.
    for (std::size_t r = 0; r < slots; ++r) {
        if (table->isDeleted(r)) {
            continue;
        }
        out.put('[');
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (f > 0) {
                out.put(", ");
            }
            writeValue(out, table->decode(r, f, scratch));
        }
        out.put("]\n");
    }
    // This single check also covers every write made during the dump, because the writer's failure
    // flag never clears.
    if (!out.flush()) {
        std::fprintf(stderr, "vantrel: writing the dump of %s failed: %s\n", path.c_str(),
                     std::strerror(errno));
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace

void registerDbfCommands(CLI::App& app, Action& action) {
    CLI::App* dbf = app.add_subcommand("dbf", "Look inside a dBASE table");
    dbf->require_subcommand(1);

    auto path = std::make_shared<std::string>();
    CLI::App* dump = dbf->add_subcommand(
        "dump", "Print a table as JSON Lines: its fields, then one array per live record");
    dump->add_option("FILE", *path, "The table (.dbf)")->required();
    // Parsing only records the action. The shared_ptr keeps the parsed path alive inside the
    // stored closure after this function returns, and action, captured by reference, must outlive
    // parsing.
    dump->callback([&action, path] { action = [path] { return dumpTable(*path); }; });
}

} // namespace vantrel::cli
