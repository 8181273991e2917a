/*
 * Runs the real application inside a test by swapping process-wide hooks: the shell seam, the
 * resource folder, the frame clock, the device hooks and the device parameter hook. Start installs
 * them and then creates the application, and Stop destroys it and takes them out again. The saved
 * device hooks and the driver settings are single file-level values, so two kits must not run at
 * once. Frames and input reach the game through the Application singleton, while the kit's own
 * clock decides what time it sees.
 */
#include "support/game/GameTestKit.h"

#include <filesystem>
#include <stdexcept>

#include "CRecordingVideoDriver.h"
#include "CTableShaderManager.h"
#include "application/GameUtils.h"
#include "application/services/ServiceLog.h"
#include "platform/Platform.h"
#include "render/RaceSceneManager.h"
#include "support/SampleData.h"
#include "zorvex/IDevice.h"
#include "zorvex/SDeviceHooks.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/io/CWindowReadFile.h"
#include "zorvex/scene/CSceneManager.h"

namespace gametest {
namespace {

// The driver factory is a plain function pointer that receives only the device, so Start passes it
// the options through these three values and must set them before the application is created.
zorvex::core::dimension2d<zorvex::s32> s_screenSize(960, 640);
bool s_offscreenTargets = false;
bool s_glslEffects = false;
// The device hooks as they were before the kit started.
zorvex::SDeviceHooks s_savedHooks;

zorvex::video::IVideoDriver* CreateRecordingDriver(zorvex::IDevice* device) {
    auto* driver = s_glslEffects ? new testsupport::CTableShaderDriver(16, s_screenSize, device)
                                 : new testsupport::CRecordingVideoDriver(s_screenSize, device);
    driver->setOffscreenTargets(s_offscreenTargets);
    // 2D materials with a texture parameter, as the game's effect file gives
    // them, so that each recorded 2D rectangle carries its texture.
    driver->installTwoDBuiltIns();
    return driver;
}

} // namespace

GameKit::GameKit() { m_shell.folder = saves(); }

GameKit::~GameKit() { Stop(); }

bool GameKit::Start(const KitOptions& options) {
    // A restart must undo the running kit first, or s_savedHooks would capture the kit's own
    // driver factory and Stop would restore that.
    Stop();
    std::error_code ignored;
    std::filesystem::create_directories(resources(), ignored);
    std::filesystem::create_directories(saves(), ignored);
    // Returns before a hook is installed and with m_started still false, so a later Stop has
    // nothing to undo.
    if (options.sampleData && !testsupport::WriteSampleData(resources(), m_error)) return false;

    services::SetLogging(options.logServices);
    services::ClearLog();
    SetShellSeam(&m_shell);
    platform::SetResourceDir(resources());
    // A sleep takes a millisecond longer than asked, as a real one does (and
    // a sleep of 0 still moves on).
    Application::SetFrameClock(FrameClock{[this] { return now; }, [this](std::uint32_t ms) { now += ms + 1; }});
    s_screenSize = {options.width, options.height};
    s_offscreenTargets = options.offscreenTargets;
    s_glslEffects = options.glslEffects;
    // As the shell's main does: the device makes the game's scene manager and
    // the .bdae resource-file manager; the driver is the recording one.
    s_savedHooks = zorvex::getDeviceHooks();
    registerRaceSceneManagerFactory();
    zorvex::collada::registerResFileManager();
    zorvex::getDeviceHooks().createOpenGLDriver = options.createDriver ? options.createDriver : &CreateRecordingDriver;
    void* window = options.window;
    // The window pointer is captured by value, so the hook does not depend on the options object
    // after Start returns.
    Game::SetDeviceParameterHook([window](zorvex::SDeviceCreationParameters& params) {
        params.DriverType = 1;
        params.WindowId = window;
    });
    g_screenWidth = options.width;
    g_screenHeight = options.height;
    // The race settings a process starts with: an earlier case's race
    // (a bonus race, a time trial) leaves its own.
    g_opponentCount = 9;
    // Set before creation so that the Stop in the failure branch below does its full clean-up
    // instead of returning early.
    m_started = true;

    std::string path = folder();
    // The folder ends in a slash: "/tmp/x/" becomes "/tmp/x", and with "/res/" added it matches
    // resources().
    path.pop_back();  // the application adds "/res/"
    Application::Create(path.c_str(), options.renderMode, 0, options.width, options.height);
    // The type check applies only without a custom factory; driver() relies on it for its
    // unchecked cast.
    if (!Application::GetInstance() || !Game::GetInstance() || !Game::GetInstance()->GetDevice() || !GetVideoDriver() ||
        (!options.createDriver && !dynamic_cast<testsupport::CRecordingVideoDriver*>(GetVideoDriver()))) {
        m_error = "the game was not created on the requested driver";
        Stop();
        return false;
    }
    // Seeding comes after creation, so random numbers drawn while the game starts up do not shift
    // a test's sequence.
    SeedRandom(options.seed);
    return true;
}

void GameKit::Stop() {
    // Makes repeated calls harmless: a fixture's TearDown, the destructor and Start may each call
    // Stop.
    if (!m_started) return;
    m_started = false;
    // The application goes first, while the clock, folder and shell it was created with are still
    // in place.
    Application::Destroy();
    Game::SetDeviceParameterHook(nullptr);
    zorvex::getDeviceHooks() = s_savedHooks;
    Application::SetFrameClock({});
    platform::SetResourceDir("");
    SetShellSeam(nullptr);
    services::SetLogging(false);
    services::ClearLog();
}

namespace {

[[noreturn]] void NoGame(const std::string& why) {
    throw std::logic_error("the game is not running" + (why.empty() ? std::string() : " (" + why + ")"));
}

} // namespace

Application& GameKit::app() {
    Application* application = Application::GetInstance();
    if (!application) NoGame(m_error);
    return *application;
}

Game& GameKit::game() {
    Game* game = Game::GetInstance();
    if (!game) NoGame(m_error);
    return *game;
}

void GameKit::RunFrames(int n, int dtMs) {
    for (int i = 0; i < n; ++i) {
        // RunFrames(3, 33) moves the clock from 100000 to 100099, plus ms + 1 for each sleep the
        // application asks for. The clock advances even when no application runs.
        now += static_cast<std::uint32_t>(dtMs);
        if (Application* application = Application::GetInstance()) application->Update();
    }
}

bool GameKit::Post(const zorvex::SEvent& event) {
    Application* application = Application::GetInstance();
    return application && application->PostEvent(event);
}

void GameKit::PressKey(std::int32_t key, wchar_t character) {
    zorvex::SEvent event{};
    event.EventType = zorvex::EET_KEY_INPUT_EVENT;
    event.KeyInput.Key = key;
    event.KeyInput.Char = character;
    event.KeyInput.PressedDown = true;
    Post(event);
    event.KeyInput.PressedDown = false;
    Post(event);
}

void GameKit::Touch(zorvex::EMOUSE_INPUT_EVENT kind, int x, int y) {
    zorvex::SEvent event{};
    event.EventType = zorvex::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.X = x;
    event.MouseInput.Y = y;
    event.MouseInput.Event = kind;
    Post(event);
}

// Call this only while the kit runs on the recording driver, not with a createDriver option;
// unlike app() and game(), it does not throw when nothing runs.
testsupport::CRecordingVideoDriver& GameKit::driver() {
    return *static_cast<testsupport::CRecordingVideoDriver*>(GetVideoDriver());
}

zorvex::scene::CSceneManager& GameKit::sceneManager() {
    return *static_cast<zorvex::scene::CSceneManager*>(game().GetSceneManager());
}

zorvex::scene::ISceneNode* SceneOfSection(zorvex::io::IReadFile* section) {
    // The window covers what is left from the current read position: a 1000-byte section read up
    // to 200 gives 800 bytes. Position the section before the call, and do not use it afterwards,
    // since its reference is dropped here.
    auto* window =
        new zorvex::io::CWindowReadFile(section, section->getSize() - section->getPos(), section->getFileName());
    zorvex::scene::ISceneNode* root =
        zorvex::collada::CColladaDatabase::constructSceneFromReadFile(window, GetVideoDriver(), false);
    window->drop();
    section->drop();
    return root;
}

} // namespace gametest
