#pragma once
// Recording game states, a screen table for them, a fake pacing clock and a
// fixture that creates the application on the null driver with its save
// folder in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "application/Application.h"
#include "application/Game.h"
#include "states/ScreenTable.h"
#include "states/States.h"
#include "application/services/ServiceLog.h"
#include "profile/ProfileSeams.h"
#include "render/RaceSceneManager.h"
#include "support/TestSupport.h"

namespace apptest {

// How often an entry stands in a journal, and where it first stands (-1: not).
inline int Count(const std::vector<std::string>& log, const std::string& entry) {
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}
inline int IndexOf(const std::vector<std::string>& log, const std::string& entry) {
    auto it = std::find(log.begin(), log.end(), entry);
    return it == log.end() ? -1 : static_cast<int>(it - log.begin());
}

// Every call lands in one shared journal as "<name>.<operation>".
class RecordingState : public GameState {
public:
    RecordingState(std::string name, std::vector<std::string>* journal) : m_name(std::move(name)), m_journal(journal) {}
    const char* GetName() const override { return m_name.c_str(); }
    void Enter() override { Note("Enter"); }
    void Exit(bool unloadScene) override { Note(unloadScene ? "Exit(unload)" : "Exit(keep)"); }
    void Pause() override { Note("Pause"); }
    void Resume() override { Note("Resume"); }
    void Update(int dtMs) override {
        updates.push_back(dtMs);
        Note("Update");
    }
    void Render() override { Note("Render"); }
    void Refresh(bool returning) override { Note(returning ? "Refresh(true)" : "Refresh(false)"); }
    void OnTouch(int type, int x, int y, int id) override {
        Note("Touch " + std::to_string(type) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
             std::to_string(id));
    }
    void OnKey(int kind, int player) override { Note("Key " + std::to_string(kind) + " " + std::to_string(player)); }

    std::vector<int> updates;

private:
    void Note(const std::string& what) {
        if (m_journal) m_journal->push_back(std::string(GetName()) + "." + what);
    }
    std::string m_name;
    std::vector<std::string>* m_journal;
};

// Screens of the test table.
enum Screen {
    kFirst = 1,
    kMenuLoad = 4,
    kMenu = 5,
    kOverlay = 10,
    kLocked = 20,
    kOther = 21,
    kRaceLoad = 46,
    kCareerA = 49,
    kCareerB = 50,
    kCareerC = 51,
    kRace = 52,
    kForced = 64,
    kQzp = 30,
};

// Registers one recording state per screen above (screen 10 opens on top) in
// place of the game's tables, which it puts back at the end. Registry entries
// 0 and 15 stay empty.
class StateTable {
public:
    explicit StateTable(std::vector<std::string>* journal) {
        ClearStateTables();
        ResetLoadFlags();
        Add(kFirst, "GS_First", journal);
        Add(kMenuLoad, "GS_MenuMain_Load", journal);
        Add(kMenu, "GS_Menu", journal);
        Add(kOverlay, "GS_Overlay", journal, true);
        Add(kLocked, "GS_Locked", journal);
        Add(kOther, "GS_Other", journal);
        Add(kRaceLoad, "GS_Race_Load", journal);
        Add(kCareerA, "GS_A", journal);
        Add(kCareerB, "GS_B", journal);
        Add(kCareerC, "GS_C", journal);
        Add(kRace, "GS_Race", journal);
        Add(kForced, "GS_Forced", journal);
        Add(kQzp, "GS_QZP", journal);
        GetScreenRow(kLocked)->locked = 1;
        GetScreenRow(kRace)->sceneName = "TRACK_SCENE";
        GetScreenRow(kMenu)->sceneName = "MENU_SCENE";
    }
    ~StateTable() {
        ResetStateTables();
        ResetLoadFlags();
    }
    // The loading states' flags that the render and the frame pacing read.
    static void ResetLoadFlags() {
        GetRaceLoadState()->m_bLoading = false;
        GetMenuLoadState()->m_bLoading = false;
        GetMenuLoadState()->m_bWaitingForTouch = false;
    }

    RecordingState& operator[](int screen) { return *m_byScreen.at(screen); }

private:
    void Add(int screen, const char* name, std::vector<std::string>* journal, bool push = false) {
        const int index = static_cast<int>(m_states.size()) + 1 + (m_states.size() + 1 >= 15 ? 1 : 0);
        m_states.push_back(std::make_unique<RecordingState>(name, journal));
        GetStateRegistry()[index] = StateRegistryEntry{m_states.back().get(), push};
        GetScreenRow(screen)->stateIndex = index;
        m_byScreen[screen] = m_states.back().get();
    }
    std::vector<std::unique_ptr<RecordingState>> m_states;
    std::map<int, RecordingState*> m_byScreen;
};

// Time that advances only when told to or when slept through; each sleep
// takes one millisecond longer than asked, as a real sleep does.
struct FakeClock {
    std::uint32_t now = 100000;
    std::vector<std::uint32_t> sleeps;
    void Install() {
        Application::SetFrameClock(FrameClock{[this] { return now; },
                                              [this](std::uint32_t ms) {
                                                  sleeps.push_back(ms);
                                                  now += ms + 1;
                                              }});
    }
};

class TestShell : public ShellSeam {
public:
    explicit TestShell(std::string folder) : m_folder(std::move(folder)) {}
    std::string GetSaveFilePath(const char* name) const override { return name ? m_folder + name : std::string(); }
    int GetSystemLanguage() const override { return systemLanguage; }
    int SaveAccount(const std::string& user, const std::string& password, bool remember) const override {
        savedAccounts.push_back({user, password, remember});
        return accountResult;
    }
    struct SavedAccount {
        std::string user, password;
        bool remember;
    };
    int systemLanguage = 1;
    int accountResult = -1;
    mutable std::vector<SavedAccount> savedAccounts;

private:
    std::string m_folder;
};

// The application on the null driver, its clock faked, its states recorded.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        services::SetLogging(true);
        services::ClearLog();
        registerRaceSceneManagerFactory();
        SetShellSeam(&shell);
        clock.Install();
        Game::SetDeviceParameterHook([](zorvex::SDeviceCreationParameters& params) { params.DriverType = 0; });
        g_screenWidth = 960;
        g_screenHeight = 640;
        g_invitation = InvitationInfo{};
    }

    void TearDown() override {
        Application::Destroy();
        Game::SetDeviceParameterHook(nullptr);
        Application::SetFrameClock({});
        SetShellSeam(nullptr);
        services::SetLogging(false);
        services::ClearLog();
    }

    void CreateApp(int renderMode = 0) {
        Application::Create(dir.path().c_str(), renderMode, 0, 960, 640);
        ASSERT_NE(Application::GetInstance(), nullptr);
        ASSERT_NE(Game::GetInstance(), nullptr);
        journal.clear();
    }

    // One frame that took `ms` of game time before its pacing step.
    void Frame(std::uint32_t ms = 40) {
        clock.now += ms;
        Application::GetInstance()->Update();
    }

    Game& game() { return *Game::GetInstance(); }
    Application& app() { return *Application::GetInstance(); }
    StateManager& states() { return *game().GetStateManager(); }

    testsupport::TempDir dir;
    TestShell shell{dir.path()};
    FakeClock clock;
    std::vector<std::string> journal;
    StateTable table{&journal};
};

} // namespace apptest
