#pragma once
// Runs the built ldx-standin as a child process on loopback for tests that
// need the whole outside world, and stops it when the object goes away.

#include <cstdio>
#include <string>
#include <vector>

namespace ldxtest {

class CStandinProcess {
public:
    // Starts the stand-in with an in-memory database and writes the program's
    // ldxconfig.ini into folder. False with a reason when it did not come up.
    bool Start(const std::string& folder, const std::vector<std::string>& extraArgs, std::string* why);
    ~CStandinProcess();
    // Ends it now: the marketplace is gone, every request to it is refused.
    void Stop();
    const std::string& HttpBase() const { return m_httpBase; }

private:
    int m_pid = -1;
    std::FILE* m_output = nullptr;
    std::string m_httpBase;
};

// A temporary folder made the current directory for the life of the object.
class CScopedWorkDir {
public:
    CScopedWorkDir();
    ~CScopedWorkDir();
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_previous;
};

}  // namespace ldxtest
