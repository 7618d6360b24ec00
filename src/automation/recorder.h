#pragma once
// The records: what the seller saw, kept and written as the transcript, and
// the answers queued for the dialogs the program will raise. Installed into
// the kit (kit/observer.h) when it is first asked for; until then the kit
// reports to nobody and nothing is kept.

#include <optional>
#include <string>
#include <vector>

#include "kit/types.h"

namespace kit::automation {

// While enabled, message boxes and file dialogs are answered here instead of
// by a person, and pages opened with the shell are recorded, not launched.
// Enabling starts the recording; disabling stops only the answering.
void Enable(bool on = true);
bool Enabled();

// The transcript: every event is appended to the file (when set) and kept.
// Setting a file starts the recording.
void SetTranscriptFile(const std::string& path);
std::vector<std::string> Transcript();
// Forgets the transcript, the boxes, the queued answers and picks, the error
// and the quit seen by the loop.
void ClearTranscript();
// Appends one line to the transcript (while recording).
void AppendToTranscript(const std::string& line);
// For the program's own runs, which read the transcript from its file and
// the boxes only through TakeUncheckedBox: from now on a line is written but
// not kept, and a box is forgotten once checked, so a scripted run of hours
// holds no more than one of minutes. Transcript() then stays empty and
// Boxes() holds the boxes not yet checked. Tests, which read both, keep all.
void KeepOnlyUnchecked();

struct BoxRecord {
    std::string owner;  // automation name of the owner; empty with no owner
    bool hasOwner = false;
    std::string caption;  // UTF-8
    std::string text;     // UTF-8
    std::string buttons;  // "OK", "OKCancel", "YesNo"
    std::string answer;   // "OK", "Cancel", "Yes", "No"
    bool checked = false;
};
std::vector<BoxRecord> Boxes();
// The oldest box not yet checked, marked as checked; nullopt when none.
std::optional<BoxRecord> TakeUncheckedBox();
bool AllBoxesChecked();

// Queued answers. A box takes the next answer; with none queued it gets its
// first button. An answer that is not one of the box's buttons fails the run.
void QueueAnswer(int id);
void QueuePick(std::optional<std::string> path);
// A pick of several files at once (in this order), for a dialog that takes several.
void QueuePicks(std::vector<std::string> paths);
// The first error met while answering (an answer that does not fit).
std::optional<std::string> TakeError();

// The program's exit code, as the transcript's last event.
void RecordExit(int code);
// Writes the show and hide events of the windows whose visibility changed
// since the last time, as the loop does before it waits; a window shown and
// hidden again in between leaves no trace.
void FlushVisibility();

// Ends what automation holds, in order: the recorder, which the kit reports
// to no more, then the loop's state. For a program's end after its loop and
// before kit::EndRuntime; a use afterwards starts afresh, recording nothing.
void End();

}  // namespace kit::automation
