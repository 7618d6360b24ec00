// The marketplace's replies as the program reads them: the sign-in, content
// and common-settings readers, the server-area list and the publish reply.
//
// First byte: bits 0-2 pick the reader; bit 3 set enciphers the rest with the
// transport key first (so the fuzzer works on the JSON inside), clear hands
// the rest over as it came (the hex text, line cut and blanks).

#include <list>
#include <optional>
#include <string>

#include "cipher/cipher.h"
#include "fuzz_input.h"
#include "market/listing.h"
#include "market/protocol.h"
#include "market/server_area.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned selector = data[0];
    std::string reply(fuzz::AsText(data + 1, size - 1));
    const std::string key(fuzz::kTransportKey);
    if (selector & 8u) {
        std::optional<std::string> hex = EncryptText(reply, key);
        if (!hex) return 0;
        reply = *hex;
    }

    switch (selector & 7u) {
    case 0: {
        std::string message = "kept";
        ParseMessageReply(reply, key, message);
        break;
    }
    case 1: {
        std::string content = "kept";
        ParseContentReply(reply, key, content);
        break;
    }
    case 2: {
        std::string timestamp, version;
        ParseSettingsReply(reply, key, timestamp, version);
        break;
    }
    case 3:
    case 4: {
        std::list<AreaRecord> areas;
        std::string catalogue;
        if (ReadServerAreaReply(reply, key, areas, [&](std::string url) { catalogue = std::move(url); })) {
            for (int type : {kSystemAndroid, kSystemIos}) AreaItemsFor(areas, type);
            for (const AreaRecord& area : areas) FindAreaName(areas, ParseLeadingInt(area.serverid));
        } else if (!areas.empty()) {
            __builtin_trap();  // areas are appended only when the reply reads
        }
        break;
    }
    default: {
        ReadListingReply(reply, key);
        break;
    }
    }
    return 0;
}
