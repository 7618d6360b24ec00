// The scenario language: a whole file read and checked, and its lines split
// into words.

#include <string>
#include <vector>

#include "fuzz_input.h"
#include "automation/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::AsText(data, size));
    kit::CScenarioRunner runner;
    std::string why;
    // A file that cannot be used says where: "scenario:LINE: ...".
    if (!runner.LoadText(text, &why) && why.rfind("scenario:", 0) != 0) __builtin_trap();
    for (const std::string& line : fuzz::Lines(text)) {
        std::vector<std::string> words;
        kit::SplitScenarioLine(line, words, &why);
    }
    return 0;
}
