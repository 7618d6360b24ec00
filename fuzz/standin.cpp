// ldx-standin's request handlers: one raw HTTP request parsed, routed and
// answered without a socket, against an in-memory store with the demo
// accounts.
//
// So that the fuzzer can reach past the cipher, the input is rewritten first:
// "[[token:NAME]]" becomes the day's request token of NAME, and the text
// between "{{" and "}}" is enciphered with the transport key (upper-case hex).

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "cipher/cipher.h"
#include "fuzz_input.h"
#include "market_protocol.h"
#include "request_replay.h"

namespace {

std::string Rewrite(std::string text, const std::string& key) {
    for (std::size_t at = text.find("[[token:"); at != std::string::npos; at = text.find("[[token:", at)) {
        const std::size_t end = text.find("]]", at);
        if (end == std::string::npos) break;
        const std::string user = text.substr(at + 8, end - at - 8);
        const std::string token = MakeMarketToken(user, LocalDateText(std::time(nullptr)), key);
        text.replace(at, end + 2 - at, token);
        at += token.size();
    }
    for (std::size_t at = text.find("{{"); at != std::string::npos; at = text.find("{{", at)) {
        const std::size_t end = text.find("}}", at);
        if (end == std::string::npos) break;
        const std::string hex = EncryptText(text.substr(at + 2, end - at - 2), key).value_or("");
        text.replace(at, end + 2 - at, hex);
        at += hex.size();
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CStandinReplay* replay = [] {
        auto* server = new CStandinReplay();
        std::string why;
        if (!server->Start(&why)) {
            std::fprintf(stderr, "the stand-in does not start: %s\n", why.c_str());
            std::abort();
        }
        return server;
    }();
    replay->Handle(Rewrite(std::string(fuzz::AsText(data, size)), replay->Options().transportKey));
    return 0;
}
