// The race car's crash frame (crash screen, crash counter, take-downs,
// respawn countdown), its nitro burst clock and records, timed pickups and
// contacts, and the rabbit race, on the test oval with the local player and
// AI racers.
#include <gtest/gtest.h>

#include <cmath>

#include "RaceCarRulesSupport.h"
#include "application/StateManager.h"
#include "cars/TrafficCar.h"
#include "states/GameState.h"
#include "states/ScreenTable.h"
#include "world/RewindManager.h"

using namespace racerules_test;
using zorvex::core::vector3df;

namespace {

class CrashRules : public RaceRulesTest {
protected:
    void SetUp() override {
        RaceRulesTest::SetUp();
        AddRacers(3);
        rewind = RewindManager::GetInstance();
    }
    // Only EnterScreen applies a screen change here, and it does so before the crash, so a screen
    // the crash asks for is still pending when a test looks.
    int PendingScreen() { return game().GetStateManager()->GetPendingScreenId(); }
    // Kind-2 events of the player's car, as {word 2, word 3}.
    std::vector<std::pair<int, int>> NitroEvents() {
        // In these pairs the first number is 1 for a start and 0 for an end, and the second is the
        // time left. The filter looks at the kind alone, so an event recorded for an AI car would
        // show up too.
        std::vector<std::pair<int, int>> out;
        for (const RewindEvent& e : rewind->GetEvents())
            if (e.words[1] == 2) out.emplace_back(e.words[2], e.words[3]);
        return out;
    }
    // Sets only the damage state. The crash itself begins in UpdateCrashState, so a test has to
    // run that afterwards.
    static void Wreck(RaceCar& car) { car.m_damageState = 1; }
    // Makes `screen` the current screen through a stand-in state of that name.
    void EnterScreen(int screen, const char* name) {
        m_state.name = name;
        GetStateRegistry()[0].state = &m_state;
        GetScreenRow(screen)->stateIndex = 0;
        game().GetStateManager()->ChangeState(screen);
        // ChangeState only makes a request; applying it here makes the screen current and leaves
        // nothing of it pending.
        game().GetStateManager()->ApplyPending();
        m_screenSet = true;
    }
    void TearDown() override {
        if (m_screenSet) {
            // The registry points at m_state, a member of this fixture, so the states are popped
            // first and the tables then put back for the next test.
            game().GetStateManager()->PopAll();
            ResetStateTables();
        }
        RaceRulesTest::TearDown();
    }

    // Entering and leaving do nothing, so the crash code can react only to the screen number and
    // to this name.
    struct StandInState : GameState {
        const char* GetName() const override { return name; }
        void Enter() override {}
        void Exit(bool) override {}
        const char* name = "GS_Probe";
    } m_state;
    bool m_screenSet = false;
    RewindManager* rewind = nullptr;
};

TEST_F(CrashRules, TheFirstBoostKindEndsACrashInTheSameFrameAndWrecksTheCarsItTouches) {
    RaceCar& boosted = Racer(1);
    RaceCar& plain = Racer(2);
    boosted.SetBoost(1);
    EXPECT_TRUE(boosted.IsSpecialModeActive());
    // Both cars get the same wreck and the same frame, so the boost alone explains why one ends
    // with damage state 0 and the other crashed.
    Wreck(boosted);
    Wreck(plain);
    boosted.UpdateCrashState(33);
    plain.UpdateCrashState(33);
    EXPECT_FALSE(boosted.IsCrashed());
    EXPECT_EQ(boosted.GetDamageState(), 0);
    EXPECT_TRUE(plain.IsCrashed()) << "without the boost the wreck crashes";

    RaceCar& touched = Racer(0);
    // The contact itself writes state 5 into the touched car; that car needs no frame of its own
    // for it.
    boosted.OnCarContact(&touched);
    EXPECT_EQ(touched.GetDamageState(), 5);
    boosted.SetBoost(2);
    EXPECT_FALSE(boosted.IsSpecialModeActive());
    EXPECT_EQ(boosted.m_boostTimeLeft, 9000);
    EXPECT_EQ(boosted.m_boostFlag, 0);
    // Kind 2 lasts 9000 ms: after 8999 one millisecond is left and the kind still stands, and the
    // next millisecond clears both the kind and the time.
    boosted.UpdateBoost(8999);
    EXPECT_EQ(boosted.m_boostState, 2);
    boosted.UpdateBoost(1);
    EXPECT_EQ(boosted.m_boostState, 0);
    EXPECT_EQ(boosted.m_boostTimeLeft, 0);
}

TEST_F(CrashRules, ASuppressedCrashEndsAtOnce) {
    RaceCar& car = Racer(1);
    car.SetCrashSuppressed(true);
    Wreck(car);
    // The same wreck and frame leave an unsuppressed car crashed, as the plain car in the test
    // above shows.
    car.UpdateCrashState(33);
    EXPECT_FALSE(car.IsCrashed());
}

TEST_F(CrashRules, NitroOnThePlayerRecordsASixSecondStartAndArmsTheCooldown) {
    RaceCar& player = Racer(0);
    player.SetNitro(0);
    EXPECT_EQ(NitroEvents(), (std::vector<std::pair<int, int>>{{1, 6000}}));
    EXPECT_EQ(player.m_nitroTimeLeft, 6000);
    EXPECT_EQ(player.m_nitroCooldown, 3000);
    EXPECT_EQ(player.GetNitroValue(false), 0);
    player.SetNitro(-1);
    EXPECT_EQ(player.m_nitroCooldown, 0);
    player.m_nitroTimeLeft = 0;  // ran out
    // The second call finds no open record and must add nothing, so the log holds one start and
    // one end.
    player.EndNitroRecord();
    player.EndNitroRecord();
    EXPECT_EQ(NitroEvents(), (std::vector<std::pair<int, int>>{{1, 6000}, {0, -1}})) << "one end, time left -1";
    Racer(1).SetNitro(2);
    EXPECT_EQ(NitroEvents().size(), 2u) << "only the player's nitro is recorded";
    EXPECT_EQ(Racer(1).m_nitroCooldown, 0) << "only level 0 arms the cooldown";
}

TEST_F(CrashRules, TheBurstClockAnswersTheBurstQueries) {
    RaceCar& car = Racer(1);
    // The override differs from the level set next, so the answers below show which of the two was
    // used.
    car.m_nitroValueOverride = 7;
    car.SetNitro(1);
    // The burst's last moment is inclusive: at 6000 ms it still runs, at 6001 it is over.
    const struct {
        int elapsed;
        bool running;
    } cases[] = {{0, true}, {6000, true}, {6001, false}};
    for (const auto& c : cases) {
        car.m_nitroElapsed = c.elapsed;
        EXPECT_EQ(car.IsNitroPushing(true), c.running) << c.elapsed;
        // Asked with true, the car answers the override 7 while the burst runs and its level 1
        // afterwards. Asked with false, it answers the level whatever the clock says.
        EXPECT_EQ(car.GetNitroValue(true), c.running ? 7 : 1) << c.elapsed;
        EXPECT_EQ(car.GetNitroValue(false), 1) << c.elapsed;
    }
}

TEST_F(CrashRules, RammingNeedsNitroPushingTheCooldownAndAStandingOrReversingCar) {
    RaceCar& car = Racer(1);
    RaceCar& other = Racer(2);
    car.m_inputFlags = INPUT_THROTTLE;  // an AI car pushes its nitro with the throttle
    // The first two rows meet every condition, with a standing and a reversing car. Each other row
    // spoils one: the other car drives forward, the cooldown is 0, or the nitro is off.
    const struct {
        int nitro;
        int cooldown;
        float otherSpeed;
        bool ramming;
    } cases[] = {{0, 3000, 0.0f, true}, {0, 3000, -5.0f, true}, {0, 3000, 5.0f, false}, {0, 0, 0.0f, false},
                 {-1, 3000, 0.0f, false}};
    for (const auto& c : cases) {
        // The qualified call sets the level through the base class, and the cooldown is written
        // after it, so the two can vary independently, as in the row with level 0 and no cooldown.
        car.CarPhysics::SetNitro(c.nitro);
        car.m_nitroCooldown = c.cooldown;
        other.m_speedKmh = c.otherSpeed;
        // An earlier row may have left state 6 here, which would hide a contact that does nothing.
        other.m_damageState = 0;
        EXPECT_EQ(car.IsNitroRamming(&other), c.ramming) << c.nitro << " " << c.cooldown << " " << c.otherSpeed;
        car.OnCarContact(&other);
        EXPECT_EQ(other.GetDamageState(), c.ramming ? 6 : 0);
    }
}

TEST_F(CrashRules, ThePlayerIgnoresTrafficOnlyWhileItsNitroRunsAtLevelZero) {
    auto* traffic = new TrafficCar(-1, nullptr, 0, Car::kAI);
    traffic->SetVisible(true);
    game().GetTrafficManager()->AddCar(traffic);
    // The first row meets every condition; each of the others changes one of them: no nitro, a
    // race car instead of traffic, or an AI car instead of the player.
    const struct {
        int car;
        int nitro;
        bool withTraffic;
        bool ignores;
    } cases[] = {{0, 0, true, true}, {0, -1, true, false}, {0, 0, false, false}, {1, 0, true, false}};
    for (const auto& c : cases) {
        RaceCar& car = Racer(c.car);
        car.CarPhysics::SetNitro(c.nitro);
        CarPhysics* other = c.withTraffic ? static_cast<CarPhysics*>(traffic) : &Racer(2);
        EXPECT_EQ(car.IgnoresContactWith(other), c.ignores) << c.car << " " << c.nitro << " " << c.withTraffic;
    }
}

TEST_F(CrashRules, ThePlayersCrashShowsTheCrashScreenAndTheFiftyFirstUnlocksAnAchievement) {
    RaceCar& player = Racer(0);
    // With 49 crashes stored, the first crash makes 50 and unlocks nothing, and the second makes
    // 51 and unlocks the achievement.
    profile().raceStats[PlayerProfile::kCrashCountByte] = 49;
    profile().achievements[18] = 0;
    // Nitro, drift flag and clean drift are all set beforehand so that the crash has something to
    // end.
    player.SetNitro(0);
    player.m_stateFlags |= 0x40000u;  // drifting
    player.m_cleanDrift = true;
    Wreck(player);
    player.UpdateCrashState(33);
    EXPECT_EQ(PendingScreen(), 53);
    EXPECT_EQ(profile().GetCrashCount(), 50);
    EXPECT_EQ(profile().achievements[18], 0);
    EXPECT_FALSE(player.m_cleanDrift) << "the drift chain is lost";
    EXPECT_EQ(player.m_stateFlags & 0x40000u, 0u) << "the drift ends";
    EXPECT_EQ(NitroEvents().back(), (std::pair<int, int>{0, 6000})) << "the nitro record ends";
    player.UpdateCrashState(33);
    EXPECT_EQ(profile().GetCrashCount(), 50) << "once per crash";
    // The crash has to be ended before the next wreck, or it would still be the same crash and not
    // be counted.
    player.SetCrashMode(false);
    Wreck(player);
    player.UpdateCrashState(33);
    EXPECT_EQ(profile().GetCrashCount(), 51);
    EXPECT_EQ(profile().achievements[18], 1);
}

TEST_F(CrashRules, InTheTutorialThePlayersCrashShowsTheTutorialCrashScreen) {
    // The character is the screen's number: 'E' is 69, and the crash screen expected below is 70
    // instead of the usual 53.
    EnterScreen('E', "GS_Tutorial");
    ASSERT_TRUE(game().GetCurrentState()->IsNamed("GS_Tutorial"));
    RaceCar& player = Racer(0);
    profile().raceStats[PlayerProfile::kCrashCountByte] = 0;
    player.m_cleanDrift = true;
    Wreck(player);
    player.UpdateCrashState(33);
    EXPECT_EQ(PendingScreen(), 70);
    EXPECT_TRUE(player.m_cleanDrift) << "the tutorial keeps the drift chain";
    EXPECT_EQ(profile().GetCrashCount(), 1);
}

TEST_F(CrashRules, InAMultiplayerInGameMenuThePlayersCrashRespawnsWithoutTheCrashScreen) {
    Multiplayer(true, 0);
    EnterScreen('I', "GS_IGM");
    RaceCar& player = Racer(0);
    player.SetNitro(0);
    // Taken after the nitro start was recorded, so an unchanged count means the crash added no end
    // event.
    const std::size_t nitroEvents = NitroEvents().size();
    Wreck(player);
    player.UpdateCrashState(33);
    // The frame that starts the crash already takes its own 33 ms off the countdown, leaving 2967.
    EXPECT_EQ(player.GetRespawnCountdown(), 3000 - 33);
    EXPECT_NE(PendingScreen(), 53);
    EXPECT_EQ(NitroEvents().size(), nitroEvents) << "the nitro record runs on";
}

// Away from the race screen the victim respawns; on it the take-down camera
// shows the wreck.
TEST_F(CrashRules, ATakeDownByThePlayerPaysOnceAndCountsIt) {
    RaceCar& player = Racer(0);
    // The pass without the race screen must come first, because EnterScreen's effect lasts until
    // teardown.
    for (bool raceScreen : {false, true}) {
        SCOPED_TRACE(raceScreen ? "race screen" : "elsewhere");
        if (raceScreen) EnterScreen('4', "GS_Race");
        // Each pass takes a fresh victim, since the first one is still crashed.
        RaceCar& victim = Racer(raceScreen ? 2 : 1);
        game().m_raceEarnings = 0;
        game().GetMessages().clear();
        player.m_takedowns = 0;
        // The player's entry in the victim's recent contacts is what earns it the take-down; the
        // last part of the test clears the list and gets none.
        victim.m_recentContacts[&player] = 500;
        Wreck(victim);
        victim.UpdateCrashState(33);
        // A second frame of the same crash must neither count nor pay again.
        victim.UpdateCrashState(33);
        EXPECT_EQ(player.m_takedowns, 1);
        EXPECT_EQ(game().m_raceEarnings, 500);
        EXPECT_EQ(victim.GetRespawnCountdown() > 0, !raceScreen);
        EXPECT_EQ(PendingScreen() == 54, raceScreen);
        EXPECT_EQ(player.m_lastTakedownVictim, raceScreen ? &victim : nullptr);
        EXPECT_EQ(player.GetTakedownVictim(), raceScreen ? victim.GetId() : -1);
        // The money is paid on both passes, but the message comes only with the take-down camera
        // on the race screen.
        ASSERT_EQ(messages().size(), raceScreen ? 1u : 0u);
        if (raceScreen) {
            EXPECT_FLOAT_EQ(messages()[0].time, 0.5f);
            EXPECT_EQ(messages()[0].kind, 3);
        }
    }
    Racer(1).m_recentContacts.clear();  // wrecked again, without the player
    Racer(1).SetCrashMode(false);
    Wreck(Racer(1));
    Racer(1).UpdateCrashState(33);
    EXPECT_EQ(player.m_takedowns, 1);
}

TEST_F(CrashRules, OtherWreckedCarsCountDownThenGoBackOnTheirSpline) {
    for (bool multiplayer : {false, true}) {
        SCOPED_TRACE(multiplayer ? "multiplayer" : "single player");
        if (multiplayer) Multiplayer(true, 0);
        RaceCar& car = Racer(2);
        const int countdown = multiplayer ? 2500 : 3000;
        // The contact is with another AI car, so no take-down by the player comes into play, and
        // the entry lets the end of the test see the list emptied.
        car.m_recentContacts[&Racer(1)] = 100;
        Wreck(car);
        int ms = 0;
        // This call starts the crash and already counts 100 ms, which is why the loop begins at
        // 100. In single player the car leaves the crash on the 30th call, at 3000 ms.
        car.UpdateCrashState(100);
        for (ms = 100; car.IsCrashed() && ms < 10000; ms += 100) car.UpdateCrashState(100);
        EXPECT_EQ(ms, countdown);
        EXPECT_NE(car.GetDamageFlags() & 0x4000u, 0u) << "respawned, waiting to be put back";
        // The flag lasts until the next frame, which puts the car back and clears its contacts.
        car.UpdateCrashState(100);
        EXPECT_EQ(car.GetDamageFlags() & 0x4000u, 0u);
        EXPECT_TRUE(car.m_recentContacts.empty());
    }
}

// ---- rabbit race --------------------------------------------------------------------

// A host's rabbit race: racer 1 holds the rabbit; racers 2 and 3 chase it
// 5 and 8 units away, the player (racer 0) is far behind.
class RabbitRace : public RaceRulesTest {
protected:
    void SetUp() override {
        RaceRulesTest::SetUp();
        Multiplayer(true, 0);
        // Both the multiplayer race and type 6 are needed: with type 0, UpdateRabbitRace leaves
        // the clocks alone.
        game().SetRaceType(6);
        AddRacers(4);
        const vector3df at = Racer(1).GetPosition();
        Racer(2).SetPosition(at + vector3df(5.0f, 0.0f, 0.0f));
        Racer(3).SetPosition(at + vector3df(0.0f, 0.0f, 8.0f));
        Racer(0).SetPosition(at + vector3df(0.0f, 0.0f, -100.0f));
        Racer(1).m_isRabbit = 1;
        // Reset last, so that messages queued during setup are not taken for those of a test.
        raceManager().ResetCommandBuffers();
    }
};

TEST_F(RabbitRace, TheFirstChaserPastOneSecondTakesTheRabbitAndEveryOtherCarBrakes) {
    // With racer 2 immune only racer 3 can take the rabbit. With no immunity both chasers pass the
    // limit in the same frame and the lower index, 2, wins.
    const struct {
        int immunityOf2;
        int taker;
    } cases[] = {{5000, 3}, {0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taker);
        for (int i = 0; i < 4; ++i) {
            Racer(i).ClearRabbitState();
            Racer(i).m_isRabbit = i == 1;
        }
        Racer(2).m_rabbitImmunity = c.immunityOf2;
        // The holder's update collects the time for all chasers. Two frames give exactly 1000 ms,
        // which is not enough; the third reaches 1500 and hands the rabbit over.
        for (int frame = 0; frame < 2; ++frame) Racer(1).UpdateRabbitRace(500);
        EXPECT_EQ(Racer(3).m_rabbitContactTime, 1000) << "one second is not enough";
        EXPECT_EQ(Racer(2).m_rabbitContactTime, c.immunityOf2 ? 0 : 1000) << "immunity collects nothing";
        EXPECT_EQ(Racer(0).m_rabbitContactTime, 0) << "too far";
        Racer(1).UpdateRabbitRace(500);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Racer(i).m_isRabbit, i == c.taker ? 1 : 0) << i;
            // Everyone but the taker gets 3000 ms, including the old holder, the distant player
            // and racer 2, which started the first case at 5000.
            EXPECT_EQ(Racer(i).m_rabbitImmunity, i == c.taker ? 0 : 3000) << i;
            EXPECT_EQ(Racer(i).m_rabbitContactTime, 0) << i;
        }
        ASSERT_FALSE(QueuedCars(mp::MP_MESSAGE_RABBIT).empty());
        // The queue is not emptied between the cases, so only the newest message belongs to this
        // one.
        EXPECT_EQ(QueuedCars(mp::MP_MESSAGE_RABBIT).back(), c.taker);
    }
}

TEST_F(RabbitRace, PlacesFollowTheRabbitTimeAndACarThatNeverHeldItIsLast) {
    // Racer 2 has a stored time without holding the rabbit now, so the places must follow the time
    // held and not the present holder.
    Racer(2).m_rabbitTime = 5000;
    for (int i = 0; i < 4; ++i) Racer(i).UpdateRabbitRace(100);
    EXPECT_EQ(Racer(1).m_rabbitTime, 100);
    EXPECT_EQ(Racer(2).GetRacePosition(), 1);
    EXPECT_EQ(Racer(1).GetRacePosition(), 2);
    // Both cars without any rabbit time get place 4, the number of cars, rather than sharing out 3
    // and 4.
    EXPECT_EQ(Racer(0).GetRacePosition(), 4);
    EXPECT_EQ(Racer(3).GetRacePosition(), 4);
}

TEST_F(RabbitRace, ChasersGainANitroChargeEveryFifteenSecondsUpToFour) {
    // At four charges the clock still restarts but nothing is added. The last row is the holder,
    // for which neither the charges nor the clock move.
    const struct {
        int car;
        int chargesBefore;
        int ms;
        int chargesAfter;
        int clockAfter;
    } cases[] = {{0, 0, 15000, 1, 0}, {0, 0, 14999, 0, 14999}, {0, 3, 15000, 4, 0}, {0, 4, 15000, 4, 0},
                 {1, 0, 15000, 0, 0}};
    for (const auto& c : cases) {
        RaceCar& car = Racer(c.car);
        car.m_nitroCharges = c.chargesBefore;
        car.m_nitroChargeTime = 0;
        car.UpdateRabbitRace(c.ms);
        EXPECT_EQ(car.m_nitroCharges, c.chargesAfter) << c.car << " " << c.chargesBefore << " " << c.ms;
        EXPECT_EQ(car.m_nitroChargeTime, c.clockAfter) << c.car << " " << c.chargesBefore << " " << c.ms;
    }
}

TEST_F(RabbitRace, ATakeOverMessageTellsThePlayerOrMakesThePlayerBrake) {
    Racer(0).TakeRabbit();
    EXPECT_EQ(Racer(0).m_isRabbit, 1);
    EXPECT_EQ(Racer(1).m_isRabbit, 0);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(Colour(messages()[0]), 0xFFFFFFFFu);
    Racer(2).TakeRabbit();
    EXPECT_EQ(Racer(0).m_isRabbit, 0);
    // Losing the rabbit gives the player the immunity but no further message, so the count stays
    // at one.
    EXPECT_EQ(Racer(0).m_rabbitImmunity, 3000);
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(RabbitRace, OutsideAMultiplayerRabbitRaceNothingHappens) {
    game().SetRaceType(0);
    // The immunity must stay at 1000 after a 600 ms frame, which shows that even the countdowns
    // stand still.
    Racer(2).m_rabbitImmunity = 1000;
    Racer(1).UpdateRabbitRace(600);
    Racer(2).UpdateRabbitRace(600);
    EXPECT_EQ(Racer(1).m_rabbitTime, 0);
    EXPECT_EQ(Racer(2).m_rabbitImmunity, 1000);
}

} // namespace
