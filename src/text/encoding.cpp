#include "text/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

#include "text/hex.h"

// Replacement rules follow what the Windows converters do without a strictness
// flag: malformed input decodes to U+FFFD, a character code page 936 lacks
// encodes to "?" (one per UTF-16 unit, as the code page tables work per unit),
// and a lone surrogate encodes to U+FFFD in UTF-8. None of them is an error.
//
// UTF-8 is decoded and encoded here directly, because the replacement of a
// malformed sequence depends on exactly how much of it is consumed (the
// "maximal subpart" rule), which iconv does not tell us. Code page 936 goes
// through glibc's iconv table "CP936", the one matching Windows' mapping
// (0x80 is the euro sign, 0xA1A4 the middle dot U+00B7).

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// ---- UTF-8 -------------------------------------------------------------

void DecodeUtf8(const unsigned char* s, std::size_t len, std::u16string& out) {
    out.clear();
    out.reserve(len);
    std::size_t i = 0;
    while (i < len) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        std::size_t need;
        char32_t cp;
        unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;  // no encoded surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = 1;
        bool ok = true;
        for (; j <= need; ++j) {
            if (i + j >= len) {
                ok = false;
                break;
            }
            const unsigned char c = s[i + j];
            const unsigned char l = j == 1 ? lo : 0x80;
            const unsigned char h = j == 1 ? hi : 0xBF;
            if (c < l || c > h) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            // One replacement for the valid prefix; the offending byte starts anew.
            out.push_back(kReplacement);
            i += j;
            continue;
        }
        i += need + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
}

void EncodeUtf8(const char16_t* s, std::size_t len, std::string& out) {
    out.clear();
    out.reserve(len * 3);
    for (std::size_t i = 0; i < len; ++i) {
        char32_t cp = s[i];
        if (IsHighSurrogate(s[i]) && i + 1 < len && IsLowSurrogate(s[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(s[i]) || IsLowSurrogate(s[i])) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
}

// ---- code page 936 through iconv ----------------------------------------

constexpr const char* kWideCharset =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr const char* kGbkCharset = "CP936";

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// iconv descriptors carry state and must not be shared between threads; one
// pair per thread avoids reopening the tables on every call.
iconv_t Descriptor(bool toWide) {
    thread_local IconvHandle toWideCd;
    thread_local IconvHandle fromWideCd;
    IconvHandle& slot = toWide ? toWideCd : fromWideCd;
    if (!slot) {
        iconv_t cd = toWide ? iconv_open(kWideCharset, kGbkCharset) : iconv_open(kGbkCharset, kWideCharset);
        if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
        slot.reset(cd);
    }
    iconv_t cd = static_cast<iconv_t>(slot.get());
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return cd;
}

// Code page 936 keeps ASCII as it is, in either direction.
template <typename Char>
bool AllAscii(const Char* s, std::size_t len) {
    return std::all_of(s, s + len, [](Char c) { return static_cast<std::make_unsigned_t<Char>>(c) < 0x80; });
}

bool IsGbkTrail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE); }

bool DecodeGbk(const unsigned char* s, std::size_t len, std::u16string& out) {
    if (AllAscii(s, len)) {
        out.assign(s, s + len);
        return true;
    }
    iconv_t cd = Descriptor(true);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.assign(len, u'\0');  // never more units than bytes
    char* in = const_cast<char*>(reinterpret_cast<const char*>(s));
    std::size_t inLeft = len;
    char* dst = reinterpret_cast<char*>(out.data());
    std::size_t dstLeft = out.size() * sizeof(char16_t);
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) return false;
        // A lead byte with a proper trail byte is one unmapped character;
        // anything else is a stray byte and the next byte is read anew.
        const auto* p = reinterpret_cast<const unsigned char*>(in);
        const std::size_t skip =
            (p[0] >= 0x81 && p[0] <= 0xFE && inLeft >= 2 && IsGbkTrail(p[1])) ? 2 : 1;
        const char16_t r = kReplacement;
        std::memcpy(dst, &r, sizeof r);
        dst += sizeof r;
        dstLeft -= sizeof r;
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(out.size() - dstLeft / sizeof(char16_t));
    return true;
}

bool EncodeGbk(const char16_t* s, std::size_t len, std::string& out) {
    // Most catalogue names are ASCII, and they need no trip through iconv.
    if (AllAscii(s, len)) {
        out.assign(s, s + len);
        return true;
    }
    iconv_t cd = Descriptor(false);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.assign(len * 2, '\0');  // at most two bytes per unit
    char* in = const_cast<char*>(reinterpret_cast<const char*>(s));
    std::size_t inLeft = len * sizeof(char16_t);
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) return false;
        char16_t unit;
        std::memcpy(&unit, in, sizeof unit);
        std::size_t units = 1;
        if (IsHighSurrogate(unit) && inLeft >= 2 * sizeof(char16_t)) {
            char16_t next;
            std::memcpy(&next, in + sizeof(char16_t), sizeof next);
            if (IsLowSurrogate(next)) units = 2;
        }
        for (std::size_t k = 0; k < units; ++k) {
            *dst++ = '?';
            --dstLeft;
        }
        in += units * sizeof(char16_t);
        inLeft -= units * sizeof(char16_t);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(out.size() - dstLeft);
    return true;
}

}  // namespace

bool AnsiToWide(const char* src, std::size_t len, std::u16string& out) {
    if (src == nullptr || len == 0) return false;
    std::u16string wide;
    if (!DecodeGbk(reinterpret_cast<const unsigned char*>(src), len, wide) || wide.empty()) return false;
    out = std::move(wide);
    return true;
}

bool Utf8ToWide(const char* src, std::size_t len, std::u16string& out) {
    if (src == nullptr || len == 0) return false;
    DecodeUtf8(reinterpret_cast<const unsigned char*>(src), len, out);
    return true;
}

bool WideToGbk(const char16_t* src, std::size_t len, std::string& out) {
    if (src == nullptr || len == 0) return false;
    std::string narrow;
    if (!EncodeGbk(src, len, narrow) || narrow.empty()) return false;
    out = std::move(narrow);
    return true;
}

bool WideToUtf8(const char16_t* src, std::size_t len, std::string& out) {
    if (src == nullptr || len == 0) return false;
    EncodeUtf8(src, len, out);
    return true;
}

bool GbkToUtf8(const char* src, std::size_t len, std::string& out) {
    std::u16string wide;
    if (!AnsiToWide(src, len, wide)) return false;
    return WideToUtf8(wide.data(), wide.size(), out);
}

bool Utf8ToGbk(const char* src, std::size_t len, std::string& out) {
    // ASCII is the same bytes in both.
    if (src != nullptr && len != 0 && AllAscii(src, len)) {
        out.assign(src, len);
        return true;
    }
    std::u16string wide;
    if (!Utf8ToWide(src, len, wide)) return false;
    return WideToGbk(wide.data(), wide.size(), out);
}

std::string PercentEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            AppendHex(out, c, HexCase::Upper);
        }
    }
    return out;
}

std::string PercentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    // A digit is read only inside the text, so a "%" near the end never
    // reads past it.
    const auto digit = [&](std::size_t at) {
        return at < text.size() ? HexDigitValue(text[at], HexDigits::EitherCase) : -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            decoded.push_back(' ');
            continue;
        }
        const int high = c == '%' ? digit(i + 1) : -1;
        const int low = high >= 0 ? digit(i + 2) : -1;
        if (low < 0) {
            decoded.push_back(c);
        } else {
            decoded.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        }
    }
    return decoded;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The length only ever reserved room; the text is read to its terminator.
bool UrlDecodeToGbk(const char* src, std::size_t /*len*/, std::string& out) {
    const std::string decoded = PercentDecode(src != nullptr ? std::string_view(src) : std::string_view());
    // An empty text decodes to an empty result rather than leaving whatever the
    // output held before, since the call reports success either way.
    if (!Utf8ToGbk(decoded.data(), decoded.size(), out)) out.clear();
    return true;
}

std::string ToUtf8(const std::u16string& wide) {
    std::string utf8;
    WideToUtf8(wide.data(), wide.size(), utf8);
    return utf8;
}

std::u16string Utf8ToWideString(const std::string& utf8) {
    std::u16string wide;
    Utf8ToWide(utf8.data(), utf8.size(), wide);
    return wide;
}
