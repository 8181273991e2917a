#pragma once
// The real game for tests: the application and its Game on the recording
// video driver, over the sample data set written into a temporary folder,
// with a clock that advances only when told to, fixed random seeds and a save
// folder of its own. Frames run through Application::Update and input goes
// through Application::PostEvent, as in the shell.
//
//   class MyTest : public gametest::GameKitTest {};
//   TEST_F(MyTest, Something) {
//       kit.RunFrames(3, 33);
//       kit.PressKey(27);
//       EXPECT_EQ(kit.game().GetScene(), nullptr);
//   }
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "application/Application.h"
#include "application/Game.h"
#include "profile/ProfileSeams.h"
#include "support/TestSupport.h"
#include "zorvex/IEventReceiver.h"

namespace testsupport {
class CRecordingVideoDriver;
}
namespace zorvex {
class IDevice;
}
namespace zorvex::video {
class IVideoDriver;
}
namespace zorvex::scene {
class CSceneManager;
class ISceneNode;
}
namespace zorvex::io {
class IReadFile;
}

namespace gametest {

struct KitOptions {
    // Both random generators start from it.
    std::uint32_t seed = 12345;
    int width = 960;
    int height = 640;
    // Writes the sample data set into the resource folder first.
    bool sampleData = true;
    // Records the stand-in services' calls (services::TakeLog).
    bool logServices = true;
    // The application's render mode (1: the game makes its post-effect manager).
    int renderMode = 0;
    // The recording driver makes off-screen targets (that draw nothing).
    bool offscreenTargets = false;
    // The recording driver reports the desktop GLSL type and builds the
    // effect files' GLSL techniques over table shaders (a test names the
    // inputs of a program through CTableShaderManager::setInputs).
    bool glslEffects = false;
    // Another driver than the recording one (for instance the OpenGL driver's
    // factory) and the platform window it draws into.
    zorvex::video::IVideoDriver* (*createDriver)(zorvex::IDevice* device) = nullptr;
    void* window = nullptr;
};

class GameKit {
public:
    GameKit();
    ~GameKit();
    GameKit(const GameKit&) = delete;
    GameKit& operator=(const GameKit&) = delete;

    // Writes the data and creates the application; false (see error()) when
    // the data could not be written or the game was not created.
    bool Start(const KitOptions& options = {});
    // Destroys the application and restores every hook the kit installed.
    void Stop();
    bool IsStarted() const { return m_started; }
    const std::string& error() const { return m_error; }

    // n frames of dtMs each: the clock advances, then Application::Update.
    void RunFrames(int n, int dtMs);
    // Hands an event to the application as the shell does.
    bool Post(const zorvex::SEvent& event);
    // A key press and release (key code and character).
    void PressKey(std::int32_t key, wchar_t character = 0);
    // A left-button press, move or release at window coordinates.
    void Touch(zorvex::EMOUSE_INPUT_EVENT kind, int x, int y);

    // The running application and its game. Asked for while none runs (the
    // kit did not start, say because the sample data could not be written),
    // they throw an exception naming why: the case fails there, cleanly.
    Application& app();
    Game& game();
    testsupport::CRecordingVideoDriver& driver();
    zorvex::scene::CSceneManager& sceneManager();
    // The folder the application runs from; resources in resources().
    const std::string& folder() const { return m_dir.path(); }
    std::string resources() const { return m_dir.path() + "res/"; }
    std::string saves() const { return m_dir.path() + "saves/"; }

    // The injected clock (ms); RunFrames advances it, pacing sleeps too.
    std::uint32_t now = 100000;

private:
    class Shell : public ShellSeam {
    public:
        std::string folder;
        std::string GetSaveFilePath(const char* name) const override { return name ? folder + name : std::string(); }
        int GetSystemLanguage() const override { return 1; }
    };

    testsupport::TempDir m_dir;
    Shell m_shell;
    std::string m_error;
    bool m_started = false;
};

// The scene held by the rest of an open file section (a car model, a track
// section), read as the game reads it, with the game's video driver; the
// section is dropped. Null when it holds none.
zorvex::scene::ISceneNode* SceneOfSection(zorvex::io::IReadFile* section);

// A fixture that starts the kit with the default options for every case.
class GameKitTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(kit.Start(Options())) << kit.error(); }
    void TearDown() override { kit.Stop(); }
    virtual KitOptions Options() const { return {}; }

    GameKit kit;
};

} // namespace gametest
