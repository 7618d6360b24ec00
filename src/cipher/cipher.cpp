/*
 * Enciphers text with RC4, carries it as upper-case hex, and makes MD5 digests. Encryption works
 * on a copy and then encodes it; decryption decodes first and runs the same Rc4Apply over the new
 * buffer, because RC4 with the same key undoes itself. The char* functions return null on failure,
 * otherwise a malloc buffer that the caller must release, while EncryptText and DecryptText return
 * an optional string.
 */
#include "cipher/cipher.h"

#include <openssl/evp.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "text/hex.h"

namespace {

// The buffers cross a C-style boundary, so they come from malloc and are
// released with free, whoever frees them.
char* AllocateText(std::size_t length) {
    // The extra byte holds the terminator, so even a length of 0 gives a valid, empty string.
    auto* buffer = static_cast<char*>(std::malloc(length + 1));
    if (buffer) buffer[length] = '\0';
    return buffer;
}

}  // namespace

void FreeCipherBuffer(char* buffer) noexcept { std::free(buffer); }

void Rc4Apply(unsigned char* data, std::size_t count, const unsigned char* key, std::size_t keyLength) {
    if (!data || !key || keyLength == 0) return;
    std::array<unsigned char, 256> s{};
    for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
    unsigned j = 0;
    for (unsigned i = 0; i < 256; ++i) {
        // A short key repeats: with 5 bytes, i = 7 uses key[2]. The mask keeps j inside the table,
        // so a sum of 260 becomes 4.
        j = (j + s[i] + key[i % keyLength]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    // The key stream starts afresh on each call, so one message must be passed whole, not in
    // pieces.
    unsigned i = 0;
    j = 0;
    for (std::size_t n = 0; n < count; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        // The swap must come first, since the key stream byte is picked from the table as it
        // stands afterwards.
        data[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

char* HexEncode(const void* data, std::size_t count) {
    if (!data) return nullptr;
    // Each byte becomes two digits, so 3 bytes need 6 characters.
    char* out = AllocateText(count * 2);
    if (!out) return nullptr;
    WriteHex(out, data, count, HexCase::Upper);
    return out;
}

char* HexDecode(const char* hex, std::size_t length) {
    if (!hex || length == 0 || length % 2 != 0) return nullptr;
    char* out = AllocateText(length / 2);
    if (!out) return nullptr;
    // Only upper-case digits are ours: the marketplace never sends lower case,
    // and accepting it would let two spellings open to the same message.
    if (!ReadHex({hex, length}, out, HexDigits::UpperOnly)) {
        std::free(out);
        return nullptr;
    }
    return out;
}

char* EncryptToHex(const void* data, std::size_t count, const char* key, std::size_t keyLength) {
    // An empty key would send the text in the clear: treat it like a missing one.
    if (!data || !key || keyLength == 0) return nullptr;
    // Rc4Apply changes its input in place; the copy leaves the caller's data as it was.
    std::string work(static_cast<const char*>(data), count);
    Rc4Apply(reinterpret_cast<unsigned char*>(work.data()), work.size(),
             reinterpret_cast<const unsigned char*>(key), keyLength);
    return HexEncode(work.data(), work.size());
}

char* DecryptFromHex(const char* hex, std::size_t length, const char* key, std::size_t keyLength) {
    if (!hex || !key || keyLength == 0 || length == 0 || length % 2 != 0) return nullptr;
    char* bytes = HexDecode(hex, length);
    if (!bytes) return nullptr;
    Rc4Apply(reinterpret_cast<unsigned char*>(bytes), length / 2,
             reinterpret_cast<const unsigned char*>(key), keyLength);
    return bytes;
}

std::string Md5Hex(const void* data, std::size_t count) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    static const unsigned char kEmpty = 0;
    // Gives the digest a valid address for empty input; a null pointer must come with a count of
    // 0.
    if (!data) data = &kEmpty;
    if (EVP_Digest(data, count, digest, &digestLength, EVP_md5(), nullptr) != 1 || digestLength != 16)
        return {};
    // The 16 digest bytes become 32 lower-case digits; a failed digest returns an empty string
    // instead.
    return ToHex({reinterpret_cast<const char*>(digest), 16}, HexCase::Lower);
}

std::optional<std::string> EncryptText(std::string_view plain, std::string_view key) {
    // An empty view may hold a null pointer, which EncryptToHex would refuse; the literal lets
    // empty text through. An empty key is still refused by its length.
    CipherBuffer hex(EncryptToHex(plain.data() ? plain.data() : "", plain.size(),
                                  key.data() ? key.data() : "", key.size()));
    if (!hex) return std::nullopt;
    return std::string(hex.get());
}

std::optional<std::string> DecryptText(std::string_view hex, std::string_view key) {
    CipherBuffer text(DecryptFromHex(hex.data(), hex.size(), key.data() ? key.data() : "", key.size()));
    if (!text) return std::nullopt;
    // The result is read up to its first zero byte, so this suits text rather than binary data.
    return std::string(text.get());
}
