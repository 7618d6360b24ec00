#pragma once
// Checks on text that arrives from outside: what a seller, a page or a
// forged client may send. Every check looks at all the bytes, never only up
// to a NUL.

#include <optional>
#include <string>
#include <string_view>

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Any byte below 0x20 or 0x7F (NUL included).
bool HasControlBytes(std::string_view text);

// Whether a file name an upload carries names a folder too: a "/" or a "\\"
// in it. Sellers' programs send the name in code page 936 (UTF-8 when it has
// no form there); in code page 936 a "\\" byte may be the second byte of a
// character (淺 is 9C 5C), and that is no separator.
bool NamesAFolder(std::string_view fileName);

// Well-formed UTF-8 without control bytes: what a name, a password or a query
// text must be once deciphered.
bool IsPlainText(std::string_view text);

// Every deciphered byte of enciphered hex text, a NUL as much as any other.
// Nothing where the text does not decipher at all.
std::optional<std::string> DecipherAll(std::string_view hex, std::string_view key);

// Deciphered text that IsPlainText accepts; nothing otherwise.
std::optional<std::string> DecipherPlainText(std::string_view hex, std::string_view key);
