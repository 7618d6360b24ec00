#pragma once
// The League of Legends catalogue read from cJSON's whole tree of a script's
// document, key by key: what the catalogue answers whenever the one-pass
// reading cannot take a text (one that cJSON reads and simdjson refuses).

#include <string>
#include <utility>
#include <vector>

// A hero number or skin id with its name (UTF-8), in the order the keys
// found them; the first of equal numbers is the one kept.
using LolNames = std::vector<std::pair<int, std::string>>;

// document: the JSON text behind the script's marker, NUL-terminated.
// Appends the root's "keys" (the string values at its head) to keys, then,
// for every text in keys (those appended before included), the hero of
// "data" (its "key" and "name") or, for skins, each element's "id" and
// "name" of the list, to names. False when the text is not JSON, the keys
// are missing or do not start with a string (nothing appended), or "data"
// is missing (the keys stay appended).
bool ReadLolTree(bool skins, const char* document, std::vector<std::string>& keys, LolNames& names);
