#pragma once
// A server area as the marketplace lists it, and the two systems the area
// combo tells apart: plain records, shared by the area list, the session and
// the publish window.

#include <string>

// One area, UTF-8 as received.
struct AreaRecord {
    std::string serverid;    // decimal text
    std::string servername;  // display name
};

// System types of the area combo.
inline constexpr int kSystemAndroid = 1;
inline constexpr int kSystemIos = 2;
