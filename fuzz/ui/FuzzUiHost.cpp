// The ui's view of the game for the fuzz targets: no game, no files; the
// tests' recording driver; a horizontal scale of 1.5; the language the
// target chooses.
#include "FuzzVideoDriver.h"
#include "ui/UiHost.h"

namespace uihost {
zorvex::io::IFileSystem* FileSystem() { return nullptr; }
zorvex::scene::CSceneManager* SceneManager() { return nullptr; }
zorvex::video::IVideoDriver* VideoDriver() { return fuzzsupport::VideoDriver(); }
float ScaleX() { return 1.5f; }
float ScaleY() { return 1.0f; }
float UiScale() { return 1.0f; }
int ScreenWidth() { return 64; }
int ScreenHeight() { return 64; }
bool IsIntelGpu() { return false; }
const char* FontForLanguage(const char* name) { return name; }
int g_fuzzLanguage = 1;
int Language() { return g_fuzzLanguage; }
const Sprite* CurrencyFont() { return nullptr; }
int VirtualHeight() { return 64; }
bool IsPaused() { return false; }
int ScreenAspectClass() { return 1; }
} // namespace uihost
