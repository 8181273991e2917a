// The handler kinds that do their own work here, and the garage's tap action.
#include <gtest/gtest.h>

#include "StatesTestSupport.h"
#include "states/GameStateHandler.h"
#include "states/GarageTapTargets.h"

namespace {

using statestest::Count;

// Calls key handlers and garage tap targets directly and checks what they leave behind: the
// camera's view offset, the current screen and the top state's handler. Press and Release write
// the game's key state and run the key receiver's step, so a handler called straight afterwards
// works on that mask. Where a call should change the screen, a frame is run before the screen is
// read.
class HandlerTest : public statestest::StatesTest {
protected:
    // One frame with exactly these keys pressed.
    void Press(std::uint32_t mask) {
        game().SetKeyState(1, mask, 0);
        // The qualified name picks the base class's key step rather than an Update of Game itself.
        game().KeyStateReceiver::Update();
    }
    void Release(std::uint32_t mask) {
        game().SetKeyState(0, mask, 0);
        game().KeyStateReceiver::Update();
    }
};

TEST_F(HandlerTest, DebugCameraArrowsOffsetTheViewAndTwoArrowsResetIt) {
    EnterRace(52);
    CameraManager* camera = game().GetCameraManager();
    ASSERT_NE(camera, nullptr);
    DebugCameraHandler handler;
    struct Case {
        std::uint32_t mask;
        float x;  // as stored: negated
        float y;
    };
    // In order: the handler remembers the previous offset and only hands on
    // a pair when it or the previous one is not (0, 0).
    const Case cases[] = {{0x1, 0.0f, 1.0f},  {0x2, 0.0f, -1.0f}, {0x4, 1.0f, 0.0f}, {0x8, -1.0f, 0.0f},
                          {0x4 | 0x1, 0.0f, 0.0f}, {0x4, 1.0f, 0.0f}, {0x4 | 0x8, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        Press(c.mask);
        handler.OnKey(0, 0);
        EXPECT_EQ(camera->GetViewOffsetX(), c.x) << c.mask;
        EXPECT_EQ(camera->GetViewOffsetY(), c.y) << c.mask;
        Release(c.mask);
    }
    // The last row has already left the offset at (0, 0), so a non-zero one is planted; without it
    // the checks below would pass even if type 2 did nothing.
    camera->SetViewOffset(0.3f, 0.3f);
    handler.OnKey(2, 0);
    EXPECT_EQ(camera->GetViewOffsetX(), 0.0f) << "a key release resets the offset";
    EXPECT_EQ(camera->GetViewOffsetY(), 0.0f);
    EXPECT_EQ(Screen(), 52);
}

TEST_F(HandlerTest, DebugCameraNitroKeyAsksForTheStartCamera) {
    EnterRace(52);
    DebugCameraHandler handler;
    Press(0x200);
    handler.OnKey(0, 0);
    kit.RunFrames(1, 33);
    EXPECT_EQ(game().GetRaceSetupValue(Game::kPreviousScreenSlot), 52);
    EXPECT_TRUE(Screen() == 49 || Screen() == 50 || Screen() == 51) << Screen();
}

TEST_F(HandlerTest, MenuAndIdleHandlersChangeNothing) {
    GoTo(4);
    GoTo(6);  // a main-menu screen that stays (screen 5 leads on to 6)
    Press(0x1 | 0x400);
    GetHandlerRegistry()[1]->OnKey(0, 0);
    // The handler ran with keys held; this frame gives a screen change it might have asked for the
    // chance to show.
    kit.RunFrames(1, 33);
    EXPECT_EQ(Screen(), 6);
    EnterRace(64);
    EXPECT_EQ(Top()->GetHandler(), GetHandlerRegistry()[19]);
    kit.Touch(zorvex::EMIE_LMOUSE_PRESSED_DOWN, 100, 100);
    kit.Touch(zorvex::EMIE_LMOUSE_LEFT_UP, 100, 100);
    kit.RunFrames(2, 33);
    EXPECT_EQ(Screen(), 64);
    EXPECT_STREQ(Top()->GetName(), "GS_Race");
}

TEST_F(HandlerTest, GarageTapsActOnReleaseOnly) {
    GoTo(4);
    GoTo(27);
    const GarageTapTarget* car = GetGarageTapTarget(1);
    for (int type : {0, 1}) {
        car->action(type, car);
        kit.RunFrames(1, 33);
        EXPECT_EQ(Screen(), 27) << type;
    }
    car->action(2, car);
    kit.RunFrames(1, 33);
    EXPECT_EQ(Screen(), 46);

    for (int row = 2; row <= 4; ++row) {
        // Each row starts from 28 again, because the 31 left by the row before would satisfy the
        // last check without a tap.
        game().GoToScreen(28);  // back to the main menu's state
        kit.RunFrames(1, 33);
        ASSERT_EQ(Screen(), 28);
        const GarageTapTarget* target = GetGarageTapTarget(row);
        target->action(0, target);
        kit.RunFrames(1, 33);
        EXPECT_EQ(Screen(), 28) << row;
        target->action(2, target);
        kit.RunFrames(1, 33);
        EXPECT_EQ(Screen(), 31) << row;
    }
    // Type 2 is the one that acts, yet without a target the screen stays at the 31 the loop ended
    // on.
    OnGarageNodeTapped(2, nullptr);
    kit.RunFrames(1, 33);
    EXPECT_EQ(Screen(), 31);
}

} // namespace
