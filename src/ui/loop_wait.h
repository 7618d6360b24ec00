#pragma once
// Waiting for a request without freezing the windows. The marketplace's
// sign-in and server-area requests have no time-out: run on the UI thread
// itself, a peer that never answers would leave every window dead and the
// close button unheard. WaitBesideLoop runs the work on a thread of its own
// while the UI thread keeps the loop going; the caller still goes on only
// once the work is done, as if it had run in line.

#include <atomic>
#include <optional>
#include <thread>
#include <utility>

#include "kit/system.h"
#include "kit/window.h"
#include "records/cancel_token.h"

// work(cancel) runs on another thread and should hand cancel to its
// requests. When the program is ended meanwhile (the quit message came),
// the work is cancelled and waited for, the quit message is posted again for
// the outer loop, and the result is nothing.
template <class Work>
auto WaitBesideLoop(Work work) -> std::optional<decltype(work(std::declval<const CCancelToken&>()))> {
    using Result = decltype(work(std::declval<const CCancelToken&>()));
    CCancelToken cancel;
    std::atomic<bool> done{false};
    std::optional<Result> result;
    std::thread thread([&] {
        result = work(cancel);
        done.store(true);
        kit::PostToUi([] {});  // wakes the loop
    });
    const std::optional<int> quit = kit::RunLoopUntil([&done] { return done.load(); });
    if (quit) cancel.Cancel();
    thread.join();
    if (quit) {
        kit::PostQuitMessage(*quit);
        return std::nullopt;
    }
    return result;
}
