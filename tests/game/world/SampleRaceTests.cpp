// A whole race on the sample circuit as the game runs it: the track and its
// nine computer opponents loaded by the race's loading screen, the start
// camera and the countdown, then the race state's frames until every
// computer car has driven all its laps. Nobody touches the player's keys.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "application/Game.h"
#include "application/GraphicsQuality.h"
#include "application/ScreenIds.h"
#include "application/StateManager.h"
#include "cars/RaceCar.h"
#include "cars/TrafficCar.h"
#include "ai/SplineManager.h"
#include "ai/TrafficManager.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "profile/Settings.h"
#include "cars/PlayerCarControls.h"
#include "menus/MenuManager.h"
#include "menus/MenuText.h"
#include "menuscreens/InGameMenuScreens.h"
#include "states/DebriefState.h"
#include "ui/QuadSceneNodes.h"
#include "ui/TextManager.h"
#include "ui/hud/Hud.h"
#include "ui/hud/Minimap.h"
#include "CTableShaderManager.h"
#include "render/CustomEffectsBatch.h"
#include "states/GameState.h"
#include "states/GameStateHandler.h"
#include "states/InGameMenuState.h"
#include "states/RaceStates.h"
#include "states/ScreenTable.h"
#include "states/States.h"
#include "support/GameDataWriters.h"
#include "support/TestSupport.h"
#include "support/TrackSampleScenes.h"
#include "support/game/MinimapInputs.h"
#include "support/game/ChaseCameraView.h"
#include "support/game/GameTestKit.h"
#include "zorvex/IDevice.h"
#include "world/RaceWorld.h"
#include "world/TrackFiles.h"
#include "world/TrackScene.h"
#include "ui/hud/Hud.h"
#include "ai/CameraManager.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/core/aabbox3d.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr int kSampleCircuit = 1;
constexpr int kFrameMs = 33;
constexpr int kLaps = 3;

class SampleRace : public gametest::GameKitTest {
protected:
    void TearDown() override {
        SetLocalRaceFlag(false);
        game().SetRacing(false);
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
    Game& game() { return kit.game(); }
    int Screen() { return game().GetStateManager()->GetCurrentScreenId(); }
    bool Driving() {
        const GameState* state = game().GetCurrentState();
        return state && state->IsNamed("GS_Race") && Screen() == screenid::kRaceDrive;
    }
    // The sample circuit's archive written again with other values.
    void WriteCircuit(const std::array<std::int32_t, 30>& values) {
        const char* file = TrackList::kTrackFiles[kSampleCircuit - 1];
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + TrackList::ArchivePathOf(file).c_str(),
                                           testsupport::TrackArchiveBytes(file, values, true)));
        game().GetTrackList()->Load(game().GetDevice()->getFileSystem().get());
    }
    void Hold(std::uint32_t mask, bool down) {
        game().SetKeyState(down ? 1 : 0, mask, 0);
        game().KeyStateReceiver::Update();
    }
    // A free drag race on the circuit from the loading screen to GO, the
    // driving school's pages already seen.
    void StartDrag() {
        game().GetSaveManager()->GetProfile().oneTimeFlags[1] = 1;
        game().SetSelectedTrack(game().GetTrackList()->FindTrack(kSampleCircuit));
        game().SetCareerRace(false);
        game().SetRaceType(ERACETYPE_DRAG);
        game().ChangeScreen(screenid::kRaceLoad);
        for (int frames = 0; frames < 3000 && !Driving(); ++frames) kit.RunFrames(1, kFrameMs);
        ASSERT_TRUE(Driving()) << "no GO; at screen " << Screen();
    }
    // Where the start and finish band lies on the sample circuit: the box of
    // the node "StartLine_paint" in the main scene of the circuit's track
    // file, read from its archive as the race's load reads it.
    zorvex::core::aabbox3df StartBand() {
        zorvex::core::aabbox3df box(zorvex::core::vector3df(0.0f, 0.0f, 0.0f));
        TrackList& tracks = *game().GetTrackList();
        const int row = tracks.FindTrack(kSampleCircuit);
        zorvex::io::IFileSystem* files = game().GetDevice()->getFileSystem().get();
        const std::string archive = world::MakeTrackFileNames(tracks.GetFileName(row).c_str()).archive;
        EXPECT_TRUE(files->addZipFileArchive(archive.c_str(), true, true, 1)) << archive;
        zorvex::io::IReadFile* section = tracks.OpenTrackSection(row, 3);
        files->removeArchive(archive.c_str());
        EXPECT_NE(section, nullptr);
        if (!section) return box;
        zorvex::scene::ISceneNode* root = gametest::SceneOfSection(section);
        EXPECT_NE(root, nullptr);
        if (!root) return box;
        zorvex::scene::ISceneNode* band = root->getSceneNodeFromName("StartLine_paint");
        EXPECT_NE(band, nullptr);
        if (band) {
            band->updateAbsolutePosition(true);
            box = band->getTransformedBoundingBox();
        }
        root->drop();
        return box;
    }
};

TEST_F(SampleRace, EveryComputerCarCompletesItsLaps) {
    game().SetSelectedTrack(game().GetTrackList()->FindTrack(kSampleCircuit));
    game().SetRaceType(0);
    game().SetLapCount(kLaps);
    game().SetOpponentCount(9);
    game().ChangeScreen(screenid::kRaceLoad);
    int frames = 0;
    for (; frames < 3000 && !Driving(); ++frames) kit.RunFrames(1, kFrameMs);
    ASSERT_TRUE(Driving()) << "no GO; at screen " << Screen();
    const int racers = GetRacerCount();
    ASSERT_EQ(racers, 10);

    std::vector<int> crashes(static_cast<std::size_t>(racers), 0);
    std::vector<bool> wasCrashed(static_cast<std::size_t>(racers), false);
    // Frames in which a car blinks, just put back on the road.
    std::vector<int> putBack(static_cast<std::size_t>(racers), 0);
    const auto allHome = [&] {
        bool home = true;
        for (int i = 0; i < racers; ++i) {
            RaceCar* car = GetRacer(i);
            if (car->GetRespawnTimer() > 0.0f) ++putBack[static_cast<std::size_t>(i)];
            if (car->IsLocalPlayer()) continue;
            const auto k = static_cast<std::size_t>(i);
            if (car->IsCrashed() && !wasCrashed[k]) ++crashes[k];
            wasCrashed[k] = car->IsCrashed();
            home = home && car->HasFinished();
        }
        return home;
    };
    int ms = 0;
    for (; ms < 180000 && !allHome(); ms += kFrameMs) kit.RunFrames(1, kFrameMs);
    EXPECT_LT(ms, 180000) << "not every computer car finished in three minutes";
    for (int i = 0; i < racers; ++i) {
        RaceCar* car = GetRacer(i);
        const auto k = static_cast<std::size_t>(i);
        if (car->IsLocalPlayer()) {
            EXPECT_EQ(putBack[k], 0) << "the player's car was put back on the road";
            continue;
        }
        EXPECT_TRUE(car->HasFinished()) << "computer car " << i << " on lap " << car->GetLap() << " of " << game().GetLapCount();
        EXPECT_EQ(crashes[k], 0) << "computer car " << i << " crashed";
        EXPECT_EQ(putBack[k], 0) << "computer car " << i << " was put back on the road";
        EXPECT_EQ(car->GetSplineIndex(), 0) << "computer car " << i << " left the racing line";
    }
}

// A free race the other way round the sample circuit, from its loading
// screen: at GO every racer stands on the reverse grid place loading gave
// it, turned along the reversed direction of travel, behind the line where
// the reversed racing line starts, the player's car on the last place behind
// every other car. Handed to the computer's driver, the player's car drives
// two laps through the field without a crash; it starts each lap on that
// line, on the painted start band (the first crossing starts lap 1) and,
// its laps driven, the race ends and the debriefing follows.
TEST_F(SampleRace, AReversedRaceStartsThePlayerBehindTheFieldAndCountsItsLapsTheOtherWayRound) {
    constexpr int kReversedLaps = 2;
    std::array<std::int32_t, 30> values = testsupport::SampleTrackValues(kSampleCircuit);
    values[28] = 1;
    values[3] = kReversedLaps;
    WriteCircuit(values);
    if (HasFatalFailure()) return;
    SetLocalRaceFlag(true);
    game().SetSelectedTrack(game().GetTrackList()->FindTrack(kSampleCircuit));
    game().SetCareerRace(false);
    game().SetRaceType(ERACETYPE_NORMAL);
    game().SetOpponentCount(5);
    game().ChangeScreen(screenid::kRaceLoad);
    for (int frames = 0; frames < 3000 && !Driving(); ++frames) kit.RunFrames(1, kFrameMs);
    ASSERT_TRUE(Driving()) << "no GO; at screen " << Screen();
    ASSERT_EQ(game().GetLapCount(), kReversedLaps);

    auto* track = dynamic_cast<TrackScene*>(game().GetScene());
    ASSERT_NE(track, nullptr);
    SplineManager& splines = *game().GetSplineManager();
    ASSERT_TRUE(splines.IsReversed());
    // The line a lap starts on, and the direction of travel across it.
    const zorvex::core::vector3df line = splines.GetNodePosition(0, 0);
    zorvex::core::vector3df ahead = splines.GetNodePosition(0, 1) - line;
    ahead.Y = 0.0f;
    ahead.normalize();
    const auto along = [&](const zorvex::core::vector3df& at) { return (at - line).dotProduct(ahead); };

    const int racers = GetRacerCount();
    ASSERT_EQ(racers, 6);
    RaceCar* player = GetRacer(-1);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetGridSlot(), racers - 1) << "the player starts on the last place";
    for (int i = 0; i < racers; ++i) {
        RaceCar* car = GetRacer(i);
        zorvex::scene::ISceneNode* dummy = track->GetGridDummy(car->GetGridSlot());
        ASSERT_NE(dummy, nullptr) << i;
        const std::string name = dummy->getName();
        EXPECT_EQ(name, "CarDummy_0" + std::to_string(racers - i) + "_Reverse") << i;
        const zorvex::core::vector3df at = dummy->getAbsolutePosition();
        EXPECT_NEAR(car->GetPosition().X, at.X, 0.1f) << i;
        EXPECT_NEAR(car->GetPosition().Z, at.Z, 0.1f) << i;
        EXPECT_LE(along(car->GetPosition()), 0.1f) << "racer " << i << " stands behind the line";
        EXPECT_GT(car->GetForwardVector().dotProduct(ahead), 0.99f) << "racer " << i << " faces the way round";
        if (car != player)
            EXPECT_GT(along(car->GetPosition()) - along(player->GetPosition()), 1.0f)
                << "racer " << i << " stands ahead of the player";
    }
    EXPECT_EQ(player->GetLap(), 0);

    player->SetControllerType(Car::kAI);
    player->GetAIDriver()->SetStartOffset(player->GetLateralOffset());
    player->EnableControls();
    // The band's middle and how far it reaches along the way round.
    const zorvex::core::aabbox3df band = StartBand();
    const float bandAt = along(band.getCenter());
    const float bandReach = std::fabs((band.MaxEdge - band.MinEdge).dotProduct(ahead)) / 2.0f;
    ASSERT_GT(bandReach, 0.0f);
    // Each lap the player's car starts: where it was from the line, and from
    // the band. The car sees the line on the frame after it has passed it,
    // so a lap may start up to two frames' travel beyond it.
    std::string laps, far, offBand;
    float driven = 0.0f;
    int lap = player->GetLap();
    const auto over = [&] { const int s = Screen(); return (s >= 59 && s <= 63) || s == screenid::kDebrief; };
    zorvex::core::vector3df before = player->GetPosition();
    // A crash would wait for the player to rewind.
    for (int ms = 0; ms < 190000 && !over() && !player->IsCrashed(); ms += kFrameMs) {
        const zorvex::core::vector3df from = player->GetPosition();
        kit.RunFrames(1, kFrameMs);
        driven += from.getDistanceFrom(player->GetPosition());
        const zorvex::core::vector3df twoFramesAgo = before;
        before = from;
        if (player->GetLap() == lap) continue;
        lap = player->GetLap();
        laps += " " + std::to_string(lap);
        const zorvex::core::vector3df at = player->GetPosition();
        if (at.getDistanceFrom(line) > 15.0f || along(at) < 0.0f)
            far += " lap " + std::to_string(lap) + " at " + std::to_string(at.X) + "," + std::to_string(at.Z);
        const float beyond = along(at) - bandAt;
        if (beyond > bandReach + along(at) - along(twoFramesAgo) || beyond < -bandReach)
            offBand += " lap " + std::to_string(lap) + " " + std::to_string(beyond) + " m beyond the band's middle";
    }
    ASSERT_FALSE(player->IsCrashed()) << "at " << player->GetPosition().X << "," << player->GetPosition().Z;
    EXPECT_EQ(laps, " 1 2 3") << "each crossing of the line in the reversed direction starts a lap";
    EXPECT_EQ(far, "") << "a lap started away from the line";
    EXPECT_EQ(offBand, "") << "a lap started off the painted band";
    EXPECT_TRUE(player->HasFinished()) << "on lap " << player->GetLap();
    const float lapLength = testsupport::SampleLapLength();
    EXPECT_GE(driven, (kReversedLaps - 0.5f) * lapLength) << "the race ended on lap " << player->GetLap();
    EXPECT_LE(driven, (kReversedLaps + 0.5f) * lapLength) << "more than its laps driven";
    EXPECT_EQ(Screen(), screenid::kFinishOrbit) << "outside the career the orbit shows the finish";
    for (int f = 0; f < 400 && Screen() != screenid::kDebrief; ++f) kit.RunFrames(1, kFrameMs);
    ASSERT_EQ(Screen(), screenid::kDebrief);
    EXPECT_TRUE(game().GetCurrentState()->IsNamed("GS_Debrief"));
}

// A career race on the sample circuit (driven the usual way round or the
// other), from its loading screen through the start camera's frames.
class SampleCareerStart : public SampleRace, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        g_liteMode = m_lite;
        game().SetCareerRace(false);
        SampleRace::TearDown();
    }
    static bool Filming() {
        const int s = Game::GetInstance()->GetStateManager()->GetCurrentScreenId();
        return s == screenid::kRaceStartCamera || s == screenid::kRaceStartCameraLocal;
    }
    // The race loaded and its start camera running, a field of ten.
    void StartCareerRace() {
        std::array<std::int32_t, 30> values = testsupport::SampleTrackValues(kSampleCircuit);
        values[28] = GetParam() ? 1 : 0;
        WriteCircuit(values);
        if (HasFatalFailure()) return;
        SetLocalRaceFlag(GetParam());
        // A career race on a lite device opens with the track's start camera.
        g_liteMode = 1;
        game().SetSelectedTrack(game().GetTrackList()->FindTrack(kSampleCircuit));
        game().SetCareerRace(true);
        game().SetRaceType(ERACETYPE_NORMAL);
        game().SetOpponentCount(9);
        game().ChangeScreen(screenid::kRaceLoad);
        for (int frames = 0; frames < 3000 && !Filming(); ++frames) kit.RunFrames(1, kFrameMs);
        ASSERT_TRUE(Filming()) << "no start camera; at screen " << Screen();
        ASSERT_EQ(game().GetSplineManager()->IsReversed(), GetParam());
        ASSERT_EQ(GetRacerCount(), 10);
    }

private:
    std::uint8_t m_lite = g_liteMode;
};

// The direction of travel on the ground at a place: along the racing line
// at its node nearest to the place.
zorvex::core::vector3df WayRoundAt(const zorvex::core::vector3df& at) {
    const SplineManager& splines = *Game::GetInstance()->GetSplineManager();
    const int node = splines.FindNearestNode(0, at);
    zorvex::core::vector3df way = splines.GetNodePosition(0, splines.NextNode(0, node)) -
                                  splines.GetNodePosition(0, splines.PrevNode(0, node));
    way.Y = 0.0f;
    return way.normalize();
}

// Where a car's body points on the ground: its scene node's nose axis (+z
// of the car's model) as the frame left the node's absolute transformation.
zorvex::core::vector3df NoseOf(RaceCar& car) {
    zorvex::core::vector3df nose(0.0f, 0.0f, 1.0f);
    car.GetSceneNode()->getAbsoluteTransformation().rotateVect(nose);
    nose.Y = 0.0f;
    return nose.normalize();
}

// The start camera films the field on its grid places, each car riding its
// place: every car's body faces the way round, through every frame of the
// start camera and over the hand-over to GO, where the race puts each car
// on its place and it drives off without turning round.
TEST_P(SampleCareerStart, EveryCarFacesTheWayRoundOnTheGridFromTheStartCameraToGo) {
    StartCareerRace();
    if (HasFatalFailure()) return;
    const int racers = GetRacerCount();
    std::vector<zorvex::core::vector3df> filmed(static_cast<std::size_t>(racers));
    std::string wrong;
    int frames = 0;
    for (; frames < 600 && Filming(); ++frames) {
        for (int i = 0; i < racers; ++i) {
            RaceCar& car = *GetRacer(i);
            const zorvex::core::vector3df nose = NoseOf(car);
            const zorvex::core::vector3df at = car.GetSceneNode()->getAbsolutePosition();
            if (nose.dotProduct(WayRoundAt(at)) < 0.95f && wrong.size() < 400)
                wrong += " frame " + std::to_string(frames) + " car " + std::to_string(i) + " nose " +
                         std::to_string(nose.X) + "," + std::to_string(nose.Z);
            filmed[static_cast<std::size_t>(i)] = nose;
        }
        kit.RunFrames(1, kFrameMs);
    }
    EXPECT_GT(frames, 30) << "the start camera's clip runs for a while";
    EXPECT_EQ(wrong, "") << "a car faced away from the way round while the start camera filmed it";
    ASSERT_TRUE(Driving()) << "no GO after the start camera; at screen " << Screen();
    // The frame that asks for GO (the cars still ride their places), the
    // one that places them on their slots and one more.
    for (int frame = 0; frame < 3; ++frame) {
        for (int i = 0; i < racers; ++i) {
            RaceCar& car = *GetRacer(i);
            const zorvex::core::vector3df nose = NoseOf(car);
            EXPECT_GT(nose.dotProduct(filmed[static_cast<std::size_t>(i)]), 0.99f)
                << "car " << i << " turned at GO (frame " << frame << "): now " << nose.X << "," << nose.Z;
            EXPECT_LT(car.GetSceneNode()->getAbsolutePosition().getDistanceFrom(car.GetPosition()), 0.01f)
                << "car " << i << " is drawn away from its place (frame " << frame << ")";
            if (frame > 0)
                EXPECT_GT(car.GetForwardVector().dotProduct(nose), 0.99f)
                    << "car " << i << " (frame " << frame << "): its body shows another heading than it drives";
        }
        kit.RunFrames(1, kFrameMs);
    }
}

// The HUD's place line, from the first frame of the race after the start
// camera: the player's place in the field and the field's size, or nothing
// while the race has not ranked the field yet; the place from the frame
// after at the latest.
TEST_P(SampleCareerStart, TheHudShowsOnlyAPlaceInTheFieldAfterTheStartCamera) {
    StartCareerRace();
    if (HasFatalFailure()) return;
    for (int frames = 0; frames < 600 && Filming(); ++frames) kit.RunFrames(1, kFrameMs);
    ASSERT_TRUE(Driving()) << "no GO after the start camera; at screen " << Screen();
    Hud* hud = Hud::Peek();
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->topLeftText, nullptr);
    std::string shown;
    for (int frame = 0; frame < 3; ++frame) {
        kit.RunFrames(1, kFrameMs);
        shown = hud->topLeftText->GetShownText();
        if (shown.empty()) continue;
        int place = 0, field = 0;
        const std::size_t space = shown.rfind(' ');
        ASSERT_EQ(std::sscanf(shown.c_str() + (space == std::string::npos ? 0 : space + 1), "%d/%d", &place, &field), 2)
            << shown;
        EXPECT_EQ(field, 10) << "frame " << frame << ": " << shown;
        EXPECT_GE(place, 1) << "frame " << frame << ": " << shown;
        EXPECT_LE(place, field) << "frame " << frame << ": " << shown;
        if (frame >= 1) EXPECT_EQ(place, GetRacer(-1)->GetRacePosition()) << "frame " << frame;
    }
    EXPECT_FALSE(shown.empty()) << "no place shown";
}

// The rivals' name tags name their places next to the player's, from the
// first frame of the start camera on: in every frame exactly the cars whose
// place is one off the player's carry one, whatever the race holds as places
// before GO. From GO the field is ranked, the player starts on the last
// place, and only the car directly ahead carries a tag.
TEST_P(SampleCareerStart, TheNameTagsFollowTheStandingsNextToThePlayer) {
    StartCareerRace();
    if (HasFatalFailure()) return;
    const int racers = GetRacerCount();
    const auto tagged = [&] {
        std::string shown;
        for (int i = 0; i < racers; ++i) {
            QuadBatchSceneNode* tag = GetRacer(i)->GetNameTag();
            if (tag && tag->isVisible())
                shown += " car " + std::to_string(i) + " place " + std::to_string(GetRacer(i)->GetRacePosition());
        }
        return shown;
    };
    const auto nextToThePlayer = [&] {
        std::string expected;
        const int own = GetRacer(-1)->GetRacePosition();
        for (int i = 0; i < racers; ++i) {
            const int place = GetRacer(i)->GetRacePosition();
            if (place - own == 1 || own - place == 1)
                expected += " car " + std::to_string(i) + " place " + std::to_string(place);
        }
        return expected;
    };
    std::string mismatch;
    int frames = 0;
    for (; frames < 600 && Filming(); ++frames) {
        kit.RunFrames(1, kFrameMs);
        if (Filming() && mismatch.empty() && tagged() != nextToThePlayer())
            mismatch = "frame " + std::to_string(frames) + ":" + tagged() + " instead of" + nextToThePlayer();
    }
    EXPECT_GT(frames, 30) << "the start camera's clip runs for a while";
    EXPECT_EQ(mismatch, "") << "the tags over the grid while the start camera filmed it";
    ASSERT_TRUE(Driving()) << "no GO after the start camera; at screen " << Screen();
    kit.RunFrames(3, kFrameMs);
    RaceCar* player = GetRacer(-1);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->GetRacePosition(), racers) << "the player starts on the last place";
    int ahead = 0;
    while (ahead < racers && GetRacer(ahead)->GetRacePosition() != racers - 1) ++ahead;
    ASSERT_LT(ahead, racers) << "no car on the place ahead of the player";
    EXPECT_EQ(tagged(), " car " + std::to_string(ahead) + " place " + std::to_string(racers - 1))
        << "only the car directly ahead of the player carries a tag";
}

INSTANTIATE_TEST_SUITE_P(BothWaysRound, SampleCareerStart, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Reversed" : "Forward");
                         });

// A free race on the sample circuit from its loading screen to GO, with that
// many computer opponents.
class SampleRaceDriven : public SampleRace {
protected:
    void StartRace(int opponents, int laps = kLaps) {
        game().SetSelectedTrack(game().GetTrackList()->FindTrack(kSampleCircuit));
        game().SetCareerRace(false);
        game().SetRaceType(0);
        game().SetLapCount(laps);
        game().SetOpponentCount(opponents);
        game().ChangeScreen(screenid::kRaceLoad);
        for (int frames = 0; frames < 3000 && !Driving(); ++frames) kit.RunFrames(1, kFrameMs);
        ASSERT_TRUE(Driving()) << "no GO; at screen " << Screen();
        ASSERT_NE(GetRacer(-1), nullptr);
    }
    // Keys held for that many frames, as a player holds them.
    void HoldFor(std::uint32_t keys, int frames) {
        Hold(keys, true);
        kit.RunFrames(frames, kFrameMs);
        Hold(keys, false);
    }
    // The car's position and forward direction flattened onto the ground.
    static zorvex::core::vector3df Flat(zorvex::core::vector3df v) { return {v.X, 0.0f, v.Z}; }
};

// The chase camera follows a car that the player drives backwards from
// behind, clear of its body: from GO the player drives off, stops with the
// brake and, holding it, backs the car up the road.
TEST_F(SampleRaceDriven, TheChaseCameraStaysBehindACarDrivenBackwards) {
    StartRace(0);
    if (HasFatalFailure()) return;
    RaceCar& player = *GetRacer(-1);
    zorvex::scene::ICameraSceneNode* camera = game().GetCameraManager()->GetCameraNode();
    ASSERT_NE(camera, nullptr);
    HoldFor(PlayerCarControls::kThrottleKeys, 60);
    ASSERT_GT(player.GetSpeedKmh(), 20.0f);
    Hold(PlayerCarControls::kBrakeKeys, true);
    int backwardsFrames = 0;
    float nearest = 1e9f;
    float leastBehind = 1e9f;
    for (int i = 0; i < 240; ++i) {
        kit.RunFrames(1, kFrameMs);
        if (player.GetSpeedKmh() > -5.0f) continue;
        ++backwardsFrames;
        zorvex::core::vector3df forward = Flat(player.GetForwardVector());
        forward.normalize();
        const zorvex::core::vector3df toCamera = Flat(camera->getAbsolutePosition() - player.GetPosition());
        nearest = std::min(nearest, toCamera.getLength());
        leastBehind = std::min(leastBehind, -toCamera.dotProduct(forward));
    }
    Hold(PlayerCarControls::kBrakeKeys, false);
    ASSERT_GT(backwardsFrames, 60) << "the car backs up; speed " << player.GetSpeedKmh();
    // The car is 4 m long: its back is 2 m behind its centre.
    EXPECT_GT(leastBehind, 3.0f) << "the camera behind the car's back";
    EXPECT_GT(nearest, 4.0f) << "the camera clear of the car";
}

// A car driven into the outer wall of the first bend and held against it
// gets back onto the road as a player gets it back: braking at a standstill
// engages the reverse, the brake backs the car off the wall, and the
// throttle, steering into the bend, drives it on along the road.
TEST_F(SampleRaceDriven, ACarHeldAgainstTheOuterWallOfTheFirstBendBacksOffAndDrivesOn) {
    StartRace(0);
    if (HasFatalFailure()) return;
    RaceCar& player = *GetRacer(-1);
    // Down the start straight with the throttle feathered below 40 km/h,
    // then, where the road bends right (as the chase camera shows it),
    // steered left into the outer wall.
    const std::uint32_t kIntoTheWall = PlayerCarControls::kLeftKeys;
    bool atTheWall = false;
    for (int i = 0; i < 900 && !atTheWall; ++i) {
        Hold(PlayerCarControls::kThrottleKeys, player.GetSpeedKmh() < 40.0f);
        Hold(kIntoTheWall, player.GetPosition().X > 50.0f);
        kit.RunFrames(1, kFrameMs);
        atTheWall = (player.GetDamageFlags() & 0x10000u) != 0 || (player.GetDamageFlags() & 0x1000u) != 0;
    }
    ASSERT_TRUE(atTheWall) << "the car never met the wall; at " << player.GetPosition().X << ", "
                           << player.GetPosition().Z;
    // Held there: the throttle against the wall for three seconds.
    Hold(kIntoTheWall, false);
    Hold(PlayerCarControls::kThrottleKeys, true);
    for (int i = 0; i < 90; ++i) {
        kit.RunFrames(1, kFrameMs);
    }
    Hold(PlayerCarControls::kThrottleKeys, false);
    ASSERT_FALSE(player.IsCrashed()) << "pressed against the wall, not wrecked";
    EXPECT_LT(std::fabs(player.GetSpeedKmh()), 8.0f) << "the wall holds the car";
    EXPECT_GT(std::fabs(player.GetLateralOffset()), testsupport::kSampleRoadHalfWidth - 4.0f) << "at the road's edge";
    const float pinnedDistance = player.GetRaceDistance();

    // The brake at a standstill: stuck after half a second, then it backs
    // the car off the wall, steered so that its nose swings round into the
    // bend.
    const std::uint32_t kSwing = PlayerCarControls::kLeftKeys;
    Hold(PlayerCarControls::kBrakeKeys, true);
    bool reversing = false;
    for (int i = 0; i < 90; ++i) {
        Hold(kSwing, player.GetSpeedKmh() < -2.0f);
        kit.RunFrames(1, kFrameMs);
        reversing = reversing || ((player.GetStateFlags() & 0x8000u) != 0 && player.GetSpeedKmh() < -2.0f);
    }
    Hold(PlayerCarControls::kBrakeKeys | kSwing, false);
    EXPECT_TRUE(reversing) << "the brake engages the reverse; speed " << player.GetSpeedKmh();
    EXPECT_LT(std::fabs(player.GetLateralOffset()), testsupport::kSampleRoadHalfWidth - 3.0f) << "off the wall";
    // The throttle takes the car out of the reverse and on round the bend,
    // steered back towards the middle of the road whenever it drifts off it.
    for (int i = 0; i < 150; ++i) {
        Hold(PlayerCarControls::kThrottleKeys, player.GetSpeedKmh() < 40.0f);
        Hold(PlayerCarControls::kRightKeys, player.GetLateralOffset() < -3.0f);
        Hold(PlayerCarControls::kLeftKeys, player.GetLateralOffset() > 3.0f);
        kit.RunFrames(1, kFrameMs);
    }
    Hold(PlayerCarControls::kThrottleKeys | PlayerCarControls::kLeftKeys | PlayerCarControls::kRightKeys, false);
    EXPECT_FALSE(player.IsCrashed());
    EXPECT_GT(player.GetSpeedKmh(), 10.0f) << "driving forwards again";
    EXPECT_LT(std::fabs(player.GetLateralOffset()), testsupport::kSampleRoadHalfWidth - 2.0f) << "back on the road";
    EXPECT_LT(player.GetRaceDistance(), pinnedDistance - 20.0f) << "on along the lap";
}

// The circuit's traffic keeps to its loop, also round a bend: a car placed
// on it beside the middle of the second straight, ahead of the player at
// the grid, drives through the next bend at its cruise speed within a metre
// and a half of its way, unhurt.
TEST_F(SampleRaceDriven, ATrafficCarKeepsToItsLoopThroughABend) {
    StartRace(0);
    if (HasFatalFailure()) return;
    TrafficManager& traffic = *game().GetTrafficManager();
    SplineManager& splines = *game().GetSplineManager();
    const int loop = splines.FindSplineIndex("traffic_main");
    ASSERT_GE(loop, 0);
    traffic.SetEnabled(false);
    ASSERT_TRUE(traffic.Spawn(false, loop, splines.GetNodePosition(loop, 1), -1));
    TrafficCar* car = nullptr;
    for (int i = 0; i < traffic.GetCarCount(); ++i)
        if (traffic.GetCar(i)->IsVisible()) car = traffic.GetCar(i);
    ASSERT_NE(car, nullptr);
    float widest = 0.0f;
    // A quarter of the loop: the bend and on to the next straight's middle.
    for (int i = 0; i < 180 && car->IsVisible(); ++i) {
        kit.RunFrames(1, kFrameMs);
        const zorvex::core::vector3df at = car->GetPosition();
        widest = std::max(widest, std::fabs(splines.GetSignedDistance(loop, splines.FindSegment(loop, at).end, at)));
    }
    ASSERT_TRUE(car->IsVisible()) << "taken back";
    EXPECT_FALSE(car->IsCrashed());
    EXPECT_FALSE(car->IsStopped());
    EXPECT_LT(widest, 1.5f) << "off its way";
    EXPECT_GT(car->GetPosition().Z, testsupport::kSampleBendRadius) << "through the bend: " << car->GetPosition().X << ", "
                                                        << car->GetPosition().Z;
}

// The race with the minimap's technique: the recording driver builds the
// effect files' GLSL techniques over table shaders, told the inputs of the
// minimap's program.
class SampleRaceMinimap : public SampleRaceDriven {
protected:
    gametest::KitOptions Options() const override {
        gametest::KitOptions options = SampleRaceDriven::Options();
        options.glslEffects = true;
        return options;
    }
    void SetUp() override {
        SampleRaceDriven::SetUp();
        gametest::DeclareMinimapInputs(static_cast<testsupport::CTableShaderDriver&>(kit.driver()));
    }
};

// The minimap as the chase camera shows the race: the player drives off
// the grid among nine rivals and steers left, then right. On every frame
// each rival's marker lies on the side of the player's marker on which the
// camera shows the rival, a rival well ahead lies above it, and the map
// picture under each marker, through the map's turn with the heading, is
// the picture of the rival's own place.
TEST_F(SampleRaceMinimap, TheMinimapShowsEveryRivalOnItsSideOfTheScreen) {
    StartRace(9);
    if (HasFatalFailure()) return;
    RaceCar& player = *GetRacer(-1);
    const Minimap& minimap = *game().GetMinimap();
    ASSERT_GE(minimap.GetMapIndex(), 0);
    ASSERT_NE(minimap.GetMaterial(), nullptr);
    ASSERT_NE(minimap.GetTechniqueId(), 0xFFFF);
    // Where a marker's picture centre sits in the minimap's square (0 to 1
    // from its left and top edges), from the six vertices of its quad.
    const auto centre = [](const Minimap::Vertex* v) {
        const Minimap::Vertex* q = nullptr;
        const Minimap::Vertex* s = nullptr;
        for (int i = 0; i < 6; ++i) {
            if (v[i].maskU == 0.0f && v[i].maskV == 0.0f) q = v + i;
            if (v[i].maskU == 1.0f && v[i].maskV == 1.0f) s = v + i;
        }
        return zorvex::core::vector2df((0.5f - q->pictureU) / (s->pictureU - q->pictureU),
                                       (0.5f - q->pictureV) / (s->pictureV - q->pictureV));
    };
    struct Drive {
        std::uint32_t keys;
        int frames;
    };
    int sides = 0, aheads = 0;
    for (const Drive& d : {Drive{PlayerCarControls::kThrottleKeys, 45},
                           Drive{PlayerCarControls::kThrottleKeys | PlayerCarControls::kLeftKeys, 20},
                           Drive{PlayerCarControls::kThrottleKeys | PlayerCarControls::kRightKeys, 30}}) {
        Hold(d.keys, true);
        for (int f = 0; f < d.frames; ++f) {
            kit.RunFrames(1, kFrameMs);
            ASSERT_TRUE(minimap.IsVisible());
            const Minimap::Vertex* v = minimap.GetVertices();
            ASSERT_NE(v, nullptr);
            ASSERT_LT(minimap.GetScreenRect().UpperLeftCorner.X, minimap.GetScreenRect().LowerRightCorner.X);
            const zorvex::core::vector3df at = Flat(player.GetPosition());
            zorvex::core::vector3df heading = Flat(player.GetForwardVector());
            heading.normalize();
            const zorvex::core::vector2df me = centre(v + 4);
            const auto& m = minimap.GetMapMatrix();
            int marker = 0;
            for (int i = 1; i < GetRacerCount(); ++i) {
                RaceCar* rival = GetRacer(i);
                if (!rival || rival->IsRetired() || rival->IsHidden()) continue;
                SCOPED_TRACE(testing::Message() << "rival " << i << " frame " << f << " keys " << d.keys);
                const zorvex::core::vector2df it = centre(v + 10 + 6 * marker++);
                const zorvex::core::vector3df to = Flat(rival->GetPosition()) - at;
                const float ahead = to.dotProduct(heading);
                // The rival's sideways offset as the camera shows it, taken
                // ten metres ahead of the car, where the camera sees it.
                const zorvex::core::vector3df beside = to - heading * ahead;
                if (beside.getLength() > 1.5f) {
                    const float screen = gametest::ChaseCameraScreenSide(at, heading, beside + heading * 10.0f);
                    EXPECT_EQ(it.X < me.X, screen < 0.0f) << "screen side " << screen << ", map " << it.X - me.X;
                    ++sides;
                }
                if (ahead > 5.0f) {
                    EXPECT_LT(it.Y, me.Y) << "ahead, above the player's marker";
                    ++aheads;
                }
                // The map under the marker: the square's point through the map matrix.
                const zorvex::core::vector3df& c = minimap.GetCarPosition(i);
                EXPECT_NEAR(it.X * m.M[0] + it.Y * m.M[4] + m.M[8], 0.5f + c.X, 1e-3f);
                EXPECT_NEAR(it.X * m.M[1] + it.Y * m.M[5] + m.M[9], 0.5f + c.Z, 1e-3f);
            }
            ASSERT_FALSE(HasFailure());
        }
        Hold(d.keys, false);
    }
    EXPECT_GT(sides, 100);
    EXPECT_GT(aheads, 100);
}

// A rival that has finished its race and stopped leaves the minimap, and a
// restart from the in-game menu brings it back: the race's reset lifts the
// rival's retired mark, so the restarted race shows it again.
TEST_F(SampleRaceMinimap, ARestartBringsBackARivalThatStoppedAfterFinishing) {
    StartRace(1, 1);
    if (HasFatalFailure()) return;
    RaceCar& rival = *GetRacer(1);
    const Minimap& minimap = *game().GetMinimap();
    kit.RunFrames(1, kFrameMs);
    EXPECT_EQ(minimap.GetMarkerCount(), 1);
    for (int f = 0; f < 4000 && !rival.IsRetired(); ++f) kit.RunFrames(1, kFrameMs);
    ASSERT_TRUE(rival.IsRetired()) << "the rival's lap and stop";
    kit.RunFrames(1, kFrameMs);
    EXPECT_EQ(minimap.GetMarkerCount(), 0) << "a retired rival leaves the map";

    // The pause key (Escape), held and let go.
    Hold(keybits::kPause, true);
    kit.RunFrames(2, kFrameMs);
    Hold(keybits::kPause, false);
    kit.RunFrames(2, kFrameMs);
    auto* menu = dynamic_cast<GS_IGM*>(game().GetCurrentState());
    ASSERT_NE(menu, nullptr) << "the in-game menu; at screen " << Screen();
    menu->AskQuestion(GS_IGM::kRestartQuestion);
    menu->Confirm();
    for (int frames = 0; frames < 3000 && !Driving(); ++frames) kit.RunFrames(1, kFrameMs);
    ASSERT_TRUE(Driving()) << "no GO after the restart; at screen " << Screen();
    kit.RunFrames(1, kFrameMs);
    EXPECT_FALSE(rival.IsRetired());
    EXPECT_EQ(minimap.GetMarkerCount(), 1) << "the rival back on the map";
}

// The front wheels as drawn turn to the side of the screen to which each
// steering key turns the car, on every frame, however far they have spun.
TEST_F(SampleRaceDriven, TheFrontWheelsTurnToTheSideTheCarTurns) {
    StartRace(0);
    if (HasFatalFailure()) return;
    RaceCar& player = *GetRacer(-1);
    HoldFor(PlayerCarControls::kThrottleKeys, 30);
    struct Key {
        const char* name;
        std::uint32_t mask;
        float side;  // the screen half the wheels and the car turn to
    };
    for (const Key& key : {Key{"left", PlayerCarControls::kLeftKeys, -1.0f}, Key{"right", PlayerCarControls::kRightKeys, 1.0f}}) {
        SCOPED_TRACE(key.name);
        Hold(PlayerCarControls::kThrottleKeys | key.mask, true);
        kit.RunFrames(3, kFrameMs);
        zorvex::core::vector3df at, heading;
        for (int frame = 0; frame < 8; ++frame) {
            kit.RunFrames(1, kFrameMs);
            at = Flat(player.GetPosition());
            heading = Flat(player.GetForwardVector());
            heading.normalize();
            for (int wheel = 0; wheel < 2; ++wheel) {
                SCOPED_TRACE(testing::Message() << "wheel " << wheel << " frame " << frame);
                zorvex::scene::ISceneNode* node = player.GetPart(RaceCar::kPartWheels + wheel);
                ASSERT_NE(node, nullptr);
                // The wheel spins about its axle: the way it rolls is the
                // axle crossed with up, whatever its spin.
                zorvex::core::vector3df axle(1.0f, 0.0f, 0.0f);
                node->getAbsoluteTransformation().rotateVect(axle);
                axle.normalize();
                EXPECT_LT(std::fabs(axle.Y), 0.1f) << "the axle level";
                const zorvex::core::vector3df rolling = axle.crossProduct(zorvex::core::vector3df(0.0f, 1.0f, 0.0f));
                EXPECT_GT(rolling.dotProduct(heading), 0.9f) << "rolling ahead";
                EXPECT_GT(key.side * gametest::ChaseCameraScreenSide(at, heading, Flat(rolling)), 0.02f);
            }
        }
        kit.RunFrames(4, kFrameMs);
        zorvex::core::vector3df later = Flat(player.GetForwardVector());
        later.normalize();
        EXPECT_GT(key.side * gametest::ChaseCameraScreenSide(at, heading, later), 0.0f) << "the car turns that way too";
        // On the race camera's own screen, lagging behind the turn, the
        // car's nose points to that side of its middle.
        zorvex::scene::ICameraSceneNode* camera = game().GetCameraManager()->GetCameraNode();
        ASSERT_NE(camera, nullptr);
        const zorvex::core::vector3df eye = camera->getAbsolutePosition();
        const auto view = zorvex::core::buildCameraLookAtMatrix(eye, camera->getTarget(), camera->getUpVector());
        const auto across = [&](const zorvex::core::vector3df& point) {
            zorvex::core::vector3df seen = point - eye;
            view.rotateVect(seen);
            return seen.X / seen.Z;
        };
        const zorvex::core::vector3df middle = player.GetPosition();
        EXPECT_GT(key.side * (across(middle + player.GetForwardVector() * 2.0f) - across(middle)), 0.0f)
            << "the nose on the race camera's screen";
        Hold(PlayerCarControls::kThrottleKeys | key.mask, false);
        HoldFor(PlayerCarControls::kThrottleKeys, 20);
    }
}

// With the steering-wheel controls the HUD's wheel turns the way the held
// steering key turns the car: its top to the screen's left for the left
// key (counter-clockwise), to the right for the right key.
TEST_F(SampleRaceDriven, TheHudsSteeringWheelTurnsTheWayTheKeySteers) {
    game().GetSettings()->SetInt(0, 2);
    StartRace(0);
    if (HasFatalFailure()) return;
    Hud* hud = Hud::Peek();
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->wheel, nullptr);
    HoldFor(PlayerCarControls::kThrottleKeys, 20);
    struct Key {
        const char* name;
        std::uint32_t mask;
        float side;
    };
    for (const Key& key : {Key{"left", PlayerCarControls::kLeftKeys, -1.0f}, Key{"right", PlayerCarControls::kRightKeys, 1.0f}}) {
        SCOPED_TRACE(key.name);
        Hold(key.mask, true);
        kit.RunFrames(5, kFrameMs);
        // Vertices 2 and 3 carry the picture's top edge; the four corners
        // stand round the wheel's middle.
        const HudVertex* v = hud->wheel->GetVertices();
        float middle = 0.0f;
        for (int k = 0; k < 4; ++k) middle += v[k].x / 4.0f;
        const float top = (v[2].x + v[3].x) / 2.0f;
        EXPECT_GT(key.side * (top - middle), 1.0f) << "angle " << hud->wheel->GetAngle();
        Hold(key.mask, false);
        kit.RunFrames(10, kFrameMs);
    }
}

// Each wheel's tracks and smoke come from the side of the car on which the
// dynamics probe that wheel's ground, and the left wheels' (the first and
// third) show on the screen's left of the car, as the chase camera shows it:
// at the grid, and driving through a turn either way.
TEST_F(SampleRaceDriven, EachWheelsTracksLeaveTheSideWhereItsGroundIsProbed) {
    StartRace(0);
    if (HasFatalFailure()) return;
    RaceCar& player = *GetRacer(-1);
    for (const std::uint32_t keys : {0u, static_cast<std::uint32_t>(PlayerCarControls::kThrottleKeys | PlayerCarControls::kLeftKeys),
                                     static_cast<std::uint32_t>(PlayerCarControls::kThrottleKeys | PlayerCarControls::kRightKeys)}) {
        SCOPED_TRACE(testing::Message() << "keys " << keys);
        HoldFor(keys, 20);
        const zorvex::core::vector3df at = Flat(player.GetPosition());
        zorvex::core::vector3df heading = Flat(player.GetForwardVector());
        heading.normalize();
        // The side of the car a point lies on, as the camera shows it: its
        // sideways offset taken ten metres ahead of the car.
        const auto screen = [&](const zorvex::core::vector3df& point) {
            const zorvex::core::vector3df to = Flat(point) - at;
            return gametest::ChaseCameraScreenSide(at, heading, to - heading * to.dotProduct(heading) + heading * 10.0f);
        };
        for (int wheel = 0; wheel < 4; ++wheel) {
            SCOPED_TRACE(wheel);
            zorvex::scene::ISceneNode* trail = player.GetWheelTrail(wheel);
            ASSERT_NE(trail, nullptr);
            const float drawn = screen(trail->getAbsolutePosition());
            const float probed = screen(player.GetBox().GetCorner(wheel));
            EXPECT_GT(drawn * probed, 0.0f) << "drawn " << drawn << ", probed " << probed;
            EXPECT_EQ(drawn < 0.0f, wheel % 2 == 0) << "the left wheels on the screen's left";
        }
    }
}

// Every race type on the sample circuit, from the loading screen through the
// countdown to GO and on through the race state's frames until its own rule
// ends it, never at GO: a time attack, a beat 'em all and a drift when their
// time runs out (the player standing at the grid: no medal), a race when
// the player's car, handed to the computer's driver, has driven all its laps
// (the grid stands behind the start line: the first crossing starts lap 1), a
// drag race when the player holds the throttle in one gear until the engine
// gives up (the lost drag), and a last man standing when the player, left
// last at the grid, is eliminated. The circuit's goals are short here; the
// sample data set's own are checked in SampleDataSetTests.
enum RaceDriver { kNobody, kComputer, kThrottleHeld };
constexpr int kTimeLimitS = 6;
struct RaceTypeCase {
    const char* name;
    ERaceType type;
    RaceDriver driver;
    int earliestEndMs;  // on the player's race clock
    int latestEndMs;
    int endScreen;      // 0: any finish screen
    int standing;       // 0: any
};

// Each race type in a game of its own.
class SampleRaceType : public SampleRace, public ::testing::WithParamInterface<RaceTypeCase> {};

TEST_P(SampleRaceType, EndsByItsOwnRuleAfterGo) {
    const RaceTypeCase& c = GetParam();
    std::array<std::int32_t, 30> values = testsupport::SampleTrackValues(kSampleCircuit);
    values[28] = 1;
    values[3] = 1;  // one lap of a race
    values[15] = 2, values[16] = 4, values[17] = kTimeLimitS;  // time attack
    values[19] = 2, values[20] = 4, values[21] = kTimeLimitS;  // beat 'em all
    values[22] = kTimeLimitS;                                  // drift
    values[26] = kTimeLimitS, values[27] = kTimeLimitS;        // last man standing
    WriteCircuit(values);
    if (HasFatalFailure()) return;
    // The drag race's driving-school pages have been seen.
    game().GetSaveManager()->GetProfile().oneTimeFlags[1] = 1;
    const auto over = [&] { const int s = Screen(); return (s >= 59 && s <= 63) || s == 74; };

    game().SetSelectedTrack(game().GetTrackList()->FindTrack(kSampleCircuit));
    game().SetCareerRace(false);
    game().SetRaceType(c.type);
    game().ChangeScreen(screenid::kRaceLoad);
    int frames = 0;
    for (; frames < 3000 && !Driving(); ++frames) kit.RunFrames(1, kFrameMs);
    ASSERT_TRUE(Driving()) << "no GO; at screen " << Screen();
    RaceCar* player = GetRacer(-1);
    ASSERT_NE(player, nullptr);
    if (c.driver == kComputer) {
        player->SetControllerType(Car::kAI);
        player->GetAIDriver()->SetStartOffset(player->GetLateralOffset());
        player->EnableControls();
    }
    if (c.driver == kThrottleHeld) Hold(PlayerCarControls::kThrottleKeys, true);

    int endMs = -1;
    float driven = 0.0f;
    for (int ms = 0; ms < 190000 && endMs < 0; ms += kFrameMs) {
        const zorvex::core::vector3df from = player->GetPosition();
        kit.RunFrames(1, kFrameMs);
        driven += from.getDistanceFrom(player->GetPosition());
        if (over()) endMs = player->GetRaceTimer().elapsed;
    }
    Hold(PlayerCarControls::kThrottleKeys, false);
    ASSERT_GE(endMs, 0) << "the race never ended; on lap " << player->GetLap() << " at screen " << Screen();
    EXPECT_GE(endMs, c.earliestEndMs) << "ended too early";
    EXPECT_LE(endMs, c.latestEndMs) << "ended too late";
    if (c.endScreen) EXPECT_EQ(Screen(), c.endScreen);
    if (c.standing) EXPECT_EQ(player->GetRacePosition(), c.standing);
    // The computer's line cuts the bends: a lap on it is shorter than one
    // along the centre line, but not by half.
    if (c.type == ERACETYPE_NORMAL)
        EXPECT_GE(driven, (static_cast<float>(game().GetLapCount()) - 0.5f) * testsupport::SampleLapLength())
            << "the race ended on lap " << player->GetLap() << " of " << game().GetLapCount();
    if (c.type == ERACETYPE_DRAG) EXPECT_TRUE(player->IsOutOfRace() || player->GetLap() > 1);
}

INSTANTIATE_TEST_SUITE_P(
    EveryType, SampleRaceType,
    ::testing::Values(
        RaceTypeCase{"TimeAttack", ERACETYPE_TIMEATTACK, kNobody, kTimeLimitS * 1000, kTimeLimitS * 1000 + 2 * kFrameMs, 63, 4},
        RaceTypeCase{"BeatEmAll", ERACETYPE_BEATEMALL, kNobody, kTimeLimitS * 1000, kTimeLimitS * 1000 + 2 * kFrameMs, 63, 4},
        RaceTypeCase{"Drift", ERACETYPE_DRIFT, kNobody, kTimeLimitS * 1000, kTimeLimitS * 1000 + 2 * kFrameMs, 63, 4},
        RaceTypeCase{"Race", ERACETYPE_NORMAL, kComputer, 10000, 90000, 63, 0},
        RaceTypeCase{"Drag", ERACETYPE_DRAG, kThrottleHeld, 1000, 60000, 63, 0},
        RaceTypeCase{"LastManStanding", ERACETYPE_LAST_MAN, kNobody, kTimeLimitS * 1000,
                     10 * kTimeLimitS * 1000 + 2 * kFrameMs, 74, 0}),
    [](const ::testing::TestParamInfo<RaceTypeCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A drag race on the sample data's circuit from the loading screen, driven
// by the player's keys through the race state's frames: the car goes by
// itself and the player changes up by the gear key whenever the shift hint
// rates the revs at least as the case says (0 too early, 2 at the mark, 3
// over the limit). Whoever drives, the drag ends at its finish line on the
// start straight: every computer car drives over it too, every car keeping
// to its lane until then, and the debriefing shows the player's place and
// pays what it says. The player who changes up at the mark wins.
struct DragDriving {
    const char* name;
    int shiftRating;
    bool wins;
};

class SampleDrag : public SampleRace, public ::testing::WithParamInterface<DragDriving> {
protected:
    // The sum of the amounts a debriefing line shows ("Bonus $2,500": 2500).
    static int Amount(const std::string& line) {
        int amount = 0;
        for (char ch : line)
            if (std::isdigit(static_cast<unsigned char>(ch))) amount = 10 * amount + (ch - '0');
        return amount;
    }
};

TEST_P(SampleDrag, EndsAtTheFinishLineWithThePlayerPlacedAndPaid) {
    const DragDriving& c = GetParam();
    PlayerProfile& profile = game().GetSaveManager()->GetProfile();
    const std::int32_t cashBefore = profile.cash;
    StartDrag();
    if (HasFatalFailure()) return;
    const int racers = GetRacerCount();
    ASSERT_EQ(racers, 4);
    RaceCar* player = GetRacer(-1);
    ASSERT_NE(player, nullptr);
    std::array<float, 3> finish{}, along{};
    testsupport::SamplePointAt(testsupport::kSampleDragFinish, 0.0f, finish, along);
    // Where the start straight ends in the first bend (the straight runs along +X).
    const float bendStart = testsupport::kSampleRoadHalfSide - testsupport::kSampleBendRadius;

    // Per racer: over the line (lap above the drag's one), and the furthest
    // it strayed from its lane before that.
    std::vector<bool> over(static_cast<std::size_t>(racers), false);
    std::vector<float> widest(static_cast<std::size_t>(racers), 0.0f);
    // And the furthest it got down the straight before the debriefing.
    std::vector<float> furthest(static_cast<std::size_t>(racers), -1e9f);
    float playerOverAt = 0.0f;
    bool held = false;
    for (int ms = 0; ms < 120000 && Screen() != screenid::kDebrief; ms += kFrameMs) {
        const bool press = player->GetShiftRating() >= c.shiftRating && player->GetShiftRating() <= 3;
        if (press != held) Hold(PlayerCarControls::kGearUpKey, held = press);
        const bool racing = Screen() == screenid::kRaceDrive;
        kit.RunFrames(1, kFrameMs);
        if (racing && Screen() == screenid::kFinishOrbit) {
            over[0] = true;
            playerOverAt = player->GetPosition().X;
        }
        for (int i = 0; i < racers; ++i) {
            RaceCar* car = GetRacer(i);
            const auto k = static_cast<std::size_t>(i);
            if (car != player && car->GetLap() > game().GetLapCount()) over[k] = true;
            if (!over[k]) widest[k] = std::max(widest[k], std::fabs(car->GetLateralOffset()));
            furthest[k] = std::max(furthest[k], car->GetPosition().X);
        }
    }
    if (held) Hold(PlayerCarControls::kGearUpKey, false);
    ASSERT_EQ(Screen(), screenid::kDebrief) << "the drag never ended; the player's car at x " << player->GetPosition().X
                                            << " in gear " << player->GetGear();
    EXPECT_FALSE(player->IsOutOfRace());
    EXPECT_NEAR(playerOverAt, finish[0], 3.0f) << "the player's drag ended off the finish line";
    for (int i = 0; i < racers; ++i) {
        const auto k = static_cast<std::size_t>(i);
        EXPECT_TRUE(over[k]) << "racer " << i << " never crossed the finish line";
        EXPECT_LT(widest[k], 1.0f) << "racer " << i << " left its lane";
        // A car that crosses the line at speed brakes to a stop on the
        // strip, well short of the bend after it.
        EXPECT_LT(furthest[k] + 15.0f, bendStart) << "racer " << i << " ran on towards the bend";
        EXPECT_LT(std::fabs(GetRacer(i)->GetSpeedKmh()), 1.0f) << "racer " << i << " still rolling at the debriefing";
    }
    const int standing = player->GetRacePosition();
    if (c.wins)
        EXPECT_EQ(standing, 1);
    else
        EXPECT_GT(standing, 1);
    const auto& lines = game().GetMenuManager()->GetInGameScreens()->m_debriefLine;
    // The place's name: "Gold" to "Bronze", then "4th".
    const std::string placeName = GetTextManager()->GetString(GS_Debrief::kPositionText + standing);
    EXPECT_NE(lines[0]->GetOwnString().find(placeName), std::string::npos)
        << lines[0]->GetOwnString() << " for place " << standing;
    EXPECT_EQ(profile.cash - cashBefore, Amount(lines[1]->GetOwnString()) + Amount(lines[2]->GetOwnString()))
        << "paid what the debriefing shows: " << lines[1]->GetOwnString() << ", " << lines[2]->GetOwnString();
    if (c.wins) EXPECT_GT(profile.cash, cashBefore);
}

// A drag lane change takes the held key's side of the screen, as the chase
// camera shows it. The player starts on "DRAG_RIGHT_2", the rightmost lane:
// a held right key leaves it there, and a held left key moves it to
// "DRAG_RIGHT_1", whose line lies on the screen's left of the car.
TEST_F(SampleRace, ADragLaneChangeTakesTheKeysSideOfTheScreen) {
    StartDrag();
    if (HasFatalFailure()) return;
    RaceCar& player = *GetRacer(-1);
    SplineManager& splines = *game().GetSplineManager();
    const auto lane = [&] { return std::string(splines.GetSpline(player.GetSplineIndex())->name); };
    kit.RunFrames(1, kFrameMs);
    EXPECT_EQ(lane(), "DRAG_RIGHT_2");
    struct Change {
        std::uint32_t keys;
        const char* to;
        float side;  // the screen half the new lane lies on, 0 for the same lane
    };
    for (const Change& c : {Change{PlayerCarControls::kRightKeys, "DRAG_RIGHT_2", 0.0f},
                            Change{PlayerCarControls::kLeftKeys, "DRAG_RIGHT_1", -1.0f}}) {
        SCOPED_TRACE(c.to);
        // Held 400 ms (a lane change asks for 300), then released until the
        // second's lock on lane changes is over.
        Hold(c.keys, true);
        kit.RunFrames(12, kFrameMs);
        Hold(c.keys, false);
        const zorvex::core::vector3df at = player.GetPosition();
        EXPECT_EQ(lane(), c.to);
        if (c.side != 0.0f) {
            zorvex::core::vector3df heading = player.GetForwardVector();
            heading.Y = 0.0f;
            heading.normalize();
            const int spline = player.GetSplineIndex();
            // The lane's point 10 m ahead, as the car sees it.
            const zorvex::core::vector3df ahead = at + heading * 10.0f;
            zorvex::core::vector3df toLane =
                splines.ProjectOnSegment(spline, splines.FindSegment(spline, ahead).end, ahead, 0.0f) - at;
            toLane.Y = 0.0f;
            EXPECT_GT(c.side * gametest::ChaseCameraScreenSide(at, heading, toLane), 0.0f)
                << "the new lane on the key's side of the screen";
        }
        kit.RunFrames(31, kFrameMs);
    }
}

// A computer car that comes into the player's drag lane beside the player
// and touches the player's car moves away to the lane on its own side of
// the player, as the chase camera shows it, and the player keeps its lane:
// neither car is sent across the other. Here the car from the lane on the
// player's screen left comes over a second after GO, when the start's
// lanes no longer hold it.
TEST_F(SampleRace, AComputerCarTouchingThePlayerInItsDragLaneMovesAwayOnItsOwnSide) {
    StartDrag();
    if (HasFatalFailure()) return;
    RaceCar& player = *GetRacer(-1);
    kit.RunFrames(35, kFrameMs);
    const int lane = player.GetDragLane();
    RaceCar* rival = nullptr;
    for (int i = 1; i < GetRacerCount(); ++i)
        if (GetRacer(i)->GetDragLane() == lane - 1) rival = GetRacer(i);
    ASSERT_NE(rival, nullptr) << "a car in the next lane";
    const auto side = [&] {
        zorvex::core::vector3df heading = player.GetForwardVector();
        heading.Y = 0.0f;
        heading.normalize();
        zorvex::core::vector3df to = rival->GetPosition() - player.GetPosition();
        to.Y = 0.0f;
        return gametest::ChaseCameraScreenSide(player.GetPosition(), heading, to - heading * to.dotProduct(heading) +
                                                                                 heading * 10.0f);
    };
    const float before = side();
    ASSERT_LT(before, 0.0f) << "the next lane's car on the player's screen left";
    ASSERT_LE(rival->GetLaneChangeCooldown(), 0);
    rival->ChangeDragLane(1);
    int frames = 0;
    // It steers over into the lane until the two touch.
    for (; frames < 240 && rival->GetDragLane() == lane && player.GetDragLane() == lane; ++frames)
        kit.RunFrames(1, kFrameMs);
    ASSERT_LT(frames, 240) << "no touch; gap " << rival->GetGapTo(&player, false);
    EXPECT_EQ(player.GetDragLane(), lane) << "the player's car is not sent across";
    EXPECT_EQ(rival->GetDragLane(), lane - 1) << "the computer car goes back to its side";
    kit.RunFrames(30, kFrameMs);
    EXPECT_LT(side(), 0.0f) << "still on the player's screen left";
}

// The player who steers into the lane of the computer car beside it, on the
// player's screen left, and touches it is pushed back to the lane on the
// player's own side: the computer car's other side is taken by the car in
// the next lane, and the computer car never crosses over to the player's
// side to make room, nor is the player sent across it.
TEST_F(SampleRace, APlayerSteeringIntoAComputerCarsDragLaneIsPushedBackToItsOwnSide) {
    StartDrag();
    if (HasFatalFailure()) return;
    RaceCar& player = *GetRacer(-1);
    kit.RunFrames(35, kFrameMs);
    const int lane = player.GetDragLane();
    RaceCar* rival = nullptr;
    RaceCar* beyond = nullptr;
    for (int i = 1; i < GetRacerCount(); ++i) {
        if (GetRacer(i)->GetDragLane() == lane - 1) rival = GetRacer(i);
        if (GetRacer(i)->GetDragLane() == lane - 2) beyond = GetRacer(i);
    }
    ASSERT_NE(rival, nullptr) << "a car in the next lane";
    ASSERT_NE(beyond, nullptr) << "a car in the lane after it";
    // A held left key, as in the lane change above, takes the player over.
    Hold(PlayerCarControls::kLeftKeys, true);
    kit.RunFrames(12, kFrameMs);
    Hold(PlayerCarControls::kLeftKeys, false);
    ASSERT_EQ(player.GetDragLane(), lane - 1);
    int frames = 0;
    for (; frames < 240 && rival->GetDragLane() == lane - 1 && player.GetDragLane() == lane - 1; ++frames)
        kit.RunFrames(1, kFrameMs);
    ASSERT_LT(frames, 240) << "no touch; gap " << rival->GetGapTo(&player, false);
    EXPECT_EQ(player.GetDragLane(), lane) << "the player's car goes back to its side";
    EXPECT_EQ(rival->GetDragLane(), lane - 1) << "the computer car keeps its lane";
    EXPECT_EQ(beyond->GetDragLane(), lane - 2);
}

// A drag race is one lap long, and a track may start its cars on lap 1
// rather than 0: such a drag still runs from GO to its finish line, where
// the player's race ends. It does not end on the lap it started on.
TEST_F(SampleRace, ADragStartedOnItsOnlyLapRunsToItsFinishLine) {
    std::array<std::int32_t, 30> values = testsupport::SampleTrackValues(kSampleCircuit);
    values[28] = 1;
    values[29] = 0;  // the cars start on lap 1
    WriteCircuit(values);
    if (HasFatalFailure()) return;
    StartDrag();
    if (HasFatalFailure()) return;
    RaceCar& player = *GetRacer(-1);
    ASSERT_EQ(game().GetLapCount(), 1);
    ASSERT_EQ(player.GetLap(), 1) << "the drag's lap count from the start";
    std::array<float, 3> finish{}, along{};
    testsupport::SamplePointAt(testsupport::kSampleDragFinish, 0.0f, finish, along);
    int frames = 0;
    bool held = false;
    for (; frames < 1800 && Screen() == screenid::kRaceDrive; ++frames) {
        // Changes up at the mark, as a good drag racer does.
        const bool press = player.GetShiftRating() >= 2 && player.GetShiftRating() <= 3;
        if (press != held) Hold(PlayerCarControls::kGearUpKey, held = press);
        kit.RunFrames(1, kFrameMs);
    }
    if (held) Hold(PlayerCarControls::kGearUpKey, false);
    EXPECT_EQ(Screen(), screenid::kFinishOrbit) << "after " << frames << " frames";
    EXPECT_GT(frames, 30) << "the drag ended at its start";
    EXPECT_FALSE(player.IsOutOfRace());
    EXPECT_NEAR(player.GetPosition().X, finish[0], 3.0f) << "the drag ended off the finish line";
}

INSTANTIATE_TEST_SUITE_P(ChangingUp, SampleDrag,
                         ::testing::Values(DragDriving{"AtTheMark", 2, true}, DragDriving{"TooEarly", 0, false},
                                           DragDriving{"OverTheLimit", 3, false}),
                         [](const ::testing::TestParamInfo<DragDriving>& info) { return std::string(info.param.name); });

} // namespace
