#pragma once
// The League of Legends catalogue read the plain way: cJSON's whole tree of
// each script, looked up key by key through CJsonReader. The catalogue reads
// in one pass without a tree; tests and the fuzz target hold the two to the
// same answers on any text.

#include <map>
#include <string>
#include <vector>

struct LolReading {
    bool champions = false;  // what ReadChampions returned
    bool skins = false;      // what ReadSkins returned
    std::vector<std::string> heroKeys;
    std::vector<std::string> skinKeys;
    std::map<int, std::string> heroes;
    std::map<int, std::string> skinNames;
    bool operator==(const LolReading&) const = default;
};

// Reads champion.js text, then skins.js text, into one reading, with the
// catalogue's rules (the marker, the dropped last character, first match of
// a key ignoring ASCII case, names converted to code page 936).
LolReading ReadLolReference(const std::string& championScript, const std::string& skinsScript);

// The same two texts read by the catalogue itself (CLol), into a reading to
// compare.
LolReading ReadLolCatalogue(const std::string& championScript, const std::string& skinsScript);
