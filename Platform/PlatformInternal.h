#pragma once
#include <string>

struct SDL_Window;

namespace platform {
class Window;
void SetLastError(std::string text);
SDL_Window* NativeWindow(Window* window);
}
