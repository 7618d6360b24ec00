// The two League of Legends data scripts, champion.js and skins.js, as the
// start-up reads them. First byte: even reads the rest as champion.js, odd as
// skins.js; bit 1 set reads both from the same text, in that order.

#include <string>

#include "fuzz_input.h"
#include "game/lol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string text(fuzz::AsText(data + 1, size - 1));
    CLol lol;
    if (!lol.PrepareReader()) return 0;
    if (data[0] & 2u) {
        lol.ReadChampions(text);
        lol.ReadSkins(text);
    } else if (data[0] & 1u) {
        lol.ReadSkins(text);
    } else {
        lol.ReadChampions(text);
    }
    return 0;
}
