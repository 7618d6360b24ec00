// The two League of Legends data scripts, champion.js and skins.js, as the
// start-up reads them. First byte: even reads the rest as champion.js, odd as
// skins.js; bit 1 set reads both from the same text, in that order.
//
// The catalogue reads each script in one pass without a tree; whatever the
// text, its answers must be those of reading cJSON's tree key by key
// (tests/support/lol_reference), or the target stops.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "support/lol_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string text(fuzz::AsText(data + 1, size - 1));
    const bool both = (data[0] & 2u) != 0;
    const std::string champions = both || !(data[0] & 1u) ? text : std::string();
    const std::string skins = both || (data[0] & 1u) ? text : std::string();

    const LolReading read = ReadLolCatalogue(champions, skins);
    if (!(read == ReadLolReference(champions, skins))) {
        std::fprintf(stderr, "the catalogue and the tree reading disagree\n");
        std::abort();
    }
    return 0;
}
