#pragma once
// libxml2, loaded the first time a page needs its HTML parser. Most runs only
// ever show empty documents (about:blank, failed loads), which the page makes
// without it, so a start-up does not pay for mapping libxml2 and the ICU and
// lzma libraries it brings. Only its headers are used at build time: the few
// functions the page calls are looked up by name.

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlstring.h>

namespace kit::headless {

// The library's file name, as its packages install it.
inline constexpr const char kXmlLibrarySoname[] = "libxml2.so.2";

struct CXmlLibrary {
    // The loaded library, loaded and set up on the first call from any thread;
    // nullptr when it cannot be loaded (one line on stderr says why, once).
    static const CXmlLibrary* Get();

    // libxml2's strings are freed with its own free, a variable it may change
    // (xmlMemSetup): read it at each call.
    void Free(void* memory) const { (*freeMemory)(memory); }

    decltype(&htmlReadMemory) readHtml = nullptr;
    decltype(&xmlFreeDoc) freeDoc = nullptr;
    decltype(&xmlNodeGetContent) nodeContent = nullptr;
    decltype(&xmlNodeListGetString) nodeListText = nullptr;
    decltype(&xmlSetProp) setProp = nullptr;
    decltype(&xmlUnsetProp) unsetProp = nullptr;
    decltype(&xmlStrcasecmp) compareNoCase = nullptr;
    xmlFreeFunc* freeMemory = nullptr;
};

}  // namespace kit::headless
