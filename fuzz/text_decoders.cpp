// The small decoders outside text passes through: UrlDecodeToGbk (the role
// name of the hero-skin reply), the hex and cipher decoders (every
// marketplace reply), form decoding and the encoding converters.
//
// First byte picks the decoder; the rest is its input.

#include <optional>
#include <string>
#include <string_view>

#include "cipher/cipher.h"
#include "fuzz_input.h"
#include "text/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string text(fuzz::AsText(data + 1, size - 1));
    const std::string key(fuzz::kTransportKey);
    switch (data[0] % 8) {
    case 0: {
        // NUL-terminated, as the callers hand it over; len only reserves.
        std::string out;
        UrlDecodeToGbk(text.c_str(), text.size(), out);
        break;
    }
    case 1: {
        CipherBuffer plain(HexDecode(text.data(), text.size()));
        if (plain) {
            // The bytes survive a round trip (upper-case hex in, upper-case hex out).
            CipherBuffer again(HexEncode(plain.get(), text.size() / 2));
            if (!again) __builtin_trap();
        }
        break;
    }
    case 2: {
        CipherBuffer plain(DecryptFromHex(text.data(), text.size(), key.data(), key.size()));
        std::optional<std::string> viaText = DecryptText(text, key);
        if (static_cast<bool>(plain) != viaText.has_value()) __builtin_trap();
        if (plain && *viaText != std::string(plain.get())) __builtin_trap();
        break;
    }
    case 3: {
        // Enciphering and deciphering are one operation: the text comes back
        // up to its first NUL.
        std::optional<std::string> hex = EncryptText(text, key);
        if (!hex) __builtin_trap();
        std::optional<std::string> back = DecryptText(*hex, key);
        if (!text.empty() && (!back || *back != std::string(text.c_str()))) __builtin_trap();
        break;
    }
    case 4: {
        const std::string decoded = PercentDecode(text);
        if (PercentDecode(PercentEncode(decoded)) != decoded) __builtin_trap();
        break;
    }
    case 5: {
        std::string utf8;
        if (GbkToUtf8(text.data(), text.size(), utf8)) {
            std::string gbk;
            Utf8ToGbk(utf8.data(), utf8.size(), gbk);
        }
        break;
    }
    case 6: {
        std::u16string wide;
        if (Utf8ToWide(text.data(), text.size(), wide)) {
            std::string gbk;
            WideToGbk(wide.data(), wide.size(), gbk);
            std::string utf8;
            WideToUtf8(wide.data(), wide.size(), utf8);
        }
        break;
    }
    default: {
        std::u16string wide;
        AnsiToWide(text.data(), text.size(), wide);
        EqualsNoCase(text, text.substr(text.size() / 2));
        break;
    }
    }
    return 0;
}
