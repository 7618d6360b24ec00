// An async call's state on its trip through GLib: it reaches the callback,
// goes when the callback is done, and lives on to a later callback it is
// handed to, never freed twice and never left behind. GTask stands in for
// WebKit's calls: it answers the same way, on a later turn of the loop.

#include <gtest/gtest.h>

#include <memory>

#include "kit/gtk/gtk_owned.h"

namespace ldxtest {
namespace {

using kit::gtk::Hand;
using kit::gtk::StartAsync;
using kit::gtk::Take;

// Holds a token the test watches: the state is gone once the token is.
struct CTripState {
    std::shared_ptr<int> token;
    int answer = 0;
    bool* reached = nullptr;
};

// An async call that answers 42 on the next turn of the loop.
void AnswerLater(GAsyncReadyCallback reply, gpointer state) {
    GTask* task = g_task_new(nullptr, nullptr, reply, state);
    g_task_return_int(task, 42);
    g_object_unref(task);
}

void TurnUntil(const bool& done) {
    for (int i = 0; i < 1000 && !done; ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST(GtkAsyncState, ReachesTheCallbackAndGoesWhenItReturns) {
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = token;
    bool reached = false;
    StartAsync(CTripState{std::move(token), 0, &reached}, AnswerLater,
               [](GObject*, GAsyncResult* result, CTripState& state) {
                   state.answer = static_cast<int>(g_task_propagate_int(G_TASK(result), nullptr));
                   *state.token = state.answer;
                   *state.reached = true;
               });
    EXPECT_FALSE(watch.expired()) << "the state travels while the call runs";
    TurnUntil(reached);
    ASSERT_TRUE(reached);
    // The task's own reference may go a turn later; the state does not wait for it.
    EXPECT_TRUE(watch.expired());
}

TEST(GtkAsyncState, HandedOnItLivesToTheNextCallbackAndGoesThere) {
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = token;
    bool replied = false;
    bool idleRan = false;
    struct Later {
        CTripState state;
        bool* idleRan;
    };
    struct Flags {
        bool* replied;
        bool* idleRan;
    };
    static Flags flags;
    flags = Flags{&replied, &idleRan};
    StartAsync(CTripState{std::move(token), 0, nullptr}, AnswerLater,
               [](GObject*, GAsyncResult* result, CTripState& state) {
                   state.answer = static_cast<int>(g_task_propagate_int(G_TASK(result), nullptr));
                   *flags.replied = true;
                   g_idle_add(
                       [](gpointer data) -> gboolean {
                           const std::unique_ptr<Later> later = Take<Later>(data);
                           *later->idleRan = later->state.answer == 42 && later->state.token;
                           return G_SOURCE_REMOVE;
                       },
                       Hand(std::make_unique<Later>(Later{std::move(state), flags.idleRan})));
               });
    TurnUntil(replied);
    ASSERT_TRUE(replied);
    if (!idleRan) {
        EXPECT_FALSE(watch.expired()) << "handed on, the state waits for the idle callback";
    }
    TurnUntil(idleRan);
    EXPECT_TRUE(idleRan) << "the idle callback got the state whole";
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace ldxtest
