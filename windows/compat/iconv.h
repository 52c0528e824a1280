// The part of iconv the code-page decoder uses (open a code page towards UTF-8, convert, close),
// over the Windows code-page tables. It keeps iconv's contract: on a byte sequence the code page
// does not define it stops there with EILSEQ, on a lead byte cut off at the end with EINVAL,
// leaving the input pointer at the sequence so that the caller can decide what it reads as.
#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <windows.h>

struct VantrelCodePageConverter {
    UINT codePage;
};

using iconv_t = VantrelCodePageConverter*;

namespace vantrel_iconv {

// "CP1252", "WINDOWS-1252", "IBM437", "SHIFT_JIS", "GBK", "BIG5", "EUC-KR", "ISO-8859-1", ...
inline UINT codePageOf(const char* name) {
    std::string n;
    for (const char* p = name; *p != '\0'; ++p) {
        n += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
    }
    auto numberAfter = [&](const char* prefix) -> UINT {
        const std::size_t length = std::strlen(prefix);
        if (n.compare(0, length, prefix) != 0 || n.size() == length) {
            return 0;
        }
        char* end = nullptr;
        const unsigned long number = std::strtoul(n.c_str() + length, &end, 10);
        return *end == '\0' ? static_cast<UINT>(number) : 0;
    };
    if (UINT cp = numberAfter("CP"))
        return cp;
    if (UINT cp = numberAfter("WINDOWS-"))
        return cp;
    if (UINT cp = numberAfter("IBM"))
        return cp;
    if (UINT cp = numberAfter("ISO-8859-"))
        return 28590 + cp;
    if (UINT cp = numberAfter("ISO8859-"))
        return 28590 + cp;
    if (n == "SHIFT_JIS" || n == "SJIS")
        return 932;
    if (n == "GBK" || n == "GB2312")
        return 936;
    if (n == "EUC-KR" || n == "UHC")
        return 949;
    if (n == "BIG5" || n == "BIG-5")
        return 950;
    if (n == "MACINTOSH" || n == "MAC")
        return 10000;
    if (n == "MAC-GREEK")
        return 10006;
    if (n == "MAC-CYRILLIC")
        return 10007;
    if (n == "MAC-CENTRALEUROPE")
        return 10029;
    if (n == "UTF-8")
        return CP_UTF8;
    return 0;
}

} // namespace vantrel_iconv

inline iconv_t iconv_open(const char* to, const char* from) {
    const UINT cp = vantrel_iconv::codePageOf(from);
    CPINFO info;
    if (std::strcmp(to, "UTF-8") != 0 || cp == 0 || (cp != CP_UTF8 && !GetCPInfo(cp, &info))) {
        errno = EINVAL;
        return reinterpret_cast<iconv_t>(-1);
    }
    return new VantrelCodePageConverter{cp};
}

inline int iconv_close(iconv_t cd) {
    delete cd;
    return 0;
}

// Converts one character at a time so that a refusal stops exactly before the character refused.
inline std::size_t
iconv(iconv_t cd, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft) {
    if (in == nullptr || *in == nullptr) {
        return 0; // no shift state to reset
    }
    while (*inLeft > 0) {
        const auto lead = static_cast<BYTE>(**in);
        int length = 1;
        if (cd->codePage != CP_UTF8 && IsDBCSLeadByteEx(cd->codePage, lead)) {
            length = 2;
        }
        if (static_cast<std::size_t>(length) > *inLeft) {
            errno = EINVAL;
            return static_cast<std::size_t>(-1);
        }
        wchar_t wide[2];
        const int units =
            MultiByteToWideChar(cd->codePage, MB_ERR_INVALID_CHARS, *in, length, wide, 2);
        // Tables map undefined single bytes to a default character instead of failing; a byte
        // that comes back as the default character while not being it is undefined.
        bool undefined = units <= 0;
        if (!undefined && length == 1 && cd->codePage != CP_UTF8) {
            char back[4];
            BOOL usedDefault = FALSE;
            const int n = WideCharToMultiByte(cd->codePage, WC_NO_BEST_FIT_CHARS, wide, units, back,
                                              sizeof back, nullptr, &usedDefault);
            undefined = usedDefault || n != 1 || back[0] != **in;
        }
        if (undefined) {
            errno = EILSEQ;
            return static_cast<std::size_t>(-1);
        }
        char utf8[8];
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, wide, units, utf8, sizeof utf8, nullptr, nullptr);
        if (static_cast<std::size_t>(bytes) > *outLeft) {
            errno = E2BIG;
            return static_cast<std::size_t>(-1);
        }
        std::memcpy(*out, utf8, static_cast<std::size_t>(bytes));
        *out += bytes;
        *outLeft -= static_cast<std::size_t>(bytes);
        *in += length;
        *inLeft -= static_cast<std::size_t>(length);
    }
    return 0;
}
