/* The floor for the gtk start-up and memory figures: the least GTK program
 * that shows one WebKitWebView on about:blank, or on the address given as its
 * second argument, in a window of 380x300 or of the size given as its third
 * (WIDTHxHEIGHT). It quits once the page has finished loading and the window
 * is on the screen, after holding that state for the milliseconds given as its
 * first argument (0 by default). When the page has finished loading it prints
 * the monotonic clock (CLOCK_MONOTONIC, in microseconds) on a line of its own,
 * so a caller can time the start-to-loaded span without the exit. The page runs
 * in WebKit's web-process sandbox, as the program's pages do;
 * WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 runs it without. */
#include <stdio.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

static int g_loaded, g_mapped;
static guint g_hold;

static gboolean quit(gpointer data) {
    (void)data;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

static void check(void) {
    if (g_loaded && g_mapped) g_timeout_add(g_hold, quit, NULL);
}

static void on_load(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    (void)view; (void)data;
    if (event == WEBKIT_LOAD_FINISHED && !g_loaded) {
        printf("%lld\n", (long long)g_get_monotonic_time());
        fflush(stdout);
        g_loaded = 1;
        check();
    }
}

static gboolean on_map(GtkWidget *widget, GdkEvent *event, gpointer data) {
    (void)widget; (void)event; (void)data;
    if (!g_mapped) { g_mapped = 1; check(); }
    return FALSE;
}

int main(int argc, char **argv) {
    g_hold = argc > 1 ? (guint)atoi(argv[1]) : 0;
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    int width = 380, height = 300;
    if (argc > 3 && sscanf(argv[3], "%dx%d", &width, &height) != 2) {
        fprintf(stderr, "webkit_floor: the size is WIDTHxHEIGHT, not %s\n", argv[3]);
        return 2;
    }
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    WebKitWebContext *context = webkit_web_context_new();
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    GtkWidget *view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argc > 2 ? argv[2] : "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    gtk_widget_destroy(window);
    g_object_unref(context);
    return 0;
}
