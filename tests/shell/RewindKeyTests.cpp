// The key router and the gamepad poll read the race's rewind: the drive keys
// are swallowed while a rewind plays back. The router's debug keys.
#include <gtest/gtest.h>

#include <cstdint>

#include "KeyInput.h"
#include "input/KeyStateReceiver.h"
#include "application/StateManager.h"
#include "online/Matching.h"
#include "states/ScreenTable.h"
#include "world/TrackScene.h"
#include "support/game/GameTestKit.h"
#include "world/RewindManager.h"

namespace {

zorvex::SEvent KeyDown(int key) {
    zorvex::SEvent event{};
    event.EventType = zorvex::EET_KEY_INPUT_EVENT;
    event.KeyInput.Key = key;
    event.KeyInput.PressedDown = true;
    return event;
}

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

} // namespace
