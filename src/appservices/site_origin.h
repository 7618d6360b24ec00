#pragma once
// Whose page a browser shows: the marketplace's own pages are the only ones
// trusted with the login panel's script bridge, and an address is compared
// by its origin, read with the HTTP library's URL parser.

#include <string>

// "scheme://host:port" of an absolute http or https address, scheme and host
// in lower case and the port always written; empty for anything else.
std::string OriginOf(const std::string& url);
