// The traffic manager on the car test oval: the pool it builds from the
// traffic splines, the quiet time after a reset, where cars are placed and
// when they are taken back, scripted requests and the engine sounds.
#include "cars/RaceCar.h"
#include "ai/TrafficManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ai/OvalSplines.h"
#include "ai/SplineManager.h"
#include "application/Game.h"
#include "cars/TrafficCar.h"
#include "sound/SoundManager.h"
#include "support/game/BareRaceCar.h"
#include "support/game/CarTestTrack.h"
#include "world/TrackScene.h"
#include "zorvex/collada/CRootSceneNode.h"

namespace {

using gametest::CarTestTrack;

// The oval's racing line every 50 m, a traffic spline 6 m right of the
// racing line along most of the first straight ("traffic_main", 300 m to
// 2900 m) and one on the far straight ("traffic_far").
class Traffic : public gametest::CarTestTrackTest {
protected:
    void SetUp() override {
        gametest::CarTestTrackTest::SetUp();
        if (HasFatalFailure()) return;
        splinetest::LoadOvalSplines(track, {{"traffic_main", splinetest::OvalLane(300.0f, 2900.0f, 6.0f)},
                                            {"traffic_far", splinetest::OvalLane(4300.0f, 6500.0f, 6.0f)}});
        splines = &track.splines();
        mainSpline = splines->FindSplineIndex("traffic_main");
        farSpline = splines->FindSplineIndex("traffic_far");
        ASSERT_GT(mainSpline, 0);
        ASSERT_GT(farSpline, 0);
        player = gametest::NewBareRaceCar();
        track.AddRacer(player);
        traffic = kit.game().GetTrafficManager();
        ASSERT_NE(traffic, nullptr);
    }
    void TearDown() override {
        traffic->Clear();
        gametest::CarTestTrackTest::TearDown();
    }

    static zorvex::core::vector3df Point(float distance, float right) {
        return CarTestTrack::PoseAt(distance, right).position;
    }
    void PlacePlayer(float distance) {
        player->SetPosition(CarTestTrack::PoseAt(distance).position);
        player->SetSpline(0, true);
        player->UpdateSplinePosition(0);
    }
    // Places pool car i on the main traffic spline at that lap distance.
    TrafficCar* PlaceCar(int i, float distance) {
        TrafficCar* car = traffic->GetCar(i);
        const auto position = CarTestTrack::PoseAt(distance, 6.0f).position;
        car->Spawn(0, mainSpline, splines->FindSegment(mainSpline, position).end, position);
        return car;
    }
    Spline& Main() { return *splines->GetSpline(mainSpline); }
    Spline& Far() { return *splines->GetSpline(farSpline); }
    std::vector<TrafficCar*> Active() const {
        std::vector<TrafficCar*> out;
        for (int i = 0; i < traffic->GetCarCount(); ++i)
            if (traffic->GetCar(i)->IsVisible()) out.push_back(traffic->GetCar(i));
        return out;
    }
    // Starts a race's traffic with the player at that distance, past the
    // quiet time but before the first spawn attempt.
    void Start(float playerDistance) {
        traffic->Init(&track.scene());
        PlacePlayer(playerDistance);
        traffic->SetEnabled(true);
        traffic->Reset();
    }

    SplineManager* splines = nullptr;
    TrafficManager* traffic = nullptr;
    RaceCar* player = nullptr;
    int mainSpline = -1;
    int farSpline = -1;
};

TEST_F(Traffic, ThePoolTakesTheKindsTheSplinesAskForThenRandomKindsOneToFour) {
    Far().trafficKind = 0;
    Far().trafficLimit = 3;
    traffic->Init(&track.scene());
    ASSERT_EQ(traffic->GetCarCount(), TrafficManager::kPoolSize);
    for (int i = 0; i < traffic->GetCarCount(); ++i) {
        TrafficCar* car = traffic->GetCar(i);
        if (i < 3)
            EXPECT_EQ(car->GetModelIndex(), 0) << i;
        else
            EXPECT_TRUE(car->GetModelIndex() >= 1 && car->GetModelIndex() <= 4) << i;
        EXPECT_FALSE(car->IsVisible()) << "pool cars start inactive";
        EXPECT_TRUE(traffic->GetSound(i).IsEmpty());
    }
    EXPECT_EQ(traffic->GetCar(TrafficManager::kPoolSize), nullptr);
    EXPECT_EQ(traffic->GetCar(-1), nullptr);

    Far().trafficLimit = 25;
    traffic->Init(&track.scene());
    ASSERT_EQ(traffic->GetCarCount(), TrafficManager::kPoolSize) << "a spline asking for more fills the pool";
    for (int i = 0; i < traffic->GetCarCount(); ++i) EXPECT_EQ(traffic->GetCar(i)->GetModelIndex(), 0);

    traffic->SetEnabled(true);
    traffic->RequestSpawn(mainSpline);
    traffic->Clear();
    EXPECT_EQ(traffic->GetCarCount(), 0);
    EXPECT_FALSE(traffic->IsEnabled());
    EXPECT_FALSE(traffic->m_bSpawnRequest);
    EXPECT_EQ(traffic->m_nSpawnRequestSpline, -1);
}

TEST_F(Traffic, NothingHappensInTheQuietTimeThenTheFirstCarComesAheadOfThePlayer) {
    Start(100.0f);
    traffic->Update(14999);
    traffic->Update(1);
    EXPECT_TRUE(Active().empty());
    traffic->Update(1498);
    EXPECT_TRUE(Active().empty()) << "attempts come 1500 ms apart";
    traffic->Update(1);
    const std::vector<TrafficCar*> active = Active();
    ASSERT_FALSE(active.empty()) << "the first attempt needs no pause after the quiet time";
    EXPECT_EQ(traffic->GetSpawnTimer(), 0);
    EXPECT_EQ(traffic->GetSplineCarCount(mainSpline), static_cast<int>(active.size()));
    for (TrafficCar* car : active) {
        EXPECT_EQ(car->GetSplineIndex(), mainSpline);
        const float gap = car->GetGapTo(player, false);
        EXPECT_GT(gap, 250.0f - 100.0f) << "near the point 250 m ahead";
        EXPECT_LT(gap, 250.0f + 150.0f);
    }

    // A reset takes every car back and starts the quiet time again, even
    // with a car in reach of a spline that wants one.
    traffic->Reset();
    EXPECT_TRUE(Active().empty());
    EXPECT_EQ(traffic->GetSplineCarCount(mainSpline), 0);
    EXPECT_EQ(traffic->GetElapsed(), 0);
    Main().spawnAtFirstNode = true;
    traffic->RequestSpawn(mainSpline);
    traffic->Update(14000);
    EXPECT_TRUE(Active().empty());
    EXPECT_TRUE(traffic->m_bSpawnRequest) << "the request waits for the quiet time to end";
}

TEST_F(Traffic, CarsFarBehindOrFarAheadAreTakenBackAndOthersStay) {
    Main().trafficLimit = 0;  // no periodic traffic in the way
    const struct {
        float carDistance;
        bool stays;
    } cases[] = {{2000.0f, true}, {2600.0f, false}, {900.0f, true}, {800.0f, false}};
    for (const auto& c : cases) {
        Start(1000.0f);
        TrafficCar* car = PlaceCar(0, c.carDistance);
        traffic->Update(15000);
        EXPECT_EQ(car->IsVisible(), c.stays) << c.carDistance;
    }

    // A car that asks to be recycled, and every car once traffic is off.
    Start(1000.0f);
    TrafficCar* recycled = PlaceCar(0, 1100.0f);
    TrafficCar* kept = PlaceCar(1, 1200.0f);
    // An expiry running out asks for the recycle.
    recycled->SetExpireTime(1);
    recycled->Update(1);
    ASSERT_TRUE(recycled->WantsRecycle());
    traffic->Update(15000);
    EXPECT_FALSE(recycled->IsVisible());
    EXPECT_TRUE(kept->IsVisible());
    traffic->SetEnabled(false);
    EXPECT_FALSE(kept->IsVisible());
    EXPECT_EQ(traffic->GetSplineCarCount(mainSpline), 0) << "taking back a car placed by hand counts nothing";
}

TEST_F(Traffic, PlacedCarsKeepFiftyMetresApartAndKindZeroComesOnlyWhereAsked) {
    Far().trafficKind = 0;
    Far().trafficLimit = 2;
    Start(100.0f);
    const auto wanted = CarTestTrack::PoseAt(1000.0f, 6.0f).position;
    ASSERT_TRUE(traffic->Spawn(false, mainSpline, wanted, -1));
    EXPECT_FALSE(traffic->Spawn(false, mainSpline, wanted, -1)) << "within 50 m of the first";
    EXPECT_FALSE(traffic->Spawn(false, mainSpline, CarTestTrack::PoseAt(6000.0f).position, -1))
        << "the spline's nearest point is over 375 m away";
    std::vector<TrafficCar*> active = Active();
    ASSERT_EQ(active.size(), 1u);
    EXPECT_NE(active[0]->GetModelIndex(), 0);
    EXPECT_LT(active[0]->GetPosition().getDistanceFrom(wanted), 100.0f);

    // A long drive along the straight: cars come and go, never two within
    // 50 m, never kind 0 on the main spline.
    int spawned = 0;
    for (int frame = 0; frame < 600; ++frame) {
        PlacePlayer(100.0f + frame * 4.0f);
        const std::vector<TrafficCar*> before = Active();
        traffic->Update(100);
        active = Active();
        for (TrafficCar* car : active)
            if (std::find(before.begin(), before.end(), car) == before.end()) ++spawned;
        for (std::size_t a = 0; a < active.size(); ++a) {
            if (active[a]->GetSplineIndex() == mainSpline) {
                EXPECT_NE(active[a]->GetModelIndex(), 0);
            }
            for (std::size_t b = a + 1; b < active.size(); ++b)
                EXPECT_GE(active[a]->GetPosition().getDistanceFrom(active[b]->GetPosition()), 50.0f);
        }
    }
    EXPECT_GT(spawned, 4) << "a car every 7 s or so";

    // With only kind-0 cars free, a spline taking any kind gets none.
    traffic->Reset();
    for (int i = 2; i < traffic->GetCarCount(); ++i) PlaceCar(i, 300.0f + 100.0f * i);
    EXPECT_FALSE(traffic->Spawn(false, mainSpline, CarTestTrack::PoseAt(2500.0f, 6.0f).position, -1));
    EXPECT_TRUE(traffic->Spawn(false, mainSpline, CarTestTrack::PoseAt(2500.0f, 6.0f).position, 0));
}

TEST_F(Traffic, SplineLimitsAndScriptedRequests) {
    // Limit 0: no periodic traffic at all.
    Main().trafficLimit = 0;
    Start(100.0f);
    for (int frame = 0; frame < 40; ++frame) traffic->Update(1000);
    EXPECT_TRUE(Active().empty());

    // A request on a spline without a first-node spawn is dropped.
    traffic->RequestSpawn(mainSpline);
    traffic->Update(100);
    EXPECT_TRUE(Active().empty());
    EXPECT_FALSE(traffic->m_bSpawnRequest);
    EXPECT_EQ(traffic->m_nSpawnRequestSpline, -1);

    // With one, the limit 0 counts as ten: the car comes at node 1.
    Main().spawnAtFirstNode = true;
    traffic->RequestSpawn(mainSpline);
    traffic->Update(100);
    ASSERT_EQ(Active().size(), 1u);
    EXPECT_LT(Active()[0]->GetPosition().getDistanceFrom(splines->GetNodePosition(mainSpline, 1)), 60.0f);
    EXPECT_EQ(traffic->GetSplineCarCount(mainSpline), 1);

    // A full spline and a spline index out of range place nothing.
    Main().trafficLimit = 1;
    traffic->RequestSpawn(mainSpline);
    traffic->Update(100);
    EXPECT_EQ(Active().size(), 1u);
    for (int spline : {-1, 22, 400}) {
        traffic->RequestSpawn(spline);
        traffic->Update(100);
        EXPECT_EQ(Active().size(), 1u) << spline;
        EXPECT_FALSE(traffic->m_bSpawnRequest) << spline;
    }
}

TEST_F(Traffic, NoTrafficSplineNearThePointAheadMeansNoCar) {
    // 250 m ahead of 3300 m lies on the curve, far from both traffic splines.
    Start(3300.0f);
    for (int frame = 0; frame < 20; ++frame) traffic->Update(1000);
    EXPECT_TRUE(Active().empty());
    PlacePlayer(100.0f);
    traffic->Update(1500);
    EXPECT_FALSE(Active().empty());
}

TEST_F(Traffic, EngineSoundsPlayOnCarsNearThePlayerOnly) {
    Main().trafficLimit = 0;
    Start(1000.0f);
    SoundManager* sound = kit.game().GetSoundManager();
    PlaceCar(0, 1050.0f);
    PlaceCar(1, 1150.0f);
    traffic->Update(15000);
    EXPECT_FALSE(traffic->GetSound(0).IsEmpty());
    EXPECT_TRUE(sound->IsPlaying(traffic->GetSound(0)));
    EXPECT_TRUE(traffic->GetSound(1).IsEmpty()) << "over 100 m away";
    EXPECT_TRUE(traffic->GetSound(2).IsEmpty()) << "inactive";
    const QanEmitterHandle first = traffic->GetSound(0);
    traffic->Update(33);
    EXPECT_EQ(traffic->GetSound(0), first) << "a playing sound follows its car";

    PlacePlayer(1110.0f);
    traffic->Update(33);
    EXPECT_TRUE(traffic->GetSound(1).IsEmpty() == false);
    PlacePlayer(1200.0f);
    traffic->Update(33);
    EXPECT_TRUE(traffic->GetSound(0).IsEmpty()) << "left behind: stopped";
    EXPECT_FALSE(traffic->GetSound(1).IsEmpty());
    traffic->Clear();
    EXPECT_FALSE(sound->IsPlayingForSound(TrafficManager::kEngineSound));

    // A restart takes the cars away and their engines with them: nothing is
    // heard through the quiet time that follows.
    Start(1000.0f);
    PlaceCar(0, 1050.0f);
    traffic->Update(15000);
    ASSERT_TRUE(sound->IsPlaying(traffic->GetSound(0)));
    track.scene().ResetRace();
    EXPECT_FALSE(traffic->GetCar(0)->IsVisible());
    for (int frame = 0; frame < 29; ++frame) traffic->Update(500);
    EXPECT_TRUE(traffic->GetSound(0).IsEmpty());
    EXPECT_FALSE(sound->IsPlayingForSound(TrafficManager::kEngineSound)) << "heard after the restart";
}

class TrafficData : public gametest::GameKitTest {};

TEST_F(TrafficData, EveryTrafficFileHoldsAModelWithABodyAndFourWheels) {
    TrafficManager* traffic = kit.game().GetTrafficManager();
    ASSERT_EQ(traffic->GetRecordCount(), 5);
    for (int kind = 0; kind < traffic->GetRecordCount(); ++kind) {
        zorvex::io::IReadFile* section = traffic->OpenSection(kind, traffic->GetModelSection());
        ASSERT_NE(section, nullptr) << kind;
        zorvex::scene::ISceneNode* root = gametest::SceneOfSection(section);
        ASSERT_NE(root, nullptr) << kind;
        for (const char* name : {"Body", "Wheel_FL", "Wheel_FR", "Wheel_BL", "Wheel_BR"})
            EXPECT_NE(root->getSceneNodeFromName(name), nullptr) << kind << " " << name;
        EXPECT_GT(root->getSceneNodeFromName("Wheel_FL")->getPosition().Z, 0.0f) << "front wheels ahead";
        root->drop();
    }
}

} // namespace
