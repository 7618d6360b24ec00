// The browser engine's helper processes, found in /proc. With the sandbox the
// program's children are bubblewrap and the D-Bus proxy, and WebKit's own
// processes run below them (bubblewrap forks once more inside the sandbox), so
// a helper is any process below the program that descends from one of those,
// from a WebKit process, or from a child still running this program's image
// (WebKit forks before it execs the helper).

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kit/gtk/gtk_backend.h"

namespace kit::gtk {

namespace {

struct ProcessEntry {
    int parent = 0;
    std::string name;  // the executable's file name, or the command name when unreadable
};

std::string FileName(std::string path) {
    if (const std::size_t slash = path.rfind('/'); slash != std::string::npos) path.erase(0, slash + 1);
    return path;
}

std::string ExecutableOf(const std::string& pid) {
    char target[4096];
    const ssize_t n = readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof target - 1);
    return n > 0 ? FileName(std::string(target, static_cast<std::size_t>(n))) : std::string();
}

// Every live process (not a zombie) with its parent.
std::map<int, ProcessEntry> LiveProcesses() {
    std::map<int, ProcessEntry> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // The state and the parent follow the command's closing parenthesis.
        const std::size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        if (state == "Z" || state == "X") continue;
        std::string name = ExecutableOf(pid);
        if (name.empty()) name = line.substr(open + 1, close - open - 1);
        found[std::stoi(pid)] = {parent, std::move(name)};
    }
    closedir(proc);
    return found;
}

// The kernel cuts a command name at 15 characters.
bool SameProgram(const std::string& name, const std::string& program) {
    return name == program || (name.size() == 15 && program.compare(0, 15, name) == 0);
}

bool IsHelperRoot(const std::string& name, const std::string& self) {
    return name.rfind("WebKit", 0) == 0 || SameProgram(name, "bwrap") ||
           SameProgram(name, "xdg-dbus-proxy") || (!self.empty() && SameProgram(name, self));
}

}  // namespace

std::vector<int> HelperProcesses(const std::string& program) {
    const std::map<int, ProcessEntry> processes = LiveProcesses();
    std::multimap<int, int> children;
    for (const auto& [pid, entry] : processes) children.emplace(entry.parent, pid);
    const std::string self = ExecutableOf("self");
    std::vector<int> found;
    // Below a helper root everything counts; above it only the roots do.
    std::vector<std::pair<int, bool>> todo{{getpid(), false}};
    while (!todo.empty()) {
        const auto [parent, underHelper] = todo.back();
        todo.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            const int pid = it->second;
            const std::string& name = processes.at(pid).name;
            const bool helper = underHelper || IsHelperRoot(name, self);
            if (helper && (program.empty() ? true : SameProgram(name, program))) found.push_back(pid);
            todo.emplace_back(pid, helper);
        }
    }
    return found;
}

}  // namespace kit::gtk
