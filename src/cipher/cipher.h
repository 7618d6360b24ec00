#pragma once
// The marketplace's transport cipher and digest.
//
// Request parameters, form and document bodies and every reply travel as RC4
// under the shared transport key, written as upper-case hex. The C-style
// functions keep the shape the rest of the program and the marketplace tools
// share: each returns a new NUL-terminated buffer that the caller frees with
// FreeCipherBuffer (or, better, wraps at once in a CipherBuffer). The string
// forms below them are what new code should call.
//
// The key is always the caller's (from the settings): none is compiled in.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Releases a buffer returned by the functions below; null is allowed.
void FreeCipherBuffer(char* buffer) noexcept;

struct CipherBufferDeleter {
    void operator()(char* buffer) const noexcept { FreeCipherBuffer(buffer); }
};
using CipherBuffer = std::unique_ptr<char[], CipherBufferDeleter>;

// Upper-case hex of the RC4-enciphered bytes (2 * count characters; "" for a
// count of 0). Null when data or key is null or the key is empty.
char* EncryptToHex(const void* data, std::size_t count, const char* key, std::size_t keyLength);
// The deciphered bytes (length / 2 of them) followed by a NUL. Null when the text
// or key is null or empty, the length is 0 or odd, or a character is not 0-9 or A-F.
char* DecryptFromHex(const char* hex, std::size_t length, const char* key, std::size_t keyLength);
// Upper-case hex, high nibble first. Null for null input.
char* HexEncode(const void* data, std::size_t count);
// Bytes followed by a NUL. Null on a bad character, length 0 or odd length.
char* HexDecode(const char* hex, std::size_t length);
// MD5 (RFC 1321) as 32 lower-case hex characters.
std::string Md5Hex(const void* data, std::size_t count);
inline std::string Md5Hex(std::string_view text) { return Md5Hex(text.data(), text.size()); }

// RC4 in place with a freshly scheduled state: enciphering and deciphering are
// the same operation. An empty key leaves the data unchanged.
void Rc4Apply(unsigned char* data, std::size_t count, const unsigned char* key, std::size_t keyLength);

// String forms. EncryptText fails only for an empty key; DecryptText gives
// nothing where DecryptFromHex gives null. Like every reader of DecryptFromHex,
// DecryptText ends the text at the first deciphered NUL.
std::optional<std::string> EncryptText(std::string_view plain, std::string_view key);
std::optional<std::string> DecryptText(std::string_view hex, std::string_view key);
