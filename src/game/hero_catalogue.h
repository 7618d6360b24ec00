#pragma once
// The hero-skin catalogue the marketplace names: which hero a number is, which
// skins it has, and what a role's heroes and skin flags come to by it. Plain
// data and functions; the role query (wzry.h) keeps a catalogue and uses them.

#include <map>
#include <string>
#include <string_view>
#include <vector>

// One hero of the catalogue, keyed by its number.
struct HeroCatalogueEntry {
    int ename = 0;          // hero number
    std::string cname;      // hero name, code page 936
    std::string skin_name;  // skin names joined with "|", position 0 first; code page 936
};

using HeroCatalogue = std::map<int, HeroCatalogueEntry>;

// Where the catalogue comes from: the address the marketplace handed over
// ("down_url") when it is an http(s) address, else catalogueBase + path.
std::string SkinCatalogueAddress(const std::string& handedUrl, const std::string& catalogueBase,
                                 const char* path);

// Adds the heroes of a catalogue file's text (a JSON array, UTF-8, an optional
// byte order mark in front) that catalogue lacks. An element without "ename"
// is skipped; one whose "ename" is not a number goes under cJSON's integer
// for it. False when the text is empty or does not convert.
bool ReadSkinCatalogue(const std::string& body, HeroCatalogue& catalogue);

// The names one hero of a role comes to: its catalogue name, the names of the
// skins its flags mark as owned (the flags' last character is skin position
// 0, never listed) and their count, appended. False, and nothing appended,
// when the catalogue does not know the hero.
bool AppendHeroNames(const HeroCatalogue& catalogue, std::string_view heroId, std::string_view skinFlags,
                     std::vector<std::string>& heroNames, std::vector<std::string>& skinNames,
                     std::vector<int>& heroSkinCounts);
