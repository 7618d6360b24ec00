// System services: message boxes, the file dialog, the desktop's URL handler,
// the single-instance lock and sleeping.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/backend.h"
#include "kit/observer.h"
#include "kit/process_owned.h"
#include "kit/runtime.h"
#include "kit/system.h"
#include "kit/window.h"
#include "text/encoding.h"

namespace kit {

namespace {

// The order of answered boxes, and the boxes workers wait for: ended with the
// kit (kit::EndRuntime), once the program has joined its workers.
CProcessOwned<std::mutex> g_answerOrder;
struct WorkerBoxes;
CProcessOwned<WorkerBoxes> g_workerBoxes;

// A box the answerer answers, reported in one step with its answer, so boxes
// raised on several threads are reported in the order they were answered.
int AnsweredBox(IKitAnswerer& answerer, CWindowWnd* owner, const std::u16string& text,
                const std::u16string& caption, UINT type) {
    std::lock_guard lock(g_answerOrder.Get());
    const int answer = answerer.AnswerBox(owner, caption, text, type);
    if (IKitObserver* observer = detail::Observer()) observer->BoxShown(owner, caption, text, type, answer);
    return answer;
}

int ShowBoxOnUi(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
    CWindowWnd* ownerWnd = WindowFromHandle(owner);
    detail::Present();
    if (IKitAnswerer* answerer = detail::Answerer()) return AnsweredBox(*answerer, ownerWnd, text, caption, type);
    const int answer = Backend().Desktop().ShowMessageBox(ownerWnd, text, caption, type);
    if (IKitObserver* observer = detail::Observer()) observer->BoxShown(ownerWnd, caption, text, type, answer);
    return answer;
}

// A box a worker waits for. It is settled once: by the UI thread's answer, or
// dismissed when the program ends, whichever comes first.
struct WorkerBox {
    UINT type = MB_OK;
    std::promise<int> answer;
    bool settled = false;  // under WorkerBoxes::lock
};

struct WorkerBoxes {
    std::mutex lock;
    std::vector<std::shared_ptr<WorkerBox>> open;
    int dismissals = 0;  // live CWorkerBoxDismissal objects
};

WorkerBoxes& WorkerBoxList() { return g_workerBoxes.Get(); }

int DismissedAnswer(UINT type) {
    switch (type & 0xF) {
        case MB_OKCANCEL: return IDCANCEL;
        case MB_YESNO: return IDNO;
        default: return IDOK;
    }
}

// Call with the lock held.
void Settle(WorkerBoxes& boxes, const std::shared_ptr<WorkerBox>& box, int answer) {
    if (box->settled) return;
    box->settled = true;
    std::erase(boxes.open, box);
    box->answer.set_value(answer);
}

int WaitForUiBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
    WorkerBoxes& boxes = WorkerBoxList();
    auto box = std::make_shared<WorkerBox>();
    box->type = type;
    std::future<int> answer = box->answer.get_future();
    {
        std::lock_guard lock(boxes.lock);
        if (boxes.dismissals > 0) return DismissedAnswer(type);
        boxes.open.push_back(box);
    }
    PostToUi([&boxes, box, owner, text, caption, type] {
        {
            // Dismissed while it waited in the queue: the seller never sees it.
            std::lock_guard lock(boxes.lock);
            if (box->settled) return;
        }
        const int shown = ShowBoxOnUi(owner, text, caption, type);
        std::lock_guard lock(boxes.lock);
        Settle(boxes, box, shown);
    });
    return answer.get();
}

// Where the single-instance lock lives: the per-user runtime folder, or a
// private folder of ours under /tmp. LDX_INSTANCE_DIR overrides it (tests run
// many instances side by side, each group with its own folder).
std::string LockDirectory() {
    if (const char* dir = std::getenv("LDX_INSTANCE_DIR"); dir && *dir) return dir;
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) return dir;
    std::string dir = "/tmp/ldx-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
    return dir;
}

}  // namespace

int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
    if (IsUiThread()) return ShowBoxOnUi(owner, text, caption, type);
    {
        // The program is ending: nobody would see the box, and the UI thread is
        // joining this worker.
        WorkerBoxes& boxes = WorkerBoxList();
        std::lock_guard lock(boxes.lock);
        if (boxes.dismissals > 0) return DismissedAnswer(type);
    }
    // Answered without a person: no need to involve the UI thread, which may
    // itself be waiting for this worker.
    if (IKitAnswerer* answerer = detail::Answerer())
        return AnsweredBox(*answerer, WindowFromHandle(owner), text, caption, type);
    return WaitForUiBox(owner, text, caption, type);
}

CWorkerBoxDismissal::CWorkerBoxDismissal() {
    WorkerBoxes& boxes = WorkerBoxList();
    std::lock_guard lock(boxes.lock);
    ++boxes.dismissals;
    // Settling removes the box from the list.
    while (!boxes.open.empty()) {
        const std::shared_ptr<WorkerBox> box = boxes.open.back();
        Settle(boxes, box, DismissedAnswer(box->type));
    }
}

CWorkerBoxDismissal::~CWorkerBoxDismissal() {
    WorkerBoxes& boxes = WorkerBoxList();
    std::lock_guard lock(boxes.lock);
    --boxes.dismissals;
}

int MessageBoxA(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    std::u16string wideText, wideCaption;
    if (!text.empty()) AnsiToWide(text.data(), text.size(), wideText);
    if (!caption.empty()) AnsiToWide(caption.data(), caption.size(), wideCaption);
    return MessageBox(owner, wideText, wideCaption, type);
}

namespace {

std::optional<FilePaths> RunOpenDialog(HWND owner, const std::u16string& title, const std::vector<FileFilter>& filters,
                                       bool several) {
    CWindowWnd* ownerWnd = WindowFromHandle(owner);
    detail::Present();
    IKitAnswerer* answerer = detail::Answerer();
    std::optional<FilePaths> picked = answerer ? answerer->AnswerFileDialog(ownerWnd)
                                               : Backend().Desktop().ShowFileDialog(ownerWnd, title, filters, several);
    // A dialog for one file gives one, whatever was queued for it.
    if (picked && picked->empty()) picked.reset();
    if (picked && !several) picked->resize(1);
    if (IKitObserver* observer = detail::Observer()) observer->FileDialogClosed(ownerWnd, picked, answerer != nullptr);
    return picked;
}

}  // namespace

std::optional<std::u16string> GetOpenFileName(HWND owner, const std::u16string& title,
                                               const std::vector<FileFilter>& filters) {
    std::optional<FilePaths> picked = RunOpenDialog(owner, title, filters, false);
    if (!picked) return std::nullopt;
    return picked->front();
}

std::optional<FilePaths> GetOpenFileNames(HWND owner, const std::u16string& title,
                                          const std::vector<FileFilter>& filters) {
    return RunOpenDialog(owner, title, filters, true);
}

bool OpenWithShell(const std::u16string& url) {
    const std::string address = ToUtf8(url);
    detail::Present();
    if (IKitObserver* observer = detail::Observer()) observer->Opened(address);
    if (detail::Answerer()) return true;
    return Backend().Desktop().OpenUrl(address);
}

InstanceLock AcquireSingleInstance(const std::string& name) {
    // The lock is held by an open file description for the life of the process;
    // the kernel drops it when the process ends, also when it is killed.
    const std::string dir = LockDirectory();
    if (dir.empty()) return InstanceLock::Failed;
    const std::string path = dir + "/" + name + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return InstanceLock::Failed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? InstanceLock::AlreadyExists : InstanceLock::Failed;
    }
    return InstanceLock::Acquired;  // fd stays open on purpose
}

void Sleep(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void detail::EndServices() {
    g_workerBoxes.End();
    g_answerOrder.End();
}

}  // namespace kit
