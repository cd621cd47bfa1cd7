// The Linux shell: one GTK 3 window holding a WebKitGTK 4.1 view.
//
// Threads: GTK and WebKit are touched only on the main thread. Task commands answer and the
// core sends events from other threads; both reach the main thread through MainQueue, which
// keeps their order.
#include <algorithm>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "core/app.h"
#include "core/config.h"
#include "core/platform.h"
#include "core/process.h"
#include "core/router.h"
#include "shell/assets.h"
#include "shell/channel.h"
#include "shell/links.h"
#include "shell/local_files.h"
#include "shell/shell.h"
#include "shell/single_instance.h"

// Last: Xlib's macros (Status, None, ...) would otherwise rename the names above.
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#undef Status
#undef None
#endif

namespace tw {

namespace {

constexpr int kWidth = 1280, kHeight = 830, kMinWidth = 1200, kMinHeight = 760;
constexpr GdkRGBA kBackground{0x1A / 255.0, 0x15 / 255.0, 0x0F / 255.0, 1.0};
constexpr const char* kHandlerName = "tarnwick";
constexpr const char* kInstanceName = "net.tarnwick.launcher";
// The X11 window class: the desktop entry's StartupWMClass.
constexpr const char* kWindowClass = "Tarnwick-launcher";

// Runs closures on the GTK main thread in the order they were posted, from any thread.
class MainQueue {
public:
    void post(std::function<void()> fn) {
        std::lock_guard lock(mu_);
        bool idle = queue_.empty();
        queue_.push_back(std::move(fn));
        if (idle) g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
    }

private:
    static gboolean drain(gpointer self) {
        auto* q = static_cast<MainQueue*>(self);
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(q->mu_);
            batch.swap(q->queue_);
        }
        for (auto& fn : batch) fn();
        return G_SOURCE_REMOVE;
    }

    std::mutex mu_;  // held only to append to or take the queue
    std::deque<std::function<void()>> queue_;
};

std::string path_of(const char* uri, const std::string& prefix) {
    std::string u = uri ? uri : "";
    if (u.compare(0, prefix.size(), prefix) != 0) return "";
    std::string rest = u.substr(prefix.size());
    size_t cut = rest.find_first_of("?#");
    if (cut != std::string::npos) rest.resize(cut);
    return rest;
}

void respond(WebKitURISchemeRequest* request, guint status, const char* reason, GBytes* body, const std::string& type,
             const std::string& csp) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, g_bytes_get_size(body));
    webkit_uri_scheme_response_set_status(response, status, reason);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (!csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", kPageOrigin);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void respond_empty(WebKitURISchemeRequest* request, guint status, const char* reason) {
    GBytes* empty = g_bytes_new_static("", 0);
    respond(request, status, reason, empty, "text/plain", "");
    g_bytes_unref(empty);
}

// WebKitGTK blinks the caret of a focused field for as long as it keeps the focus, where GTK's
// own fields stop once the desktop's gtk-cursor-blink-timeout (10 s by default) passes without
// input; each blink redraws the whole view, a few per cent of a CPU where drawing has no GPU.
// The view gets GTK's behaviour: after that time without a key or button press (or the window
// coming back into focus) blinking goes off, and the next one gives the desktop's setting back.
class CaretBlinkTimeout {
public:
    static void attach(GtkWidget* view) {
        g_object_set_data_full(G_OBJECT(view), "tw-caret-blink-timeout", new CaretBlinkTimeout(view),
                               [](gpointer self) { delete static_cast<CaretBlinkTimeout*>(self); });
    }

private:
    explicit CaretBlinkTimeout(GtkWidget* view) : settings_(gtk_widget_get_settings(view)) {
        g_signal_connect(view, "key-press-event", G_CALLBACK(&CaretBlinkTimeout::on_input), this);
        g_signal_connect(view, "button-press-event", G_CALLBACK(&CaretBlinkTimeout::on_input), this);
        g_signal_connect(view, "focus-in-event", G_CALLBACK(&CaretBlinkTimeout::on_input), this);
        arm();
    }
    ~CaretBlinkTimeout() {
        if (timer_) g_source_remove(timer_);
        if (stopped_) gtk_settings_reset_property(settings_, "gtk-cursor-blink");
    }

    static gboolean on_input(GtkWidget*, GdkEvent*, gpointer self) {
        static_cast<CaretBlinkTimeout*>(self)->input();
        return FALSE;  // the view handles the event as before
    }

    void input() {
        if (stopped_) {
            stopped_ = false;
            gtk_settings_reset_property(settings_, "gtk-cursor-blink");
        }
        arm();
    }

    void arm() {
        if (timer_) g_source_remove(timer_);
        timer_ = 0;
        gboolean blink = FALSE;
        gint seconds = 0;
        g_object_get(settings_, "gtk-cursor-blink", &blink, "gtk-cursor-blink-timeout", &seconds, nullptr);
        // A desktop that does not blink, or blinks for ever (G_MAXINT), is left as it is.
        if (!blink || seconds <= 0 || seconds == G_MAXINT) return;
        timer_ = g_timeout_add_seconds(static_cast<guint>(seconds), &CaretBlinkTimeout::on_timeout, this);
    }

    static gboolean on_timeout(gpointer data) {
        auto* self = static_cast<CaretBlinkTimeout*>(data);
        self->timer_ = 0;
        self->stopped_ = true;
        g_object_set(self->settings_, "gtk-cursor-blink", FALSE, nullptr);
        return G_SOURCE_REMOVE;
    }

    GtkSettings* settings_;
    guint timer_ = 0;
    bool stopped_ = false;
};

class GtkShell final : public Platform, public EventSink {
public:
    GtkShell(App& app, const CommandRouter& router, const ShellOptions& options)
        : app_(app), router_(router), options_(options) {}

    // Platform: may be called from any thread.
    Status open_external(const std::string& url) override { return open_outside_address(url); }
    void bring_to_front() override {
        main_.post([this] { present(); });
    }
    void hide_window() override {
        main_.post([this] {
            if (window_) gtk_widget_hide(window_);
        });
    }
    bool has_window() const override { return true; }

    // EventSink: may be called from any thread.
    void emit(const std::string& event, const nlohmann::ordered_json& payload) override {
        std::string text = event_text(event, payload);
        main_.post([this, text = std::move(text)] { deliver_event(text); });
    }

    // Restores, shows and focuses the window. With the activation token a later start was given
    // by the desktop, the compositor lets the window take the focus: Wayland grants it only
    // with a token, and X11 window managers weigh the launch's time stamp against newer input.
    // Returns which display took the token ("wayland", "x11", or "" for none).
    std::string present(const std::string& activationToken = "") {
        if (!window_) return "";
        GtkWindow* w = GTK_WINDOW(window_);
        // The token goes first: a hidden window is mapped anew by the show below, and that map
        // may be what carries it.
        std::string took;
        if (!activationToken.empty()) {
            GdkDisplay* display = gtk_widget_get_display(window_);
#ifdef GDK_WINDOWING_WAYLAND
            if (GDK_IS_WAYLAND_DISPLAY(display)) {
                // Used, and let go, by the next request for the focus.
                gdk_wayland_display_set_startup_notification_id(display, activationToken.c_str());
                took = "wayland";
            }
#endif
#ifdef GDK_WINDOWING_X11
            if (GDK_IS_X11_DISPLAY(display)) {
                // The launch's time stamp for the present below; ends its startup notification.
                gtk_window_set_startup_id(w, activationToken.c_str());
                took = "x11";
            }
#endif
        }
        gtk_window_deiconify(w);
        gtk_widget_show(window_);
        gtk_window_present_with_time(w, GDK_CURRENT_TIME);
        return took;
    }

    void present_for_later_start(const std::string& activationToken) {
        std::string took = present(activationToken);
        if (options_.onLaterStart) options_.onLaterStart(activationToken, took);
    }

    // Builds the window; false when the web view cannot be made.
    bool build() {
        files_.allow(app_.paths.renders());
        files_.allow(app_.paths.items());
        files_.allow(app_.paths.defaults());

        WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
            "base-data-directory", (std::string(g_get_user_data_dir()) + "/" + kAppIdentifier).c_str(),
            "base-cache-directory", (std::string(g_get_user_cache_dir()) + "/" + kAppIdentifier).c_str(), nullptr);
        context_ = webkit_web_context_new_with_website_data_manager(data);
        g_object_unref(data);
        webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
        for (const char* scheme : {kPageScheme, kLocalFileScheme}) {
            webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
            webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
        }
        webkit_web_context_register_uri_scheme(context_, kPageScheme, &GtkShell::on_page_request, this, nullptr);
        webkit_web_context_register_uri_scheme(context_, kLocalFileScheme, &GtkShell::on_file_request, this, nullptr);

        webkit_web_context_set_automation_allowed(context_, options_.automation);
        if (options_.automation)
            g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkShell::on_automation_started), this);

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
        g_signal_connect(content, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                         G_CALLBACK(&GtkShell::on_message), this);
        const char* allow[] = {"tarnwick://app/*", nullptr};
        WebKitUserScript* bridge =
            webkit_user_script_new(bridge_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
        webkit_user_content_manager_add_script(content, bridge);
        webkit_user_script_unref(bridge);

        WebKitSettings* settings = webkit_settings_new_with_settings(
            "enable-developer-extras", FALSE, "enable-back-forward-navigation-gestures", FALSE,
            "javascript-can-open-windows-automatically", FALSE, "enable-webgl", TRUE, "enable-2d-canvas-acceleration",
            FALSE, "javascript-can-access-clipboard", TRUE, "enable-write-console-messages-to-stdout", FALSE, nullptr);

        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                             content, "settings", settings, "is-controlled-by-automation",
                                             options_.automation ? TRUE : FALSE, nullptr));
        g_object_unref(content);
        g_object_unref(settings);
        if (!view_) return false;
        g_object_ref_sink(view_);
        webkit_web_view_set_background_color(view_, &kBackground);

        g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), this);
        g_signal_connect(view_, "create", G_CALLBACK(&GtkShell::on_create), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkShell::on_load_changed), this);
        g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkShell::on_web_process_terminated), this);
        g_signal_connect(view_, "button-press-event", G_CALLBACK(&GtkShell::on_button_press), this);
        g_signal_connect(view_, "button-release-event", G_CALLBACK(&GtkShell::on_button_release), this);
        g_signal_connect(view_, "motion-notify-event", G_CALLBACK(&GtkShell::on_motion), this);
        CaretBlinkTimeout::attach(GTK_WIDGET(view_));
        // window.close() and a WebDriver session closing its window end the launcher.
        g_signal_connect_swapped(view_, "close", G_CALLBACK(+[](GtkShell* shell) { shell->window_op(WindowOp::Close); }),
                                 this);

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), kProductName);
        gtk_window_set_role(GTK_WINDOW(window_), "main");
        // No system title bar, but the window keeps its shadow: an empty title bar widget makes
        // GTK draw the frame itself, which under a compositor is only the shadow around the view.
        // Without a compositor the frame is nothing at all (no border, no padding).
        GtkWidget* noTitleBar = gtk_event_box_new();
        gtk_widget_set_no_show_all(noTitleBar, TRUE);  // stays hidden: it takes no room
        gtk_window_set_titlebar(GTK_WINDOW(window_), noTitleBar);
        gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
        gtk_window_set_default_size(GTK_WINDOW(window_), kWidth, kHeight);
        gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
        fit_to_monitor(opening_monitor(), true);
        follow_desktop_scale();
        // The window's own colour shows before the view paints its first frame.
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, "window { background-color: #1A150F; }"
                                        " window.csd decoration { border-radius: 0; }"
                                        " window.solid-csd decoration { padding: 0; box-shadow: none; border: none; }"
                                        , -1, nullptr);
        // For the whole screen: the frame and the empty title bar are nodes of their own.
        gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window_), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
        set_icon_from_page();
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        g_signal_connect(window_, "destroy", G_CALLBACK(&GtkShell::on_destroy), this);

        webkit_web_view_load_uri(view_, (std::string(kPageOrigin) + "/index.html").c_str());
        gtk_widget_show_all(window_);
        gtk_widget_grab_focus(GTK_WIDGET(view_));
        return true;
    }

    int exit_code() const { return exitCode_; }

    // The monitor the window opens on: GTK centres a new window on the pointer's monitor.
    GdkMonitor* opening_monitor() const {
        GdkDisplay* display = gtk_widget_get_display(window_);
        GdkSeat* seat = gdk_display_get_default_seat(display);
        if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr) {
            int x = 0, y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            if (GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y)) return m;
        }
        if (GdkMonitor* m = gdk_display_get_primary_monitor(display)) return m;
        return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
    }

    // The minimum size belongs to the view, so a client-side frame's shadow comes on top of it
    // rather than out of it, and it never asks for more than the monitor's work area (a laptop
    // panel leaves 1366x736 of a 1366x768 screen). A window that would not fit the work area
    // at its usual size opens maximised, with a size that fits for when it is restored.
    void fit_to_monitor(GdkMonitor* monitor, bool opening) {
        monitor_ = monitor;
        int minWidth = kMinWidth, minHeight = kMinHeight;
        GdkRectangle area{};
        if (monitor) gdk_monitor_get_workarea(monitor, &area);
        const bool known = area.width > 0 && area.height > 0;
        if (known) {
            minWidth = std::min(minWidth, area.width);
            minHeight = std::min(minHeight, area.height);
        }
        gtk_widget_set_size_request(GTK_WIDGET(view_), minWidth, minHeight);
        if (opening && known && (kWidth > area.width || kHeight > area.height)) {
            gtk_window_set_default_size(GTK_WINDOW(window_), std::min(kWidth, area.width), std::min(kHeight, area.height));
            gtk_window_maximize(GTK_WINDOW(window_));
        }
        if (opening) {
            g_signal_connect_swapped(gtk_widget_get_screen(window_), "monitors-changed",
                                     G_CALLBACK(+[](GtkShell* shell) { shell->refit(true); }), this);
            g_signal_connect_swapped(window_, "configure-event",
                                     G_CALLBACK(+[](GtkShell* shell) { shell->refit(false); return FALSE; }), this);
        }
    }

    // A new monitor setup, or the window moved onto another monitor: the cap follows.
    void refit(bool monitorsChanged) {
        GdkWindow* surface = gtk_widget_get_window(window_);
        GdkMonitor* now = surface ? gdk_display_get_monitor_at_window(gtk_widget_get_display(window_), surface)
                                  : opening_monitor();
        if (monitorsChanged || now != monitor_) fit_to_monitor(now, false);
    }

    // The desktop's text scaling (GDK_DPI_SCALE, the font resolution of the desktop's settings)
    // makes WebKitGTK zoom the whole page, which then lays out in less than the window (1024x664
    // CSS pixels in 1280x830 at 1.25) and is cut off. The page is drawn for its window's size, so
    // the view's zoom undoes that factor, now and whenever the desktop changes it.
    void follow_desktop_scale() {
        GdkScreen* screen = gtk_widget_get_screen(window_);
        const double resolution = gdk_screen_get_resolution(screen);  // -1 when unknown
        webkit_web_view_set_zoom_level(view_, resolution > 0 ? 96.0 / resolution : 1.0);
        if (!followingScale_) {
            followingScale_ = true;
            g_signal_connect_swapped(screen, "notify::resolution",
                                     G_CALLBACK(+[](GtkShell* shell) { shell->follow_desktop_scale(); }), this);
        }
    }

    // The page's own icon, when it carries one, is the window's too.
    void set_icon_from_page() {
        const EmbeddedAsset* icon = find_asset("art/icon.png");
        if (!icon) return;
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        if (gdk_pixbuf_loader_write(loader, icon->begin, static_cast<gsize>(icon->end - icon->begin), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
        } else {
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
    }

    ~GtkShell() override {
        if (GdkScreen* screen = gdk_screen_get_default()) g_signal_handlers_disconnect_by_data(screen, this);
        if (view_) g_object_unref(view_);
        if (context_) g_object_unref(context_);
    }

private:
    // The page's files. Only the page's own host is served.
    static void on_page_request(WebKitURISchemeRequest* request, gpointer self) {
        std::string raw = path_of(webkit_uri_scheme_request_get_uri(request), std::string(kPageOrigin) + "/");
        auto path = percent_decode(raw);
        const EmbeddedAsset* asset = path ? find_asset(*path) : nullptr;
        if (!asset) return respond_empty(request, 404, "Not Found");
        GBytes* body = g_bytes_new_static(asset->begin, static_cast<gsize>(asset->end - asset->begin));
        respond(request, 200, "OK", body, mime_type_for(asset->path), static_cast<GtkShell*>(self)->csp_);
        g_bytes_unref(body);
    }

    // The local-file protocol: tarnwick-file://localhost/<the absolute path, escaped whole>.
    static void on_file_request(WebKitURISchemeRequest* request, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        std::string raw = path_of(webkit_uri_scheme_request_get_uri(request), std::string(kLocalFileScheme) + "://localhost/");
        auto path = percent_decode(raw);
        auto data = path ? shell->files_.read(*path) : Result<std::string>(fail(kLocalFileRefused));
        if (!data) return respond_empty(request, 403, "Forbidden");
        auto* owned = new std::string(std::move(data.value()));
        GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                  [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
        respond(request, 200, "OK", body, mime_type_for(*path), "");
        g_bytes_unref(body);
    }

    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        // The context stays alive with the reply; the answer is a string made in it.
        JSCContext* js = jsc_value_get_context(value);
        auto answer = [shell, js = static_cast<JSCContext*>(g_object_ref(js)),
                       reply = webkit_script_message_reply_ref(reply)](const Result<Json>& r) {
            std::string text = reply_text(r);
            shell->main_.post([js, reply, text = std::move(text)] {
                JSCValue* v = jsc_value_new_string(js, text.c_str());
                webkit_script_message_reply_return_value(reply, v);
                g_object_unref(v);
                webkit_script_message_reply_unref(reply);
                g_object_unref(js);
            });
        };
        // Only the page's own documents talk to the core; the bridge is injected nowhere
        // else, and this keeps it so should a foreign document ever reach the view.
        const char* uri = webkit_web_view_get_uri(shell->view_);
        if (!uri || std::string(uri).rfind(std::string(kPageOrigin) + "/", 0) != 0) {
            answer(fail("The launcher could not read the page's message."));
            return TRUE;
        }
        if (!jsc_value_is_string(value)) {
            answer(fail("The launcher could not read the page's message."));
            return TRUE;
        }
        char* text = jsc_value_to_string(value);
        auto msg = parse_page_message(text);
        g_free(text);
        if (!msg) {
            answer(fail(msg.error()));
        } else if (msg->isWindowOp) {
            shell->window_op(msg->op);
            answer(Json(nullptr));
        } else {
            // Exactly one answer per call: the router calls `answer` once, here or on a worker.
            shell->router_.call(shell->app_, msg->command, msg->args, answer);
        }
        return TRUE;
    }

    void window_op(WindowOp op) {
        if (!window_) return;
        GtkWindow* w = GTK_WINDOW(window_);
        switch (op) {
            case WindowOp::Minimize: gtk_window_iconify(w); break;
            case WindowOp::ToggleMaximize:
                if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
                else gtk_window_maximize(w);
                break;
            case WindowOp::Close: gtk_widget_destroy(window_); break;
            case WindowOp::StartDragging:
                // The press that started the drag is still held; WebKit has handed it to the
                // page. The window manager gets it once the pointer moves past the drag
                // threshold (on_motion): handing it over at the press would let the window
                // manager take the next press too, and a double press on the title bar would
                // never reach the page.
                dragArmed_ = pressHeld_ && lastPress_.button != 0;
                break;
        }
    }

    void deliver_event(const std::string& text) {
        if (!view_ || !pageReady_) return;
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&args, "{sv}", "message", g_variant_new_string(text.c_str()));
        webkit_web_view_call_async_javascript_function(view_, event_delivery_script(), -1,
                                                       g_variant_builder_end(&args), nullptr, nullptr, nullptr,
                                                       nullptr, nullptr);
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        auto verdict = static_cast<GtkShell*>(self)->navigate(action, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
        if (verdict == LinkAction::Load) webkit_policy_decision_use(decision);
        else webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // window.open: never a second window; a click-started one may go to the system's opener.
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
        static_cast<GtkShell*>(self)->navigate(action, true);
        return nullptr;
    }

    LinkAction navigate(WebKitNavigationAction* action, bool newWindow) {
        Navigation nav;
        nav.url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        nav.newWindow = newWindow;
        nav.userClick = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                        (newWindow && webkit_navigation_action_is_user_gesture(action));
        nav.button = webkit_navigation_action_get_mouse_button(action);
        if (nav.button == 0) nav.button = 1;  // keyboard activation counts as a primary click
        guint mods = webkit_navigation_action_get_modifiers(action);
        nav.control = mods & GDK_CONTROL_MASK;
        nav.shift = mods & GDK_SHIFT_MASK;
        nav.option = mods & GDK_MOD1_MASK;
        nav.command = mods & (GDK_SUPER_MASK | GDK_META_MASK);
        LinkAction verdict = decide_navigation(nav);
        if (verdict == LinkAction::OpenExternal) (void)open_external(nav.url);
        return verdict;
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        if (event == WEBKIT_LOAD_COMMITTED) shell->pageReady_ = true;
        if (event == WEBKIT_LOAD_FINISHED) shell->loadedOnce_ = true;
    }

    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        shell->pageReady_ = false;
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
        if (!shell->loadedOnce_) {
            // The page never came up: the webview cannot run here.
            std::cerr << kLauncherFailure << "\n" << "(the web content process ended before the page loaded)\n";
            shell->exitCode_ = 1;
            gtk_main_quit();
            return;
        }
        // The core's state lives on; a fresh page boots from it.
        webkit_web_view_reload(view);
    }

    static gboolean on_button_press(GtkWidget*, GdkEventButton* e, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        if (e->type == GDK_BUTTON_PRESS) {
            shell->lastPress_ = {e->button, e->x_root, e->y_root, e->time};
            shell->pressHeld_ = true;
            shell->dragArmed_ = false;
        }
        return FALSE;
    }

    static gboolean on_button_release(GtkWidget*, GdkEventButton* e, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        if (e->button == shell->lastPress_.button) shell->pressHeld_ = shell->dragArmed_ = false;
        return FALSE;
    }

    static gboolean on_motion(GtkWidget* widget, GdkEventMotion* e, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        if (!shell->dragArmed_ || !shell->window_) return FALSE;
        const Press& p = shell->lastPress_;
        if (!gtk_drag_check_threshold(widget, static_cast<gint>(p.x), static_cast<gint>(p.y), static_cast<gint>(e->x_root),
                                      static_cast<gint>(e->y_root)))
            return FALSE;
        shell->dragArmed_ = false;
        gtk_window_begin_move_drag(GTK_WINDOW(shell->window_), static_cast<gint>(p.button), static_cast<gint>(p.x),
                                   static_cast<gint>(p.y), e->time);
        return FALSE;
    }

    static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self) {
        return static_cast<GtkShell*>(self)->view_;
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, kProductName);
        int major = 0, minor = 0, micro = 0;
        std::sscanf(kVersion, "%d.%d.%d", &major, &minor, &micro);
        webkit_application_info_set_version(info, major, minor, micro);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShell::on_create_web_view), self);
    }

    static void on_destroy(GtkWidget*, gpointer self) {
        auto* shell = static_cast<GtkShell*>(self);
        shell->window_ = nullptr;
        gtk_main_quit();
    }

    struct Press {
        guint button = 0;
        double x = 0, y = 0;
        guint32 time = 0;
    };

    App& app_;
    const CommandRouter& router_;
    ShellOptions options_;
    MainQueue main_;
    LocalFileScope files_;
    const std::string csp_ = content_security_policy();
    WebKitWebContext* context_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GtkWidget* window_ = nullptr;
    Press lastPress_;
    GdkMonitor* monitor_ = nullptr;  // the one the size limits were last fitted to
    bool followingScale_ = false;
    // Main thread only: the press is still down, and the page asked to drag with it.
    bool pressHeld_ = false;
    bool dragArmed_ = false;
    bool pageReady_ = false;
    bool loadedOnce_ = false;
    int exitCode_ = 0;
};

std::string instance_folder() {
    // Private to the user; GLib falls back to the cache folder without a runtime folder.
    return g_get_user_runtime_dir();
}

}  // namespace

int run_window(App& app, const CommandRouter& router, const ShellOptions& options) {
    // The guard comes first: a second start needs no display to bring the first forward. It
    // passes on the desktop's activation token, without which Wayland keeps the focus where it is.
    InstanceGuardOptions guardOptions;
    guardOptions.activationToken = activation_token_from_environment();
    auto guard = InstanceGuard::acquire(instance_folder(), kInstanceName, guardOptions);
    if (guard && (*guard)->role() == InstanceGuard::Role::Secondary) return 0;
    if (!guard) {
        const bool running = guard.error().find("already running") != std::string::npos;
        std::cerr << guard.error() << "\n";
        if (running) return 1;
        // Without a usable socket folder the launcher still starts, only without the guard.
    }

    apply_rendering_defaults();
    // The program name is the Wayland application id, by which docks find the desktop entry
    // (net.tarnwick.launcher.desktop) and its icon; X11 desktops match the entry's
    // StartupWMClass against the window's class, which stays as it was.
    g_set_prgname(kAppIdentifier);
    g_set_application_name(kProductName);
    if (!gtk_init_check(nullptr, nullptr)) {
        std::cerr << kLauncherFailure << "\n" << "(no display could be opened)\n";
        return 1;
    }
    gdk_set_program_class(kWindowClass);  // after start-up, which sets it from the program name

    auto shell = std::make_unique<GtkShell>(app, router, options);
    app.platform = shell.get();
    app.events = shell.get();

    guint watch = 0;
    if (guard) {
        InstanceGuard* g = guard->get();
        GtkShell* s = shell.get();
        struct Watch {
            InstanceGuard* guard;
            GtkShell* shell;
        };
        watch = g_unix_fd_add_full(
            G_PRIORITY_DEFAULT, g->listen_fd(), G_IO_IN,
            [](gint, GIOCondition, gpointer data) -> gboolean {
                auto* w = static_cast<Watch*>(data);
                w->guard->serve_one([w](const std::string& token) { w->shell->present_for_later_start(token); });
                return G_SOURCE_CONTINUE;
            },
            new Watch{g, s}, [](gpointer data) { delete static_cast<Watch*>(data); });
    }

    if (!shell->build()) {
        std::cerr << kLauncherFailure << "\n" << "(the web view could not be created)\n";
        return 1;
    }
    gtk_main();
    if (watch) g_source_remove(watch);
    int code = shell->exit_code();
    // Left alive: tasks still running may answer or report through it until the process ends.
    (void)shell.release();
    return code;
}

}  // namespace tw
