// The nitro jump in a race on the car test oval with ramps in its floor:
// the player's car, held on the throttle down the long straight through the
// race state's own frames, leaves each ramp and flies off its top. A jump
// that the nitro pushes off and that keeps the whole car more than a second
// in the air pays the jump's reward once, shown in the level objects' popup
// and counted in the car's money counter; a jump without the nitro at
// take-off, or a short hop, pays nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "application/Game.h"
#include "application/StateManager.h"
#include "cars/CarCounterSet.h"
#include "cars/PlayerCarControls.h"
#include "cars/RaceCar.h"
#include "objects/LevelObjectContainer.h"
#include "states/GameStateHandler.h"
#include "support/TrackSampleScenes.h"
#include "support/game/CarTestTrack.h"
#include "world/TrackScene.h"

namespace {

using gametest::CarTestTrack;

constexpr int kJumpFrameMs = 33;
constexpr int kJumpEvent = 12;
constexpr int kMoneyCounter = 2;

// When the player fires the nitro for a ramp.
enum class Nitro {
    kNone,          // not at all (an earlier charge has long run out)
    kBeforeTakeOff, // just before the ramp's top
    kStillRunning,  // not again: the charge fired for the ramp before still pushes
    kInTheAir,      // once the whole car is in the air
};

struct Jump {
    const char* what;
    testsupport::OvalRamp ramp; // lap distances on the +X straight
    Nitro nitro;
    bool overASecond; // the car stays more than a second in the air
    int paid;         // rewards paid for it
};

// Down the straight in turn, one ramp after another; the player's two
// charges last six seconds each.
const Jump kJumps[] = {
    {"a short hop off a low ramp with the nitro fired before it", {700.0f, 3.0f, 0.3f}, Nitro::kBeforeTakeOff,
     false, 0},
    {"a long jump with that nitro still pushing", {800.0f, 40.0f, 12.0f}, Nitro::kStillRunning, true, 1},
    {"a long jump without nitro", {1500.0f, 40.0f, 12.0f}, Nitro::kNone, true, 0},
    {"a long jump with the nitro fired only in the air", {1900.0f, 40.0f, 12.0f}, Nitro::kInTheAir, true, 0},
    {"a long jump with that nitro pushing at take-off", {2100.0f, 40.0f, 12.0f}, Nitro::kStillRunning, true, 1},
};

// What one ramp gave, from its foot to the next ramp's foot.
struct Flight {
    int longestAirMs = 0;
    bool nitroAtTakeOff = false;
    bool nitroInTheAir = false;
    int paid = 0;        // rewards counted in the event's total
    int popups = 0;      // times the popup came up with the jump's title
    int cash = 0;        // the car's money counter gained
    int airAtPayMs = 0;  // air time when the reward came
    std::string shown[3]; // the popup's texts when it came
};

class NitroJump : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.Start()) << kit.error();
        std::vector<testsupport::OvalRamp> ramps;
        for (const Jump& jump : kJumps) ramps.push_back(jump.ramp);
        ASSERT_TRUE(track.Build(kit, testsupport::OvalRampCollisionScene(ramps))) << track.error();
        game().SetRaceType(0);
        game().SetLapCount(2);
    }
    void TearDown() override {
        game().KeyStateReceiver::Reset();
        game().SetRacing(false);
        track.Tear();
        kit.Stop();
    }
    Game& game() { return kit.game(); }
    // The player's car `distance` along the lap, on the racing line.
    RaceCar& Player(float distance) {
        auto* car = new RaceCar(0, RaceCarSetup(), 0, &track.scene(), 0, Car::kPlayer);
        track.AddRacer(car);
        // As the track's load readies its racers: the race's nitro charges.
        car->ResetForRace(0);
        const CarTestTrack::Pose pose = CarTestTrack::PoseAt(distance);
        car->PlaceAt(pose.position, pose.rotation, false, true);
        car->SetSpline(0, true);
        car->UpdateSplinePosition(0);
        car->EnableControls();
        return *car;
    }
    // The race screen: from now on the game's frames run the race state,
    // whose drive handler raises the racing flag and updates the world.
    void Go() {
        game().ChangeScreen(52);
        kit.RunFrames(1, kJumpFrameMs);
        ASSERT_TRUE(game().GetCurrentState()->IsNamed("GS_Race"));
        ASSERT_EQ(game().GetStateManager()->GetCurrentScreenId(), 52);
    }
    void Hold(std::uint32_t mask, bool down) {
        game().SetKeyState(down ? 1 : 0, mask, 0);
        game().KeyStateReceiver::Update();
    }
    // The nitro key pressed and let go between two frames.
    void FireNitro() {
        game().SetKeyState(1, keybits::kNitro, 0);
        game().SetKeyState(0, keybits::kNitro, 0);
    }

    gametest::GameKit kit;
    CarTestTrack track;
};

TEST_F(NitroJump, OnlyALongJumpPushedOffByTheNitroPaysItsRewardOnceInTheRacesFrames) {
    RaceCar& player = Player(100.0f);
    Go();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(game().IsRacing()) << "raised by the race's driving";
    LevelObjectContainer& objects = *game().GetLevelObjectContainer();
    CarCounterSet& counters = *player.GetCounters();
    Hold(PlayerCarControls::kThrottleKeys, true);

    const auto lapDistance = [&] { return player.GetPosition().Z + CarTestTrack::kStraight / 2.0f; };
    constexpr std::size_t kCount = std::size(kJumps);
    std::vector<Flight> flights(kCount);
    int total = objects.GetEventTotal(kJumpEvent), cash = counters.GetValue(kMoneyCounter);
    std::string title = objects.GetText(0);
    int popupAge = objects.GetPopupTimer();
    bool firedInAir = false;
    // Frames in which the car blinks, just put back on the road.
    int putBack = 0;
    int frames = 0;
    const float end = kJumps[kCount - 1].ramp.start + 200.0f;
    for (; frames < 3000 && lapDistance() < end && !player.IsCrashed(); ++frames) {
        const float at = lapDistance();
        // The ramp whose stretch the car is on.
        int k = -1;
        for (std::size_t j = 0; j < kCount; ++j)
            if (at >= kJumps[j].ramp.start - 20.0f) k = static_cast<int>(j);
        if (k >= 0) {
            const Jump& jump = kJumps[k];
            const float top = jump.ramp.start + jump.ramp.length;
            if (jump.nitro == Nitro::kBeforeTakeOff && at > top - 25.0f && at < top - 20.0f &&
                !player.IsNitroPushing(false))
                FireNitro();
            if (jump.nitro == Nitro::kInTheAir && player.GetAirborneTime() > 0 && !firedInAir) {
                FireNitro();
                firedInAir = true;
            }
        }
        const bool flying = player.GetAirborneTime() > 0;
        const bool pushing = player.IsNitroPushing(false);
        kit.RunFrames(1, kJumpFrameMs);
        if (player.GetRespawnTimer() > 0.0f) ++putBack;
        if (k < 0) continue;
        Flight& flight = flights[static_cast<std::size_t>(k)];
        // The push the car had on the ground just before it flew.
        if (!flying && player.GetAirborneTime() > 0) flight.nitroAtTakeOff = pushing;
        if (player.GetAirborneTime() > 0 && player.IsNitroPushing(false)) flight.nitroInTheAir = true;
        flight.longestAirMs = std::max(flight.longestAirMs, player.GetAirborneTime());
        const int nowTotal = objects.GetEventTotal(kJumpEvent);
        if (nowTotal != total) {
            flight.paid += (nowTotal - total) / LevelObjectContainer::kRewards[kJumpEvent].money;
            flight.airAtPayMs = player.GetAirborneTime();
            for (int t = 0; t < 3; ++t) flight.shown[t] = objects.GetText(t);
        }
        // The popup comes up afresh with the jump's title.
        if (objects.GetText(0) == "WHAT A JUMP!" && (title != objects.GetText(0) || objects.GetPopupTimer() < popupAge))
            ++flight.popups;
        flight.cash += counters.GetValue(kMoneyCounter) - cash;
        total = nowTotal;
        cash = counters.GetValue(kMoneyCounter);
        title = objects.GetText(0);
        popupAge = objects.GetPopupTimer();
    }
    Hold(PlayerCarControls::kThrottleKeys, false);
    ASSERT_GE(lapDistance(), end) << "stopped after " << frames << " frames at " << player.GetSpeedKmh()
                                  << " km/h, crashed " << player.IsCrashed();
    EXPECT_EQ(putBack, 0) << "a jump put the car back on the road";

    // The car's money counter takes the first reward whole and holds no
    // more than 100.
    int gained = 0;
    for (const Flight& flight : flights) gained += flight.cash;
    EXPECT_EQ(gained, 100);
    EXPECT_EQ(counters.GetValue(kMoneyCounter), 100);

    for (std::size_t k = 0; k < kCount; ++k) {
        const Jump& jump = kJumps[k];
        const Flight& flight = flights[k];
        SCOPED_TRACE(jump.what);
        // The flight as the ramp gave it.
        if (jump.overASecond)
            EXPECT_GT(flight.longestAirMs, 1100);
        else
            EXPECT_TRUE(flight.longestAirMs > 0 && flight.longestAirMs < 900) << flight.longestAirMs;
        EXPECT_EQ(flight.nitroAtTakeOff, jump.nitro == Nitro::kBeforeTakeOff || jump.nitro == Nitro::kStillRunning);
        EXPECT_EQ(flight.nitroInTheAir, jump.nitro != Nitro::kNone);
        // What it paid.
        EXPECT_EQ(flight.paid, jump.paid);
        EXPECT_EQ(flight.popups, jump.paid);
        if (jump.paid == 0) {
            EXPECT_EQ(flight.cash, 0);
            continue;
        }
        EXPECT_GT(flight.airAtPayMs, 1000) << "after a second in the air";
        EXPECT_LE(flight.airAtPayMs, 1000 + 2 * kJumpFrameMs);
        EXPECT_EQ(flight.shown[0], "WHAT A JUMP!");
        EXPECT_EQ(flight.shown[1], "") << "no measure";
        EXPECT_EQ(flight.shown[2], "+100$");
    }
}

} // namespace
