#pragma once
// Addresses as the headless browser handles them, parsed by libcurl's URL
// parser: resolving a page's relative references, the parts cookies are
// matched on, and form data encoding.

#include <optional>
#include <string>
#include <vector>

namespace kit::headless {

// The reference resolved against the page's address (absolute references
// stay as they are); nullopt when either cannot be read.
std::optional<std::string> ResolveUrl(const std::string& base, const std::string& reference);

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // lower case, without IPv6 brackets
    std::string path;    // "/" when the address has none
};
std::optional<UrlParts> SplitUrl(const std::string& url);

// Whether the browser fetches this address itself (http and https).
bool IsWebUrl(const std::string& url);

// The address with its query replaced (the fragment kept); nullopt when the
// address cannot be read.
std::optional<std::string> WithQuery(const std::string& url, const std::string& query);

// application/x-www-form-urlencoded: name=value pairs joined by "&", spaces
// as "+", every byte but letters, digits and "*-._" percent-encoded.
std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields);

// Whether the text begins with prefix, ignoring ASCII case.
bool StartsWithNoCase(const std::string& text, const std::string& prefix);
std::string AsciiLower(std::string text);

}  // namespace kit::headless
