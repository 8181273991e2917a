#pragma once
// The names the menus show for an input binding: the text id of a keyboard
// key's name and the sprite frame that pictures a controller input.

#include <string>

class PlayerProfile;

// The text id (section << 16 | index) of the name of a key code as the shell
// reports key releases; -2 is a key taken away by a conflict, and every code
// without a name of its own (-1 included) gives the unnamed key's text.
// Asks the platform on every call whether the keyboard layout is French.
int KeyCharToTextId(int key);
// The same lookup for a given layout.
int KeyCharToTextId(int key, bool frenchLayout);

// The front-end menu sprite frame of a controller input (0 to 25); every
// input without a picture gives 332.
int GamepadInputToIconFrame(int input);
// The same picture in the in-game menu's sprite set (270 frames lower).
int GamepadInputToInGameIconFrame(int input);

// The name of a controller input (0 to 25 as the poller reports it): the
// buttons by number, the hat's four directions and the four axes' two
// directions each; the hat's diagonals and every other value have none ("").
std::string GamepadInputName(int input);

// A text with every "[key:N]" (N a keyboard action, 0 to 15) replaced by the
// name of the key the profile binds to that action; the accelerate, brake
// and steering actions (0 to 3) are followed by "/" and their alternate key,
// as the controls page shows them. With `gamepad` (the player plays with a
// controller) a mark names instead the controller input the profile binds to
// the controller action that drives the same key mask, steering followed by
// "/" and its alternate input; an action no controller input drives keeps
// its key's name. Any other text, a malformed or an unknown action's mark
// included, stays as it stands.
std::string NameBoundKeys(const char* text, const PlayerProfile& profile, bool gamepad = false);
// Whether the player plays with a controller now (the poller is out of its
// keyboard mode).
bool PlayerUsesGamepad();
