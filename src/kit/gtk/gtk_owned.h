#pragma once
// Owners for the GLib, GTK, WebKit, Cairo and Pango objects the gtk backend
// holds, and the scoped block of a widget's signal handlers: the one place
// where the backend frees a C object or silences a signal, so no free and no
// "updating" flag is written by hand anywhere else.

#include <gtk/gtk.h>

#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

namespace kit::gtk {

// Releases with the library's own function.
template <auto Release>
struct ReleaseWith {
    template <typename T>
    void operator()(T* object) const noexcept {
        Release(object);
    }
};

// An object released with Release once its owner goes.
template <typename T, auto Release>
using Owned = std::unique_ptr<T, ReleaseWith<Release>>;

// One reference to a GObject (widgets, views, layouts, pixbufs, values).
template <typename T>
using GRef = Owned<T, g_object_unref>;

// Takes the floating reference of a new widget as the owner's own.
template <typename T>
GRef<T> Sink(T* floating) {
    g_object_ref_sink(floating);
    return GRef<T>(floating);
}

using GText = Owned<gchar, g_free>;  // text GLib hands over to the caller
using GListOf = Owned<GList, g_list_free>;
using GErrorOwned = Owned<GError, g_error_free>;
using CairoContext = Owned<cairo_t, cairo_destroy>;
using CairoSurface = Owned<cairo_surface_t, cairo_surface_destroy>;
using CairoRegion = Owned<cairo_region_t, cairo_region_destroy>;
using PangoFont = Owned<PangoFontDescription, pango_font_description_free>;

// An async call's state travels through GLib as the call's user data: Hand
// gives the owner up for the trip and Take, in the callback, makes it an owner
// again, so the state is freed when the callback ends, or handed on to the
// next callback of the same trip.
template <typename State>
gpointer Hand(std::unique_ptr<State> state) {
    return state.release();
}
template <typename State>
std::unique_ptr<State> Take(gpointer data) {
    return std::unique_ptr<State>(static_cast<State*>(data));
}

// The callback of one GLib async call that carries State: Finish, a lambda
// without captures, gets the call's source, its result and the state, which
// is freed once Finish returns.
template <typename State, typename Finish>
struct CAsyncReply {
    static_assert(std::is_empty_v<Finish>, "the state travels as user data; Finish captures nothing");
    static void Done(GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<State> state = Take<State>(data);
        Finish{}(source, result, *state);
    }
};

// Starts an async call: call(callback, userData) gets the callback and the
// state to hand to GLib.
template <typename State, typename Call, typename Finish>
void StartAsync(State state, Call call, Finish) {
    call(&CAsyncReply<State, Finish>::Done, Hand(std::make_unique<State>(std::move(state))));
}

// Blocks the instance's handlers that call any of the given functions, for
// the guard's life. The backend writes the model's state into a widget under
// one, so the widget's change signals do not echo it back into the model.
// Blocks count, so guards nest.
class CSignalBlock {
public:
    CSignalBlock(gpointer instance, std::initializer_list<GCallback> handlers)
        : m_instance(G_OBJECT(g_object_ref(instance))), m_handlers(handlers) {
        for (GCallback handler : m_handlers)
            g_signal_handlers_block_matched(m_instance.get(), G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                            reinterpret_cast<gpointer>(handler), nullptr);
    }
    ~CSignalBlock() {
        for (GCallback handler : m_handlers)
            g_signal_handlers_unblock_matched(m_instance.get(), G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                              reinterpret_cast<gpointer>(handler), nullptr);
    }
    CSignalBlock(const CSignalBlock&) = delete;
    CSignalBlock& operator=(const CSignalBlock&) = delete;

private:
    GRef<GObject> m_instance;  // kept alive while its handlers are blocked
    std::vector<GCallback> m_handlers;
};

}  // namespace kit::gtk
