/*
 * Holds what the kit reports and what it is to be told, in one CRecorder that is both observer and
 * answerer. Queued answers and picks are taken from the front as dialogs are raised, and the
 * dialog's end is then written as an event. Visibility changes are gathered first and written when
 * the loop is about to present. The functions at the end work on the same object under its lock.
 * Lines are dropped until Enable or SetTranscriptFile starts the recording, and End detaches the
 * object from the kit before destroying it.
 */
#include "automation/recorder.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "automation/run_loop.h"
#include "automation/transcript.h"
#include "kit/observer.h"
#include "kit/process_owned.h"
#include "kit/window.h"
#include "text/encoding.h"

namespace kit::automation {

namespace {

const char* ButtonsName(UINT type) {
    // The low four bits give the buttons, so icon flags do not matter: MB_YESNO with
    // MB_ICONQUESTION is 0x24, and 0x24 & 0xF is 4, MB_YESNO.
    switch (type & 0xF) {
        case MB_OKCANCEL: return "OKCancel";
        case MB_YESNO: return "YesNo";
        default: return "OK";
    }
}

const char* AnswerName(int id) {
    switch (id) {
        case IDCANCEL: return "Cancel";
        case IDYES: return "Yes";
        case IDNO: return "No";
        default: return "OK";
    }
}

// The answer for a box with nothing queued, or with a queued answer that does not fit.
int FirstButton(UINT type) { return (type & 0xF) == MB_YESNO ? IDYES : IDOK; }

// Groups the button sets as ButtonsName and FirstButton do; a new set must be added to all three,
// or it counts as a box with OK alone.
bool Fits(UINT type, int answer) {
    switch (type & 0xF) {
        case MB_OKCANCEL: return answer == IDOK || answer == IDCANCEL;
        case MB_YESNO: return answer == IDYES || answer == IDNO;
        default: return answer == IDOK;
    }
}

// A window as the transcript names it: null without one or without a name.
CJson WindowJson(const CWindowWnd* window) {
    if (!window || window->GetAutomationName().empty()) return CJson::Null();
    return CJson::Text(window->GetAutomationName());
}

// The Answer methods decide what a dialog returns, and BoxShown and FileDialogClosed write it down
// afterwards; lastPick carries a pick from the one to the other.
class CRecorder final : public IKitObserver, public IKitAnswerer {
public:
    // Boxes may be raised and answered on workers while the UI thread records.
    std::recursive_mutex lock;
    // Once true it stays so for the life of this object; Enable(false) does not clear it.
    bool recording = false;
    bool enabled = false;
    bool keepAll = true;  // see KeepOnlyUnchecked
    struct CloseFile {
        void operator()(std::FILE* file) const noexcept { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, CloseFile> transcriptFile;
    std::vector<std::string> transcript;
    std::vector<BoxRecord> boxes;
    std::deque<int> answers;
    // A queued nullopt stands for a dialog closed without a file, and it uses up one turn like a
    // real pick.
    std::deque<std::optional<std::vector<std::string>>> picks;
    // The pick the last answered file dialog took, as it was queued.
    std::optional<std::vector<std::string>> lastPick;
    std::optional<std::string> error;
    // Visibility as last written to the transcript, and windows changed since.
    std::map<const CWindowWnd*, bool> shown;
    // Raw pointers, valid only because WindowGone takes a window out.
    std::vector<CWindowWnd*> dirty;

    // Installs this as the kit's observer again each time: a test may have
    // put another in its place meanwhile.
    void StartRecording() {
        // Enable and SetTranscriptFile already hold the lock when they call this, as Presenting
        // does when it calls Emit; a plain mutex would deadlock.
        std::lock_guard guard(lock);
        recording = true;
        SetObserver(this);
    }

    void Emit(const std::string& line) {
        std::lock_guard guard(lock);
        if (!recording) return;
        if (keepAll) transcript.push_back(line);
        if (transcriptFile) {
            std::fputs(line.c_str(), transcriptFile.get());
            std::fputc('\n', transcriptFile.get());
            // Flushed line by line, so a run that ends abruptly still leaves the events written so
            // far.
            std::fflush(transcriptFile.get());
        }
    }

    // ---------------------------------------------------------- the answerer

    int AnswerBox(CWindowWnd*, const std::u16string&, const std::u16string& text, UINT type) override {
        std::lock_guard guard(lock);
        int answer = FirstButton(type);
        if (!answers.empty()) {
            const int queued = answers.front();
            // Taken off the queue even when it does not fit, so the next box gets the next answer.
            // A queued Yes that meets an OK box is used up, the box gets OK and the error is
            // noted.
            answers.pop_front();
            if (Fits(type, queued)) {
                answer = queued;
            } else if (!error) {
                error = std::string("answer ") + AnswerName(queued) + " does not fit the box \"" + ToUtf8(text) +
                        "\" with buttons " + ButtonsName(type);
            }
        }
        return answer;
    }

    std::optional<FilePaths> AnswerFileDialog(CWindowWnd*) override {
        std::lock_guard guard(lock);
        // Cleared first, or a dialog with nothing queued would be recorded with the previous
        // dialog's pick.
        lastPick.reset();
        if (!picks.empty()) {
            lastPick = picks.front();
            picks.pop_front();
        }
        if (!lastPick) return std::nullopt;
        FilePaths paths;
        for (const std::string& path : *lastPick) paths.push_back(Utf8ToWideString(path));
        return paths;
    }

    // ---------------------------------------------------------- the observer

    void VisibilityChanged(CWindowWnd* window) override {
        std::lock_guard guard(lock);
        if (std::find(dirty.begin(), dirty.end(), window) == dirty.end()) dirty.push_back(window);
    }

    void WindowGone(CWindowWnd* window) override {
        std::lock_guard guard(lock);
        // Presenting calls IsVisible on what is listed here, so a window must leave before it is
        // destroyed. Its entry in shown goes too, or a later window at the same address would
        // inherit its state.
        std::erase(dirty, window);
        shown.erase(window);
    }

    void Presenting() override {
        std::lock_guard guard(lock);
        std::vector<CWindowWnd*> changed;
        // Swapped out first, so a change reported during the loop goes to the next round instead
        // of altering the list being walked.
        changed.swap(dirty);
        for (CWindowWnd* window : changed) {
            const bool visible = window->IsVisible();
            // A window not met before starts as hidden: its first showing is written, while one
            // still hidden writes nothing.
            bool& was = shown[window];
            if (was == visible) continue;
            // Remembered before the name is checked, so an unnamed window's state is tracked as
            // well.
            was = visible;
            if (window->GetAutomationName().empty()) continue;
            Emit(EventLine(visible ? "show" : "hide").Add("window", CJson::Text(window->GetAutomationName())).Print());
        }
    }

    void BoxShown(CWindowWnd* owner, const std::u16string& caption, const std::u16string& text, UINT type,
                  int answer) override {
        std::lock_guard guard(lock);
        BoxRecord box;
        box.hasOwner = owner && !owner->GetAutomationName().empty();
        if (box.hasOwner) box.owner = owner->GetAutomationName();
        box.caption = ToUtf8(caption);
        box.text = ToUtf8(text);
        box.buttons = ButtonsName(type);
        box.answer = AnswerName(answer);
        boxes.push_back(box);
        Emit(EventLine("box")
                 .Add("owner", WindowJson(owner))
                 .Add("caption", CJson::Text(box.caption))
                 .Add("text", CJson::Text(box.text))
                 .Add("buttons", CJson::Text(box.buttons))
                 .Add("answer", CJson::Text(box.answer))
                 .Print());
    }

    void FileDialogClosed(CWindowWnd* owner, const std::optional<FilePaths>& result, bool answered) override {
        // What a person picks is not written: the transcript holds the picks
        // the script or test gave, as it queued them.
        if (!answered) return;
        std::lock_guard guard(lock);
        CJson line = EventLine("file-dialog");
        line.Add("owner", WindowJson(owner)).Add("result", lastPick ? CJson::Text(lastPick->front()) : CJson::Null());
        // Several files the dialog took are listed beside the first; a dialog
        // of one file is written as it always was.
        if (lastPick && result && result->size() > 1) {
            // With a.png and b.png queued, a dialog that took both gives result "a.png" and paths
            // with the two; one that took a single file gives only the result.
            CJson paths = CJson::Array();
            for (const std::string& path : *lastPick) paths.Append(CJson::Text(path));
            line.Add("paths", std::move(paths));
        }
        Emit(line.Print());
    }

    void Opened(const std::string& url) override { Emit(EventLine("open").Add("url", CJson::Text(url)).Print()); }

    void Navigated(CWindowWnd* window, const std::string& control, const std::string& url) override {
        Emit(EventLine("navigate")
                 .Add("window", WindowJson(window))
                 .Add("control", CJson::Text(control))
                 .Add("url", CJson::Text(url))
                 .Print());
    }
};

// Ended by End (below); until then the kit may report to it at any time,
// windows released after main included.
CProcessOwned<CRecorder> g_recorder;

CRecorder& R() { return g_recorder.Get(); }

}  // namespace

void Enable(bool on) {
    CRecorder& r = R();
    std::lock_guard guard(r.lock);
    // Runs for either value: even Enable(false) starts the recording and puts the recorder back as
    // observer. Only the answerer depends on the flag.
    r.StartRecording();
    r.enabled = on;
    SetAnswerer(on ? &r : nullptr);
}

bool Enabled() {
    std::lock_guard guard(R().lock);
    return R().enabled;
}

void SetTranscriptFile(const std::string& path) {
    CRecorder& r = R();
    std::lock_guard guard(r.lock);
    r.StartRecording();
    // An existing file is emptied. An empty path closes the current file, and later lines are no
    // longer written to one.
    r.transcriptFile.reset(path.empty() ? nullptr : std::fopen(path.c_str(), "w"));
}

std::vector<std::string> Transcript() {
    std::lock_guard guard(R().lock);
    // A copy made under the lock, so the caller can walk it while workers add lines.
    return R().transcript;
}

void ClearTranscript() {
    CRecorder& r = R();
    {
        // The transcript file and the known visibility stay as they are: a window still on screen
        // gets no second show event after this.
        std::lock_guard guard(r.lock);
        r.transcript.clear();
        r.boxes.clear();
        r.answers.clear();
        r.picks.clear();
        r.error.reset();
    }
    ForgetQuit();
}

void AppendToTranscript(const std::string& line) { R().Emit(line); }

void KeepOnlyUnchecked() {
    CRecorder& r = R();
    std::lock_guard guard(r.lock);
    // Nothing sets this back, so it holds until End drops the recorder.
    r.keepAll = false;
    r.transcript.clear();
    std::erase_if(r.boxes, [](const BoxRecord& b) { return b.checked; });
}

std::vector<BoxRecord> Boxes() {
    std::lock_guard guard(R().lock);
    return R().boxes;
}

std::optional<BoxRecord> TakeUncheckedBox() {
    CRecorder& r = R();
    std::lock_guard guard(r.lock);
    const auto box = std::find_if(r.boxes.begin(), r.boxes.end(), [](const BoxRecord& b) { return !b.checked; });
    if (box == r.boxes.end()) return std::nullopt;
    box->checked = true;
    // Copied after the mark and before the erase: the caller's record says checked, and the erase
    // would end the original.
    BoxRecord taken = *box;
    if (!r.keepAll) r.boxes.erase(box);
    return taken;
}

bool AllBoxesChecked() {
    std::lock_guard guard(R().lock);
    // True as well when there was no box at all.
    return std::all_of(R().boxes.begin(), R().boxes.end(), [](const BoxRecord& b) { return b.checked; });
}

void QueueAnswer(int id) {
    std::lock_guard guard(R().lock);
    R().answers.push_back(id);
}

void QueuePick(std::optional<std::string> path) {
    std::lock_guard guard(R().lock);
    if (path)
        R().picks.push_back(std::vector<std::string>{std::move(*path)});
    else
        R().picks.push_back(std::nullopt);
}

void QueuePicks(std::vector<std::string> paths) {
    std::lock_guard guard(R().lock);
    R().picks.push_back(std::move(paths));
}

std::optional<std::string> TakeError() {
    std::lock_guard guard(R().lock);
    auto error = std::move(R().error);
    // Moving from an optional leaves it holding an emptied string, so without this reset the next
    // call would report an error with no text.
    R().error.reset();
    return error;
}

void RecordExit(int code) { R().Emit(EventLine("exit").Add("code", CJson::Number(code)).Print()); }

void FlushVisibility() { R().Presenting(); }

void End() {
    // Asked first, so that ending a program that never used automation does not create a recorder
    // only to detach it.
    if (g_recorder.Exists()) {
        CRecorder& r = R();
        std::lock_guard guard(r.lock);
        // The kit reports to it no more, whoever installed it.
        SetObserver(nullptr);
        SetAnswerer(nullptr);
    }
    // The guard's block has closed by now: the lock is part of the recorder and must not be held
    // while that is destroyed.
    g_recorder.End();
    EndRunLoop();
}

}  // namespace kit::automation
