#pragma once
// A text as a JSON string literal, which scripts read the same: the form the
// kit hands texts to a page's scripts in.

#include <string>

namespace kit {

// UTF-8 in, quoted out: '"', '\\' and control characters escaped (\b \f \n
// \r \t, others and NUL as \u00XX), everything else, '/' and non-ASCII
// included, as it is.
std::string JsonQuote(const std::string& utf8);

}  // namespace kit
