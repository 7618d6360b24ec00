#pragma once
// What the marketplace takes as a listing document: one JSON object and
// nothing after it, each key once, finite numbers, no NUL in any text; and,
// for a new listing, prices and rental times a renter can be held to.

#include <string>

#include "market_protocol.h"

// The document when the text is one well-formed JSON object that can be
// stored and read back as it is; null otherwise.
CJsonPtr ParseListingDocument(const std::string& text);

// The marketplace's reason for refusing the terms of a new listing (prices,
// rental times, hours), or "" when they hold. Members are of the right kind.
std::string ListingTermsFault(const cJSON* document);
