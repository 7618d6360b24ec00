/*
 * Pins the RC4, hex and MD5 routines to fixed expected results and to set answers for null, empty
 * and malformed input. The pointer-and-length functions return buffers that the tests hand
 * straight to a CipherBuffer, whose truth value tells success from failure, while EncryptText and
 * DecryptText give a result that is tested and then dereferenced. Two small helpers turn raw bytes
 * into hex text and back, so that unprintable bytes can be written as literals. The tests share no
 * state and can run in any order.
 */
#include "cipher/cipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string ToHex(const std::string& bytes) {
    // The length is passed separately, so a NUL byte in the input does not cut it short. A null
    // result turns into marker text, which fails as a mismatch instead of building a string from a
    // null pointer.
    CipherBuffer hex(HexEncode(bytes.data(), bytes.size()));
    return hex ? std::string(hex.get()) : std::string("<null>");
}

std::string FromHexText(const std::string& hex) {
    std::string out;
    // Takes two digits per byte, so "FF80" gives 0xFF and 0x80. Writing n + 1 < size() avoids the
    // wrap that size() - 1 would have on an empty string, and leaves an odd last digit out.
    for (std::size_t n = 0; n + 1 < hex.size(); n += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(n, 2), nullptr, 16)));
    return out;
}

struct Rc4Vector {
    std::string key;        // raw key bytes
    std::string plain;      // raw plain bytes
    std::string cipherHex;  // expected, upper case
};

// The classic published vectors, and RFC 6229's 40-bit key 0x0102030405 over
// zero bytes (the keystream itself) at offsets 0, 16, 240 and 256.
std::vector<Rc4Vector> Rc4Vectors() {
    return {
        {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
        {"Wiki", "pedia", "1021BF0420"},
        {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
        {FromHexText("0102030405"), std::string(32, '\0'),
         "B2396305F03DC027CCC3524A0A1118A86982944F18FC82D589C403A47A0D0919"},
    };
}

TEST(Cipher, Rc4MatchesPublishedVectors) {
    for (const auto& v : Rc4Vectors()) {
        CipherBuffer hex(EncryptToHex(v.plain.data(), v.plain.size(), v.key.data(), v.key.size()));
        ASSERT_TRUE(hex) << v.key;
        EXPECT_EQ(std::string(hex.get()), v.cipherHex) << v.key;
    }
}

TEST(Cipher, Rc4KeystreamFarIntoTheStream) {
    const std::string key = FromHexText("0102030405");
    std::string zeros(272, '\0');
    auto hex = EncryptText(zeros, key);
    ASSERT_TRUE(hex);
    // Two digits per byte put digit 480 at byte 240, and 64 digits cover bytes 240 to 271. That
    // range crosses the point where RC4's 8-bit index wraps to zero.
    EXPECT_EQ(hex->substr(480, 64),
              "28CB1132C96CE286421DCAADB8B69EAE1CFCF62B03EDDB641D77DFCF7F8D8C93");
}

TEST(Cipher, KeyBytesAreTakenUnsigned) {
    // Key bytes above 0x7F must enter the key schedule unsigned; the expected
    // text comes from an independent RC4 implementation.
    auto hex = EncryptText("abcdefgh", FromHexText("FF8090ABCD"));
    ASSERT_TRUE(hex);
    EXPECT_EQ(*hex, "74C1A82F9658989D");
}

TEST(Cipher, RoundTripOfThreeLetters) {
    const char key[] = "K3y!x9Qz";
    // The count of 8 leaves out the terminator that the key array also holds; counting it would
    // give another key and another cipher text.
    CipherBuffer hex(EncryptToHex("abc", 3, key, 8));
    ASSERT_TRUE(hex);
    const std::string text(hex.get());
    ASSERT_EQ(text.size(), 6u);
    for (char c : text) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << text;
    CipherBuffer plain(DecryptFromHex(text.data(), text.size(), key, 8));
    ASSERT_TRUE(plain);
    EXPECT_STREQ(plain.get(), "abc");
}

TEST(Cipher, EveryCallStartsAFreshState) {
    const char key[] = "K3y!x9Qz";
    CipherBuffer first(EncryptToHex("abc", 3, key, 8));
    CipherBuffer second(EncryptToHex("abc", 3, key, 8));
    // Needed before the comparison, because EXPECT_STREQ treats two null pointers as equal and two
    // failed calls would pass.
    ASSERT_TRUE(first && second);
    EXPECT_STREQ(first.get(), second.get());
}

TEST(Cipher, ZeroCountEnciphersToEmptyText) {
    CipherBuffer hex(EncryptToHex("", 0, "K3y!x9Qz", 8));
    ASSERT_TRUE(hex);
    EXPECT_STREQ(hex.get(), "");
}

TEST(Cipher, NullOrEmptyArgumentsGiveNull) {
    EXPECT_FALSE(CipherBuffer(EncryptToHex(nullptr, 3, "K3y!x9Qz", 8)));
    EXPECT_FALSE(CipherBuffer(EncryptToHex("abc", 3, nullptr, 8)));
    // RC4's key schedule repeats the key by taking an index modulo its length, so a zero-length
    // key has no meaning and gives null.
    EXPECT_FALSE(CipherBuffer(EncryptToHex("abc", 3, "", 0)));
    EXPECT_FALSE(CipherBuffer(DecryptFromHex(nullptr, 6, "K3y!x9Qz", 8)));
    EXPECT_FALSE(CipherBuffer(DecryptFromHex("ABCDEF", 6, nullptr, 8)));
    EXPECT_FALSE(CipherBuffer(DecryptFromHex("ABCDEF", 6, "", 0)));
    EXPECT_FALSE(CipherBuffer(HexEncode(nullptr, 0)));
    EXPECT_FALSE(EncryptText("abc", ""));
}

TEST(Cipher, MalformedHexIsRefused) {
    const char key[] = "K3y!x9Qz";
    struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {"ABC", "odd length"},
        {"abcdef", "lower case"},
        {"ABcDEF", "one lower-case digit"},
        {"AB DE", "blank"},
        {"ABCDEG", "not a hex digit"},
        {"AB\r\n", "line break"},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        EXPECT_FALSE(CipherBuffer(DecryptFromHex(text.data(), text.size(), key, 8))) << c.why;
        EXPECT_FALSE(CipherBuffer(HexDecode(text.data(), text.size()))) << c.why;
        EXPECT_FALSE(DecryptText(text, key)) << c.why;
    }
}

TEST(Cipher, HexCodecIsUpperCaseHighNibbleFirst) {
    // The explicit 5 keeps the leading NUL byte. 0x0F and 0xF0 give "0F" and "F0", so swapped
    // nibbles would show.
    EXPECT_EQ(ToHex(std::string("\x00\x0F\xF0\xAB\x7F", 5)), "000FF0AB7F");
    CipherBuffer bytes(HexDecode("000FF0AB7F", 10));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes.get(), 5), std::string("\x00\x0F\xF0\xAB\x7F", 5));
    EXPECT_EQ(bytes.get()[5], '\0');
}

TEST(Cipher, DecipheredNulEndsTheText) {
    const std::string key = "K3y!x9Qz";
    const std::string plain("ab\0cd", 5);
    CipherBuffer hex(EncryptToHex(plain.data(), plain.size(), key.data(), key.size()));
    ASSERT_TRUE(hex);
    ASSERT_EQ(std::string(hex.get()).size(), 10u);
    auto text = DecryptText(hex.get(), key);
    ASSERT_TRUE(text);
    // The text ends at the NUL at index 2, although ten hex digits decode to five bytes.
    EXPECT_EQ(*text, "ab");
    // The raw buffer still holds all five bytes plus the terminator.
    CipherBuffer raw(DecryptFromHex(hex.get(), 10, key.data(), key.size()));
    ASSERT_TRUE(raw);
    EXPECT_EQ(std::string(raw.get(), 5), plain);
}

TEST(Md5, Rfc1321Suite) {
    struct Case {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The last two inputs, of 62 and 80 bytes, no longer fit one 64-byte block once padding and
    // length are added, so they also test carrying state from block to block.
    for (const auto& c : cases) EXPECT_EQ(Md5Hex(std::string(c.input)), c.digest) << c.input;
}

TEST(Md5, BinaryInputIsHashedWhole) {
    // Embedded NULs belong to the input: the digest of "a\0b" differs from "a".
    EXPECT_EQ(Md5Hex(std::string("a\0b", 3)), "70350f6027bce3713f6b76473084309b");
}

}  // namespace
