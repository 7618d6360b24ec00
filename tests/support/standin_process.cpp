#include "support/standin_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace ldxtest {

bool CStandinProcess::Start(const std::string& folder, const std::vector<std::string>& extraArgs,
                            std::string* why) {
    const std::string program = std::string(LDX_BINARY_DIR) + "/ldx-standin";
    std::vector<std::string> args = {program, "--listen", "127.0.0.1:0", "--sntp-port", "0", "--db", ":memory:",
                                      "--write-config", folder + "/ldxconfig.ini"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    int out[2];
    if (pipe(out) != 0) {
        *why = "no pipe";
        return false;
    }
    m_pid = fork();
    if (m_pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        // These pointers lead into args, which must stay unchanged until execv.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv failed; _exit skips the exit handlers and buffered output copied
        // from the parent.
        _exit(127);
    }
    // While the parent held this write end, fgets would never see end of file from a child that
    // died silently.
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[512] = {};
    const bool got = stream && std::fgets(line, sizeof line, stream);
    // Kept open: the stand-in may write more, and a closed pipe would end it.
    m_output = stream;
    std::string text = got ? line : "";
    const std::string tag = "http=";
    std::size_t at = text.find(tag);
    if (at == std::string::npos) {
        *why = "the stand-in did not start (" + program + ")";
        return false;
    }
    std::size_t end = text.find(' ', at);
    // For "http=abc x=1", at is 0 and end is 8, so 8 - 0 - 5 = 3 characters are kept: "abc".
    m_httpBase = text.substr(at + tag.size(), end == std::string::npos ? std::string::npos : end - at - tag.size());
    return true;
}

CStandinProcess::~CStandinProcess() { Stop(); }

void CStandinProcess::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    if (m_output) std::fclose(m_output);
    m_output = nullptr;
}

CScopedWorkDir::CScopedWorkDir() {
    char templ[] = "/tmp/ldx-work-XXXXXX";
    m_path = mkdtemp(templ);
    m_previous = std::filesystem::current_path().string();
    std::filesystem::current_path(m_path);
}

CScopedWorkDir::~CScopedWorkDir() {
    std::error_code ignored;
    // Leaves the folder before removing it; the error codes keep the destructor from throwing.
    std::filesystem::current_path(m_previous, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace ldxtest
