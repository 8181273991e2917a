// The web views over GTK and WebKitGTK, built as the module that the
// platform layer loads when the first view is made (WebViewModule.h).
#include "WebViewModule.h"
#include "platform/WebView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

// Set once by StartToolkit; PumpViews does nothing until then, so GTK's main context is not run
// before GTK is up.
bool g_started = false;
bool g_startFailed = false;

// The widget itself when it is exactly a button (not a kind of button),
// else the first such among its children, depth first; null when none.
GtkWidget* FirstButton(GtkWidget* widget) {
    if (!widget) return nullptr;
    if (G_OBJECT_TYPE(widget) == GTK_TYPE_BUTTON) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* child = children; child && !found; child = child->next) found = FirstButton(GTK_WIDGET(child->data));
    g_list_free(children);
    return found;
}

class GtkWebView;
// The constructor adds to this list and the destructor takes from it; the list does not own the
// views.
std::vector<GtkWebView*>& LiveViews() {
    static std::vector<GtkWebView*> views;
    return views;
}

bool StartToolkit(std::string* error) {
    if (g_started) return true;
    if (g_startFailed) {
        *error = "the web view's toolkit could not open the display";
        return false;
    }
    // The view's window must share the game window's display server.
    gdk_set_allowed_backends("x11,wayland");
    // gtk_init_check reports a missing display by returning false, where gtk_init would end the
    // process. The allowed backends must be named before this call, since it opens the display.
    if (!gtk_init_check(nullptr, nullptr)) {
        g_startFailed = true;
        *error = "the web view's toolkit could not open the display";
        return false;
    }
    g_started = true;
    return true;
}

// A text field of the page has the keyboard (inputs that take text, text
// areas and editable elements).
constexpr const char* kFocusScript =
    "(function(){var e=document.activeElement;if(!e)return 0;var t=(e.tagName||'').toUpperCase();"
    "if(t=='TEXTAREA'||e.isContentEditable)return 1;"
    "if(t=='INPUT')return /^(button|submit|reset|checkbox|radio|image|file|range|color|hidden)$/i.test(e.type||'')?0:1;"
    "return 0;})()";

// One run of Evaluate, passed as raw user data from callback to callback. It lives on the heap and
// is deleted at one of two ends: in EvaluateNext once each expression has a value, or in
// EvaluationStep when the run was cancelled or the view is gone.
struct Evaluation {
    // Shared with the view, so it can still be read after the view is deleted; the view pointer
    // below must not be used once it is false.
    std::shared_ptr<bool> alive;
    WebKitWebView* view = nullptr;
    std::vector<std::string> expressions;
    // Its length is also the index of the next expression to run.
    std::vector<std::string> values;
    std::function<void(const std::vector<std::string>&)> done;
    GCancellable* cancellable = nullptr;
};

void EvaluateNext(Evaluation* evaluation);

void EvaluationStep(GObject* source, GAsyncResult* result, gpointer data) {
    auto* evaluation = static_cast<Evaluation*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    std::string text;
    if (value) {
        // Other kinds of result, and a script that failed, leave the text empty, so that each
        // value stays at the index of its expression. The number 1 becomes "1".
        if (jsc_value_is_string(value) || jsc_value_is_number(value)) {
            char* raw = jsc_value_to_string(value);
            if (raw) text = raw;
            g_free(raw);
        }
        g_object_unref(value);
    }
    const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error) g_error_free(error);
    // done is not called here, since what it captured may belong to the deleted view.
    if (cancelled || !*evaluation->alive) {
        g_object_unref(evaluation->cancellable);
        delete evaluation;
        return;
    }
    evaluation->values.push_back(std::move(text));
    EvaluateNext(evaluation);
}

// With two expressions, zero values starts the first, one value the second, and two values end the
// run. An empty list ends at once, so done is then called inside Evaluate itself.
void EvaluateNext(Evaluation* evaluation) {
    if (evaluation->values.size() == evaluation->expressions.size()) {
        // done and the values are moved out and the run is deleted before the callback, so
        // whatever done does, the freed run is not touched afterwards.
        auto done = std::move(evaluation->done);
        const std::vector<std::string> values = std::move(evaluation->values);
        g_object_unref(evaluation->cancellable);
        delete evaluation;
        if (done) done(values);
        return;
    }
    const std::string& expression = evaluation->expressions[evaluation->values.size()];
    webkit_web_view_evaluate_javascript(evaluation->view, expression.c_str(), -1, nullptr, nullptr,
                                        evaluation->cancellable, &EvaluationStep, evaluation);
}

// A borderless GTK window laid over the game window, holding the page, a loading label, a spinner
// and a close button in one fixed container. The signal handlers get the bare object pointer, so
// the destructor must disconnect them before the widgets go. Script results come back later
// through the main context, and m_alive and m_cancellable stop the runs of Evaluate that outlast
// the view.
class GtkWebView : public WebView {
public:
    GtkWebView(Window* gameWindow, WindowPositionFn windowPosition)
        : m_gameWindow(gameWindow), m_windowPosition(windowPosition), m_alive(std::make_shared<bool>(true)) {
        // Nothing the page keeps (cookies, caches, form data) goes to disk.
        m_context = webkit_web_context_new_ephemeral();
        m_cancellable = g_cancellable_new();
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_decorated(GTK_WINDOW(m_window), FALSE);
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(m_window), TRUE);
        gtk_window_set_title(GTK_WINDOW(m_window), "Drivon");
        g_signal_connect(m_window, "delete-event", G_CALLBACK(&GtkWebView::OnDelete), this);
        m_fixed = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(m_window), m_fixed);

        m_view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(m_context));
        WebKitSettings* settings = webkit_web_view_get_settings(m_view);
        // window.open reaches the "create" signal, which refuses it.
        webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        g_signal_connect(m_view, "decide-policy", G_CALLBACK(&GtkWebView::OnDecidePolicy), this);
        g_signal_connect(m_view, "create", G_CALLBACK(&GtkWebView::OnCreate), this);
        g_signal_connect(m_view, "load-changed", G_CALLBACK(&GtkWebView::OnLoadChanged), this);
        g_signal_connect(m_view, "load-failed", G_CALLBACK(&GtkWebView::OnLoadFailed), this);
        g_signal_connect(m_view, "load-failed-with-tls-errors", G_CALLBACK(&GtkWebView::OnTlsErrors), this);
        g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(&GtkWebView::OnProcessEnded), this);
        gtk_fixed_put(GTK_FIXED(m_fixed), GTK_WIDGET(m_view), 0, 0);

        m_label = gtk_label_new("");
        gtk_label_set_xalign(GTK_LABEL(m_label), 0.0f);
        gtk_fixed_put(GTK_FIXED(m_fixed), m_label, 0, 0);
        m_spinner = gtk_spinner_new();
        gtk_fixed_put(GTK_FIXED(m_fixed), m_spinner, 0, 0);
        m_close = gtk_button_new_with_label("X");
        gtk_button_set_relief(GTK_BUTTON(m_close), GTK_RELIEF_NONE);
        g_signal_connect(m_close, "clicked", G_CALLBACK(&GtkWebView::OnCloseClicked), this);
        gtk_fixed_put(GTK_FIXED(m_fixed), m_close, 0, 0);
        LiveViews().push_back(this);
    }

    ~GtkWebView() override {
        *m_alive = false;
        LiveViews().erase(std::remove(LiveViews().begin(), LiveViews().end(), this), LiveViews().end());
        // Pending evaluations are cancelled; each holds its own reference to the cancellable, so
        // their callbacks can still finish and free their runs after the view is gone.
        g_cancellable_cancel(m_cancellable);
        // The dialogs are destroyed with their parent window, and their handler must not reach
        // this object by then.
        for (GtkWidget* dialog : m_dialogs) g_signal_handlers_disconnect_by_data(dialog, this);
        g_signal_handlers_disconnect_by_data(m_view, this);
        g_signal_handlers_disconnect_by_data(m_close, this);
        g_signal_handlers_disconnect_by_data(m_window, this);
        // The handlers are already disconnected, so a load stopped here does not report a failure
        // to the events.
        webkit_web_view_stop_loading(m_view);
        gtk_widget_destroy(m_window);
        g_object_unref(m_cancellable);
        g_object_unref(m_context);
    }

    void SetEvents(WebViewEvents events) override { m_events = std::move(events); }

    void SetLayout(const WebViewLayout& layout) override {
        m_layout = layout;
        const auto place = [this](GtkWidget* widget, const WebRect& r) {
            gtk_fixed_move(GTK_FIXED(m_fixed), widget, r.x, r.y);
            // GTK takes -1 as no request, so sizes are raised to at least 1.
            gtk_widget_set_size_request(widget, std::max(r.width, 1), std::max(r.height, 1));
        };
        place(GTK_WIDGET(m_view), layout.page);
        place(m_label, layout.label);
        place(m_spinner, layout.spinner);
        place(m_close, layout.closeButton);
        gtk_widget_set_size_request(m_fixed, std::max(layout.frame.width, 1), std::max(layout.frame.height, 1));
        gtk_window_resize(GTK_WINDOW(m_window), std::max(layout.frame.width, 1), std::max(layout.frame.height, 1));
        // Forgets the last place, so that Follow moves the window even if the new frame comes to
        // the same point.
        m_placedX = m_placedY = -1 << 30;
        Follow();
    }

    void SetLoadingText(const std::string& text) override { gtk_label_set_text(GTK_LABEL(m_label), text.c_str()); }

    void SetCloseImage(const std::string& path) override {
        GError* error = nullptr;
        GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), &error);
        if (!picture) {
            if (error) g_error_free(error);
            return;
        }
        GtkWidget* image = gtk_image_new_from_pixbuf(picture);
        g_object_unref(picture);
        gtk_button_set_label(GTK_BUTTON(m_close), nullptr);
        gtk_button_set_image(GTK_BUTTON(m_close), image);
        // Without this, the desktop's setting for button images could keep the picture hidden.
        gtk_button_set_always_show_image(GTK_BUTTON(m_close), TRUE);
    }

    void ShowLoading(bool shown) override {
        m_loadingShown = shown;
        if (!m_shown) return;
        gtk_widget_set_visible(m_label, shown);
        gtk_widget_set_visible(m_spinner, shown);
        if (shown)
            gtk_spinner_start(GTK_SPINNER(m_spinner));
        else
            gtk_spinner_stop(GTK_SPINNER(m_spinner));
    }

    // The file is not read here; OnTlsErrors opens it when a certificate fails, and an empty path
    // leaves such a failure to WebKit.
    void SetTrustedAuthorities(const std::string& pemFile) override { m_authorities = pemFile; }

    void Show() override {
        // This shows the label and spinner as well, so ShowLoading has to run afterwards to put
        // them back to the state asked for. m_shown must be set before that, since both
        // ShowLoading and Follow return early without it.
        gtk_widget_show_all(m_window);
        gtk_window_set_keep_above(GTK_WINDOW(m_window), TRUE);
        m_shown = true;
        ShowLoading(m_loadingShown);
        Follow();
        gtk_window_present(GTK_WINDOW(m_window));
    }

    void Hide() override {
        m_shown = false;
        gtk_widget_hide(m_window);
    }

    void Load(const std::string& url) override {
        // OnProcessEnded falls back to this address when the view has none. Clearing the flag
        // gives each new load its own single reload.
        m_requested = url;
        m_reloadedAfterEnd = false;
        webkit_web_view_load_uri(m_view, url.c_str());
    }
    void StopLoading() override { webkit_web_view_stop_loading(m_view); }
    void GoBack() override {
        if (webkit_web_view_can_go_back(m_view)) webkit_web_view_go_back(m_view);
    }
    void GoForward() override {
        if (webkit_web_view_can_go_forward(m_view)) webkit_web_view_go_forward(m_view);
    }

    // Runs the expressions in turn and hands done one text for each, later and from the main
    // context, unless the view ends first. The expressions are copied, so the caller's list need
    // not outlive the call.
    void Evaluate(const std::vector<std::string>& expressions,
                  std::function<void(const std::vector<std::string>&)> done) override {
        auto* evaluation = new Evaluation;
        evaluation->alive = m_alive;
        evaluation->view = m_view;
        evaluation->expressions = expressions;
        evaluation->done = std::move(done);
        evaluation->cancellable = G_CANCELLABLE(g_object_ref(m_cancellable));
        EvaluateNext(evaluation);
    }

    void Alert(const std::string& text, const std::string& button) override {
        // The %s format keeps percent signs in the text from being read as directives. The call
        // does not wait for an answer; OnAlertResponse removes the dialog when one comes.
        GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(m_window), GTK_DIALOG_DESTROY_WITH_PARENT,
                                                   GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", text.c_str());
        gtk_dialog_add_button(GTK_DIALOG(dialog), button.c_str(), GTK_RESPONSE_OK);
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        m_dialogs.push_back(dialog);
        g_signal_connect(dialog, "response", G_CALLBACK(&GtkWebView::OnAlertResponse), this);
        gtk_widget_show_all(dialog);
    }

    // Emits the same signal as a click, so closePressed comes only after OnCloseClicked's script
    // has answered.
    void PressClose() override { gtk_button_clicked(GTK_BUTTON(m_close)); }

    void Redraw() override {
        gtk_widget_queue_draw(GTK_WIDGET(m_view));
        gtk_widget_queue_draw(m_close);
    }

    const void* FindButton() const override { return FirstButton(m_window); }

    std::string Url() const override {
        const char* uri = webkit_web_view_get_uri(m_view);
        return uri ? uri : "";
    }
    bool IsShown() const override { return m_shown; }

    // Keeps the view over the game window where it moved to.
    void Follow() {
        if (!m_shown) return;
        int x = 0, y = 0;
        if (m_gameWindow && m_windowPosition) m_windowPosition(m_gameWindow, &x, &y);
        // With the game window at (100, 50) and a frame at (20, 30), the view goes to (120, 80).
        x += m_layout.frame.x;
        y += m_layout.frame.y;
        if (x == m_placedX && y == m_placedY) return;
        m_placedX = x;
        m_placedY = y;
        gtk_window_move(GTK_WINDOW(m_window), x, y);
    }

private:
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
        // The window system's close works as the close button.
        static_cast<GtkWebView*>(data)->PressClose();
        // TRUE keeps GTK from destroying the window, which the object still uses.
        return TRUE;
    }

    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
        auto* self = static_cast<GtkWebView*>(data);
        // Requests for a new window are refused here and in OnCreate; both report through
        // newWindowRefused.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            if (self->m_events.newWindowRefused) self->m_events.newWindowRefused();
            return TRUE;
        }
        // FALSE leaves other decisions, such as those on responses, to WebKit's default.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        const std::string url = uri ? uri : "";
        // A copy of the shared pointer, because the handler may delete the view and self with it.
        const std::shared_ptr<bool> alive = self->m_alive;
        const bool go = !self->m_events.navigation || self->m_events.navigation(url);
        if (!*alive) return TRUE;  // the handler ended the view: WebKit drops the decision
        if (go)
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer data) {
        auto* self = static_cast<GtkWebView*>(data);
        if (self->m_events.newWindowRefused) self->m_events.newWindowRefused();
        return nullptr;
    }

    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<GtkWebView*>(data);
        // WebKit also signals a finished load after a failed one; m_failed, set by OnLoadFailed,
        // keeps such a load from being reported as loaded.
        if (event == WEBKIT_LOAD_STARTED) self->m_failed = false;
        if (event != WEBKIT_LOAD_FINISHED || self->m_failed) return;
        self->m_reloadedAfterEnd = false;
        const char* uri = webkit_web_view_get_uri(view);
        if (self->m_events.loaded) self->m_events.loaded(uri ? uri : "");
    }

    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
        auto* self = static_cast<GtkWebView*>(data);
        self->m_failed = true;
        // A load stopped on request or interrupted by a policy decision is marked as cancelled, so
        // the handler can tell it from a real failure.
        const bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                               g_error_matches(error, WEBKIT_POLICY_ERROR,
                                               WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
        if (self->m_events.failed) self->m_events.failed(uri ? uri : "", cancelled);
        return TRUE;  // no error page of WebKit's own
    }

    // A certificate the system does not trust is accepted for its host when
    // it chains to the configured authorities; otherwise the load fails.
    static gboolean OnTlsErrors(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                                gpointer data) {
        auto* self = static_cast<GtkWebView*>(data);
        if (self->m_authorities.empty() || !uri) return FALSE;
        GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
        if (!parsed) return FALSE;
        // Copied because the text belongs to parsed, which is released below.
        const std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
        const int port = g_uri_get_port(parsed);
        g_uri_unref(parsed);
        GTlsDatabase* database = g_tls_file_database_new(self->m_authorities.c_str(), nullptr);
        if (!database) return FALSE;
        // g_uri_get_port gives -1 when the address names no port, and 443 is used then.
        GSocketConnectable* identity = g_network_address_new(host.c_str(), static_cast<guint16>(port > 0 ? port : 443));
        const GTlsCertificateFlags flags = g_tls_database_verify_chain(
            database, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity, nullptr,
            G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
        g_object_unref(identity);
        g_object_unref(database);
        // No flag set means that the chain leads to an authority in the file and that the
        // certificate fits the host.
        if (flags != 0 || host.empty()) return FALSE;
        webkit_web_context_allow_tls_certificate_for_host(self->m_context, certificate, host.c_str());
        // The exception counts only for later loads, so the address is requested again.
        webkit_web_view_load_uri(view, uri);
        return TRUE;
    }

    // The page runs in a process of the toolkit's own; when that process
    // ends (it crashed, or the system ended it), the view is left blank and
    // nothing of the page happens any more. The page is loaded again, once
    // until a load finishes; when it ends again first, its load failed.
    static void OnProcessEnded(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
        auto* self = static_cast<GtkWebView*>(data);
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
        const char* uri = webkit_web_view_get_uri(view);
        const std::string current = uri ? uri : "";
        // If the process ended before the view had an address, the one given to Load is used.
        const std::string url = current.empty() || current == "about:blank" ? self->m_requested : current;
        if (url.empty()) return;
        if (!self->m_reloadedAfterEnd) {
            self->m_reloadedAfterEnd = true;
            webkit_web_view_load_uri(view, url.c_str());
            return;
        }
        if (self->m_events.failed) self->m_events.failed(url, false);
    }

    static void OnCloseClicked(GtkButton*, gpointer data) {
        auto* self = static_cast<GtkWebView*>(data);
        // The lambda may hold the bare pointer: EvaluationStep drops the run without calling it
        // once the view is gone.
        self->Evaluate({kFocusScript}, [self](const std::vector<std::string>& values) {
            const bool focused = !values.empty() && values[0] == "1";
            if (self->m_events.closePressed) self->m_events.closePressed(focused);
        });
    }

    static void OnAlertResponse(GtkDialog* dialog, gint, gpointer data) {
        auto* self = static_cast<GtkWebView*>(data);
        auto& dialogs = self->m_dialogs;
        const auto found = std::find(dialogs.begin(), dialogs.end(), GTK_WIDGET(dialog));
        // Taken off the list before it is destroyed, so the destructor does not touch a dead
        // widget.
        if (found != dialogs.end()) dialogs.erase(found);
        gtk_widget_destroy(GTK_WIDGET(dialog));
    }

    Window* m_gameWindow;
    WindowPositionFn m_windowPosition;
    std::shared_ptr<bool> m_alive;
    WebKitWebContext* m_context = nullptr;
    GCancellable* m_cancellable = nullptr;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_fixed = nullptr;
    WebKitWebView* m_view = nullptr;
    GtkWidget* m_label = nullptr;
    GtkWidget* m_spinner = nullptr;
    GtkWidget* m_close = nullptr;
    std::vector<GtkWidget*> m_dialogs;
    WebViewEvents m_events;
    WebViewLayout m_layout;
    std::string m_authorities;
    std::string m_requested;  // the address last given to Load
    bool m_reloadedAfterEnd = false;
    bool m_shown = false;
    bool m_loadingShown = false;
    bool m_failed = false;
    int m_placedX = -1 << 30;
    int m_placedY = -1 << 30;
};

// Whoever receives the view has to delete it, as LiveViews does not own it. On failure the result
// is null and the reason is written through error, which must not be null.
WebView* CreateView(Window* gameWindow, WindowPositionFn windowPosition, std::string* error) {
    if (!StartToolkit(error)) return nullptr;
    return new GtkWebView(gameWindow, windowPosition);
}

// GTK's main loop is not run here as a whole, so queued page events, clicks and script results are
// delivered while this iterates the context; it has to be called regularly.
void PumpViews() {
    if (!g_started) return;
    for (GtkWebView* view : std::vector<GtkWebView*>(LiveViews())) view->Follow();
    // A bounded number of ready sources: a busy page cannot hold the frame.
    for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

bool Started() { return g_started; }
int ViewCount() { return static_cast<int>(LiveViews().size()); }

// The order must match the fields of WebViewModuleCalls.
const WebViewModuleCalls kCalls = {&CreateView, &PumpViews, &Started, &ViewCount};

} // namespace
} // namespace platform

// C linkage keeps the name unmangled and default visibility exports it, so a loader can find it by
// name. The table it returns is static and stays valid while the module is loaded.
extern "C" __attribute__((visibility("default"))) const platform::WebViewModuleCalls* drivon_webview_module() {
    return &platform::kCalls;
}
