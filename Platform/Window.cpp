#include "platform/Platform.h"
#include "PlatformInternal.h"

#include <SDL.h>

namespace platform {

class Window {
public:
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

Window* CreateGLWindow(const WindowDesc& desc) {
    if (!Init()) return nullptr;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (desc.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;

    auto* out = new Window;
    out->window = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   desc.width, desc.height, flags);
    if (!out->window) {
        SetLastError(std::string("window creation failed: ") + SDL_GetError());
        delete out;
        return nullptr;
    }
    out->context = SDL_GL_CreateContext(out->window);
    if (!out->context) {
        SetLastError(std::string("OpenGL context creation failed: ") + SDL_GetError());
        SDL_DestroyWindow(out->window);
        delete out;
        return nullptr;
    }
    SDL_GL_MakeCurrent(out->window, out->context);
    SDL_GL_SetSwapInterval(desc.swapInterval);
    return out;
}

SDL_Window* NativeWindow(Window* window) { return window ? window->window : nullptr; }

void DestroyWindow(Window* window) {
    if (!window) return;
    if (window->context) SDL_GL_DeleteContext(window->context);
    if (window->window) SDL_DestroyWindow(window->window);
    delete window;
}

void MakeCurrent(Window* window) {
    if (window) SDL_GL_MakeCurrent(window->window, window->context);
}

void Present(Window* window) {
    if (window) SDL_GL_SwapWindow(window->window);
}

void GetWindowSize(const Window* window, int& width, int& height) {
    width = height = 0;
    if (window) SDL_GetWindowSize(window->window, &width, &height);
}

void GetDrawableSize(const Window* window, int& width, int& height) {
    width = height = 0;
    if (window) SDL_GL_GetDrawableSize(window->window, &width, &height);
}

void* GetGLProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

bool LoadGLEntryPoints(const GLEntryPoint* table, std::size_t count) {
    bool ok = true;
    for (std::size_t i = 0; i < count; ++i) {
        *table[i].slot = GetGLProcAddress(table[i].name);
        if (!*table[i].slot && table[i].required && ok) {
            SetLastError(std::string("missing OpenGL entry point: ") + table[i].name);
            ok = false;
        }
    }
    return ok;
}

} // namespace platform
