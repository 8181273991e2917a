#pragma once
#include <functional>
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
// The X server's notices of its displays changing, on a connection of the
// platform's own beside SDL's (X11 only: nothing elsewhere).
void OpenDisplayWatch();
void CloseDisplayWatch();
// Takes the notices that came; true when there was one.
bool DisplaysChanged();
// The main display's size as the X server gives it now; false when it
// cannot tell (no X11 connection).
bool MeasureMainDisplay(int& width, int& height);
// The system's sleep and wake notices (the login manager's, on the system
// bus; nothing without one).
void OpenSleepWatch();
void CloseSleepWatch();
// Hands each notice that came to the caller: true before a sleep, false
// after the wake.
void TakeSleepNotices(const std::function<void(bool goingToSleep)>& notice);
// Gives an X11 window a black background, shown until its first frame and
// wherever no frame covers it (nothing on other window systems).
void PaintWindowBackgroundBlack(SDL_Window* window);
}
