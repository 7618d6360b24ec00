#pragma once
// A single pass over a JSON text that builds no tree: the reader of a large
// document is told of each value as it is met and keeps only what it needs.
//
// A text is accepted or refused exactly as cJSON_Parse accepts or refuses it,
// so a reader built on this scan answers as one built on cJSON's tree would:
// the text ends at its first NUL; a UTF-8 byte order mark at the start is
// skipped; every byte up to 32 counts as white space; anything after the
// first value is ignored; containers nest at most CJSON_NESTING_LIMIT deep;
// a number is the longest prefix strtod reads of the run of characters
// among "0-9 + - e E ." (as in the cJSON this is built with, 1.7.15 with
// Debian's fixes, which no longer cut the run at 63); strings may hold raw
// control characters, an escape is one of b f n r t " \ / or \uXXXX (a \u
// with other than hex digits reads as U+0000, a lone low surrogate or a high
// one without its low half is an error); a string's text ends at its first
// U+0000, as a C string does. A handler may have been told of values before
// a text turns out to be refused.
//
// That sameness is one reason this scan is our own: simdjson's On-Demand
// reader (3.0) refuses scripts that cJSON, and so the program, reads: a raw
// control character inside a string, a control byte as white space, a byte
// that is not UTF-8 anywhere in the buffer (even after the value), the
// numbers "01" and "1.", a \u escape without hex digits, and a byte order
// mark before the value. The other is start-up: Debian ships simdjson as a
// shared library only, and it brings libstdc++ into every start, which the
// program otherwise carries in its own objects; a headless start took about
// a tenth longer with it.
//
// Strings the reader asks for are decoded in place: their text is written
// over the escaped form inside the buffer (it is never longer), and the views
// handed out stay valid as long as the buffer does.

#include <cjson/cJSON.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstring>
#include <string_view>

#include "text/hex.h"

enum class JsonKind { Null, False, True, Number, String, Array, Object };

// Handler, called with the depth of the value concerned (the document's
// value is at depth 0, its members or elements at 1, and so on):
//   bool WantsKey(int depth)                  decode the next member key?
//   void Key(int depth, std::string_view key) a member's key (empty when not wanted)
//   bool WantsText(int depth)                 decode a string value there?
//   void Scalar(int depth, JsonKind kind, std::string_view text)
//                                             text: a wanted string's text, a number's
//                                             characters as written, else empty
//   void Open(int depth, JsonKind kind)       an array or object begins
//   void Close(int depth)                     and ends
// Calls stop at the first error; Scan then returns false.
template <class Handler>
class CJsonScan {
public:
    // text: the document, NUL-terminated; it is read up to its first NUL.
    CJsonScan(char* text, Handler& handler)
        : m_text(reinterpret_cast<unsigned char*>(text)), m_length(std::strlen(text) + 1), m_handler(handler) {}

    bool Scan() {
        if (m_length > 4 && std::memcmp(m_text, "\xEF\xBB\xBF", 3) == 0) m_at = 3;
        SkipSpace();
        return Value(0);
    }

private:
    bool Has(std::size_t index) const { return m_at + index < m_length; }
    unsigned char At() const { return m_text[m_at]; }

    void SkipSpace() {
        if (!Has(0)) return;
        while (Has(0) && At() <= 32) ++m_at;
        if (m_at == m_length) --m_at;  // back onto the closing NUL
    }

    bool Literal(const char* word, std::size_t size) const {
        return m_at + size <= m_length && std::memcmp(m_text + m_at, word, size) == 0;
    }

    bool Value(int depth) {
        if (Literal("null", 4)) return Word(depth, JsonKind::Null, 4);
        if (Literal("false", 5)) return Word(depth, JsonKind::False, 5);
        if (Literal("true", 4)) return Word(depth, JsonKind::True, 4);
        if (!Has(0)) return false;
        const unsigned char c = At();
        if (c == '"') {
            const bool wanted = m_handler.WantsText(depth);
            std::string_view text;
            if (!String(wanted ? &text : nullptr)) return false;
            m_handler.Scalar(depth, JsonKind::String, text);
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t from = m_at;
            if (!Number()) return false;
            m_handler.Scalar(depth, JsonKind::Number,
                             std::string_view(reinterpret_cast<const char*>(m_text + from), m_at - from));
            return true;
        }
        if (c == '[') return Container(depth, JsonKind::Array, ']');
        if (c == '{') return Container(depth, JsonKind::Object, '}');
        return false;
    }

    bool Word(int depth, JsonKind kind, std::size_t size) {
        m_at += size;
        m_handler.Scalar(depth, kind, {});
        return true;
    }

    // The characters strtod is given (the run of the number's alphabet) and
    // how many of them it reads: [+-]? (d+ (. d*)? | . d+) ([eE] [+-]? d+)?
    bool Number() {
        std::size_t run = 0;
        while (Has(run)) {
            const unsigned char c = m_text[m_at + run];
            if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E' || c == '.')) break;
            ++run;
        }
        const unsigned char* s = m_text + m_at;
        const auto digit = [&](std::size_t i) { return i < run && s[i] >= '0' && s[i] <= '9'; };
        std::size_t i = 0;
        if (i < run && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t digits = 0;
        while (digit(i)) ++i, ++digits;
        if (i < run && s[i] == '.') {
            std::size_t after = i + 1;
            while (digit(after)) ++after, ++digits;
            if (digits > 0) i = after;
        }
        if (digits == 0) return false;
        if (i < run && (s[i] == 'e' || s[i] == 'E')) {
            std::size_t e = i + 1;
            if (e < run && (s[e] == '+' || s[e] == '-')) ++e;
            if (digit(e)) {
                while (digit(e)) ++e;
                i = e;
            }
        }
        m_at += i;
        return true;
    }

    static unsigned Hex4(const unsigned char* s) {
        unsigned h = 0;
        for (int i = 0; i < 4; ++i) {
            const int v = HexDigitValue(static_cast<char>(s[i]), HexDigits::EitherCase);
            if (v < 0) return 0;  // not a hex digit: the whole escape reads as 0
            h = (h << 4) | static_cast<unsigned>(v);
        }
        return h;
    }

    // A \u escape at in (before end): its length, 0 when it is an error; the
    // character's UTF-8 goes to *out when out is given.
    static std::size_t Utf16Escape(const unsigned char* in, const unsigned char* end, unsigned char** out) {
        if (end - in < 6) return 0;
        const unsigned first = Hex4(in + 2);
        if (first >= 0xDC00 && first <= 0xDFFF) return 0;
        unsigned long code = first;
        std::size_t length = 6;
        if (first >= 0xD800 && first <= 0xDBFF) {
            const unsigned char* second = in + 6;
            if (end - second < 6 || second[0] != '\\' || second[1] != 'u') return 0;
            const unsigned low = Hex4(second + 2);
            if (low < 0xDC00 || low > 0xDFFF) return 0;
            code = 0x10000 + (((first & 0x3FF) << 10) | (low & 0x3FF));
            length = 12;
        }
        if (out == nullptr) return length;
        unsigned char* o = *out;
        if (code < 0x80) {
            *o++ = static_cast<unsigned char>(code);
        } else if (code < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (code >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *o++ = static_cast<unsigned char>(0xE0 | (code >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
        } else {
            *o++ = static_cast<unsigned char>(0xF0 | (code >> 18));
            *o++ = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
        }
        *out = o;
        return length;
    }

    // The first '"' or '\\' at or after at; m_length when there is none.
    std::size_t NextQuoteOrBackslash(std::size_t at) const {
#ifdef __SSE2__
        // Sixteen bytes at a time while they lie inside the text.
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        while (at + 16 <= m_length) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_text + at));
            const int hits =
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
            if (hits != 0) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
            at += 16;
        }
#endif
        while (at < m_length && m_text[at] != '"' && m_text[at] != '\\') ++at;
        return at;
    }

    // The string at m_at; its text (up to its first NUL) to *text when given.
    bool String(std::string_view* text) {
        if (At() != '"') return false;
        const std::size_t start = m_at + 1;
        std::size_t end = start;
        bool escaped = false;
        while (end < m_length) {
            end = NextQuoteOrBackslash(end);
            if (end >= m_length || m_text[end] == '"') break;
            if (end + 1 >= m_length) return false;  // a backslash before the closing NUL
            escaped = true;
            end += 2;
        }
        if (end >= m_length || m_text[end] != '"') return false;
        const unsigned char* last = m_text + end;
        if (escaped) {
            unsigned char* out = text != nullptr ? m_text + start : nullptr;
            for (const unsigned char* in = m_text + start; in < last;) {
                if (*in != '\\') {
                    if (out != nullptr) *out++ = *in;
                    ++in;
                    continue;
                }
                std::size_t length = 2;
                unsigned char plain;
                switch (in[1]) {
                    case 'b': plain = '\b'; break;
                    case 'f': plain = '\f'; break;
                    case 'n': plain = '\n'; break;
                    case 'r': plain = '\r'; break;
                    case 't': plain = '\t'; break;
                    case '"':
                    case '\\':
                    case '/': plain = in[1]; break;
                    case 'u':
                        length = Utf16Escape(in, last, out != nullptr ? &out : nullptr);
                        if (length == 0) return false;
                        in += length;
                        continue;
                    default: return false;
                }
                if (out != nullptr) *out++ = plain;
                in += length;
            }
            if (text != nullptr) last = out;
        }
        if (text != nullptr) {
            const char* begin = reinterpret_cast<const char*>(m_text + start);
            const std::size_t size = static_cast<std::size_t>(last - (m_text + start));
            const void* nul = escaped ? std::memchr(begin, '\0', size) : nullptr;
            *text = std::string_view(begin, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin) : size);
        }
        m_at = end + 1;
        return true;
    }

    bool Container(int depth, JsonKind kind, unsigned char close) {
        if (m_nesting >= CJSON_NESTING_LIMIT) return false;
        ++m_nesting;
        m_handler.Open(depth, kind);
        ++m_at;
        SkipSpace();
        if (!(Has(0) && At() == close)) {
            if (!Has(0)) return false;
            --m_at;  // each round below starts by stepping over the separator
            do {
                if (kind == JsonKind::Object) {
                    ++m_at;
                    SkipSpace();
                    const bool wanted = m_handler.WantsKey(depth + 1);
                    std::string_view key;
                    if (!String(wanted ? &key : nullptr)) return false;
                    m_handler.Key(depth + 1, key);
                    SkipSpace();
                    if (!Has(0) || At() != ':') return false;
                }
                ++m_at;
                SkipSpace();
                if (!Value(depth + 1)) return false;
                SkipSpace();
            } while (Has(0) && At() == ',');
            if (!Has(0) || At() != close) return false;
        }
        --m_nesting;
        m_handler.Close(depth);
        ++m_at;
        return true;
    }

    unsigned char* m_text;
    std::size_t m_length;  // with the closing NUL, which counts as white space
    std::size_t m_at = 0;
    int m_nesting = 0;
    Handler& m_handler;
};
