#pragma once
// The names the menus show for an input binding: the text id of a keyboard
// key's name and the sprite frame that pictures a controller input.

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
