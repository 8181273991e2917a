#pragma once
// A web page in a top-level window of the game's own (GTK and WebKitGTK):
// a bar with a loading label, a spinner and a close button over the page.
// SDL owns the game window and neither toolkit embeds in the other, so the
// view is a separate window kept above the game window while shown and
// moved with it. The toolkit and its libraries are loaded (a module of the
// platform layer's own) and started on the first view made; a program that
// never makes one never loads them. Its events are delivered from
// PumpWebViews, which the main loop calls once per pass and which never
// blocks. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Window;

struct WebRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where things go: the view's frame relative to the game window's top left,
// and each part's place inside the frame (top-left origin).
struct WebViewLayout {
    WebRect frame;
    WebRect page;
    WebRect label;
    WebRect spinner;
    WebRect closeButton;
};

struct WebViewEvents {
    // A navigation of the page or one of its frames is about to start;
    // false stops it (nothing is fetched).
    std::function<bool(const std::string& url)> navigation;
    // The page finished loading.
    std::function<void(const std::string& url)> loaded;
    // A load failed; cancelled is true for a load stopped on purpose.
    std::function<void(const std::string& url, bool cancelled)> failed;
    // The close button was pressed; textFieldFocused tells whether a text
    // field of the page had the keyboard.
    std::function<void(bool textFieldFocused)> closePressed;
    // The page asked for a new window, which it did not get.
    std::function<void()> newWindowRefused;
};

class WebView {
public:
    // Null when the toolkit cannot be loaded or cannot start (no display);
    // LastError() says why.
    // gameWindow: the window the view is placed over and follows (may be null).
    static std::unique_ptr<WebView> Create(Window* gameWindow);
    virtual ~WebView() = default;

    virtual void SetEvents(WebViewEvents events) = 0;
    virtual void SetLayout(const WebViewLayout& layout) = 0;
    // The loading label's text (UTF-8) and the close button's picture file
    // (a plain "X" button when it cannot be read).
    virtual void SetLoadingText(const std::string& text) = 0;
    virtual void SetCloseImage(const std::string& path) = 0;
    // Shows or hides the spinner and the label together.
    virtual void ShowLoading(bool shown) = 0;
    // PEM file of authorities the page's https certificates may chain to,
    // besides the system's; empty: the system's only.
    virtual void SetTrustedAuthorities(const std::string& pemFile) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Load(const std::string& url) = 0;
    virtual void StopLoading() = 0;
    // The previous and the next page of the view's history (nothing when
    // there is none).
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    // Evaluates script expressions of the page in order and hands their
    // values as text (empty for a value that is not a string or number, or
    // an expression that fails) to done, from a later pump.
    virtual void Evaluate(const std::vector<std::string>& expressions,
                          std::function<void(const std::vector<std::string>&)> done) = 0;
    // A warning dialog over the view with one button; its end does nothing.
    virtual void Alert(const std::string& text, const std::string& button) = 0;
    // Marks the page and the close button for drawing anew.
    virtual void Redraw() = 0;
    // Presses the close button as the player's click does.
    virtual void PressClose() = 0;
    // The first widget that is exactly a button, depth first from the view's
    // window: the bar's close button (a page's own buttons are no widgets of
    // the toolkit). Null when there is none. The handle is only compared.
    virtual const void* FindButton() const = 0;
    // The page's current address.
    virtual std::string Url() const = 0;
    virtual bool IsShown() const = 0;
};

// Delivers the toolkit's pending events without waiting; does nothing when
// no view was ever made.
void PumpWebViews();
// True once the toolkit was started by a view.
bool WebViewsStarted();
// The views that exist now.
int WebViewCount();
// The module file the views are made from, loaded by the next view made;
// empty: the one built with the program. Tests name another (a missing one).
// A module once loaded stays loaded, and its views' events are delivered.
void SetWebViewModule(const std::string& path);

} // namespace platform
