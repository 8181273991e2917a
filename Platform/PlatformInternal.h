#pragma once
#include <string>

struct SDL_Window;

namespace platform {
class Window;
void SetLastError(std::string text);
SDL_Window* NativeWindow(Window* window);
// The window's size and place before it goes full screen, given back when
// it leaves full screen.
void RememberWindowedPlace(Window* window);
void RestoreWindowedPlace(Window* window);
}
