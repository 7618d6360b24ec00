#pragma once
// The owners of a cJSON tree and of the text cJSON prints, for the kit and the
// layers on it. The program's own owner lives in the net layer, which the kit
// does not link: the kit is a library of its own that carries its own copies
// of what it uses, so it keeps this one, and automation, which links the kit
// and cJSON but not the network, shares it.

#include <cjson/cJSON.h>

#include <memory>

namespace kit {

struct JsonDelete {
    void operator()(cJSON* item) const noexcept { cJSON_Delete(item); }
};
struct JsonFree {
    void operator()(char* text) const noexcept { cJSON_free(text); }
};

using JsonTree = std::unique_ptr<cJSON, JsonDelete>;
using JsonPrinted = std::unique_ptr<char, JsonFree>;

}  // namespace kit
