// A race car's place, lap clock, checkpoint splits, finish and drag-race
// shift rating, on the test oval with the local player and AI racers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "RaceCarRulesSupport.h"
#include "cars/CarPhysics.h"
#include "cars/PlayerCarControls.h"
#include "application/ScreenIds.h"
#include "application/StateManager.h"
#include "data/TrackList.h"
#include "states/GameState.h"
#include "states/ScreenTable.h"
#include "ui/TextManager.h"

using namespace racerules_test;

namespace {

using RacePlace = RaceRulesTest;

// The expected gap text goes through the game's own formatter, so the tests check which time is
// shown without depending on how a time is laid out.
std::string Gap(int ms) {
    char text[64];
    TextManager::FormatTime(ms, text, sizeof text, false, true, true, true, 2, true);
    return text;
}

// The repeated 3 matters: the second call copies the current place into the previous one even
// though nothing changes, so both read 3. Moving to 1 then leaves 3 behind as the previous place.
TEST_F(RacePlace, SettingAPlaceAlwaysKeepsThePlaceBefore) {
    AddRacers(1);
    RaceCar& car = Racer(0);
    car.SetRacePosition(3);
    car.SetRacePosition(3);
    EXPECT_EQ(car.GetRacePosition(), 3);
    EXPECT_EQ(car.GetPreviousRacePosition(), 3) << "the same place twice";
    car.SetRacePosition(1);
    EXPECT_EQ(car.GetRacePosition(), 1);
    EXPECT_EQ(car.GetPreviousRacePosition(), 3);
}

// Player in place 3 at checkpoint 4, 2.5 s after the car in place 2 passed it.
TEST_F(RacePlace, ASplitShowsThePlayerTheGapToTheCarAhead) {
    AddRacers(3);
    RaceCar& player = Racer(0);
    RaceCar& ahead = Racer(2);
    // With both cars on lap 2 the gap is 42500 - 40000 = 2500 ms. When the car ahead recorded its
    // split on lap 1, the two times belong to different laps and the gap is shown as 0.
    struct Case {
        int aheadLap;
        int gapMs;
    } cases[] = {{2, 2500}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aheadLap);
        // Messages stay queued between cases, and the size check below expects exactly one.
        game().GetMessages().clear();
        Racer(1).SetRacePosition(1);
        ahead.SetRacePosition(2);
        player.SetRacePosition(3);
        ahead.SetLap(c.aheadLap);
        ahead.m_raceTimer.elapsed = 40000;
        // The car ahead has to record first, because the player's split is compared with the time
        // and lap stored for the car in the place before.
        ahead.RecordSplit(4);
        player.SetLap(2);
        player.m_raceTimer.elapsed = 42500;
        player.RecordSplit(4);
        EXPECT_EQ(player.m_splitTimes[4], 42500);
        EXPECT_EQ(player.m_splitLaps[4], 2);
        ASSERT_EQ(messages().size(), 1u) << "only the player is told";
        const GameMessage& m = messages()[0];
        const std::string text = m.text2.c_str();
        // The colon and spaces around the gap pin the whole time, so a longer time that merely
        // contains the same digits does not match.
        EXPECT_NE(text.find(": " + Gap(c.gapMs) + " "), std::string::npos) << text;
        EXPECT_EQ(Colour(m), 0xFFFF0000u);
        EXPECT_FLOAT_EQ(m.time, 3.0f);
        EXPECT_EQ(m.kind, 4);
    }
}

TEST_F(RacePlace, TheCarSecondToTheLeadingPlayerShowsItsGapInGreen) {
    AddRacers(2);
    Racer(0).SetRacePosition(1);
    Racer(1).SetRacePosition(2);
    Racer(0).m_raceTimer.elapsed = 10000;
    Racer(0).RecordSplit(0);
    EXPECT_TRUE(messages().empty()) << "the leader sees no gap";
    // Here the message comes from the other car's split: it passes checkpoint 0 at 11200 ms, 1200
    // ms after the leading player, and the player sees that lead.
    Racer(1).m_raceTimer.elapsed = 11200;
    Racer(1).RecordSplit(0);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(std::string(messages()[0].text2.c_str()).find(Gap(1200)), std::string::npos);
    EXPECT_EQ(Colour(messages()[0]), 0xFF00FF00u);
}

TEST_F(RacePlace, ACheckpointOutsideTheTablesOrWithoutACarAheadChangesNothing) {
    AddRacers(2);
    RaceCar& player = Racer(0);
    player.SetRacePosition(2);
    player.m_raceTimer.elapsed = 5000;
    // An index outside the split tables must be dropped before any write, whether it is negative,
    // just too large or far too large.
    for (int index : {10, -1, 1000}) player.RecordSplit(index);
    for (int i = 0; i < RaceCar::kSplitCount; ++i) EXPECT_EQ(player.m_splitTimes[i], 0) << i;
    // With no car to compare against, the split itself is still stored; just the message is left
    // out.
    player.SetRacePosition(3);  // nobody in place 2
    player.RecordSplit(3);
    EXPECT_EQ(player.m_splitTimes[3], 5000);
    EXPECT_TRUE(messages().empty());
}

TEST_F(RacePlace, FromTheSecondLapOnANormalRaceOffersTheLapTimeToTheBestTimes) {
    TrackList* tracks = game().GetTrackList();
    const int row = tracks->FindTrack(3);
    ASSERT_GE(row, 0);
    game().SetSelectedTrack(row);
    AddRacers(2);
    // The first case is the one that records: race type 0, the player's car, and a lap that
    // completes an earlier one. Going from lap 0 to lap 1 completes nothing, and the last two
    // cases fail on the race type and on the car.
    struct Case {
        int raceType;
        int lap;
        bool player;
        std::uint32_t recorded;
    } cases[] = {
        {0, 2, true, 61000}, {0, 1, true, 0}, {2, 3, true, 0}, {0, 3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.raceType << " lap " << c.lap << " player " << c.player);
        // A cleared table lets 0 stand for "nothing recorded" in the check below.
        std::memset(profile().bestTimes, 0, sizeof profile().bestTimes);
        game().SetRaceType(c.raceType);
        RaceCar& car = Racer(c.player ? 0 : 1);
        // The starting lap is set before the clock, since a lap change restarts the lap time and
        // would wipe the 61000. In the first case the step from lap 1 to lap 2 is what offers
        // 61000.
        car.SetLap(c.lap - 1);
        car.m_raceTimer.lapTime = 61000;
        car.SetLap(c.lap);
        EXPECT_EQ(car.m_raceTimer.lapTime, 0) << "the lap clock restarts";
        EXPECT_EQ(profile().bestTimes[2], c.recorded);
        // Several cases share the player's car, so its lap and best lap are put back before the
        // next one.
        car.SetLap(0);
        car.m_bestLap = -1;
    }
}

TEST_F(RacePlace, FinishingAsAMultiplayerClientSetsTheFlagsAndRecordsNoTime) {
    Multiplayer(false, 1);
    AddRacers(2);
    RaceCar& car = Racer(1);
    car.SetRacePosition(2);
    car.m_raceTimer.elapsed = 90000;
    car.FinishRace();
    EXPECT_TRUE(car.HasFinished());
    EXPECT_TRUE(car.IsRaceOver());
    EXPECT_TRUE(car.m_finishPending);
    EXPECT_EQ(car.GetLap(), 4);
    // The race clock stood at 90000, yet a client leaves the finish time at 0 and queues no
    // finish; the host test below shows the recording side.
    EXPECT_EQ(car.m_finishTime, 0);
    EXPECT_TRUE(QueuedFinishes().empty());
}

TEST_F(RacePlace, TheHostRecordsEachFinishAndTellsThePlayers) {
    Multiplayer(true, 0);
    AddRacers(2);
    raceManager().ResetCommandBuffers();
    // Car 1 finishes before the host's own car, so the first queued finish is car 1 with 80000 + 1
    // = 80001 ms in place 2.
    for (int i : {1, 0}) {
        Racer(i).SetRacePosition(i + 1);
        Racer(i).m_raceTimer.elapsed = 80000 + i;
        Racer(i).FinishRace();
    }
    EXPECT_TRUE(Racer(1).HasFinished());
    EXPECT_FALSE(Racer(0).HasFinished()) << "the host's own car keeps racing for its ceremony";
    EXPECT_EQ(Racer(0).m_finishTime, 80000);
    const auto finishes = QueuedFinishes();
    ASSERT_EQ(finishes.size(), 2u);
    EXPECT_EQ(finishes[0].carId, 1);
    EXPECT_EQ(finishes[0].timeMs, 80001);
    EXPECT_EQ(finishes[0].place, 2);
}

// ---- drag race ------------------------------------------------------------------------

class DragShift : public RaceRulesTest {
protected:
    // Gear 2 of 5 keeps both cars below top gear, where revving past 7000 rates 3 instead of the 4
    // given in top gear.
    void SetUp() override {
        RaceRulesTest::SetUp();
        game().SetRaceType(5);
        AddRacers(2);
        for (int i = 0; i < 2; ++i) {
            Racer(i).m_params[carparam::OverRevRpm] = 7000;
            Racer(i).m_params[carparam::GearCount] = 5;
            Racer(i).SetGear(2);
        }
    }
    // Rates the car at that rpm for dt.
    static void Rate(RaceCar& car, int rpm, int dtMs) {
        car.m_rpm = rpm;
        car.UpdateDragShift(dtMs);
    }
};

TEST_F(DragShift, RatesTheShiftAgainstTheOverRevSpeed) {
    // With an over-rev speed of 7000 the bands start at 80 % (5600) and 93 % (6510). Exactly 7000
    // still rates 2; the over-rev rating needs more than that. Each edge is tested from both
    // sides.
    const struct {
        int rpm;
        int rating;
    } cases[] = {{5599, 0}, {5600, 1}, {6509, 1}, {6510, 2}, {7000, 2}, {7001, 3}};
    for (const auto& c : cases) {
        Rate(Racer(0), c.rpm, 33);
        EXPECT_EQ(Racer(0).GetShiftRating(), c.rating) << c.rpm;
        EXPECT_EQ(track.scene().GetOverRevFlag(), c.rating == 3 ? 1 : 0) << c.rpm;
    }
    Racer(0).SetGear(5);
    Rate(Racer(0), 7001, 33);
    EXPECT_EQ(Racer(0).GetShiftRating(), 4) << "top gear";
    EXPECT_EQ(track.scene().GetOverRevFlag(), 0);
    // Car 1 is still in gear 2, so this speed is over-revving for it, and the flag must stay clear
    // all the same.
    Rate(Racer(1), 7001, 33);
    EXPECT_EQ(track.scene().GetOverRevFlag(), 0) << "only the player's rating sets the flag";
}

TEST_F(DragShift, OverRevvingLongerThanOneAndAHalfSecondsPutsTheCarOut) {
    // The limit is strict and counts time across frames: 3 x 500 = 1500 ms is still in, while 2 x
    // 751 = 1502 ms is out.
    const struct {
        int frames;
        int dtMs;
        bool out;
    } cases[] = {{1, 1500, false}, {1, 1501, true}, {3, 500, false}, {2, 751, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " x " << c.dtMs);
        RaceCar& car = Racer(0);
        car.m_outOfRace = false;
        // A frame below the over-rev speed clears the count, which would otherwise carry over from
        // the case before.
        Rate(car, 6600, 33);  // not over-revving
        for (int i = 0; i < c.frames; ++i) Rate(car, 7200, c.dtMs);
        EXPECT_EQ(car.IsOutOfRace(), c.out);
    }
    RaceCar& car = Racer(0);
    car.m_outOfRace = false;
    Rate(car, 6600, 33);
    Rate(car, 7200, 1000);
    // Without the restart the two stretches would add up to 2000 ms and put the car out. After it
    // the count is 1000, and the final 501 brings it to 1501, just past the limit.
    Rate(car, 6800, 33);  // a break restarts the count
    Rate(car, 7200, 1000);
    EXPECT_FALSE(car.IsOutOfRace());
    Rate(car, 7200, 501);
    EXPECT_TRUE(car.IsOutOfRace());
}

// An over-revving player's car in the race's driving screen holds its body
// still: the pitch knock waits half a second after the last reset.
class OverRevSprings : public DragShift {
protected:
    // The state tables point at m_state, a member of this fixture, so the states are popped and
    // the tables reset before the fixture goes away.
    void TearDown() override {
        game().GetStateManager()->PopAll();
        ResetStateTables();
        DragShift::TearDown();
    }
    void EnterScreen(int screen) {
        GetStateRegistry()[0].state = &m_state;
        GetScreenRow(screen)->stateIndex = 0;
        game().GetStateManager()->ChangeState(screen);
        game().GetStateManager()->ApplyPending();
    }
    struct StandInState : GameState {
        const char* GetName() const override { return "GS_Probe"; }
        void Enter() override {}
        void Exit(bool) override {}
    } m_state;
};

TEST_F(OverRevSprings, OnlyThePlayersOverRevInTheDrivingScreenHoldsThePitchKnock) {
    // Holding needs all three at once: the driving screen, the player's car and an over-rev. Each
    // later case breaks one of them. In the last, the player over-revs and sets the flag, but the
    // car being updated is car 1.
    const struct {
        int screen;
        int racer;
        int rpm;
        bool held;
    } cases[] = {{screenid::kRaceDrive, 0, 7001, true},
                 {screenid::kRaceDrive, 0, 6600, false},
                 {screenid::kInGameMenu, 0, 7001, false},
                 {screenid::kMenuMainLoad, 0, 7001, false},
                 {screenid::kRaceDrive, 1, 7001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screen << " racer " << c.racer << " rpm " << c.rpm);
        EnterScreen(c.screen);
        ASSERT_EQ(GetCurrentStateId(), c.screen);
        Rate(Racer(0), c.rpm, 33);  // the player's rating sets the scene's flag
        RaceCar& car = Racer(c.racer);
        car.SetTimeStep(33);
        car.m_inputFlags = INPUT_THROTTLE;
        car.m_rearAxleForce = vector3df(0, 0, 0.1f);  // pulling: the knock waits for the lean timer
        // Cases reuse the same cars, so the timer and wheel springs start from rest each time;
        // leftover spring velocity would look like a knock.
        car.m_pitchLeanTimer = 0;
        for (int w = 0; w < 4; ++w) car.m_wheels[w].spring = WheelSpring();
        for (int i = 0; i < 20; ++i) car.UpdateBodyAttitude();  // 660 ms
        // A held car has its timer reset on every update and ends at 0. Otherwise 20 steps of 33
        // ms add up to 660, past the half second, and the knock reaches the rear wheel.
        EXPECT_EQ(car.m_pitchLeanTimer, c.held ? 0 : 660);
        if (c.held)
            EXPECT_EQ(car.GetWheel(2).spring.velocity, 0.0f) << "no knock";
        else
            EXPECT_GT(car.GetWheel(2).spring.velocity, 0.0f) << "the rear rises under the pull";
    }
}

TEST_F(DragShift, AManualUpshiftByKeyInThePerfectBandPaysTheShiftAward) {
    RaceCar& player = Racer(0);
    player.GetControls()->SetGearboxMode(1);
    player.m_params[carparam::ShiftTime] = 300;
    // At 6400 the rating is 1 and the shift pays nothing; 6600 and 7000 both lie in the band from
    // 6510 to 7000 and pay 250.
    const struct {
        int rpm;
        int rating;
        int paid;
    } cases[] = {{6400, 1, 0}, {6600, 2, 250}, {7000, 2, 250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rpm);
        game().m_raceEarnings = 0;
        // The previous case shifted up, so the gear and shift timer are set back before the speed
        // is rated.
        player.SetGear(2);
        player.m_shiftTimer = 0;
        Rate(player, c.rpm, 33);
        ASSERT_EQ(player.GetShiftRating(), c.rating);
        game().SetKeyState(1, PlayerCarControls::kGearUpKey, 0);
        game().KeyStateReceiver::Update();
        player.GetControls()->Update(10);
        // Releasing the key and updating the key state again lets the next case begin with a fresh
        // press.
        game().SetKeyState(0, PlayerCarControls::kGearUpKey, 0);
        game().KeyStateReceiver::Update();
        EXPECT_GT(player.m_shiftTimer, 0) << "shifted up";
        EXPECT_EQ(game().m_raceEarnings, c.paid);
        // One step of 301 ms outlasts the 300 ms shift, so it is over before the next case.
        player.GetControls()->Update(player.RawParam(carparam::ShiftTime) + 1);
    }
}

TEST_F(DragShift, InMultiplayerTheHostTakesItsOverRevvingCarOutAndTellsThePlayers) {
    for (bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "client");
        Multiplayer(host, 1);
        raceManager().ResetCommandBuffers();
        RaceCar& car = Racer(1);
        car.m_outOfRace = false;
        car.SetRaceOver(false);
        car.SetRacePosition(1);
        // A single 1501 ms step passes the limit. The host applies the result at once, moving the
        // car from place 1 to 2, while a client queues the message and leaves its own car's state
        // as it was.
        Rate(car, 7200, 1501);
        EXPECT_EQ(car.IsOutOfRace(), host);
        EXPECT_EQ(car.IsRaceOver(), host);
        EXPECT_EQ(car.GetRacePosition(), host ? 2 : 1) << "the last of the two active cars";
        EXPECT_EQ(QueuedCars(mp::MP_MESSAGE_OUTOFRACE), std::vector<int>{1}) << "the device's own car only";
        // Car 0 over-revs just as long but is not driven by this device, so it stays in the race
        // and the queue still holds one message.
        Rate(Racer(0), 7200, 1501);
        EXPECT_FALSE(Racer(0).IsOutOfRace()) << "another device's car";
        EXPECT_EQ(QueuedCars(mp::MP_MESSAGE_OUTOFRACE).size(), 1u);
    }
}

} // namespace
