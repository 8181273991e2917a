#pragma once
// What the web views' module (WebKitView.cpp, built as a loadable module
// with WebKitGTK and GTK) hands the platform layer that loads it
// (WebView.cpp): the toolkit and its libraries come into the process only
// when the first view is made, so a game that never opens a page does not
// carry them. Both sides are built together, from this one header.
#include <string>

namespace platform {

class Window;
class WebView;

// Where the game window stands on the screen, in screen pixels.
using WindowPositionFn = void (*)(Window* window, int* x, int* y);

struct WebViewModuleCalls {
    // Makes a view, starting the toolkit on the first; null when the toolkit
    // cannot start, with the reason in error.
    WebView* (*create)(Window* gameWindow, WindowPositionFn windowPosition, std::string* error);
    void (*pump)();
    bool (*started)();
    int (*count)();
};

} // namespace platform

// The module's one exported entry.
#define DRIVON_WEBVIEW_MODULE_ENTRY "drivon_webview_module"
extern "C" const platform::WebViewModuleCalls* drivon_webview_module();
