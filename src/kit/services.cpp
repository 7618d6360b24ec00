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
#include <thread>

#include "kit/automation.h"
#include "kit/backend.h"
#include "kit/runtime.h"
#include "kit/system.h"
#include "kit/window.h"
#include "text/encoding.h"

namespace kit {

namespace {

int ShowBoxOnUi(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
    CWindowWnd* ownerWnd = WindowFromHandle(owner);
    automation::FlushVisibility();
    if (automation::Enabled()) return automation::AnswerBox(ownerWnd, caption, text, type);
    const int answer = Backend().ShowMessageBox(ownerWnd, text, caption, type);
    automation::RecordBox(ownerWnd, caption, text, type, answer);
    return answer;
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
    // Answered without a person: no need to involve the UI thread, which may
    // itself be waiting for this worker.
    if (automation::Enabled()) return automation::AnswerBox(WindowFromHandle(owner), caption, text, type);
    auto done = std::make_shared<std::promise<int>>();
    std::future<int> answer = done->get_future();
    PostToUi([=] { done->set_value(ShowBoxOnUi(owner, text, caption, type)); });
    return answer.get();
}

int MessageBoxA(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    std::u16string wideText, wideCaption;
    if (!text.empty()) AnsiToWide(text.data(), text.size(), wideText);
    if (!caption.empty()) AnsiToWide(caption.data(), caption.size(), wideCaption);
    return MessageBox(owner, wideText, wideCaption, type);
}

std::optional<std::u16string> GetOpenFileName(HWND owner, const std::u16string& title,
                                               const std::vector<FileFilter>& filters) {
    CWindowWnd* ownerWnd = WindowFromHandle(owner);
    automation::FlushVisibility();
    if (automation::Enabled()) return automation::AnswerFileDialog(ownerWnd);
    auto picked = Backend().ShowFileDialog(ownerWnd, title, filters);
    return picked;
}

bool OpenWithShell(const std::u16string& url) {
    const std::string address = ToUtf8(url);
    automation::FlushVisibility();
    automation::RecordOpen(address);
    if (automation::Enabled()) return true;
    return Backend().OpenUrl(address);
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

}  // namespace kit
