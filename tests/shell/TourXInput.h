#pragma once
// Real input for the tour: key presses, pointer motion and button presses
// made by the X server itself (its XTEST extension) on a connection of the
// test's own, as a keyboard and a mouse would make them; the game's window
// reads them through SDL's X11 event path. Kept apart from the tour's file:
// Xlib's macros (None, Status, ...) clash with the game's names.
#include <string>

struct SDL_Window;

namespace tourx {

// Connects to the display the window is on, checks for XTEST, turns the
// server's key repeat off (a key held over a slow frame would otherwise
// repeat) and gives the window the keyboard focus.
bool Open(SDL_Window* window, std::string& error);
// Key repeat back on; the connection closed.
void Close();
// An SDL scancode pressed or released; false when the keyboard has no key
// for it.
bool Key(int scancode, bool down);
// The pointer to a point of the window, in window pixels.
void Move(int x, int y);
// The left button pressed or released where the pointer is.
void Button(bool down);

} // namespace tourx
