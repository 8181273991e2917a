#pragma once
// The real game with the game's own tables: helpers to move between screens,
// to load font sheets, and to read what the stand-in services and the
// logged handlers recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "application/Game.h"
#include "application/services/ServiceLog.h"
#include "data/TrackList.h"
#include "input/KeyStateReceiver.h"
#include "Network/WLan/Reachability.h"
#include "menus/MenuButton.h"
#include "menus/MenuSelector.h"
#include "menus/MenuSprite.h"
#include "menus/MenuToggle.h"
#include "support/SpriteSheetWriter.h"
#include "support/game/GameTestKit.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"
#include "states/GameState.h"
#include "states/GameStateHandler.h"
#include "states/ScreenTable.h"
#include "states/States.h"
#include "world/GameScene.h"

namespace statestest {

inline int Count(const std::vector<std::string>& log, const std::string& entry) {
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
}
inline int IndexOf(const std::vector<std::string>& log, const std::string& entry) {
    auto it = std::find(log.begin(), log.end(), entry);
    return it == log.end() ? -1 : static_cast<int>(it - log.begin());
}
// Entries that start with a prefix.
inline std::vector<std::string> Starting(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& entry : log)
        if (entry.rfind(prefix, 0) == 0) out.push_back(entry);
    return out;
}

// The game's text reads as words: not missing, not an error text and not a
// section's filler, a capitalised word and a number ("Race 3"), which a
// text with no words of its own reads as in the sample data.
inline ::testing::AssertionResult ReadsAsWords(const char* text) {
    if (!text) return ::testing::AssertionFailure() << "no text";
    const std::string words = text;
    for (const char* error : {kTextError, kTextNotLoaded, kTextOverLimit})
        if (words == error) return ::testing::AssertionFailure() << "the error text " << words;
    const std::size_t space = words.find(' ');
    const auto all = [&](std::size_t from, std::size_t to, auto test) {
        for (std::size_t i = from; i < to; ++i)
            if (!test(static_cast<unsigned char>(words[i]))) return false;
        return true;
    };
    const auto lower = [](unsigned char c) { return std::islower(c) != 0; };
    const auto digit = [](unsigned char c) { return std::isdigit(c) != 0; };
    const bool filler = space != std::string::npos && space > 1 && space + 1 < words.size() &&
                        std::isupper(static_cast<unsigned char>(words[0])) && all(1, space, lower) &&
                        all(space + 1, words.size(), digit);
    if (filler) return ::testing::AssertionFailure() << "the filler \"" << words << "\"";
    return ::testing::AssertionSuccess() << words;
}

// A handler kind that only records its calls in the service log, put in
// the registry in place of the real one where a test watches the state
// machinery rather than the handler (the fixture's TearDown puts the real
// one back).
class RecordingHandler : public LoggedHandler {
public:
    explicit RecordingHandler(const char* kind) : LoggedHandler(kind) {}
    void Install(int index) { GetHandlerRegistry()[index] = this; }
};

// Menu buttons and sprites whose click the test decides.
class ClickButton : public MenuButton {
public:
    ClickButton() : MenuButton(nullptr, -1, 14) {}
    bool WasActivated() const override { return fire; }
    bool fire = false;
};
class ClickSprite : public MenuSprite {
public:
    ClickSprite() : MenuSprite(nullptr, -1, 3) {}
    bool WasClicked() const override { return fire; }
    bool fire = false;
};
class ClickToggle : public MenuToggle {
public:
    ClickToggle() : MenuToggle(nullptr, -1, 8) {}
    bool WasToggled() const override { return fire; }
    bool fire = false;
};
class ClickList : public MenuSelector {
public:
    ClickList() : MenuSelector(nullptr, -1, 9) {}
    bool WasSelected() const override { return fire; }
    bool fire = false;
};

// The machine's network interfaces as the reachability check sees them:
// one Wi-Fi interface that is up, or none.
// The keyboard actions a tutorial text names, in the order it names them:
// the default keys in the words the game's README uses for them (the arrows
// by their names, W, A, S and D as alternates, which the text names after
// the arrow and which drive the same action). Each action is listed once.
inline std::vector<int> ActionsNamed(const std::string& text) {
    static const struct {
        const char* words;
        int action;
    } kDefaultKeyWords[] = {{"Up arrow", 0}, {"Down arrow", 1}, {"Left", 2}, {"Right", 3},
                            {"V", 4},        {"Space", 5},      {"B", 6},    {"C", 9}};
    const auto letter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    std::vector<std::pair<std::size_t, int>> found;
    for (const auto& key : kDefaultKeyWords) {
        const std::string words = key.words;
        for (std::size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1))
            if ((at == 0 || !letter(text[at - 1])) &&
                (at + words.size() == text.size() || !letter(text[at + words.size()]))) {
                found.emplace_back(at, key.action);
                break;
            }
    }
    std::sort(found.begin(), found.end());
    std::vector<int> actions;
    for (const auto& f : found) actions.push_back(f.second);
    return actions;
}

inline void SetWifi(bool up) {
    Reachability::sharedReachability().SetInterfaceLister([up] {
        std::vector<NetworkInterface> list;
        if (up) list.push_back(NetworkInterface{"wlan0", 0x1 | 0x40, 2});
        return list;
    });
}

class StatesTest : public gametest::GameKitTest {
protected:
    void SetUp() override {
        ResetRaceFlags();
        gametest::GameKitTest::SetUp();
        if (HasFatalFailure()) return;  // the kit did not start (its error says why)
        kit.RunFrames(1, 33);
        services::ClearLog();
    }
    void TearDown() override {
        gametest::GameKitTest::TearDown();
        ResetRaceFlags();
        ResetStateTables();
    }
    // A tear-down cut short (a case whose kit did not start throws where it
    // asks for the game) still leaves no handler of the fixture registered.
    ~StatesTest() override { ResetStateTables(); }
    static void ResetRaceFlags() {
        GetRaceState()->m_bEndDetected = false;
        GetRaceState()->m_bRaceOver = false;
        for (int i = 1; i < kStateRegistrySize; ++i) {
            GameState* state = GetStateRegistry()[i].state;
            state->m_pHandler = nullptr;
            state->m_nRefreshFlags = 0;
        }
    }

    Game& game() { return kit.game(); }
    StateManager& states() { return *game().GetStateManager(); }
    int Screen() { return states().GetCurrentScreenId(); }
    GameState* Top() { return game().GetCurrentState(); }
    // Asks for the screen and runs the frame that applies it.
    void GoTo(int screen, bool force = false) {
        game().ChangeScreen(screen, force);
        kit.RunFrames(1, 33);
    }
    // Runs the scene's load steps to the end, as a loading state does.
    void LoadSceneSteps() {
        GameScene* scene = game().GetScene();
        ASSERT_NE(scene, nullptr);
        int step = 0;
        for (int i = 0; i < 1000 && !scene->Load(step); ++i) {
        }
    }
    // The sample track of id 2 loaded for a free race of type 0, as the
    // loading screen leaves it.
    void LoadSampleTrack() {
        game().SetSelectedTrack(game().GetTrackList()->FindTrack(2));
        game().SetRaceType(0);
        GoTo(46);
        LoadSceneSteps();
    }
    // The usual way into a race: the loading screen and its load, then the screen.
    void EnterRace(int screen) {
        GoTo(46);
        LoadSceneSteps();
        GoTo(screen);
    }
    std::vector<std::string> Take() { return services::TakeLog(); }
    // One frame's key event of that kind for exactly these keys.
    void Key(int kind, std::uint32_t mask) {
        if (kind == KeyStateReceiver::kReleased) {
            game().SetKeyState(1, mask, 0);
            game().KeyStateReceiver::Update();
        }
        game().SetKeyState(kind == KeyStateReceiver::kReleased ? 0 : 1, mask, 0);
        game().KeyStateReceiver::Update();
    }
    void ReleaseAllKeys() {
        game().SetKeyState(0, 0xFFFFFFFFu, 0);
        game().KeyStateReceiver::Update();
        game().KeyStateReceiver::Update();
    }
    // The screen asked for: a change within the race state takes effect at
    // once, a change of state waits for the next frame.
    int Asked() {
        const int pending = states().GetPendingScreenId();
        return pending ? pending : Screen();
    }
    // Writes a font sheet into the resources and loads it through the game's
    // sprite manager; the loaded sprite.
    Sprite* LoadFont(const std::string& base) {
        testsupport::WriteFontSheet(kit.resources(), base);
        SpriteManager* sprites = game().GetSpriteManager();
        if (!sprites) return nullptr;
        const std::string name = "Sprites/" + base + ".bsprite";
        sprites->LoadSprite(name.c_str(), ("Sprites/" + base + ".NOMIPMAP.NOPVR.tga").c_str(), true);
        return sprites->GetSprite(name.c_str());
    }
};

} // namespace statestest
