#pragma once
// The words of a scenario line (see the README for the language), and the
// numbers the commands read from them.

#include <string>
#include <vector>

namespace kit {

// Splits a line into words: blanks separate them; a word with blanks or
// quotes is written in double quotes, with the escapes \" \\ \r \n \t and
// \uXXXX inside. False with a reason when the line cannot be read.
bool SplitScenarioLine(const std::string& line, std::vector<std::string>& words, std::string* why);

namespace scenario {

// A whole word as a decimal number.
bool ParseInt(const std::string& text, long& value);
// A whole word as a number of seconds, not negative.
bool ParseSeconds(const std::string& text, double& value);
// The value of a hexadecimal digit; -1 for any other character.
int HexDigit(char c);
// The words again, one blank between them (for messages).
std::string Join(const std::vector<std::string>& words);

}  // namespace scenario

}  // namespace kit
