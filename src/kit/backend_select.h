#pragma once
// Which backend shows the program, chosen once at start, and what the program
// asks of it as a whole. The backend interface itself (kit/backend.h) belongs
// to the kit and its backends.

#include <string>
#include <string_view>

namespace kit {

struct BackendEntry;

// Starts the backend of that name; an empty name takes the first of the kit's
// table that has something to run on here (gtk when this build has it and
// there is a display, else headless). False with a reason when the name is
// unknown, the backend cannot run, or another backend already runs; asking
// again for the one that runs changes nothing.
bool SelectBackend(std::string_view name, std::string* why = nullptr);
// Starts a backend from outside the table (a test program that links one in),
// under the same rules.
bool SelectBackend(const BackendEntry& entry, std::string* why = nullptr);

// Whether the backend shows windows to a person (else only automation can
// drive the program).
bool ShowsWindows();

// One line for the program's log, from any thread: on gtk GLib's log under
// our own domain (the journal when the desktop started the program, else
// stderr), headless and before a backend is chosen stderr. No observer sees
// it: it is not something the seller meets.
void WriteLogLine(const std::string& line);

// The program is about to end: the backend ends what it runs beside this
// process (the browser engine's helper processes), waiting a bounded time.
void ShutdownBackend();

// Ends the kit in order, once the loop has ended, the program's workers are
// joined and ShutdownBackend has run: the desktop services' state, the
// backend, the resources, then the runtime. A program that checks that what
// it made is ended calls it (the sanitizer builds); a use afterwards starts
// the kit afresh.
void EndRuntime();

}  // namespace kit
