#pragma once
// What the 2D presentation reads of the game around it: the device's file
// system, the video driver the game's scene manager draws with, the screen
// scale factors and size, and the application's font-name mapping. Kept in
// one place so that the texts and sprites depend on the game only here.
namespace zorvex {
namespace io {
class IFileSystem;
}
namespace scene {
class CSceneManager;
}
namespace video {
class IVideoDriver;
}
} // namespace zorvex

class Sprite;

namespace uihost {
// The game device's file system; null without a game.
zorvex::io::IFileSystem* FileSystem();
// The game's scene manager and the driver it draws with; null without them.
zorvex::scene::CSceneManager* SceneManager();
zorvex::video::IVideoDriver* VideoDriver();
// The application's horizontal and vertical screen scale factors and its UI
// scale (1.0 without an application).
float ScaleX();
float ScaleY();
float UiScale();
// The screen size in pixels.
int ScreenWidth();
int ScreenHeight();
// Whether vertex buffers are re-sent before each draw (Intel graphics).
bool IsIntelGpu();
// The application's virtual (layout) screen height and pause flag.
int VirtualHeight();
bool IsPaused();
// The screen's aspect class from the desktop shell: 0 4:3, 1 16:9, 2 16:10.
int ScreenAspectClass();
// The text manager's current language (1 without one).
int Language();
// The sprite the sprite manager gives for the currency font; null without one.
const Sprite* CurrencyFont();
// The application's mapping of a menu font name to the current language's
// font; the name itself without an application.
const char* FontForLanguage(const char* name);
} // namespace uihost
