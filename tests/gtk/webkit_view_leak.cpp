// A web view made and given back as the browser engine does it, with nothing
// of the program around it: what LeakSanitizer then reports is WebKit's own.
// webkit_view_leak.sh runs it and holds the report to tests/lsan-frames.supp.

#include <gtk/gtk.h>
#include <sanitizer/lsan_interface.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

// Runs the loop for a while: WebKit gives some of a view back from the loop.
void RunLoopFor(int ms) {
    const gint64 end = g_get_monotonic_time() + gint64{ms} * 1000;
    while (g_get_monotonic_time() < end) {
        while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
        g_usleep(10000);
    }
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         content, nullptr));
    g_object_ref_sink(view);
    bool finalized = false;
    g_object_weak_ref(G_OBJECT(view), [](gpointer done, GObject*) { *static_cast<bool*>(done) = true; }, &finalized);
    gtk_widget_destroy(view);
    g_object_unref(view);
    g_object_unref(content);
    g_object_unref(context);
    RunLoopFor(500);
    if (!finalized) {
        std::fputs("the view was not finalized\n", stderr);
        return 1;
    }
    __lsan_do_leak_check();
    return 0;
}
