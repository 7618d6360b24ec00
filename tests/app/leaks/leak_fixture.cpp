// Stands in for the program where the leak runs' own test needs a leak on
// purpose: it reads its scenario's lines "leak" (lose a block) and "end N"
// (the exit code), and ends as the program does in a sanitizer build, with
// LeakSanitizer's check before _Exit.

#include <sanitizer/lsan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The block's one pointer, overwritten at once: nothing reaches the block,
// not even a stale copy on the stack.
int* volatile g_sink = nullptr;

void LoseABlock() {
    g_sink = new int[16];
    g_sink = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::string script;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--script") script = argv[i + 1];
    }
    std::ifstream in(script);
    int code = 0;
    for (std::string line; std::getline(in, line);) {
        if (line == "leak") LoseABlock();
        if (line.rfind("end ", 0) == 0) code = std::atoi(line.c_str() + 4);
    }
    __lsan_do_leak_check();
    std::fflush(nullptr);
    std::_Exit(code);
}
