#include "kit/headless/xml_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <optional>
#include <string>

namespace kit::headless {

namespace {

// Finds one symbol; why says which one is missing.
template <typename T>
bool Find(void* library, const char* name, T& into, std::string& why) {
    into = reinterpret_cast<T>(dlsym(library, name));
    if (!into) why = std::string("it has no ") + name;
    return into != nullptr;
}

std::optional<CXmlLibrary> Load() {
    // Its symbols stay out of the global scope, so nothing loaded later binds
    // to them by chance. Once loaded, it stays for the life of the process.
    void* library = dlopen(kXmlLibrarySoname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        std::fprintf(stderr, "cannot load %s (%s): web pages show as empty documents\n", kXmlLibrarySoname,
                     error ? error : "not found");
        return std::nullopt;
    }
    CXmlLibrary loaded;
    std::string why;
    decltype(&xmlInitParser) initParser = nullptr;
    const bool found = Find(library, "xmlInitParser", initParser, why) &&
                       Find(library, "htmlReadMemory", loaded.readHtml, why) &&
                       Find(library, "xmlFreeDoc", loaded.freeDoc, why) &&
                       Find(library, "xmlNodeGetContent", loaded.nodeContent, why) &&
                       Find(library, "xmlNodeListGetString", loaded.nodeListText, why) &&
                       Find(library, "xmlSetProp", loaded.setProp, why) &&
                       Find(library, "xmlUnsetProp", loaded.unsetProp, why) &&
                       Find(library, "xmlStrcasecmp", loaded.compareNoCase, why) &&
                       Find(library, "xmlFree", loaded.freeMemory, why);
    if (!found) {
        std::fprintf(stderr, "cannot use %s (%s): web pages show as empty documents\n", kXmlLibrarySoname,
                     why.c_str());
        // Nothing of it was called.
        dlclose(library);
        return std::nullopt;
    }
    // Its global set-up, once, before any parse: workers parse pages, and this
    // runs under the guard of Get's first call.
    initParser();
    return loaded;
}

}  // namespace

const CXmlLibrary* CXmlLibrary::Get() {
    static const std::optional<CXmlLibrary> library = Load();
    return library ? &*library : nullptr;
}

}  // namespace kit::headless
