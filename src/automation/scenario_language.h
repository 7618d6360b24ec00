#pragma once
// The shape of the scenario language's tables: what the runner and the tables
// themselves (scenario_language.cpp) know of a command and a condition.

#include <cstddef>
#include <optional>
#include <string>

#include "automation/scenario.h"

namespace kit {

struct CScenarioRunner::Command {
    const char* name;
    std::size_t minWords, maxWords;  // after the name
    // Prelude: queues what the program will be answered, so it may run before
    // the program starts. Program: acts on the program, so it fails once the
    // program has ended. Any: looks or waits, whenever it comes.
    enum class When { Prelude, Any, Program } when;
    // After it the loop runs before the next line, so the program can react.
    bool letsProgramReact;
    // What reading the file checks beyond the count: empty when the words fit.
    std::string (*check)(const Words& words);
    Outcome (*run)(CScenarioRunner& self, const Words& words, bool programEnded, std::string& why);
};

struct CScenarioRunner::Condition {
    const char* name;
    std::size_t minWords, maxWords;  // after the name
    // Names a window and one of its controls (the two words after the name);
    // both are found before holds is asked.
    bool onControl;
    // Whether the condition holds now; no value (with why) when it cannot be
    // decided. words[first] is the condition's name.
    std::optional<bool> (*holds)(const CScenarioRunner& self, const Words& words, std::size_t first,
                                 CControlUI* control, bool programEnded, std::string& why);
    // What reading the file checks beyond the count (words[first] is the
    // condition's name): empty when the words fit. May be null.
    std::string (*check)(const Words& words, std::size_t first) = nullptr;
};

}  // namespace kit
