/* The peer of the window benchmark: a bare WebKitGTK window of the launcher's size that shows
 * the launcher's built page, read from disk, with WebKit's defaults for everything else.
 *
 * Usage: tw-bare-window DIST_DIR [QUERY]
 * Serves DIST_DIR under bare://page/ (the page addresses its files from the root, which a
 * file: address cannot serve) and opens bare://page/index.html?QUERY. */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char *dist;

static const char *mime_for(const char *path) {
    static const char *types[][2] = {
        {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},   {".png", "image/png"},
        {".jpg", "image/jpeg"}, {".webp", "image/webp"},    {".svg", "image/svg+xml"}, {".woff2", "font/woff2"},
        {".json", "application/json"},
    };
    const char *dot = strrchr(path, '.');
    for (size_t i = 0; dot && i < sizeof types / sizeof types[0]; i++)
        if (strcmp(dot, types[i][0]) == 0) return types[i][1];
    return "application/octet-stream";
}

static void on_request(WebKitURISchemeRequest *request, gpointer unused) {
    (void)unused;
    const char *path = webkit_uri_scheme_request_get_path(request);
    char *file = NULL;
    gchar *data = NULL;
    gsize size = 0;
    GError *error = NULL;
    /* Only what lies under the page's folder: the benchmark loads nothing else. */
    if (!path || strstr(path, "..")) {
        error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    } else {
        file = g_build_filename(dist, path, NULL);
        g_file_get_contents(file, &data, &size, &error);
    }
    if (error) {
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    } else {
        GInputStream *stream = g_memory_input_stream_new_from_data(data, (gssize)size, g_free);
        webkit_uri_scheme_request_finish(request, stream, (gint64)size, mime_for(path));
        g_object_unref(stream);
    }
    g_free(file);
}

int main(int argc, char **argv) {
    if (argc < 2) {
        g_printerr("usage: tw-bare-window DIST_DIR [QUERY]\n");
        return 2;
    }
    dist = argv[1];
    gtk_init(&argc, &argv);

    WebKitWebContext *context = webkit_web_context_get_default();
    WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");
    webkit_web_context_register_uri_scheme(context, "bare", on_request, NULL, NULL);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 830);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    GtkWidget *view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    char *uri = g_strdup_printf("bare://page/index.html%s%s", argc > 2 ? "?" : "", argc > 2 ? argv[2] : "");
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
