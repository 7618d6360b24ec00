/*
 * Holds the process's one backend and forwards the kit's program-wide calls to it. Select and
 * Running both start a backend through Start, the one place that sets m_current and m_currentName.
 * SelectBackend has to come before the first Backend, ShowsWindows or ShutdownBackend: with
 * nothing running, those start the table's last entry, and selecting another name afterwards is
 * refused. WriteLogLine only looks at Current, so it works before any selection.
 */
#include "kit/backend.h"

#include <cstdio>

#include "kit/backend_select.h"
#include "kit/process_owned.h"

namespace kit {

namespace {

// The process's backend, over the kit's table (kit/backends). Ended by
// EndRuntime after everything that shows windows or loads pages is done.
CProcessOwned<CBackendChoice> g_choice;

CBackendChoice& Choice() { return g_choice.Get(); }

}  // namespace

CBackendChoice::CBackendChoice() : CBackendChoice(BackendTable()) {}

bool CBackendChoice::Select(std::string_view name, std::string* why) {
    if (name.empty()) {
        // Without a name, whichever backend already runs is good enough.
        if (m_current) return true;
        for (const BackendEntry& entry : m_table) {
            // A fresh string for each entry: whether it stays empty decides what happens next.
            // With no display, gtk fails without a reason and headless is tried; a gtk module that
            // does not load gives one, and the search ends there instead of hiding the failure.
            std::string reason;
            if (Start(entry, &reason)) return true;
            if (!reason.empty()) {
                if (why) *why = reason;
                return false;
            }
        }
        if (why) *why = "no backend can run here";
        return false;
    }
    // The match is exact, case included. An unknown name is refused even while a backend runs.
    for (const BackendEntry& entry : m_table)
        if (name == entry.name) return Select(entry, why);
    if (why) {
        *why = "there is no backend named \"" + std::string(name) + "\" (this build has";
        for (const BackendEntry& entry : m_table) *why += std::string(" ") + entry.name;
        *why += ")";
    }
    return false;
}

bool CBackendChoice::Select(const BackendEntry& entry, std::string* why) {
    const std::string name = entry.name;
    if (m_current) {
        // Entries are compared by name alone, so a different entry with the running backend's name
        // also counts as success and its create is not called.
        if (m_currentName == name) return true;
        if (why) *why = "the " + m_currentName + " backend runs already; " + name + " cannot start";
        return false;
    }
    std::string reason;
    if (Start(entry, &reason)) return true;
    if (why) *why = reason.empty() ? "the " + name + " backend has nothing to run on here" : reason;
    return false;
}

bool CBackendChoice::Start(const BackendEntry& entry, std::string* why) {
    std::unique_ptr<IBackend> backend = entry.create(why);
    // Nothing is stored until create has succeeded, so after a failure another entry can still be
    // started.
    if (!backend) return false;
    m_current = std::move(backend);
    m_currentName = entry.name;
    return true;
}

IBackend& CBackendChoice::Running() {
    // The table's last entry runs anywhere.
    if (!m_current && !m_table.empty()) Start(m_table.back(), nullptr);
    return *m_current;
}

bool SelectBackend(std::string_view name, std::string* why) { return Choice().Select(name, why); }
bool SelectBackend(const BackendEntry& entry, std::string* why) { return Choice().Select(entry, why); }

IBackend& Backend() { return Choice().Running(); }

bool ShowsWindows() { return Backend().Windows().ShowsWindows(); }

void ShutdownBackend() { Backend().Web().Shutdown(); }

namespace {

void WriteLogLineToStderr(const std::string& line) {
    // One write, so lines of two threads do not interleave.
    const std::string whole = line + "\n";
    std::fwrite(whole.data(), 1, whole.size(), stderr);
}

}  // namespace

void IDesktopServices::WriteLogLine(const std::string& line) { WriteLogLineToStderr(line); }

void WriteLogLine(const std::string& line) {
    // Never starts a backend: a line may come from a worker.
    if (IBackend* backend = Choice().Current())
        backend->Desktop().WriteLogLine(line);
    else
        WriteLogLineToStderr(line);
}

namespace detail {

void EndBackend() { g_choice.End(); }

}  // namespace detail

}  // namespace kit
