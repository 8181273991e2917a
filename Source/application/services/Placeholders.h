#pragma once
// Stand-ins for the services of subsystems not built yet: sound, texts and
// sprites, menus, multiplayer and online, race rendering, the track world,
// traffic and splines, the controller poller and the desktop shell.
// Each keeps just the behaviour the game core relies on and records its calls
// in the service log. The real subsystems replace these classes.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Network/MpManager.h"
#include "application/services/MenuPlaceholders.h"
#include "application/services/Singleton.h"
#include "data/SectionedDataFile.h"
#include "menus/MenuManager.h"
#include "profile/ProfileSeams.h"
#include "sound/SoundManager.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"
#include "ui/hud/Minimap.h"
#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/core/vector3d.h"

// ---- sound -------------------------------------------------------------------

// SoundManager is the real one (sound/SoundManager.h).

// ---- texts and sprites ---------------------------------------------------------

// The text manager, sprites, fonts and the sprite manager are the real ones
// (ui/TextManager.h, ui/Sprite.h, ui/SpriteFont.h, ui/SpriteManager.h).

// ---- menus ----------------------------------------------------------------------

// The menu manager is the real one (menus/MenuManager.h); the screens and
// widgets it does not have yet are stood in for in MenuPlaceholders.h.

// The menu layer's notice flag, cleared when an invitation interrupts a
// multiplayer race.
extern bool g_menuNoticeFlag;

// ---- multiplayer and online -------------------------------------------------------

// The race manager is the real one (Network/MpRaceManager.h).
#include "Network/MpRaceManager.h"

#include "Network/OnlineServices.h"

// ---- race rendering and world -------------------------------------------------------



namespace zorvex::scene {
class ISceneNode;
class ICameraSceneNode;
} // namespace zorvex::scene
namespace zorvex::io {
class IReadFile;
}
namespace zorvex::collada {
class ISceneNodeAnimator;
}

class GarageUtility : public ManagerSingleton<GarageUtility> {};
#include "ai/TrafficManager.h"

// The scene's cameras are the real ones (ai/CameraManager.h).
#include "ai/CameraManager.h"

// Elapsed time of the track scene, in ms.
extern int g_trackElapsedMs;

// ---- controllers and the desktop shell ------------------------------------------------

class Gamepad {
public:
    Gamepad();
    virtual ~Gamepad();
    bool IsJoystickOpen(int index) const;
    void Poll();
    void Shutdown();
    bool IsKeyboardMode() const { return true; }
    // The race: closes the joysticks and restarts the joystick subsystem
    // through the shell, so controllers plugged in meanwhile are found.
    void Reset();
    // The shell's controller poller answers (false and 0 without a shell):
    // whether a button went down since the flag was last cleared, and which
    // (0 to 25).
    bool IsButtonPressed() const;
    int GetPressedButton() const;
    void ClearButtonPressed();
};

namespace shell {
// The desktop shell installs its own window operations here at start-up;
// without them the calls are only recorded.
struct Hooks {
    void (*setScreenSize)(int width, int height) = nullptr;
    void (*updateWindowSize)() = nullptr;
    void (*toggleFullScreen)() = nullptr;
    void (*sendGameInfo)(int language) = nullptr;
    int (*getScreenAspectClass)() = nullptr;
    // the race
    void (*resetGamepad)() = nullptr;
    // The controller poller's pressed-button flag and last button.
    bool (*isGamepadButtonPressed)() = nullptr;
    int (*getGamepadPressedButton)() = nullptr;
    void (*clearGamepadButtonPressed)() = nullptr;
    // the front end (f95b): quitting, the account pages and the social page.
    void (*requestQuit)() = nullptr;
    void (*openQvLive)(int page) = nullptr;
    void (*openSocialPageAndQuit)() = nullptr;
    // s97b: the cross-promotion page in the language given.
    void (*openQZP)(int language) = nullptr;
    // p100: the display sizes of the video options: row `index` (0 to 9) of
    // the shell's size table with its kind (1 offered by the main display,
    // 2 the largest offered, 0 not offered); the main screen's size; a
    // window size shrunk, keeping its ratio, to the screen's visible frame.
    bool (*getDisplaySize)(int index, int* width, int* height, int* kind) = nullptr;
    void (*getMainScreenSize)(int* width, int* height) = nullptr;
    void (*fitSizeToVisibleScreen)(int* width, int* height) = nullptr;
};
void SetHooks(const Hooks& hooks);

void SetScreenSize(int width, int height);
void UpdateWindowSize();
void ToggleFullScreen();
void SendGameInfo(int language);
// The screen's aspect class (0 4:3, 1 16:9, 2 16:10); 1 without a shell.
int GetScreenAspectClass();
// Language number 1 to 9 of the system.
int GetSystemLanguage();
void DrawMouseCursor();
// the race
void ResetGamepad();
// the front end (f95b): the application delegate's quit; the account pages
// in the page language (0 to 8); the maker's social page in the browser,
// ending the game (nothing configured: the game goes on).
void RequestQuit();
void OpenQvLive(int page);
void OpenSocialPageAndQuit();
// s97b: asks the shell to open the cross-promotion page (recorded).
void OpenQZP(int language);
// p100: the display sizes (see Hooks). Without a shell the table holds the
// ten sizes, none offered; the main screen is the window; nothing is fitted.
constexpr int kDisplaySizeCount = 10;
void GetDisplaySize(int index, int& width, int& height, int& kind);
void GetMainScreenSize(int& width, int& height);
void FitSizeToVisibleScreen(int& width, int& height);
} // namespace shell

// ---- video driver operations not yet offered by the engine driver -------------------

namespace zorvex::video {
class IVideoDriver;
}
namespace driverservices {
void AddShaderDefines(zorvex::video::IVideoDriver* driver, const char* defines);
void SetTextureCreationFlag(zorvex::video::IVideoDriver* driver, unsigned flag, bool on);
} // namespace driverservices

// ---- level objects -----------------------------------------------------------------

// The cinematics' type object is the real one (objects/CinematicObject.h).
#include "objects/LevelObjectContainer.h"
#include "objects/LevelObjectTypes.h"

// ---- i98: the object focus ----
// The position the level-object container wants the camera to look at for
// an object event (kept as written).
zorvex::core::vector3df& LevelObjectFocusPosition();

// ---- i98: quitting the game ----
namespace shell {
// Asks the desktop shell to quit (recorded).
void RequestQuit();
} // namespace shell
