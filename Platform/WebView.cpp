// The web views' side in the platform layer: the views themselves, with GTK
// and WebKitGTK, live in a module (WebKitView.cpp) loaded when the first view
// is made. A module that cannot be loaded (missing, or one of its libraries
// missing) makes no view, as a toolkit that cannot start makes none.
#include "platform/WebView.h"

#include "PlatformInternal.h"
#include "WebViewModule.h"
#include "platform/LoadedModule.h"
#include "platform/Platform.h"

#include <SDL.h>

#include <vector>

namespace platform {
namespace {

std::string& ModulePath() {
    static std::string path = DRIVON_WEBVIEW_MODULE;
    return path;
}

// Every module loaded, kept for the rest of the run: the toolkit cannot be
// unloaded. The list is never destroyed, so that no exit handler unloads
// them either.
std::vector<std::unique_ptr<LoadedModule<WebViewModuleCalls>>>& LoadedModules() {
    static auto* loaded = new std::vector<std::unique_ptr<LoadedModule<WebViewModuleCalls>>>();
    return *loaded;
}
// The one in use.
const WebViewModuleCalls* g_module = nullptr;
std::string g_loadedPath;
// The last module file that could not be loaded: it is not tried again.
std::string g_failedPath;

void GameWindowPosition(Window* window, int* x, int* y) {
    if (SDL_Window* game = NativeWindow(window)) SDL_GetWindowPosition(game, x, y);
}

bool HasEveryCall(const WebViewModuleCalls& calls) {
    return calls.create && calls.pump && calls.started && calls.count;
}

const WebViewModuleCalls* LoadModule() {
    const std::string& path = ModulePath();
    if (g_module && path == g_loadedPath) return g_module;
    if (path == g_failedPath) {
        SetLastError("the web view's module could not be loaded from " + path);
        return nullptr;
    }
    std::string error;
    std::unique_ptr<LoadedModule<WebViewModuleCalls>> loaded = LoadedModule<WebViewModuleCalls>::Load(
        path, DRIVON_WEBVIEW_MODULE_ENTRY, "the web view's module", &HasEveryCall, error);
    if (!loaded) {
        g_failedPath = path;
        SetLastError(error);
        return nullptr;
    }
    g_module = &loaded->calls();
    LoadedModules().push_back(std::move(loaded));
    g_loadedPath = path;
    return g_module;
}

} // namespace

std::unique_ptr<WebView> WebView::Create(Window* gameWindow) {
    const WebViewModuleCalls* module = LoadModule();
    if (!module) return nullptr;
    std::string error;
    std::unique_ptr<WebView> view(module->create(gameWindow, &GameWindowPosition, &error));
    if (!view) SetLastError(error);
    return view;
}

void PumpWebViews() {
    if (g_module) g_module->pump();
}

bool WebViewsStarted() { return g_module && g_module->started(); }
int WebViewCount() { return g_module ? g_module->count() : 0; }

void SetWebViewModule(const std::string& path) { ModulePath() = path.empty() ? DRIVON_WEBVIEW_MODULE : path; }

} // namespace platform
