/*
 * Decodes the text bytes of dBASE tables to UTF-8 through iconv. The first request for a code page
 * name builds, under a lock, a 256-entry table by converting each byte on its own, and marks the
 * page multi-byte if any byte asks iconv for more input. appendDecoded then copies sequences from
 * that table for single-byte pages, or streams the bytes through an iconv handle kept per thread
 * for multi-byte ones. In both paths a byte iconv refuses reads as the code point of the same
 * number. codePageForLanguageDriver maps a header's language driver byte to an iconv name, and
 * anything it does not list gets kDefaultCodePage.
 */
#include "source/code_pages.h"

#include "source/dbf_reader.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace vantrel::source {

namespace {

// Writes cp as 1 to 4 UTF-8 bytes and returns the position after them, so the caller must leave 4
// bytes of room; for example 0xE9 becomes 0xC3 0xA9.
char* appendCodePoint(char* w, std::uint32_t cp) {
    if (cp < 0x80) {
        *w++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *w++ = static_cast<char>(0xC0 | (cp >> 6));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *w++ = static_cast<char>(0xE0 | (cp >> 12));
        *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *w++ = static_cast<char>(0xF0 | (cp >> 18));
        *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return w;
}

// The fallback for a refused byte: bytes below 0x80 stay one byte, and higher ones take two, so
// 0x81 becomes 0xC2 0x81.
Utf8Char byteAsCodePoint(unsigned char byte) {
    Utf8Char c;
    char* end = appendCodePoint(c.bytes, byte);
    c.length = static_cast<unsigned char>(end - c.bytes);
    return c;
}

// Converts one byte alone. Returns 1 on success, 0 when iconv refuses the byte (undefined in
// the code page), -1 when the byte needs more input (a multi-byte lead byte).
int convertOneByte(iconv_t cd, unsigned char byte, Utf8Char& out) {
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // The reset just above returns the converter to its initial state, so each byte is converted
    // as if it began the text.
    char in[1] = {static_cast<char>(byte)};
    char buffer[16];
    char* inPtr = in;
    std::size_t inLeft = 1;
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    std::size_t rc = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // EINVAL means an incomplete sequence, which marks a lead byte; EILSEQ and any other error
    // count as a refusal.
    if (rc == static_cast<std::size_t>(-1)) {
        return errno == EINVAL ? -1 : 0;
    }
    // Converters that compose (CP1255's combining marks) hold a character back until flushed.
    ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    auto produced = static_cast<std::size_t>(outPtr - buffer);
    // A byte that yields nothing, or more than the 4 bytes a Utf8Char holds, is treated as
    // refused.
    if (produced == 0 || produced > sizeof out.bytes) {
        return 0;
    }
    std::memcpy(out.bytes, buffer, produced);
    out.length = static_cast<unsigned char>(produced);
    return 1;
}

// A name iconv cannot open gives a page with available false and an empty table; decodeToUtf8
// checks that flag and switches to the default page.
std::unique_ptr<CodePage> buildCodePage(const std::string& name) {
    auto page = std::make_unique<CodePage>();
    page->name = name;
    iconv_t cd = ::iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return page;
    }
    page->available = true;
    for (int b = 0; b < 256; ++b) {
        auto byte = static_cast<unsigned char>(b);
        Utf8Char c;
        int rc = convertOneByte(cd, byte, c);
        if (rc < 0) {
            page->multiByte = true;
        }
        // Lead bytes and refused bytes both store the same-number fallback, so the table is
        // complete even for multi-byte pages.
        page->table[byte] = rc > 0 ? c : byteAsCodePoint(byte);
        // asciiIdentity lets decodeText hand back the record bytes unchanged when they are all
        // below 0x80; it is cleared as soon as one such byte fails to convert to exactly itself.
        if (b < 0x80 && (rc <= 0 || c.length != 1 || c.bytes[0] != static_cast<char>(byte))) {
            page->asciiIdentity = false;
        }
    }
    ::iconv_close(cd);
    return page;
}

// One table per code page for the life of the program; built the first time it is asked for.
} // namespace

// The lock is held while the page is built, so callers racing on a new name build it only once.
// The returned reference stays valid because map entries are never erased and each page sits
// behind its own unique_ptr.
const CodePage& codePageNamed(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CodePage>, std::less<>> pages;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = pages.find(name);
    if (it == pages.end()) {
        it = pages.emplace(name, buildCodePage(name)).first;
    }
    return *it->second;
}

// iconv handles are stateful and not shareable between threads: one per thread and code page.
namespace {

// Looks names up with a linear search and closes its handles when the thread exits. A name iconv
// cannot open is not stored, so it is tried again on each call.
class ThreadIconvCache {
public:
    ~ThreadIconvCache() {
        for (auto& entry : m_handles) {
            ::iconv_close(entry.second);
        }
    }

    iconv_t get(const std::string& name) {
        for (auto& entry : m_handles) {
            if (entry.first == name) {
                return entry.second;
            }
        }
        iconv_t cd = ::iconv_open("UTF-8", name.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            return cd;
        }
        m_handles.emplace_back(name, cd);
        return cd;
    }

private:
    std::vector<std::pair<std::string, iconv_t>> m_handles;
};

// Each entry's 4 bytes are copied whole, but w moves on only by the entry's length, and the final
// resize trims the extra. For example, CP1252 "A\xE9" grows the string by 8, writes 1 byte and
// then 2, and ends 3 bytes longer.
void appendSingleByte(const CodePage& page,
                      const unsigned char* p,
                      std::size_t n,
                      std::string& out) {
    std::size_t start = out.size();
    out.resize(start + n * 4);
    char* w = out.data() + start;
    for (std::size_t i = 0; i < n; ++i) {
        const Utf8Char& c = page.table[p[i]];
        std::memcpy(w, c.bytes, 4);
        w += c.length;
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
}

// A byte iconv refuses (or a lead byte cut off at the end) reads as the code point of the same
// number, as in the single-byte tables, and decoding goes on with the next byte.
void appendMultiByte(const CodePage& page,
                     const unsigned char* p,
                     std::size_t n,
                     std::string& out) {
    thread_local ThreadIconvCache cache;
    iconv_t cd = cache.get(page.name);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        appendSingleByte(page, p, n, out);
        return;
    }
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::size_t start = out.size();
    // Four bytes per input byte plus 16 bytes of slack; E2BIG below grows the buffer if that is
    // still too small.
    out.resize(start + n * 4 + 16);
    char* inPtr = const_cast<char*>(reinterpret_cast<const char*>(p));
    std::size_t inLeft = n;
    char* outPtr = out.data() + start;
    std::size_t outLeft = n * 4 + 16;
    while (inLeft > 0) {
        std::size_t rc = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // A result other than -1 means all the input was converted.
        if (rc != static_cast<std::size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            // The output position is kept as an offset, because resize may move the buffer.
            auto used = static_cast<std::size_t>(outPtr - out.data());
            out.resize(out.size() + inLeft * 4 + 16);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // EILSEQ or EINVAL: take one byte as its own code point, resync after it.
        if (outLeft < 4) {
            // appendCodePoint can write up to 4 bytes, so the space is made first.
            auto used = static_cast<std::size_t>(outPtr - out.data());
            out.resize(out.size() + 16);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
        }
        char* w = appendCodePoint(outPtr, static_cast<unsigned char>(*inPtr));
        outLeft -= static_cast<std::size_t>(w - outPtr);
        outPtr = w;
        // After the skipped byte, the reset below drops any partial sequence, so conversion
        // resumes from the next byte.
        ++inPtr;
        --inLeft;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
}

} // namespace

// Pages that are not multi-byte never touch iconv at this point, only their prebuilt table.
void appendDecoded(const CodePage& page, const unsigned char* p, std::size_t n, std::string& out) {
    if (page.multiByte) {
        appendMultiByte(page, p, n, out);
    } else {
        appendSingleByte(page, p, n, out);
    }
}

// Accepts a name iconv may not know; such a name falls back to the CP1252 table rather than
// producing no text.
void decodeToUtf8(std::string_view bytes, const std::string& codePage, std::string& out) {
    const CodePage* page = &codePageNamed(codePage);
    if (!page->available) {
        page = &codePageNamed(kDefaultCodePage);
    }
    appendDecoded(*page, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
}

std::string codePageForLanguageDriver(unsigned char languageDriver) {
    switch (languageDriver) {
    case 0x01:
    case 0x09:
    case 0x0B:
    case 0x0D:
    case 0x0F:
    case 0x11:
    case 0x15:
    case 0x18:
    case 0x19:
    case 0x1B:
        return "CP437";
    case 0x02:
    case 0x0A:
    case 0x0E:
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x1A:
    case 0x1D:
    case 0x25:
    case 0x37:
        return "CP850";
    case 0x04:
        return "MACINTOSH";
    case 0x08:
    case 0x17:
    case 0x66:
        return "CP865";
    case 0x13:
    case 0x7B:
        return "CP932";
    case 0x1C:
    case 0x6C:
        return "CP863";
    case 0x1F:
    case 0x22:
    case 0x23:
    case 0x40:
    case 0x64:
    case 0x87:
        return "CP852";
    case 0x24:
        return "CP860";
    case 0x26:
    case 0x65:
        return "CP866";
    case 0x4D:
    case 0x7A:
        return "CP936";
    case 0x4E:
    case 0x79:
        return "CP949";
    case 0x4F:
    case 0x78:
        return "CP950";
    case 0x50:
    case 0x7C:
        return "CP874";
    case 0x67:
        return "CP861";
    case 0x6A:
    case 0x86:
        return "CP737";
    case 0x6B:
    case 0x88:
        return "CP857";
    case 0x7D:
        return "CP1255";
    case 0x7E:
        return "CP1256";
    case 0x96:
        return "MAC-CYRILLIC";
    case 0x97:
        return "MAC-CENTRALEUROPE";
    case 0x98:
        return "MAC-GREEK";
    case 0xC8:
        return "CP1250";
    case 0xC9:
        return "CP1251";
    case 0xCA:
        return "CP1254";
    case 0xCB:
        return "CP1253";
    case 0xCC:
        return "CP1257";
    // Any driver byte not listed above, including 0, decodes as kDefaultCodePage.
    default:
        return kDefaultCodePage;
    }
}

} // namespace vantrel::source
