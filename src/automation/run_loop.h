#pragma once
// Running the UI loop while a test or a script waits for the program, and
// telling when the program has nothing left to do.

#include <functional>
#include <optional>

namespace kit::automation {

// Runs the UI loop (nested) until the condition holds or the time is up.
// Returns false on time-out or when the quit message arrived (its code is kept).
bool RunUntil(const std::function<bool()>& condition, int timeoutMs);
void RunFor(int milliseconds);
// The code of the quit message RunUntil took, until ForgetQuit.
std::optional<int> QuitSeen();
void ForgetQuit();

// Idle: no queued message, no UI task outstanding, and the program's own busy
// probe (its worker pool) reports nothing queued or running.
void SetBusyProbe(std::function<bool()> probe);
bool Idle();

// Whether the program's start-up checks still run (or ended the start): a
// script then waits, except for its lines about the start-up window, so that
// what it does never depends on how long the start took.
void SetStartProbe(std::function<bool()> probe);
bool Starting();

// Ends the loop's state (kit::automation::End does, in its order).
void EndRunLoop();

}  // namespace kit::automation
