// The finish ceremony on the real game over the sample track and its four
// finish dummies: who rides which dummy, the cars following their dummies
// with spinning wheels, and everything given back when it ends.
#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

#include "StatesTestSupport.h"
#include "cars/RaceCar.h"
#include "ai/TrafficManager.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "cars/PlayerCarControls.h"
#include "sound/SoundManager.h"
#include "states/FinishCeremonyHandler.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/ISceneNode.h"

using namespace statestest;

namespace {

TEST(FinishCeremonyDummies, TheFirstFourRideThePlayerOnTheWinnersOrTheLosersDummy) {
    struct Case {
        int racers;
        bool won;
        int dummies[6];  // by racer; -1 rides none
    };
    const Case cases[] = {
        {1, true, {0, -1, -1, -1, -1, -1}},
        {1, false, {3, -1, -1, -1, -1, -1}},
        {3, true, {0, 1, 2, -1, -1, -1}},
        {3, false, {3, 0, 1, -1, -1, -1}},
        {6, true, {0, 1, 2, 3, -1, -1}},
        {6, false, {3, 0, 1, 2, -1, -1}},
    };
    for (const Case& c : cases)
        for (int racer = 0; racer < 6; ++racer)
            EXPECT_EQ(FinishCeremonyHandler::DummyFor(racer, c.racers, c.won), c.dummies[racer])
                << c.racers << " racers, won " << c.won << ", racer " << racer;
}

class FinishCeremonyTest : public StatesTest {
protected:
    void SetUp() override {
        StatesTest::SetUp();
        LoadSampleTrack();
        track = dynamic_cast<TrackScene*>(game().GetScene());
        ASSERT_NE(track, nullptr);
        ASSERT_EQ(track->GetEndDummyCount(), 4);
        ASSERT_GE(GetRacerCount(), 3);
        GetRacer(0)->SetControllerType(0);
        for (int i = 1; i < GetRacerCount(); ++i) GetRacer(i)->SetControllerType(1);
    }
    // The race's ranking runs with the frames: the place is set between a
    // stop and a start of the entered ceremony.
    FinishCeremonyHandler& EnterCeremony(bool won) {
        GoTo(64, true);
        GoTo(59, true);
        track = dynamic_cast<TrackScene*>(game().GetScene());
        auto* handler = dynamic_cast<FinishCeremonyHandler*>(Top()->GetHandler());
        EXPECT_NE(handler, nullptr);
        handler->Stop();
        GetRacer(0)->SetRacePosition(won ? 1 : 2);
        handler->Start();
        return *handler;
    }
    TrackScene* track = nullptr;
};

TEST_F(FinishCeremonyTest, TheCarsRideTheirDummiesUntilTheAnimationEndsAndComeBackAfter) {
    const int racers = GetRacerCount();
    for (bool won : {true, false}) {
        auto& ceremony = EnterCeremony(won);
        EXPECT_TRUE(game().IsFinishPresentation());
        EXPECT_EQ(game().GetSoundManager()->GetMusicId(), won ? 577 : 578);
        EXPECT_FALSE(game().GetTrafficManager()->IsEnabled());
        for (int i = 0; i < racers; ++i) {
            RaceCar* car = GetRacer(i);
            EXPECT_EQ(car->GetControllerType(), 4) << i;
            EXPECT_TRUE(car->IsCrashSuppressed()) << i;
            EXPECT_EQ(car->GetSceneNode()->getPosition(), zorvex::core::vector3df(0.0f, 0.0f, 0.0f));
            const int dummy = FinishCeremonyHandler::DummyFor(i, racers, won);
            zorvex::scene::ISceneNode* parent = car->GetSceneNode()->getParent();
            if (dummy >= 0) {
                EXPECT_EQ(parent, track->GetEndDummy(dummy)) << i << " won " << won;
            } else {
                for (int d = 0; d < 4; ++d) EXPECT_NE(parent, track->GetEndDummy(d)) << "only four ride, " << i;
            }
        }

        // The car follows its dummy; the distance over the frame time spins its wheels.
        zorvex::scene::ISceneNode* dummy = track->GetEndDummy(0);
        RaceCar* rider = GetRacer(won ? 0 : 1);
        ceremony.Update(500);
        const zorvex::core::vector3df start = rider->GetPosition();
        dummy->setPosition(dummy->getPosition() + zorvex::core::vector3df(0.0f, 0.0f, 10.0f));
        ceremony.Update(500);
        EXPECT_NEAR((rider->GetPosition() - start).getLength(), 10.0f, 1e-3f);
        EXPECT_NEAR(rider->m_frontWheelSpinRate, 20.0f, 1e-3f) << "10 units in half a second";
        EXPECT_NEAR(rider->m_rearWheelSpinRate, 20.0f, 1e-3f);
        ceremony.Update(0);
        EXPECT_NEAR(rider->m_frontWheelSpinRate, 20.0f, 1e-3f) << "a frame without time changes no speed";

        GetRacer(1)->SetCrashMode(true);
        ceremony.OnRaceEnd();
        EXPECT_EQ(states().GetPendingScreenId(), 74);
        kit.RunFrames(1, 33);
        EXPECT_EQ(Screen(), 74);
        EXPECT_FALSE(game().IsFinishPresentation());
        for (int i = 0; i < racers; ++i) {
            RaceCar* car = GetRacer(i);
            EXPECT_FALSE(car->IsCrashSuppressed()) << i;
            for (int d = 0; d < 4; ++d) EXPECT_NE(car->GetSceneNode()->getParent(), track->GetEndDummy(d)) << i;
            EXPECT_FALSE(car->IsCrashed()) << "wrecks are cleared, " << i;
            if (car->GetControls()) {
                EXPECT_TRUE(car->GetControls()->IsEnabled()) << i;
            }
        }
        const Letterbox& bars = game().GetCameraManager()->m_letterbox;
        EXPECT_TRUE(bars.m_fSize == 0.0f || bars.m_nFadeStartMs != 0) << "the debriefing takes the bars away";
    }
}

// The ceremony holds the camera's screen effect, with its flag raised, and
// draws no bars; its end starts the fade (the debrief's frozen scene then
// keeps it at its start).
TEST_F(FinishCeremonyTest, TheCeremonyHoldsTheScreenEffectAndItsEndStartsTheFade) {
    CameraManager* cameras = game().GetCameraManager();
    ASSERT_NE(cameras, nullptr);
    auto& ceremony = EnterCeremony(true);
    kit.RunFrames(40, 33);
    EXPECT_TRUE(game().IsScreenEffectOn()) << "held through the ceremony";
    EXPECT_EQ(cameras->m_nScreenEffectMs, -1);
    EXPECT_EQ(cameras->m_letterbox.m_fSize, 0.0f) << "no bars";
    EXPECT_FALSE(game().IsCinematic(0));
    ceremony.OnRaceEnd();
    kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 74);
    EXPECT_TRUE(game().IsScreenEffectOn());
    EXPECT_EQ(cameras->m_nScreenEffectMs, 0) << "the fade has begun";
}

// The finish camera's last place and aim are the free camera's pose, in the
// world: the follow camera behind the debrief, and in a later follow frame
// without the debrief's flag and without a driving screen easing its offset
// (a multiplayer race's end), stands by the player's car; the free camera,
// when on, starts where the finish camera stopped.
TEST_F(FinishCeremonyTest, TheFinishCamerasPlaceIsTheFreeCamerasAndNeverMovesTheFollowCamera) {
    auto& ceremony = EnterCeremony(true);
    kit.RunFrames(30, 33);  // the finish camera animation plays
    CameraManager* cameras = game().GetCameraManager();
    ASSERT_NE(cameras, nullptr);
    RaceCar* player = GetRacer(-1);
    ASSERT_NE(player, nullptr);
    const auto distanceToCar = [&] {
        zorvex::scene::ICameraSceneNode* node = cameras->GetCameraNode();
        return node ? (node->getAbsolutePosition() - player->GetPosition()).getLength() : 1e9f;
    };
    ASSERT_NE(cameras->GetCameraNode(), nullptr);
    const zorvex::core::vector3df finishPlace = cameras->GetCameraNode()->getAbsolutePosition();
    ceremony.OnRaceEnd();
    kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 74);
    ASSERT_TRUE(game().IsDebriefCamera());

    kit.RunFrames(10, 33);
    std::printf("the finish camera stopped %.2f m from the car; behind the debrief the camera stands %.2f m from it\n",
                (finishPlace - player->GetPosition()).getLength(), distanceToCar());
    EXPECT_LT(distanceToCar(), 15.0f) << "behind the debrief";

    GoTo(64, true);
    ASSERT_FALSE(game().IsDebriefCamera());
    float farthest = 0.0f;
    for (int i = 0; i < 20; ++i) {
        kit.RunFrames(1, 33);
        farthest = std::max(farthest, distanceToCar());
    }
    std::printf("at the multiplayer race's end the camera stands at most %.2f m from the car\n", farthest);
    EXPECT_LT(farthest, 15.0f) << "a follow frame after the debrief";

    game().SetFreeCamera(true);
    kit.RunFrames(3, 33);
    EXPECT_LT((cameras->GetCameraNode()->getAbsolutePosition() - finishPlace).getLength(), 0.01f)
        << "the free camera starts where the finish camera stopped";
    game().SetFreeCamera(false);
}

} // namespace
