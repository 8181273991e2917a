// The race state on the real game over a loaded sample track: the frame
// time it hands on, the pause corner, the race-end rules by race type with
// the routing and the rewards, the elimination clock and the name tags.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cars/RaceCar.h"

#include "StatesTestSupport.h"
#include "ai/SplineManager.h"
#include "application/Application.h"
#include "profile/PlayerProfile.h"
#include "render/CarShadowSceneNode.h"
#include "profile/SaveManager.h"
#include "objects/RaceMarkers.h"
#include "sound/SoundManager.h"
#include "states/ShotHandlers.h"
#include "states/AchievementPopup.h"
#include "states/RaceStates.h"
#include "ui/TextManager.h"
#include "ui/QuadSceneNodes.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"
#include "world/SlowMotion.h"
#include "world/TrackScene.h"

using namespace statestest;

namespace {

// The car's name tag exists and is shown.
bool NameTagShown(const RaceCar& car) { return car.GetNameTag() && car.GetNameTag()->isVisible(); }

class RaceStateTest : public StatesTest {
protected:
    void SetUp() override {
        StatesTest::SetUp();
        m_drive.Install(6);
        LoadSampleTrack();
        GoTo(52);
        ASSERT_TRUE(Top()->IsNamed("GS_Race"));
        ASSERT_NE(GetRacer(-1), nullptr);
        Take();
    }
    void TearDown() override {
        StopSlowMotion();
        game().SetCareerRace(false);
        game().SetMissingFinishFlag(false);
        game().SetScreenEffect(false);
        StatesTest::TearDown();
    }
    RecordingHandler m_drive{"RaceDriveHandler"};
    GS_Race& race() { return *GetRaceState(); }
    // Takes a pause menu a tap asked for and leaves it as its resume does,
    // back to the race below: the next tap lands on screen 52 again.
    void BackToDriving() {
        kit.RunFrames(1, 33);
        if (Screen() != 73) return;
        game().ReturnToScreen(52);
        kit.RunFrames(1, 33);
    }
    // The screen asked for from 52: another race screen is taken at once,
    // another state waits for the next frame; 0 when none.
    int Asked() {
        if (states().GetPendingScreenId() != 0) return states().GetPendingScreenId();
        return Screen() != 52 ? Screen() : 0;
    }
    RaceCar& player() { return *GetRacer(-1); }
    PlayerProfile& profile() { return game().GetSaveManager()->GetProfile(); }
    // Race type and thresholds (gold, silver, bronze), without a track's values.
    void SetRace(int type, int gold, int silver, int bronze, int timeLimit = 0, int count = 0) {
        game().SetRaceType(type);
        RaceParameters p;
        p.goalA = gold;
        p.goalB = silver;
        p.goalC = bronze;
        p.timeValue = timeLimit;
        p.count = count;
        p.valueD = 30;
        p.valueE = 20;
        game().SetRaceParameters(p);
        game().SetLapCount(3);
        game().m_raceEarnings = 0;
        game().m_positionBonus = 0;
        race().m_bRaceOver = true;  // the frames of the test do not check on their own
    }
    // A free race whose player crosses the line first on its last lap: the
    // race state's own frame sees it end.
    void WinFreeRaceInItsOwnFrame() {
        SetRace(0, 0, 0, 0);
        race().m_bRaceOver = false;
        player().SetRacePosition(1);
        player().SetLap(4);
        player().m_raceTimer.elapsed = 100000;
        kit.RunFrames(1, 33);
    }
};

// The real race state on a freshly started game, no handler replaced.
class GameInfoReportTest : public StatesTest {};

// The game-info report goes out once per start of the program: the start
// sends it, and entering a race later sends nothing more; the next start
// sends it again.
TEST_F(GameInfoReportTest, TheReportGoesOutOncePerStart) {
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        kit.Stop();
        ResetRaceFlags();
        ASSERT_TRUE(kit.Start(Options())) << kit.error();
        kit.RunFrames(1, 33);
        std::vector<std::string> reports = Starting(Take(), "Shell.SendGameInfo");
        LoadSampleTrack();
        GoTo(52);
        ASSERT_TRUE(Top()->IsNamed("GS_Race"));
        kit.RunFrames(2, 33);
        const std::vector<std::string> more = Starting(Take(), "Shell.SendGameInfo");
        reports.insert(reports.end(), more.begin(), more.end());
        EXPECT_EQ(reports, std::vector<std::string>{"Shell.SendGameInfo 1"});
    }
}

TEST_F(RaceStateTest, TheWorldGetsTheFrameTimeScaledBySlowMotion) {
    struct Case {
        float factor;
        const char* update;
        float pitch;
    };
    // A factor past any sense hands the world at most the frame bound, and
    // one that is not a number no time at all: the sounds stand still with
    // the world rather than playing on at their normal speed.
    const float huge = std::numeric_limits<float>::max();
    SoundManager* sound = SoundManager::Peek();
    ASSERT_NE(sound, nullptr);
    for (const Case& c : {Case{0.1f, "RaceDriveHandler.Update 3", 0.1f}, Case{0.0f, "RaceDriveHandler.Update 0", 0.0f},
                          Case{huge, "RaceDriveHandler.Update 10000", huge},
                          Case{-huge, "RaceDriveHandler.Update -10000", -huge},
                          Case{std::nanf(""), "RaceDriveHandler.Update 0", 0.0f}}) {
        SetSlowMotionImmediate(100000.0f, c.factor);
        if (!std::isnan(c.factor)) ASSERT_NEAR(GetSlowMotionFactor(), c.factor, 0.001f);
        Top()->Update(33);
        EXPECT_EQ(Count(Take(), c.update), 1) << c.factor;
        EXPECT_EQ(sound->GetGlobalPitch(), c.pitch) << c.factor;
        StopSlowMotion();
    }
}

// The slow-motion shot starts its slow motion in the frame that takes its
// screen and ends it in the frame that leaves it: the sounds' pitch follows
// in that same frame.
TEST_F(RaceStateTest, TheSoundsFollowASlowMotionInTheFrameThatStartsOrEndsIt) {
    SoundManager* sound = SoundManager::Peek();
    ASSERT_NE(sound, nullptr);
    struct Case {
        int screen;
        float pitch;
    };
    for (const Case& c : {Case{57, SlowMotionShotHandler::kTimeFactor}, Case{52, 1.0f}}) {
        game().ChangeScreen(c.screen, false);
        Top()->Update(33);
        ASSERT_EQ(Screen(), c.screen);
        EXPECT_NEAR(GetSlowMotionFactor(), c.pitch, 1e-6f) << c.screen;
        EXPECT_NEAR(sound->GetGlobalPitch(), c.pitch, 1e-6f) << c.screen;
    }
}

TEST_F(RaceStateTest, APauseRequestOpensThePauseMenu) {
    kit.app().HoldFrameClock();
    kit.RunFrames(1, 33);
    EXPECT_FALSE(kit.app().IsFrameClockHeld());
    EXPECT_EQ(states().GetPendingScreenId(), 73);
}

TEST_F(RaceStateTest, TheTopLeftCornerTapPausesOnlyWhileTheStartEffectRuns) {
    struct Case {
        bool effect;
        int group, type, x, y;
        bool pauses;
    };
    // The recording driver's target is 960 x 640: the corner is x < 96, y < 96.
    const Case cases[] = {
        {true, 0, 2, 50, 50, true},   {true, 0, 0, 50, 50, false},  {false, 0, 2, 50, 50, false},
        {true, 11, 2, 50, 50, false}, {true, 0, 2, 95, 95, true},   {true, 0, 2, 96, 50, false},
        {true, 0, 2, 50, 96, false},  {true, 0, 2, 0, 50, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Screen(), 52);
        game().SetScreenEffect(c.effect);
        GetScreenRow(52)->screenGroup = c.group;
        race().OnTouch(c.type, c.x, c.y, 0);
        EXPECT_EQ(states().GetPendingScreenId() == 73, c.pauses) << c.type << " " << c.x << "," << c.y;
        BackToDriving();
    }
}

// A target whose tenth and fifteen-hundredths are not whole pixels.
class RaceStateOddTargetTest : public RaceStateTest {
protected:
    gametest::KitOptions Options() const override {
        gametest::KitOptions options;
        options.width = 965;
        options.height = 643;
        return options;
    }
};

TEST_F(RaceStateOddTargetTest, TheCornerEndsAtTheWholePixelBelowItsFractionalEdges) {
    struct Case {
        int x, y;
        bool pauses;
    };
    // 965 x 643: a tenth is 96.5 and fifteen hundredths 96.45, cut to the
    // whole pixels x < 96, y < 96.
    const Case cases[] = {{95, 95, true}, {96, 50, false}, {50, 96, false}};
    game().SetScreenEffect(true);
    GetScreenRow(52)->screenGroup = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(Screen(), 52);
        race().OnTouch(2, c.x, c.y, 0);
        EXPECT_EQ(states().GetPendingScreenId() == 73, c.pauses) << c.x << "," << c.y;
        BackToDriving();
    }
}

struct EndCase {
    const char* name;
    int type;
    int stage, timeMs, takedowns;
    std::uint32_t score;
    bool ends;
    int screen, standing;
};

TEST_F(RaceStateTest, EndRulesByRaceType) {
    // Gold 60 s / 500 points, silver 70 s / 300, bronze 80 s / 100.
    const EndCase cases[] = {
        {"lap race still running", 0, 3, 0, 0, 0, false, 0, 0},
        {"lap race over", 0, 4, 0, 0, 0, true, 63, 0},
        {"time attack at the gold time is silver", 2, 4, 60000, 0, 0, true, 63, 2},
        {"time attack under gold", 2, 4, 59999, 0, 0, true, 63, 1},
        {"time attack past bronze fails", 2, 2, 80001, 0, 0, true, 63, 4},
        {"time attack at bronze keeps going", 2, 2, 80000, 0, 0, false, 0, 0},
        {"takedowns reached", 3, 1, 65000, 3, 0, true, 63, 2},
        {"takedowns short, time out", 3, 1, 80001, 2, 0, true, 63, 4},
        {"drift at a threshold fails", 4, 1, 90001, 0, 100, true, 63, 4},
        {"drift above silver", 4, 1, 90001, 0, 301, true, 63, 2},
        {"drift still in time", 4, 1, 90000, 0, 900, false, 0, 0},
        {"drag on its last lap keeps going", 5, 3, 0, 0, 0, false, 0, 0},
        {"drag over", 5, 4, 0, 0, 0, true, 63, 0},
        {"rabbit never ends alone", 6, 9, 999999, 0, 0, false, 0, 0},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetRace(c.type, c.type == 4 ? 500 : 60, c.type == 4 ? 300 : 70, c.type == 4 ? 100 : 80, 90, 3);
        player().SetFinished(false);
        player().SetRacePosition(0);
        player().SetLap(c.stage);
        player().m_raceTimer.elapsed = c.timeMs;
        player().m_takedowns = static_cast<std::uint32_t>(c.takedowns);
        player().m_score = c.score;
        player().m_pendingScore = 0;
        EXPECT_EQ(race().CheckRaceEnd(), c.ends);
        EXPECT_EQ(race().m_bEndDetected, c.ends);
        EXPECT_EQ(player().HasFinished(), c.ends);
        EXPECT_EQ(Asked(), c.screen);
        if (c.ends) EXPECT_EQ(player().GetRacePosition(), c.standing);
        if (c.ends) EXPECT_EQ(game().m_lastResult, c.standing);
        GoTo(52, true);
        if (c.type == 5 && c.ends) EXPECT_EQ(player().GetLap(), 0);
    }
}

TEST_F(RaceStateTest, TakedownRaceNeverEndsOnItsCameraScreens) {
    for (int screen : {53, 54, 58}) {
        // The rewind screen holds only while there is a history to rewind.
        if (RewindManager* rewind = RewindManager::Peek(); rewind && screen == 58) {
            rewind->SetFrozen(false);
            rewind->Update(RewindManager::kMinimumRecordingMs);
        }
        // The takedown screen holds only with a victim to show.
        if (screen == 54) player().SetLastTakedownVictim(1);
        GoTo(screen, true);
        SetRace(3, 60, 70, 80, 0, 1);
        player().m_takedowns = 5;
        player().m_raceTimer.elapsed = 100000;
        EXPECT_FALSE(race().CheckRaceEnd()) << screen;
    }
}

TEST_F(RaceStateTest, AnEliminatedPlayerGoesToTheDebriefingWithoutRewards) {
    SetRace(1, 0, 0, 0);
    player().m_eliminated = true;
    const int cash = profile().cash;
    EXPECT_FALSE(race().CheckRaceEnd());
    EXPECT_FALSE(race().m_bEndDetected);
    EXPECT_EQ(Asked(), 74);
    EXPECT_EQ(profile().cash, cash);
    player().m_eliminated = false;
}

TEST_F(RaceStateTest, FinishRoutingFollowsCareerDirectionAndResult) {
    struct Case {
        bool career, missingFinish, reversed;
        int type, standing, screen;
    };
    // The reversed cases last: reversing drops the track's splines.
    const Case cases[] = {
        {true, false, false, 0, 1, 59}, {true, false, false, 0, 2, 61}, {false, false, false, 0, 1, 63},
        {true, true, false, 0, 1, 74},  {true, false, false, 3, 5, 59}, {true, false, true, 0, 1, 60},
        {true, false, true, 0, 4, 62},  {true, false, true, 3, 5, 60},
    };
    for (const Case& c : cases) {
        SetRace(c.type, 60, 70, 80, 0, 1);
        game().SetCareerRace(c.career);
        game().SetMissingFinishFlag(c.missingFinish);
        if (c.reversed && !game().GetSplineManager()->IsReversed()) game().GetSplineManager()->LoadSplines(nullptr, true);
        player().SetRacePosition(c.standing);
        player().SetLap(4);
        player().m_takedowns = 1;
        player().m_raceTimer.elapsed = 100000;
        EXPECT_TRUE(race().CheckRaceEnd());
        EXPECT_EQ(Asked(), c.screen)
            << c.career << c.missingFinish << c.reversed << " type " << c.type << " place " << c.standing;
        player().SetLap(0);  // the entered race must not end again
        GoTo(52, true);
        if (!Top()->IsNamed("GS_Race")) GoTo(52, true);  // back from the debriefing
    }
}

TEST_F(RaceStateTest, RewardsPayScoreBonusTakedownsAndThePlaceBonus) {
    struct Case {
        int type, standing;
        int earnings, positionBonus, achievement;
    };
    const Case cases[] = {
        {0, 1, 1000 + 50 + 2000, 10000, 10},
        {0, 2, 3050, 6000, 11},
        {0, 3, 3050, 4000, 12},
        {0, 4, 3050, 0, -1},
        {5, 1, 3050, 2500, 10},
        {4, 1, 500 + 50 + 2000, 10000, 10},  // half the score
    };
    for (const Case& c : cases) {
        SetRace(c.type, 0, 0, 0);
        player().m_score = 1000;
        player().m_bonusMoney = 50;
        player().m_takedowns = 2;
        const int cash = profile().cash;
        GS_Race::GrantRewards(c.standing);
        EXPECT_EQ(game().m_raceEarnings, c.earnings) << c.type << " " << c.standing;
        EXPECT_EQ(game().m_positionBonus, c.positionBonus);
        EXPECT_EQ(profile().cash - cash, c.earnings + c.positionBonus);
        if (c.achievement >= 0) EXPECT_EQ(profile().achievements[c.achievement], 1);
    }
}

TEST_F(RaceStateTest, CareerRewardsKeepTheBestMedalAndUnlockChapterAchievements) {
    SetRace(0, 0, 0, 0);
    game().SetCareerRace(true);
    game().SetCareerSlot(10);
    profile().medals[10] = 2;
    const int points = profile().careerPoints;
    GS_Race::GrantRewards(1);
    EXPECT_EQ(profile().medals[10], 1);
    EXPECT_EQ(profile().careerPoints - points, 100);
    EXPECT_EQ(profile().achievements[2], 1) << "event 10 is chapter 2's main race";
    GS_Race::GrantRewards(3);
    EXPECT_EQ(profile().medals[10], 1) << "a worse place keeps the medal";
    game().SetCareerSlot(-1);
}

TEST_F(RaceStateTest, ACollectedPickupCountsForItsKindInTheCareerOnly) {
    SetRace(0, 0, 0, 0);
    Pickup* held = game().GetPickup();
    Pickup pickup;
    pickup.m_nKind = 4;
    game().SetPickup(&pickup);
    struct Case {
        bool career, collected;
        int added;
    };
    for (const Case& c : {Case{true, true, 1}, Case{true, false, 0}, Case{false, true, 0}}) {
        game().SetCareerRace(c.career);
        game().SetCareerSlot(c.career ? 11 : -1);
        pickup.m_bCollected = c.collected;
        const int before = profile().bonusCounts[4];
        GS_Race::GrantRewards(2);
        EXPECT_EQ(profile().bonusCounts[4] - before, c.added) << c.career << " " << c.collected;
    }
    game().SetPickup(held);
    game().SetCareerSlot(-1);
}

// A free race won in the race state's own frames unlocks its achievement,
// and the popup the track's load made shows it at once by its name in words.
TEST_F(RaceStateTest, AWonRaceShowsItsAchievementByNameInWords) {
    AchievementPopup* popup = AchievementPopup::GetInstance();
    ASSERT_NE(popup, nullptr) << "made by the track's load";
    ASSERT_EQ(popup->GetTimeLeftMs(), 0) << "nothing unlocked yet";
    WinFreeRaceInItsOwnFrame();
    ASSERT_TRUE(race().m_bEndDetected);
    ASSERT_EQ(AchievementPopup::GetInstance(), popup);
    EXPECT_EQ(popup->GetCurrent(), 10) << "the win's achievement";
    EXPECT_GT(popup->GetTimeLeftMs(), 0);
    EXPECT_TRUE(ReadsAsWords(GetTextManager()->GetString(popup->GetNameTextId())));
    player().SetLap(0);
}

// A race started straight from the race state on a freshly started game,
// before any menu chose a career event, and won in its own frames belongs to
// no career event: no medal, and not the first chapter's podium.
TEST_F(RaceStateTest, ARaceWonBeforeAnyCareerChoiceCountsForNoCareerEvent) {
    WinFreeRaceInItsOwnFrame();
    ASSERT_TRUE(race().m_bEndDetected);
    ASSERT_EQ(profile().achievements[10], 1) << "the win counted";
    EXPECT_LT(game().GetCareerEventIndex(), 0);
    EXPECT_EQ(profile().achievements[0], 0) << "the first chapter's podium";
    EXPECT_EQ(profile().medals[0], 0);
    player().SetLap(0);
}

TEST_F(RaceStateTest, EveryCountedRaceTypePlayedUnlocksItsAchievement) {
    for (int type : {0, 2, 3, 4}) {
        SetRace(type, 0, 0, 0);
        GS_Race::GrantRewards(4);
    }
    EXPECT_EQ(profile().achievements[16], 0);
    SetRace(5, 0, 0, 0);
    GS_Race::GrantRewards(4);
    EXPECT_EQ(profile().achievements[16], 1);
}

TEST_F(RaceStateTest, EliminationFinishesTheLastRacerEachInterval) {
    SetRace(1, 0, 0, 0);
    auto* track = static_cast<TrackScene*>(game().GetScene());
    ASSERT_GE(track->GetRacerCount(), 3);
    for (int i = 0; i < track->GetRacerCount(); ++i) track->GetCar(i)->SetRacePosition(i + 1);
    const int racers = track->GetRacerCount();
    race().UpdateElimination(30000, true);
    EXPECT_FALSE(track->GetCar(racers - 1)->HasFinished()) << "the first interval has not run out";
    race().UpdateElimination(1, true);
    EXPECT_TRUE(track->GetCar(racers - 1)->HasFinished());
    EXPECT_TRUE(track->GetCar(racers - 1)->m_eliminated) << "taken out of the race";
    EXPECT_FALSE(track->GetCar(racers - 2)->m_eliminated);
    EXPECT_TRUE(race().m_bEliminationPhase2);
    race().UpdateElimination(20001, true);
    EXPECT_TRUE(track->GetCar(racers - 2)->HasFinished());
    // A client runs the clock only.
    race().UpdateElimination(20001, false);
    EXPECT_FALSE(track->GetCar(racers - 3)->HasFinished());
    // Nobody in the searched place: nobody goes, the clock starts over.
    for (int i = 0; i < racers; ++i) track->GetCar(i)->SetRacePosition(0);
    race().UpdateElimination(20001, true);
    EXPECT_FALSE(track->GetCar(racers - 3)->HasFinished());
    EXPECT_EQ(race().m_fEliminationClock, 0.0f);
}

TEST_F(RaceStateTest, NameTagsShowOnlyTheRacersNextToThePlayer) {
    auto* track = static_cast<TrackScene*>(game().GetScene());
    ASSERT_GE(track->GetRacerCount(), 4);
    player().SetRacePosition(3);
    int place = 1;
    for (int i = 1; i < track->GetRacerCount(); ++i, ++place) {
        if (place == 3) ++place;
        track->GetCar(i)->SetRacePosition(place);
    }
    race().m_bRaceOver = false;
    race().UpdateNameTags();
    for (int i = 0; i < track->GetRacerCount(); ++i) {
        const int p = track->GetCar(i)->GetRacePosition();
        EXPECT_EQ(NameTagShown(*track->GetCar(i)), p == 2 || p == 4) << p;
    }
    race().m_bRaceOver = true;
    race().UpdateNameTags();
    for (int i = 0; i < track->GetRacerCount(); ++i) EXPECT_FALSE(NameTagShown(*track->GetCar(i)));
}

TEST_F(RaceStateTest, ACarOutOfTheCamerasViewDrawsNothing) {
    auto* track = static_cast<TrackScene*>(game().GetScene());
    ASSERT_GE(track->GetRacerCount(), 2);
    RaceCar& car = *track->GetCar(1);
    kit.RunFrames(1, 33);  // a drawn frame gives the view its bounds
    const zorvex::core::vector3df playerAt = player().GetPosition();
    // Beside the player, where the camera looks: drawn at some detail.
    car.SetPosition(playerAt);
    car.GetBox().Update();
    car.UpdateSceneNode(0);
    EXPECT_GE(car.GetLodLevel(), 0);
    EXPECT_TRUE(car.GetShadow()->isVisible());
    // Far below the track: no level, no part and no shadow shown.
    car.SetPosition(playerAt + zorvex::core::vector3df(0, -100000, 0));
    car.GetBox().Update();
    car.UpdateSceneNode(0);
    EXPECT_EQ(car.GetLodLevel(), -1);
    EXPECT_FALSE(car.GetShadow()->isVisible());
    for (int slot = 0; slot < kCarPartCount; ++slot)
        if (zorvex::scene::ISceneNode* part = car.GetPart(slot)) EXPECT_FALSE(part->isVisible()) << slot;
}

} // namespace
