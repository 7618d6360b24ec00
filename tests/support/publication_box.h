#pragma once
// A publication task that waits for its box: with no role data fetched, the
// modify of shelf 12345 raises the role-data guard's box on a worker and waits
// for the UI thread to show it. The tests of the program's end start one and
// then end the program while the box is still queued.

#include <atomic>
#include <chrono>
#include <thread>

#include "app/mainapp.h"
#include "app/threadpool.h"
#include "automation/automation.h"
#include "publish/listing_submit.h"
#include "ui/places.h"

namespace ldxtest {

// Starts the workers and queues the task, whose boxes belong to the app's
// publish window; result becomes 0 or 1 when it ends. Returns once the box
// waits in the UI thread's queue, or the task ended first.
inline void QueueSubmitWaitingForItsBox(CMainApp& app, std::atomic<int>& result) {
    app.m_pool = std::make_shared<CThreadPool>(2);
    app.m_pool->Start();
    ListingInfo listing;
    listing.actid = "12345";
    app.QueueTask([&app, &result, listing] {
        result = ShowSubmitOutcome(app.m_publication.Submit(listing, {}), true, app.m_navigator.WindowAt(places::kPublish)) ? 1 : 0;
    });
    for (int i = 0; i < 2000 && kit::automation::Idle() && result.load() == -1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace ldxtest
