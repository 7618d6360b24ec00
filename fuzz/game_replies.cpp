// The game publisher's replies and the hero-skin catalogue, read into one
// role query's data as the program does after a QQ sign-in.
//
// First byte: 0 the role-attribute reply (credit score, role ID); 1 the
// hero-skin reply over a fixed catalogue; 2 the catalogue, then a fixed
// hero-skin reply over it; 3 SplitString at the second byte; otherwise the
// rest split at NULs into catalogue, role-attribute and hero-skin reply.
// Every case that reads heroes ends with the role summary.

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "game/wzry.h"

namespace {

constexpr const char* kCatalogue =
    "\xEF\xBB\xBF[{\"ename\":105,\"cname\":\"\xE5\xBB\x89\xE9\xA2\x87\",\"skin_name\":\"a|b|c|d\"},"
    "{\"ename\":106,\"cname\":\"x\",\"skin_name\":\"e|f\"},{\"ename\":\"107\",\"skin_name\":\"\"}]";

constexpr const char* kHeroSkinReply =
    "var GetHeroSkin_result = {\"iRet\":0,\"data\":{\"idip_info\":{\"charac_name\":\"%E5%B0%8F+a\","
    "\"pvplevel\":\"30\",\"grade_level\":\"12\"},\"hero_skin_list\":{\"HeroListCount\":2,"
    "\"HeroSkinCount\":3,\"HeroListStr\":[\"105\",\"106\",\"999\"],"
    "\"HeroSkinStr\":{\"105\":\"1011\",\"106\":\"11\"}}}};";

void Summarise(CWzry& wzry) {
    std::u16string summary;
    wzry.BuildRoleSummary(summary, GameArea{1, 1});
    std::string names;
    wzry.HeroNamesText(names);
    wzry.SkinNamesText(names);
    wzry.Snapshot();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string text(fuzz::AsText(data + 1, size - 1));
    CWzry wzry;
    switch (data[0]) {
    case 0:
        CWzry::ReadCreditValue(text);
        wzry.ParseRoleId(text);
        break;
    case 1:
        wzry.TakeSkinCatalogue(kCatalogue);
        wzry.TakeHeroSkinReply(text);
        Summarise(wzry);
        break;
    case 2:
        wzry.TakeSkinCatalogue(text);
        wzry.TakeHeroSkinReply(kHeroSkinReply);
        Summarise(wzry);
        break;
    case 3: {
        if (text.empty()) break;
        std::vector<std::string> pieces;
        const std::string rest = text.substr(1);
        CWzry::SplitString(rest, text[0], pieces);
        // n separators give n + 1 pieces, and the pieces joined give the text back.
        std::string joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) joined += (i ? std::string(1, text[0]) : "") + pieces[i];
        if (pieces.size() != static_cast<std::size_t>(std::count(rest.begin(), rest.end(), text[0])) + 1 ||
            joined != rest)
            __builtin_trap();
        break;
    }
    default: {
        const std::vector<std::string> parts = fuzz::Pieces(text, 3);
        wzry.TakeSkinCatalogue(parts[0]);
        if (parts.size() > 1) {
            CWzry::ReadCreditValue(parts[1]);
            wzry.ParseRoleId(parts[1]);
        }
        if (parts.size() > 2) wzry.TakeHeroSkinReply(parts[2]);
        // A second reply appends to the first one's records.
        if (parts.size() > 2) wzry.TakeHeroSkinReply(parts[2]);
        Summarise(wzry);
        break;
    }
    }
    return 0;
}
