/*
 * Creates and checks password hashes as one text line. HashPassword draws a new salt for every
 * call, so equal passwords give different lines; VerifyPassword takes salt and iteration count
 * from the line, derives again and compares. Both go through Derive, so they cannot drift apart.
 */
#include "password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kIterations = 60000;
constexpr std::size_t kSaltBytes = 16;
// VerifyPassword insists on this length, so changing it would make existing hashes fail; the salt
// length can change freely.
constexpr std::size_t kHashBytes = 32;

std::string ToHex(const unsigned char* data, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Reverses ToHex: "3f" gives 3 * 16 + 15 = 63. Capital letters are refused, and out may be partly
// filled on failure.
bool FromHex(const std::string& hex, std::vector<unsigned char>& out) {
    if (hex.size() % 2 != 0) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

// out must have room for kHashBytes.
bool Derive(const std::string& password, const unsigned char* salt, std::size_t saltLength, int iterations,
            unsigned char* out) {
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt,
                             static_cast<int>(saltLength), iterations, EVP_sha256(), kHashBytes, out) == 1;
}

}  // namespace

// Returns an empty string when random bytes or the derivation fail; callers must check, as an
// empty line never verifies.
std::string HashPassword(const std::string& password) {
    unsigned char salt[kSaltBytes];
    unsigned char hash[kHashBytes];
    if (RAND_bytes(salt, sizeof salt) != 1) return {};
    if (!Derive(password, salt, sizeof salt, kIterations, hash)) return {};
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + ToHex(salt, sizeof salt) + "$" +
           ToHex(hash, sizeof hash);
}

bool VerifyPassword(const std::string& password, const std::string& stored) {
    // Split "scheme$iterations$salt$hash".
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = stored.find('$', start);
        parts.push_back(stored.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    if (parts.size() != 4 || parts[0] != "pbkdf2-sha256") return false;
    char* end = nullptr;
    long iterations = std::strtol(parts[1].c_str(), &end, 10);
    // An empty count reads as 0 and is refused. The upper limit bounds the work one line can
    // demand and fits an int.
    if (*end != '\0' || iterations < 1 || iterations > 10000000) return false;
    std::vector<unsigned char> salt, expected;
    if (!FromHex(parts[2], salt) || !FromHex(parts[3], expected) || expected.size() != kHashBytes) return false;
    unsigned char hash[kHashBytes];
    if (!Derive(password, salt.data(), salt.size(), static_cast<int>(iterations), hash)) return false;
    // Compares in constant time, so the duration does not tell how many leading bytes matched.
    return CRYPTO_memcmp(hash, expected.data(), kHashBytes) == 0;
}
