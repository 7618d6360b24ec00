// Finding the helper processes wherever they run below the program, and
// telling whether a process has a mount namespace of its own: what the checks
// around WebKit's sandbox stand on.

#include "kit/gtk/gtk_sandbox.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "gtk/gtk_support.h"
#include "text/encoding.h"

namespace ldxtest {
namespace {

// A child process, ended and reaped when the test is over.
class CChild {
public:
    explicit CChild(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (std::string& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        GPid pid = 0;
        if (g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                          nullptr))
            m_pid = pid;
    }
    ~CChild() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    int Pid() const { return m_pid; }

private:
    int m_pid = 0;
};

bool Holds(const std::vector<int>& pids, int pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

std::vector<int> Found(const std::string& program) { return kit::gtk::HelperProcesses(program); }

TEST(GtkSandbox, HelpersAreFoundBelowBubblewrapAndOnlyThere) {
    if (const std::optional<std::u16string> why = kit::gtk::SandboxProblem())
        GTEST_SKIP() << "bubblewrap cannot start here (no user namespaces?): " << ToUtf8(*why);
    // A child of our own that is no helper, and one that runs inside bubblewrap.
    const CChild plain({"/bin/sleep", "30"});
    const CChild boxed({kit::gtk::kBubblewrapPath, "--unshare-all", "--die-with-parent", "--ro-bind", "/",
                        "/", "--proc", "/proc", "--dev", "/dev", "/bin/sleep", "31"});
    ASSERT_GT(plain.Pid(), 0);
    ASSERT_GT(boxed.Pid(), 0);
    // bubblewrap forks once more inside the sandbox before the command runs.
    ASSERT_TRUE(RunLoopUntil([] { return !Found("sleep").empty(); }, 5000));
    const std::vector<int> sleeping = Found("sleep");
    ASSERT_EQ(sleeping.size(), 1u) << "the plain child is no helper";
    const int inside = sleeping[0];
    EXPECT_NE(inside, plain.Pid());
    EXPECT_NE(inside, boxed.Pid()) << "the command runs below bubblewrap, not as it";
    EXPECT_TRUE(Holds(Found("bwrap"), boxed.Pid()));
    const std::vector<int> all = Found("");
    EXPECT_TRUE(Holds(all, boxed.Pid()));
    EXPECT_TRUE(Holds(all, inside));
    EXPECT_FALSE(Holds(all, plain.Pid()));

    const struct {
        const char* what;
        int pid;
        std::optional<bool> own;
    } cases[] = {
        {"this process", static_cast<int>(getpid()), false},
        {"a plain child", plain.Pid(), false},
        {"the command inside bubblewrap", inside, true},
        {"a process that is not there", 0x7ffffff0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kit::gtk::InOwnMountNamespace(c.pid), c.own);
    }
}

// WebKit's own switch turns the sandbox and both checks off; only "0" leaves
// it on, as WebKit reads it.
TEST(GtkSandbox, WebKitsSwitchIsTheOneWayToRunWithoutIt) {
    const char* before = std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    const struct {
        const char* value;
        bool off;
    } cases[] = {{nullptr, false}, {"0", false}, {"1", true}, {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", c.value, 1);
        else
            unsetenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
        EXPECT_EQ(kit::gtk::SandboxSwitchedOff(), c.off);
        if (c.off) {
            EXPECT_EQ(kit::gtk::SandboxProblem(), std::nullopt);
            EXPECT_EQ(kit::gtk::SandboxEscaped(), std::nullopt);
        }
    }
    if (kept)
        setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", kept->c_str(), 1);
    else
        unsetenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS");
}

}  // namespace
}  // namespace ldxtest
