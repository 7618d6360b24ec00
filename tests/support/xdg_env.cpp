// Every test process keeps its settings, state, data and cache in a folder of
// its own under the build folder, never in the home folder: XDG_*_HOME point
// there before any test runs, and the folder goes when the process ends. The
// system's settings folders ($XDG_CONFIG_DIRS) point there too, so settings an
// administrator put in /etc/xdg never reach a test that expects none.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct CTestXdgFolders {
    CTestXdgFolders() {
        root = std::filesystem::path(LDX_BINARY_DIR) / "test-xdg" / std::to_string(::getpid());
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        for (const char* kind : {"CONFIG", "STATE", "DATA", "CACHE"}) {
            const std::filesystem::path dir = root / kind;
            std::filesystem::create_directories(dir, ignored);
            ::setenv((std::string("XDG_") + kind + "_HOME").c_str(), dir.c_str(), 1);
        }
        const std::filesystem::path system = root / "CONFIG_DIRS";
        std::filesystem::create_directories(system, ignored);
        ::setenv("XDG_CONFIG_DIRS", system.c_str(), 1);
    }
    ~CTestXdgFolders() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::filesystem::path root;
};

const CTestXdgFolders folders;

}  // namespace
