/*
 * Checks text from outside before it is used: its encoding, folder separators in a file name, and
 * control bytes. DecipherPlainText chains these checks behind decryption, so its callers get
 * either clean text or nothing.
 */
#include "input_checks.h"

#include "cipher/cipher.h"

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Gathers the code point from the lead byte's low bits and six bits per following byte: E4
        // BD A0 gives 4, then 0x13D, then 0x4F60.
        std::size_t extra = 0;
        char32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;  // continuation byte first, C0/C1 or F5..FF
        }
        // A sequence cut off by the end of the text is refused before any byte past the end is
        // read.
        if (n - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000)) return false;  // overlong
        if (code >= 0xD800 && code <= 0xDFFF) return false;
        // Needed because lead byte F4 can encode values up to 0x13FFFF.
        if (code > 0x10FFFF) return false;
        i += extra + 1;
    }
    return true;
}

bool NamesAFolder(std::string_view fileName) {
    // In a double-byte name the second byte can be 0x5C, the code of a backslash. D5 5C is
    // therefore skipped as one character, while in valid UTF-8 that byte is always a real
    // separator.
    const bool doubleBytes = !IsValidUtf8(fileName);
    for (std::size_t i = 0; i < fileName.size(); ++i) {
        const auto c = static_cast<unsigned char>(fileName[i]);
        const auto next = i + 1 < fileName.size() ? static_cast<unsigned char>(fileName[i + 1]) : 0;
        if (doubleBytes && c >= 0x81 && c <= 0xFE && next >= 0x40 && next <= 0xFE && next != 0x7F) {
            ++i;  // a character's second byte, which is no separator
            continue;
        }
        if (c == '/' || c == '\\') return true;
    }
    return false;
}

bool HasControlBytes(std::string_view text) {
    // The unsigned type matters: as signed char, bytes from 0x80 up would be negative and count as
    // control bytes.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

bool IsPlainText(std::string_view text) { return !HasControlBytes(text) && IsValidUtf8(text); }

// Keeps any NUL inside the result, so that IsPlainText can see and refuse it.
std::optional<std::string> DecipherAll(std::string_view hex, std::string_view key) {
    if (key.empty()) return std::nullopt;
    CipherBuffer bytes(DecryptFromHex(hex.data(), hex.size(), key.data(), key.size()));
    if (!bytes) return std::nullopt;
    // The buffer holds all length / 2 bytes before its closing NUL.
    return std::string(bytes.get(), hex.size() / 2);
}

std::optional<std::string> DecipherPlainText(std::string_view hex, std::string_view key) {
    std::optional<std::string> text = DecipherAll(hex, key);
    if (!text || !IsPlainText(*text)) return std::nullopt;
    return text;
}
