// The settings file as the profile reader sees it: ldxconfig.ini with its
// [ldx] addresses, [keys] and [endpoints].

#include <string>

#include "config/profile.h"
#include "config/settings.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CProfileFile file;
    file.LoadText(std::string(fuzz::AsText(data, size)));
    for (const char* key : {"upload", "publish", "login", "register"}) {
        const std::string value = file.GetString(kConfigSection, key, "fallback");
        if (value.size() > CProfileFile::kMaxProfileValue) __builtin_trap();
    }
    const CSettings settings = CSettings::Read(file);
    if (settings.sntpPort <= 0 || settings.sntpPort > 65535) __builtin_trap();
    std::string why;
    settings.KeysValid(&why);
    return 0;
}
