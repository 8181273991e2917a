// The sample circuit's race objects in the running game: track 1 loaded
// through every step of the track scene (its level section, collision scene,
// physics world and race markers), with the local player's car driving
// through the props across its start straight and round its laps past the
// nitro marker, and the impact sounds of the car's body touching a prop.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cars/RaceCar.h"
#include "Physics/Collisions/PhysEntity.h"
#include "Physics/Collisions/PhysWorld.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "application/RaceType.h"
#include "ai/CameraManager.h"
#include "objects/LevelObjectTypes.h"
#include "zorvex/core/vector3d.h"
#include "cars/Car.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "objects/DestructibleObject.h"
#include "objects/LevelObjectContainer.h"
#include "objects/RaceMarkers.h"
#include "qan/QanEngine.h"
#include "sound/SoundManager.h"
#include "support/GameDataWriters.h"
#include "support/TrackSampleScenes.h"
#include "support/game/GameTestKit.h"
#include "CRecordingVideoDriver.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/ISceneNode.h"

namespace {

using zorvex::core::vector3df;

constexpr int kSampleCircuit = 1;
constexpr int kStepMs = 33;
constexpr float kStep = kStepMs / 1000.0f;
constexpr float kPi = 3.14159265f;
// The racing line's straights lie on a square of this half side round the origin.
constexpr float kHalfSide = testsupport::kSampleRoadHalfSide;

// A car of the car table; the race car's damage store is not needed here.
class TableCar : public Car {
public:
    TableCar(GameScene* scene, int row, int id) : Car(0, row, scene, id, Car::kPlayer, 0) {}
    void SetDamageLevel(int, float) override {}
    float GetDamageLevel(int) override { return 0.0f; }
};

// The point `distance` along the racing line from the start line.
vector3df RacingLinePoint(float distance) {
    std::array<float, 3> position{}, direction{};
    testsupport::SamplePointAt(distance, 0.0f, position, direction);
    return vector3df(position[0], position[1], position[2]);
}

class SampleCircuitTest : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        CarDataFile* cars = game().GetCarData();
        if (cars->GetRecordCount() == 0) cars->LoadCarData();
        ASSERT_GT(cars->GetRecordCount(), 0);
        LoadCircuit(false);
    }
    // The circuit loaded through every step, in that direction, without
    // opponents; then the local player's race car joins.
    void LoadCircuit(bool reverse) {
        ClearStateTables();
        SetLocalRaceFlag(reverse);
        game().SetRaceType(raceType);
        game().SetOpponentCount(opponents);
        game().SetSelectedTrack(game().GetTrackList()->FindTrack(kSampleCircuit));
        GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
        game().LoadScene();
        track = static_cast<TrackScene*>(game().GetScene());
        int step = 0;
        for (int i = 0; i < 1000 && !track->Load(step); ++i) {
        }
        ASSERT_EQ(step, TrackScene::kLastLoadStep);
        racer = nullptr;
        if (opponents >= 0) {
            // The load put the race's cars on the grid, the player's first.
            racer = GetRacer(-1);
            ASSERT_NE(racer, nullptr);
            return;
        }
        ASSERT_EQ(track->GetRacerCount(), 0);
        racer = new RaceCar(0, RaceCarSetup{}, 0, track, 0, 0);
        track->AddRacer(racer);
        ASSERT_EQ(GetRacer(-1), racer);
    }
    void TearDown() override {
        car.reset();
        game().UnloadScene();
        SetLocalRaceFlag(false);
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
    Game& game() { return kit.game(); }
    DestructibleObject* props() {
        return dynamic_cast<DestructibleObject*>(game().GetLevelObjectContainer()->GetTypeObject(25));
    }
    static PhysEntity* Body(const DestructibleEntry* entry) {
        return entry && entry->body >= 0 ? PhysWorld::GetInstance()->GetBody(entry->body) : nullptr;
    }
    // The local player's car of the car table's first row on the start
    // straight at x, on the racing line, heading +X at that speed.
    void StartCarAt(float x, float kmh) {
        car = std::make_unique<TableCar>(track, 0, 0);
        car->PlaceAt(vector3df(x, 0.0f, -kHalfSide), vector3df(0.0f, kPi / 2.0f, 0.0f), false, true);
        car->SetTimeStep(kStepMs);
        car->m_localVelocity = vector3df(0.0f, 0.0f, kmh / 3.6f);
        car->m_speedKmh = kmh;
        car->SetPreviousPosition(car->GetPosition());
        car->GetBox().Update();
    }
    // One frame of the race world for that car: its step, its body, then
    // the physics world.
    void Frame() {
        car->SetPreviousPosition(car->GetPosition());
        car->Step(kStepMs, false);
        car->SyncCollisionBody(kStepMs);
        PhysWorld::GetInstance()->Step(kStep);
    }
    // How many emitters of that sound are alive now.
    static std::size_t Playing(int uid) {
        SoundManager* sound = SoundManager::Peek();
        std::vector<QanEmitterHandle> out;
        if (sound && !sound->GetSoundData(uid).IsEmpty()) QanEngine::GetEmitters(sound->GetSoundData(uid), out);
        return out.size();
    }
    // The race camera at that height straight above the car.
    void CameraAboveCar(float height) {
        if (!camera) {
            camera = new zorvex::scene::CCameraSceneNode(-1, vector3df(), vector3df(0.0f, 0.0f, 1.0f));
            kit.sceneManager().getRootSceneNode()->addChild(camera);
            camera->drop();
            game().GetCameraManager()->SetCameraNode(camera);
        }
        camera->setPosition(car->GetPosition() + vector3df(0.0f, height, 0.0f));
        camera->updateAbsolutePosition(false);
    }

    // The race the next load lays out: its type and how many computer cars
    // it takes (-1: none, and no grid).
    int raceType = 0;
    int opponents = -1;
    TrackScene* track = nullptr;
    RaceCar* racer = nullptr;
    std::unique_ptr<TableCar> car;
    zorvex::scene::CCameraSceneNode* camera = nullptr;
};

// Both directions' level sections place the same race objects: every prop
// at rest on the road in its place, and each marker at one of its spots.
TEST_F(SampleCircuitTest, BothDirectionsPlaceTheRaceObjects) {
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reversed" : "normal");
        if (reverse) {
            game().UnloadScene();
            LoadCircuit(true);
        }
        DestructibleObject* destructibles = props();
        ASSERT_NE(destructibles, nullptr);
        const std::vector<testsupport::SampleTrackProp>& placed = testsupport::SampleTrackProps();
        ASSERT_EQ(destructibles->GetEntryCount(), static_cast<int>(placed.size()));
        for (std::size_t i = 0; i < placed.size(); ++i) {
            PhysEntity* body = Body(destructibles->GetEntry(static_cast<int>(i)));
            ASSERT_NE(body, nullptr) << i;
            EXPECT_NE(body->m_flags & PHYS_ENTITY_ASLEEP, 0) << i;
            EXPECT_EQ(body->m_position.X, placed[i].position[0]) << i;
            EXPECT_EQ(body->m_position.Z, placed[i].position[2]) << i;
            EXPECT_GT(body->m_position.Y, 0.0f) << "standing on the road, " << i;
            EXPECT_LT(body->m_position.Y, 1.0f) << i;
        }
        const struct {
            const zorvex::scene::ISceneNode* node;
            const std::vector<vector3df>& spots;
            std::size_t count;
        } markers[] = {{game().GetNitroZone()->m_pNode, NitroSpawnPoints(), 3u},
                       {game().GetPickup()->m_pNode, PickupPositions(), 4u},
                       {game().GetRabbitZone()->m_pNode, RabbitZonePositions(), 2u}};
        for (const auto& m : markers) {
            EXPECT_EQ(m.spots.size(), m.count);
            ASSERT_NE(m.node, nullptr) << m.count;
            EXPECT_NE(std::find(m.spots.begin(), m.spots.end(), m.node->getPosition()), m.spots.end()) << m.count;
        }
    }
}

// Wherever the pickup is put out, the player's car standing on any grid
// place of a race or a time attack (either way round) or of a drag race
// (never reversed) leaves it waiting: its reach ends short of the start
// straight.
TEST_F(SampleCircuitTest, NoGridPlaceCollectsThePickupBeforeTheStart) {
    const int types[] = {ERACETYPE_NORMAL, ERACETYPE_DRAG, ERACETYPE_TIMEATTACK};
    for (int type : types)
        for (bool reverse : {false, true}) {
            if (type == ERACETYPE_DRAG && reverse) continue;
            SCOPED_TRACE("race type " + std::to_string(type) + (reverse ? ", reversed" : ""));
            game().UnloadScene();
            raceType = type;
            opponents = 9;
            LoadCircuit(reverse);
            ASSERT_FALSE(HasFatalFailure());
            Pickup* pickup = game().GetPickup();
            ASSERT_NE(pickup, nullptr);
            ASSERT_GT(track->GetGridDummyCount(), 0);
            const std::vector<vector3df>& spots = PickupPositions();
            std::vector<bool> tried(spots.size(), false);
            for (int spawn = 0; spawn < 400 && std::find(tried.begin(), tried.end(), false) != tried.end(); ++spawn) {
                // A pickup spawns once in a race: each new spot here is a
                // fresh spawn of an unloaded one.
                pickup->Unload();
                pickup->SpawnAtRandomPoint();
                ASSERT_NE(pickup->m_pNode, nullptr);
                const auto spot = std::find(spots.begin(), spots.end(), pickup->m_pNode->getPosition());
                ASSERT_NE(spot, spots.end());
                tried[static_cast<std::size_t>(spot - spots.begin())] = true;
                for (int place = 0; place < track->GetGridDummyCount(); ++place) {
                    zorvex::scene::ISceneNode* dummy = track->GetGridDummy(place);
                    ASSERT_NE(dummy, nullptr) << "grid place " << place;
                    racer->SetPosition(dummy->getAbsolutePosition());
                    racer->UpdateSceneNode(kStepMs);
                    pickup->Update();
                    ASSERT_FALSE(pickup->m_bCollected)
                        << "collected from grid place " << place << " with the pickup at spot "
                        << (spot - spots.begin());
                }
            }
            EXPECT_EQ(std::count(tried.begin(), tried.end(), true), static_cast<long>(spots.size()))
                << "every spot put out";
        }
}

// The car at 60 km/h through the box, the block and the post on its line;
// the other nine props stay where they are.
TEST_F(SampleCircuitTest, TheCarKnocksThePropsOnItsLineWhichSettleAndSleepUntilARestartPutsEveryPropBack) {
    DestructibleObject* destructibles = props();
    ASSERT_NE(destructibles, nullptr);
    ASSERT_EQ(destructibles->GetEntryCount(), 12);
    const auto body = [&](std::size_t i) { return Body(destructibles->GetEntry(static_cast<int>(i))); };
    std::vector<PhysVec3> starts;
    for (std::size_t i = 0; i < 12; ++i) starts.push_back(body(i)->m_position);

    StartCarAt(30.0f, 60.0f);
    std::vector<float> highest(12, 0.0f), farthest(12, 0.0f);
    for (int frame = 0; frame < 60; ++frame) {
        Frame();
        for (std::size_t i = 0; i < 12; ++i) {
            const PhysVec3 p = body(i)->m_position;
            highest[i] = std::max(highest[i], p.Y - starts[i].Y);
            farthest[i] = std::max(farthest[i], (p - starts[i]).getLength());
        }
    }
    EXPECT_GT(car->GetPosition().X, 60.0f) << "the car went through";
    for (std::size_t i = 0; i < 12; ++i) {
        if (i < 3) {
            EXPECT_GT(highest[i], 0.1f) << "prop " << i << " left the road";
            EXPECT_GT(farthest[i], 5.0f) << "prop " << i << " flew";
        } else {
            EXPECT_EQ(farthest[i], 0.0f) << "prop " << i << " away from the car";
        }
    }
    // Left alone, the knocked props come to rest on the road and sleep.
    for (int frame = 0; frame < 600; ++frame) PhysWorld::GetInstance()->Step(kStep);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(body(i)->m_flags & PHYS_ENTITY_ASLEEP, 0) << i;
        EXPECT_LT(body(i)->m_linearVelocity.getLength(), 0.1f) << i;
        EXPECT_LT(body(i)->m_position.Y, 1.0f) << "on the road, " << i;
        EXPECT_LT(std::fabs(body(i)->m_position.Z + kHalfSide), 15.0f) << "between the walls, " << i;
        EXPECT_GT((body(i)->m_position - starts[i]).getLength(), 5.0f) << "away from its place, " << i;
    }

    track->ResetRace();
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(body(i)->m_position, starts[i]) << i;
        EXPECT_EQ(body(i)->m_linearVelocity, PhysVec3(0, 0, 0)) << i;
        EXPECT_EQ(body(i)->m_angularVelocity, PhysVec3(0, 0, 0)) << i;
        EXPECT_NE(body(i)->m_flags & PHYS_ENTITY_ASLEEP, 0) << i;
    }
}

// A race frame drawn with the camera down the start straight: the props
// ahead of it (the three across the straight and the three along the far
// wall) are drawn where their bodies stand, on the road and not at the
// height they were placed at; the six behind the camera are not.
TEST_F(SampleCircuitTest, TheGameDrawsThePropsInViewWhereTheirBodiesStand) {
    DestructibleObject* destructibles = props();
    ASSERT_NE(destructibles, nullptr);
    ASSERT_EQ(destructibles->GetEntryCount(), 12);
    constexpr float kCameraX = 35.0f;
    camera = new zorvex::scene::CCameraSceneNode(-1, vector3df(kCameraX, 3.0f, -kHalfSide),
                                                 vector3df(60.0f, 0.5f, -kHalfSide));
    kit.sceneManager().getRootSceneNode()->addChild(camera);
    camera->drop();
    game().GetCameraManager()->SetCameraNode(camera);
    camera->updateAbsolutePosition(false);

    kit.driver().clearCalls();
    game().GameRender();
    std::vector<vector3df> drawnAt;
    for (const auto& call : kit.driver().callsOf(testsupport::CRecordingVideoDriver::ECall::Draw))
        drawnAt.push_back(call.Matrix.getTranslation());
    for (int i = 0; i < 12; ++i) {
        const PhysVec3 at = Body(destructibles->GetEntry(i))->m_position;
        ASSERT_GT(at.Y, 0.1f) << "lifted onto the road, " << i;
        const bool drawn = std::any_of(drawnAt.begin(), drawnAt.end(),
                                       [&](const vector3df& p) { return (p - at).getLength() < 1e-3f; });
        EXPECT_EQ(drawn, at.X > kCameraX) << "prop " << i << " at (" << at.X << ", " << at.Y << ", " << at.Z << ")";
    }
}

// The player's race car round the racing line at 40 m/s, the marker's
// check and clip running every frame. The track load put the marker out for
// the first lap; each new stage moves it to a new spot.
TEST_F(SampleCircuitTest, TheNitroMarkerIsTakenOncePerLap) {
    NitroZone* marker = game().GetNitroZone();
    ASSERT_NE(marker, nullptr);
    const struct {
        bool newStage;
        int takes;
        int charges;
    } laps[] = {{false, 1, 1}, {true, 1, 2}, {false, 0, 2}, {true, 1, 3}};
    const float metresPerFrame = 40.0f * kStep;
    zorvex::u32 clockMs = 0;
    for (std::size_t lap = 0; lap < std::size(laps); ++lap) {
        SCOPED_TRACE("lap " + std::to_string(lap));
        if (laps[lap].newStage) marker->SpawnAtRandomPoint();
        ASSERT_NE(marker->m_pNode, nullptr);
        const vector3df spot = marker->m_pNode->getPosition();
        int takes = 0;
        bool hiddenAfterTake = false;
        for (float d = 0.0f; d < testsupport::SampleLapLength(); d += metresPerFrame) {
            racer->SetPosition(RacingLinePoint(d));
            racer->UpdateSceneNode(kStepMs);
            const std::uint8_t before = marker->m_bPicked;
            marker->Update();
            marker->m_pNode->onAnimate(clockMs += kStepMs);
            if (!before && marker->m_bPicked) {
                ++takes;
                EXPECT_LT(racer->GetPosition().getDistanceFrom(spot), 100.0f);
            }
            if (marker->m_bPicked && !marker->m_pNode->isVisible()) hiddenAfterTake = true;
        }
        EXPECT_EQ(takes, laps[lap].takes);
        EXPECT_TRUE(hiddenAfterTake) << "hidden once its pickup clip ended";
        EXPECT_EQ(racer->m_nitroCharges, laps[lap].charges);
    }
}

// The touches of the car on the first three props as the physics world
// reports them to the props' bodies: touches begun, and frames in touch.
struct Touches {
    std::array<int, 3> begun{};
    std::array<int, 3> frames{};
    static Touches& Of() {
        static Touches touches;
        return touches;
    }
    static bool Count(PhysEntity* self, PhysEntity* other, PhysContact* contact) {
        const auto prop = static_cast<std::size_t>(reinterpret_cast<std::intptr_t>(self->GetUserData()));
        if (prop < 3 && (other->m_flags & PHYS_ENTITY_CAR)) {
            ++Of().frames[prop];
            if (contact->m_prevPointCount == 0) ++Of().begun[prop];
        }
        return false;
    }
};

// The car's body plays a prop's impact sound for each new touch within
// hearing of the camera (100 m); the later frames of a touch play nothing.
TEST_F(SampleCircuitTest, APropTouchedNearTheCameraSoundsOncePerTouch) {
    DestructibleObject* destructibles = props();
    ASSERT_NE(destructibles, nullptr);
    // The box, the block and the post across the start straight.
    const int sounds[] = {277, 263, 256};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(DestructibleObject::GetKindInfo(destructibles->GetEntry(i)->kind).sound, sounds[i]);
        Body(destructibles->GetEntry(i))->m_collisionCallback = &Touches::Count;
    }
    const struct {
        float cameraHeight;
        bool heard;
    } cases[] = {{20.0f, true}, {150.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("camera " + std::to_string(c.cameraHeight) + " above");
        track->ResetRace();
        Touches::Of() = Touches{};
        std::array<std::size_t, 3> playing{}, started{};
        for (int i = 0; i < 3; ++i) playing[static_cast<std::size_t>(i)] = Playing(sounds[i]);
        StartCarAt(30.0f, 60.0f);
        for (int frame = 0; frame < 60; ++frame) {
            CameraAboveCar(c.cameraHeight);
            Frame();
            for (std::size_t i = 0; i < 3; ++i) {
                const std::size_t now = Playing(sounds[i]);
                if (now > playing[i]) started[i] += now - playing[i];
                playing[i] = now;
            }
        }
        for (std::size_t i = 0; i < 3; ++i) {
            const Touches& touches = Touches::Of();
            EXPECT_GT(touches.begun[i], 0) << "prop " << i;
            EXPECT_GT(touches.frames[i], touches.begun[i]) << "prop " << i << ": touches lasting several frames";
            EXPECT_EQ(started[i], c.heard ? static_cast<std::size_t>(touches.begun[i]) : 0u) << "prop " << i;
        }
    }
}

} // namespace
