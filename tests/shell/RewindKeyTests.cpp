// The key router and the gamepad poll read the race's rewind: the drive keys
// are swallowed while a rewind plays back. The router's debug keys.
#include <gtest/gtest.h>

#include <cstring>

#include <SDL.h>

#include <cstdint>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Gamepad.h"
#include "KeyInput.h"
#include "application/Application.h"
#include "application/Game.h"
#include "Network/NetworkSettings.h"
#include "Network/OnlineServices.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/ISceneNodeAnimator.h"
#include "input/KeyStateReceiver.h"
#include "application/StateManager.h"
#include "online/Matching.h"
#include "states/ScreenTable.h"
#include "world/TrackScene.h"
#include "support/game/CameraKeyLog.h"
#include "support/game/GameTestKit.h"
#include "support/TestSupport.h"
#include "world/RewindManager.h"

namespace {

zorvex::SEvent KeyDown(int key) {
    zorvex::SEvent event{};
    event.EventType = zorvex::EET_KEY_INPUT_EVENT;
    event.KeyInput.Key = key;
    event.KeyInput.PressedDown = true;
    return event;
}

zorvex::SEvent KeyUp(int key) {
    zorvex::SEvent event = KeyDown(key);
    event.KeyInput.PressedDown = false;
    return event;
}

using gametest::KeyLog;

class NullReceiver : public zorvex::IEventReceiver {
public:
    bool onEvent(const zorvex::SEvent&) override { return false; }
};

class RewindKeyTest : public gametest::GameKitTest {
protected:
    // The keys held after a key-down went through the router.
    std::uint32_t HeldAfter(int key) {
        KeyStateReceiver& keys = kit.game();
        keys.Reset();
        router.onEvent(KeyDown(key));
        keys.Update();
        return keys.GetKeyMask(KeyStateReceiver::kHeld, 0);
    }
    NullReceiver sink;
    desktop::InputRouter router;

    void TearDown() override {
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
};

TEST_F(RewindKeyTest, DriveKeysAreSwallowedOnlyWhileARewindRuns) {
    ClearStateTables();
    GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
    kit.game().LoadScene();
    RewindManager* rewind = RewindManager::GetInstance();
    rewind->Update(4000);
    router.next = &sink;
    EXPECT_NE(HeldAfter('S'), 0u);
    rewind->StartRewind(-1);
    ASSERT_TRUE(desktop::IsRaceRewinding());
    EXPECT_EQ(HeldAfter('S'), 0u);
    EXPECT_EQ(HeldAfter('W'), 0u);
    EXPECT_NE(HeldAfter('D'), 0u) << "steering stays";
    rewind->EndRewind();
    EXPECT_FALSE(desktop::IsRaceRewinding());
    EXPECT_NE(HeldAfter('S'), 0u);
    EXPECT_NE(HeldAfter('W'), 0u);
}

TEST_F(RewindKeyTest, ResumeKeyMakesSureTheMatchingServiceExists) {
    router.next = &sink;
    DestroyMatchingInstance();
    HeldAfter('S');
    EXPECT_EQ(PeekMatchingInstance(), nullptr) << "an ordinary key creates nothing";
    HeldAfter(122);
    EXPECT_NE(PeekMatchingInstance(), nullptr);
    DestroyMatchingInstance();
}

TEST_F(RewindKeyTest, TheTestLoginKeyInvitesTheFilesUserOrSignsInTheSettingsAccount) {
    router.next = &sink;
    // The game's own online services, their saved login emptied for the
    // test and given back after it.
    ASSERT_NE(GetOnlineServices(), nullptr);
    OnlineServices& online = *GetOnlineServices();
    char savedUser[sizeof online.m_savedUserName];
    char savedPassword[sizeof online.m_savedPassword];
    std::memcpy(savedUser, online.m_savedUserName, sizeof savedUser);
    std::memcpy(savedPassword, online.m_savedPassword, sizeof savedPassword);
    std::memset(online.m_savedUserName, 0, sizeof online.m_savedUserName);
    std::memset(online.m_savedPassword, 0, sizeof online.m_savedPassword);
    const NetworkSettings kept = GetNetworkSettings();
    NetworkSettings settings = kept;
    settings.testLoginUser = "tester";
    settings.testLoginPassword = "s3cret";
    SetNetworkSettings(settings);
    testsupport::TempDir top;
    ASSERT_TRUE(testsupport::WriteFile(top.file("run/keep"), std::string()));
    char before[4096] = {};
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(top.file("run").c_str()), 0);

    // The file one folder up names the user with its first word; the
    // account fields stay as they were.
    ASSERT_TRUE(testsupport::WriteFile(top.file("test_user.txt"), std::string("racer_07 and more\n")));
    g_invitation = InvitationInfo();
    HeldAfter(119);
    EXPECT_EQ(g_invitation.state, 1);
    EXPECT_FALSE(g_invitation.online) << "an invitation of kind 2";
    EXPECT_STREQ(g_invitation.text, "racer_07");
    EXPECT_STREQ(online.m_savedUserName, "");

    // Without it the settings' account goes into the online services'
    // fields and the invitation names nobody.
    ASSERT_EQ(std::remove(top.file("test_user.txt").c_str()), 0);
    g_invitation = InvitationInfo();
    HeldAfter(119);
    EXPECT_EQ(g_invitation.state, 1);
    EXPECT_STREQ(g_invitation.text, "");
    EXPECT_STREQ(online.m_savedUserName, "tester");
    EXPECT_STREQ(online.m_savedPassword, "s3cret");

    ASSERT_EQ(chdir(before), 0);
    SetNetworkSettings(kept);
    g_invitation = InvitationInfo();
    std::memcpy(online.m_savedUserName, savedUser, sizeof savedUser);
    std::memcpy(online.m_savedPassword, savedPassword, sizeof savedPassword);
}

// A drive key that a rewind swallows reaches neither the key table nor the
// camera; its release is still the last key, and other keys reach both.
TEST_F(RewindKeyTest, SwallowedKeysDoNotReachTheCamera) {
    ClearStateTables();
    GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
    kit.game().LoadScene();
    auto* scenes = dynamic_cast<zorvex::scene::CSceneManager*>(kit.game().GetSceneManager());
    ASSERT_NE(scenes, nullptr);
    auto* camera = new zorvex::scene::CCameraSceneNode(-1, {0.f, 0.f, -10.f}, {0.f, 0.f, 0.f});
    scenes->getRootSceneNode()->addChild(camera);
    camera->drop();
    scenes->setActiveCamera(camera);
    KeyLog seen;
    auto* listener = new gametest::CameraKeyLog(&seen);
    camera->addAnimator(listener);
    listener->drop();

    RewindManager* rewind = RewindManager::GetInstance();
    rewind->Update(4000);
    rewind->StartRewind(-1);
    ASSERT_TRUE(desktop::IsRaceRewinding());
    EXPECT_EQ(HeldAfter('S'), 0u);
    EXPECT_NE(HeldAfter('D'), 0u);
    router.onEvent(KeyUp('S'));
    EXPECT_EQ(seen, (KeyLog{{'D', true}, {'S', false}})) << "the swallowed press is not handed on";
    EXPECT_EQ(kit.app().GetLastKeyCode(), 'S');
    rewind->EndRewind();
    seen.clear();
    HeldAfter('S');
    EXPECT_EQ(seen, (KeyLog{{'S', true}}));
}

// The first key after gamepad play switches the poller to the keyboard and
// re-synchronises every bound key before the key itself is handled: the
// key's own release is the last key the screens see.
TEST_F(RewindKeyTest, FirstKeyAfterGamepadPlayIsHandledAfterTheResync) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 12, 1);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* handle = SDL_JoystickOpen(index);
    ASSERT_NE(handle, nullptr) << SDL_GetError();
    {
        desktop::Gamepad pad;
        pad.post = [this](const zorvex::SEvent& event) { router.onEvent(event); };
        router.gamepad = &pad;
        SDL_JoystickSetVirtualButton(handle, 0, 1);
        pad.Poll(&kit.game(), nullptr, 5, false);
        ASSERT_FALSE(pad.IsKeyboardMode());
        kit.app().TakeTypedKeys();
        router.onEvent(KeyUp(27));
        EXPECT_TRUE(pad.IsKeyboardMode());
        EXPECT_EQ(kit.app().GetLastKeyCode(), 27);
        const std::vector<TypedKey> typed = kit.app().TakeTypedKeys();
        const PlayerProfile& profile = kit.game().GetSaveManager()->GetProfile();
        // Sixteen bound keys let go, then again with their held state (none
        // is held), then the key.
        ASSERT_EQ(typed.size(), 33u);
        EXPECT_EQ(typed.front().code, profile.GetKeyBinding(0));
        EXPECT_EQ(typed[31].code, profile.GetKeyBinding(13));
        EXPECT_EQ(typed.back().code, 27);
        router.gamepad = nullptr;
    }
    SDL_JoystickClose(handle);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

} // namespace
