// The web views' side in the platform layer: the views themselves, with GTK
// and WebKitGTK, live in a module (WebKitView.cpp) loaded when the first view
// is made. A module that cannot be loaded (missing, or one of its libraries
// missing) makes no view, as a toolkit that cannot start makes none.
#include "platform/WebView.h"

#include "PlatformInternal.h"
#include "WebViewModule.h"
#include "platform/Platform.h"

#include <SDL.h>
#include <dlfcn.h>

namespace platform {
namespace {

std::string& ModulePath() {
    static std::string path = DRIVON_WEBVIEW_MODULE;
    return path;
}

const WebViewModuleCalls* g_module = nullptr;
std::string g_loadedPath;
// The last module file that could not be loaded: it is not tried again.
std::string g_failedPath;

void GameWindowPosition(Window* window, int* x, int* y) {
    if (SDL_Window* game = NativeWindow(window)) SDL_GetWindowPosition(game, x, y);
}

const WebViewModuleCalls* LoadModule() {
    const std::string& path = ModulePath();
    if (g_module && path == g_loadedPath) return g_module;
    if (path == g_failedPath) {
        SetLastError("the web view's module could not be loaded from " + path);
        return nullptr;
    }
    // Kept loaded for the rest of the run: the toolkit cannot be unloaded.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        g_failedPath = path;
        SetLastError("the web view's module could not be loaded from " + path + ": " + (why ? why : "unknown"));
        return nullptr;
    }
    using Entry = const WebViewModuleCalls* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, DRIVON_WEBVIEW_MODULE_ENTRY));
    const WebViewModuleCalls* calls = entry ? entry() : nullptr;
    if (!calls || !calls->create || !calls->pump || !calls->started || !calls->count) {
        dlclose(handle);
        g_failedPath = path;
        SetLastError("the web view's module " + path + " is not one of this program's");
        return nullptr;
    }
    g_module = calls;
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
