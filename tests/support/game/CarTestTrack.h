#pragma once
// A generated race track for car tests, on a started game kit: the oval of
// TrackSampleScenes (two 3 km straights joined by 300 m half circles, road
// walls 15 m to each side of the centre line, the racing line
// "CENTER_ROUTE") loaded into the real collision manager and spline manager,
// under a track scene the game holds that loads no track files. The scene
// has its camera manager and its five car-crashing object slots, answers the
// racer lookups (GetRacer, GetRacerByPosition, ...) from the racers a test adds,
// and holds a failed-drift node (its child "FailedDrift") with an animator of
// one 1000 ms clip. Removing the scene (Tear, or stopping the kit) deletes
// the collision manager, clears the splines and deletes the racers, as the
// race does.
//
//   gametest::GameKit kit;  kit.Start();
//   gametest::CarTestTrack track;
//   ASSERT_TRUE(track.Build(kit)) << track.error();
//   car.PlaceAt(track.PoseAt(100).position, track.PoseAt(100).rotation, false, true);
#include <gtest/gtest.h>

#include <string>

#include "support/TrackSampleScenes.h"
#include "support/game/GameTestKit.h"
#include "zorvex/core/vector3d.h"

class Car;
class CollisionManager;
class RaceCar;
class SplineManager;
class TrackScene;
namespace zorvex::scene {
class ISceneNode;
}
namespace zorvex::collada {
class ISceneNodeAnimator;
}

namespace gametest {

class CarTestTrack {
public:
    static constexpr float kStraight = testsupport::kOvalStraight;
    static constexpr float kRadius = testsupport::kOvalRadius;
    // Distance of the walls from the centre line, and of the floor's edges.
    static constexpr float kWallOffset = testsupport::kOvalWallOffset;
    static constexpr float kFloorOffset = testsupport::kOvalFloorOffset;
    static constexpr int kFailedDriftClipMs = 1000;

    // A place on the track: the point and the car rotation (radians, about
    // Y) that heads a car along the direction of travel there.
    struct Pose {
        zorvex::core::vector3df position;
        zorvex::core::vector3df direction;
        zorvex::core::vector3df rotation;
    };

    CarTestTrack() = default;
    ~CarTestTrack();
    CarTestTrack(const CarTestTrack&) = delete;
    CarTestTrack& operator=(const CarTestTrack&) = delete;

    // Writes the track's files into the kit's folder and builds the track in
    // the kit's game (replacing its scene); false (see error()) on failure.
    bool Build(GameKit& kit);
    // The same with another collision scene for the oval (its floor and
    // walls, e.g. testsupport::OvalRampCollisionScene).
    bool Build(GameKit& kit, const testsupport::BdaeFile& collisionScene);
    // Removes the scene the track built (a no-op when the game already has
    // another one).
    void Tear();
    const std::string& error() const { return m_error; }

    TrackScene& scene() const { return *m_scene; }
    CollisionManager& collision() const;
    SplineManager& splines() const;
    // Spline index of "CENTER_ROUTE".
    int route() const { return m_route; }
    zorvex::scene::ISceneNode* failedDriftNode() const;
    zorvex::collada::ISceneNodeAnimator* failedDriftAnimator() const;

    // Appends a racer; the scene owns and deletes it. Outside multiplayer
    // index 0 is the local player's.
    void AddRacer(RaceCar* car);
    // Appends a traffic car to the world's car list; the caller owns it.
    void AddTrafficCar(Car* car);

    // One lap of the centre line, metres.
    static float LapLength();
    // `distance` metres along the lap from its start (node 0 of the racing
    // line, at the start of the +X straight), `right` metres to the right of
    // the travel; at height 0 (the floor).
    static Pose PoseAt(float distance, float right = 0.0f);

private:
    std::string m_error;
    GameKit* m_kit = nullptr;
    TrackScene* m_scene = nullptr;
    int m_route = -1;
    // The float the failed-drift clip drives.
    float m_spinValue = 0.0f;
};

// The kit started with its default options and the track built, per case.
class CarTestTrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit.Start()) << kit.error();
        ASSERT_TRUE(track.Build(kit)) << track.error();
    }
    void TearDown() override {
        track.Tear();
        kit.Stop();
    }

    GameKit kit;
    CarTestTrack track;
};

} // namespace gametest
