/*
 * Gives race code its lookups of racers, traffic cars, frame time, car detail and files, and also
 * holds a few small members of Game and Application. The scene-based functions ask for the current
 * game and scene anew at each call and keep nothing between calls. A missing game, scene or
 * manager gives a null pointer, a zero or an empty list, so callers test the result and need not
 * know which state the game is in.
 */
#include "world/RaceWorld.h"

#include <cstring>

#include "Network/MpManager.h"
#include "application/Application.h"
#include "application/Game.h"
#include "application/GraphicsQuality.h"
#include "cars/RaceCar.h"
#include "cars/TrafficCar.h"
#include "world/TrackScene.h"
#include "zorvex/IDevice.h"
#include "zorvex/core/timer.h"
#include "zorvex/io/IFileList.h"
#include "zorvex/io/IFileSystem.h"

namespace {

GameScene* CurrentScene() {
    Game* game = Game::GetInstance();
    return game ? game->GetScene() : nullptr;
}

// The static_cast is valid only because IsTrackScene is asked first. Any other scene gives null,
// which the racer counts turn into 0.
TrackScene* CurrentTrackScene() {
    GameScene* scene = CurrentScene();
    return scene && scene->IsTrackScene() ? static_cast<TrackScene*>(scene) : nullptr;
}

zorvex::io::IFileSystem* FileSystem() {
    Game* game = Game::GetInstance();
    zorvex::IDevice* device = game ? game->GetDevice() : nullptr;
    return device ? device->getFileSystem().get() : nullptr;
}

// The length test must come first: with a name shorter than the suffix, name + n - s would point
// before the string.
bool EndsWith(const char* name, const char* suffix) {
    const std::size_t n = std::strlen(name);
    const std::size_t s = std::strlen(suffix);
    return n >= s && std::strcmp(name + n - s, suffix) == 0;
}

// folder carries the full path used to open each level, while prefix carries the relative path put
// in the results: "x" inside sub-folder "a" comes out as "a/x". Sub-folders are only noted while
// the list is open and are entered after it has been dropped.
void CollectFiles(zorvex::io::IFileSystem& fs, const std::string& folder, const std::string& prefix,
                  const char* suffix, std::vector<std::string>& out) {
    zorvex::io::IFileList* list = fs.createFileList(folder.c_str());
    if (!list) return;
    std::vector<std::string> folders;
    for (std::uint32_t i = 0; i < list->getFileCount(); ++i) {
        const char* name = list->getFileName(i);
        if (!name) continue;
        // The suffix is tested before the directory flag, so a folder whose own name ends with the
        // suffix is listed as an entry and not entered.
        if (EndsWith(name, suffix)) {
            out.push_back(prefix + name);
        } else if (list->isDirectory(i) && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
            folders.emplace_back(name);
        }
    }
    list->drop();
    for (const std::string& sub : folders) CollectFiles(fs, folder + sub + "/", prefix + sub + "/", suffix, out);
}

} // namespace

int GetLocalRacerIndex() {
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->IsMultiplayer() ? mp->m_nPlayerIdx : 0;
}

RaceCar* GetRacerByPosition(int place) {
    GameScene* scene = CurrentScene();
    return scene ? scene->GetCarById(place) : nullptr;
}

int GetRacerCount() {
    TrackScene* track = CurrentTrackScene();
    return track ? track->GetRacerCount() : 0;
}

int GetActiveRacerCount() {
    TrackScene* track = CurrentTrackScene();
    return track ? track->GetRacerCount() - track->GetRaceOverCount() : 0;
}

int GetTrafficCarCount() {
    TrafficManager* traffic = TrafficManager::Peek();
    return traffic ? traffic->GetCarCount() : 0;
}

TrafficCar* GetTrafficCar(int index) {
    TrafficManager* traffic = TrafficManager::Peek();
    if (!traffic || index < 0 || index >= traffic->GetCarCount()) return nullptr;
    return traffic->GetCar(index);
}

int GetGameFrameTime() { return g_lastFrameDeltaMs; }

void ApplyApplicationPath() {
    Application* app = Application::GetInstance();
    zorvex::io::IFileSystem* fs = FileSystem();
    if (app && fs) fs->changeWorkingDirectoryTo(app->GetPath().c_str());
}

int GetMenuCarDetailLevel() { return g_menuCarDetail; }
int GetRaceCarDetailLevel() { return g_raceCarDetail; }

// With "GS_Race" on top and inRace false the answer is false, whatever the two levels are.
bool IsTopCarDetail(bool inRace) {
    Game* game = Game::GetInstance();
    GameState* top = game ? game->GetCurrentState() : nullptr;
    if (top && top->IsNamed("GS_Race")) return inRace && g_raceCarDetail == 3;
    return g_menuCarDetail == 3;
}

int DisplayRotationForOrientation(int orientation) {
    switch (orientation) {
    case 2: return 2;
    case 3: return 3;
    case 4: return 1;
    default: return 0;
    }
}

// A null argument or missing file system returns before the working directory is touched. After
// that point it is set back to the application path even when entering the folder failed.
std::vector<std::string> ListFilesWithSuffix(const char* folder, const char* suffix) {
    std::vector<std::string> files;
    Application* app = Application::GetInstance();
    zorvex::io::IFileSystem* fs = FileSystem();
    if (!app || !fs || !folder || !suffix) return files;
    const std::string path = std::string(app->GetPath().c_str()) + folder + "/";
    if (fs->changeWorkingDirectoryTo(path.c_str())) CollectFiles(*fs, path, "", suffix, files);
    ApplyApplicationPath();
    return files;
}

void Game::OnTilt(float x, float y, float z) {
    if (AccelerometerFilter* filter = GetTiltFilter()) filter->Update(x, y, z);
}

int Game::GetPressedKey(int player) const {
    // The scan runs from bit 31 down, so the highest pressed bit wins: with bits 3 and 7 pressed
    // the result is 7. The shift uses 1u because bit 31 does not fit a signed 1.
    for (int bit = 31; bit >= 0; --bit) {
        const auto mask = static_cast<std::int32_t>(1u << bit);
        if (CheckKeyState(KeyStateReceiver::kPressed, mask, player)) return bit;
    }
    return -1;
}

void Application::RestartStopwatch(bool enabled) {
    if (enabled && m_running) m_realTimeStamp = zorvex::core::getRealTime();
}

// Reads 0 when disabled or not running, so a stale stamp is not turned into a time.
int Application::GetStopwatchMs(bool enabled) const {
    if (!enabled || !m_running) return 0;
    return static_cast<int>(zorvex::core::getRealTime() - m_realTimeStamp);
}
