#include "kit/observer.h"

#include <atomic>

#include "kit/runtime.h"

namespace kit {

namespace {
// Read from worker threads (their message boxes) while the UI thread may
// install or remove them.
std::atomic<IKitObserver*> g_observer{nullptr};
std::atomic<IKitAnswerer*> g_answerer{nullptr};
}  // namespace

void SetObserver(IKitObserver* observer) { g_observer.store(observer); }
void SetAnswerer(IKitAnswerer* answerer) { g_answerer.store(answerer); }

namespace detail {

IKitObserver* Observer() { return g_observer.load(); }
IKitAnswerer* Answerer() { return g_answerer.load(); }

void Present() {
    if (IKitObserver* observer = Observer()) observer->Presenting();
}

}  // namespace detail

}  // namespace kit
