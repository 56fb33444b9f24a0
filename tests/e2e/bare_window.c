/* A bare WebKitGTK window on one address: the harness's own reference program.
 *
 *   bare_window [--media] URI [TITLE]
 *
 * --media turns on WebRTC and the media stream in the view's settings, as the shell does for
 * its main window.
 *
 * Prints "loaded <uri>" on standard output at each load-finished, "failed <uri>: <reason>"
 * at each load-failed, and exits with status 0 once its window is closed. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

/* load-finished follows load-failed too; remember the failure so it is reported once. */
static gboolean last_load_failed = FALSE;

static gboolean on_load_failed(WebKitWebView *view, WebKitLoadEvent event, const gchar *uri,
                               GError *error, gpointer data) {
    (void)view;
    (void)event;
    (void)data;
    last_load_failed = TRUE;
    printf("failed %s: %s\n", uri, error ? error->message : "unknown error");
    fflush(stdout);
    return FALSE;
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    (void)data;
    if (event == WEBKIT_LOAD_STARTED) {
        last_load_failed = FALSE;
    } else if (event == WEBKIT_LOAD_FINISHED && !last_load_failed) {
        printf("loaded %s\n", webkit_web_view_get_uri(view));
        fflush(stdout);
    }
}

int main(int argc, char **argv) {
    /* The same web view defaults as the shell sets, so the two compare fairly; an explicit
     * value in the environment wins. */
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
    gtk_init(&argc, &argv);
    const gboolean media = argc > 1 && strcmp(argv[1], "--media") == 0;
    if (media) {
        argv[1] = argv[0];
        argv++;
        argc--;
    }
    if (argc < 2) {
        fprintf(stderr, "usage: bare_window [--media] URI [TITLE]\n");
        return 2;
    }

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), argc > 2 ? argv[2] : "bare window");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    /* The window owns the view once it is added. */
    GtkWidget *view = webkit_web_view_new();
    if (media) {
        WebKitSettings *settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
        webkit_settings_set_enable_webrtc(settings, TRUE);
        webkit_settings_set_enable_media_stream(settings, TRUE);
    }
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), NULL);
    gtk_container_add(GTK_CONTAINER(window), view);

    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
