// The program's entry: picks the backend, sets up automation when a scenario
// is given, and runs the application object's start-up and message loop.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

// Builds with AddressSanitizer (which carries LeakSanitizer) or with
// LeakSanitizer alone check for leaks at the program's end.
#if defined(__SANITIZE_ADDRESS__)
#define LDX_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define LDX_LEAK_CHECK 1
#endif
#endif
#if defined(LDX_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

#include "app/mainapp.h"
#include "automation/automation.h"
#include "automation/scenario.h"
#include "kit/backend_select.h"
#include "kit/window.h"
#include "net/downloader.h"
#include "net/request_log.h"

namespace {

void Usage(std::FILE* out) {
    std::fputs(
        "usage: ldx-assistant [--headless] [--script FILE] [--transcript FILE]\n"
        "  --headless         run without a display (also the default when there is none)\n"
        "  --script FILE      act as the seller from a scenario file\n"
        "  --transcript FILE  write what the seller sees as JSON lines\n",
        out);
}

struct Arguments {
    bool headless = false;
    std::string script;
    std::string transcript;
};

// The command line; the exit code when it says to end at once.
std::optional<int> ReadArguments(int argc, char** argv, Arguments& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--headless") {
            args.headless = true;
        } else if ((arg == "--script" || arg == "--transcript") && i + 1 < argc) {
            (arg == "--script" ? args.script : args.transcript) = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "ldx-assistant: unknown argument %s\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }
    return std::nullopt;
}

// Sanitizer builds (and a build that asks with LDX_TEAR_DOWN_AT_EXIT) end
// what the program made, in order, so that what is left shows; the others
// end at once (see the end of main).
#if defined(LDX_TEAR_DOWN_AT_EXIT) || defined(LDX_LEAK_CHECK) || defined(__SANITIZE_THREAD__)
constexpr bool kTearDown = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kTearDown = true;
#else
constexpr bool kTearDown = false;
#endif
#else
constexpr bool kTearDown = false;
#endif

// LeakSanitizer's check, where the build has it. It runs at the end of
// main, as the _Exit there skips the one the sanitizer makes at exit. A leak
// run sets LeakSanitizer's exitcode to 0, so that a leak leaves the exit code
// the scenario expects and the report is what fails the run.
void CheckForLeaks() {
#if defined(LDX_LEAK_CHECK)
    __lsan_do_leak_check();
#endif
}

// The entry point proper: start-up (its checks run beside the loop), the
// loop, the checks and the workers stopped after it.
// The loop's exit code is the program's; a start that stops early ends with 0.
// Every way out stops and joins the workers here, whether or not the
// application object is destroyed afterwards.
int RunProgram(CMainApp& app) {
    if (!app.BeginStartup()) {
        app.StopWorkers();
        return 0;
    }
    const int code = kit::CPaintManagerUI::MessageLoop();
    // A check still out (the loop ended from the start-up window) is
    // cancelled; its thread is joined with the application object, which the
    // release build's quick end does not wait for.
    app.CancelStartupChecks();
    app.ProgramEnds();
    app.StopWorkers();
    return code;
}

}  // namespace

// GnuTLS comes into the process only through the HTTP library's RTMP support,
// which nothing here uses; yet its library constructor would set it up at
// every start (its tables, its random generator, its system settings: about
// 1 MB kept for the life of the program). This is GnuTLS's own switch for a
// program that does not want that (what GNUTLS_SKIP_GLOBAL_INIT in its header
// defines): a library that does use it calls gnutls_global_init() itself, as
// the RTMP support and GLib's TLS module do. The symbol is exported from the
// program (see src/CMakeLists.txt) so that it stands in for the library's own.
extern "C" int _gnutls_global_init_skip(void) { return 1; }

int main(int argc, char** argv) {
    Arguments args;
    if (const std::optional<int> end = ReadArguments(argc, argv, args)) return *end;
    const std::string& script = args.script;
    const std::string& transcript = args.transcript;

    std::string why;
    if (!kit::SelectBackend(args.headless ? "headless" : "", &why)) {
        std::fprintf(stderr, "ldx-assistant: %s; running headless\n", why.c_str());
        kit::SelectBackend("headless");
    }
    // Without a person to see the windows, only a scenario can drive the program.
    if (!kit::ShowsWindows() && script.empty()) {
        Usage(stderr);
        return 2;
    }

    kit::CScenarioRunner runner;
    if (!script.empty()) {
        if (!runner.Load(script, &why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 3;
        }
        kit::automation::Enable(true);
    }
    if (!transcript.empty()) kit::automation::SetTranscriptFile(transcript);
    // Nothing in the program reads back what is written or already checked.
    if (!script.empty() || !transcript.empty()) kit::automation::KeepOnlyUnchecked();
    if (!CDownloader::GlobalInit()) {
        std::fputs("ldx-assistant: cannot initialise the HTTP client\n", stderr);
        return 1;
    }
    net::SetRequestLogSink(&kit::WriteLogLine);

    if (!script.empty()) {
        runner.Prelude();
        kit::SetLoopDriver(&runner);
    }
    // The program's one owner of what it makes.
    auto app = std::make_unique<CMainApp>();
    const int code = RunProgram(*app);
    kit::SetLoopDriver(nullptr);
    // The browser engine's helpers end with the program, not after it.
    kit::ShutdownBackend();
    kit::automation::FlushVisibility();
    kit::automation::RecordExit(code);
    const int status = script.empty() ? code : runner.Finish(code);
    if constexpr (kTearDown) {
        // The windows before the services they were given, the services
        // last; then what automation and the kit made, automation first as
        // it watches the kit.
        app.reset();
        kit::automation::End();
        kit::EndRuntime();
        // Everything the program made is gone, so what is still allocated
        // and unreachable leaked.
        CheckForLeaks();
    }
    // Nothing else is left to tear down: the workers are joined, the browser
    // engine has ended, every file the program keeps was written when it
    // changed. What stdio still buffers is written, and the process ends
    // without running the libraries' clean-up, which only frees memory.
    std::fflush(nullptr);
    std::_Exit(status);
}
