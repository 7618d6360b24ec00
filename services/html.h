#pragma once
// Small helpers for the stand-in's HTML pages.

#include <map>
#include <string>

// Escapes &, <, >, " and ' for text and attribute values.
std::string HtmlEscape(const std::string& text);
// A whole UTF-8 page with a shared look.
std::string HtmlPage(const std::string& title, const std::string& body);
// name -> value of a Cookie header ("a=b; c=d").
std::map<std::string, std::string> ParseCookieHeader(const std::string& header);
// The fields of an application/x-www-form-urlencoded body, percent-decoded.
std::map<std::string, std::string> ParseFormBody(const std::string& body);
