/*
 * Sets up an oval track in the game that a GameKit runs, by writing the track files, letting the
 * game make an otherwise empty track scene and then filling in its parts. Build() works in a fixed
 * order: files, scene, collision, racing line, failed-drift indicator. The first step that fails
 * stores its message in m_error and returns false, and what was built before it stays until
 * Tear(). Collision and splines are reached through their managers' shared instances, the rest
 * through m_scene.
 */
#include "support/game/CarTestTrack.h"

#include <cmath>

#include "Physics/CollisionManager.h"
#include "ai/SplineManager.h"
#include "application/StateManager.h"
#include "cars/RaceCar.h"
#include "states/ScreenTable.h"
#include "support/BdaeWriter.h"
#include "support/TestSupport.h"
#include "support/video/CRecordingVideoDriver.h"
#include "world/AnimationEvents.h"
#include "world/CarCrashingObjectSlot.h"
#include "world/TrackScene.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/collada/ISceneNodeAnimator.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CSceneManager.h"

namespace gametest {
namespace {

// The scene's own parts that its track load would set.
struct SceneParts : TrackScene {
    // Naming the members through a derived struct gives access even if they are protected. The
    // pointers still belong to the class that declares the members, so they work on a plain
    // TrackScene, and no SceneParts object is made.
    static constexpr auto crashSlots = &SceneParts::m_apCrashSlots;
    static constexpr auto failedDrift = &SceneParts::m_pFailedDrift;
    static constexpr auto failedDriftAnimator = &SceneParts::m_pFailedDriftAnim;
};

zorvex::scene::ISceneNode* AddEmptyChild(zorvex::scene::ISceneNode* parent, const char* name) {
    auto* node = new zorvex::scene::CEmptySceneNode();
    node->setName(name);
    parent->addChild(node);
    // Gives up the creator's reference and leaves the node to its parent, so callers get a
    // borrowed pointer and must not drop it.
    node->drop();
    return node;
}

} // namespace

CarTestTrack::~CarTestTrack() { Tear(); }

bool CarTestTrack::Build(GameKit& kit) { return Build(kit, testsupport::OvalCollisionScene()); }

bool CarTestTrack::Build(GameKit& kit, const testsupport::BdaeFile& collisionScene) {
    // Has to come before m_kit is set, because Tear() uses the old kit and then clears the field.
    Tear();
    m_kit = &kit;
    auto fail = [this](const std::string& what) {
        m_error = what;
        return false;
    };
    if (!kit.IsStarted()) return fail("the kit is not started");

    // The files, written by the sample data's scene builders.
    const std::string collisionPath = kit.folder() + "OvalCol.bdae";
    const std::string extraPath = kit.folder() + "OvalExtra.bdae";
    // A bare name, because LoadEventAnimator() is given just that later. The file goes into the
    // kit's resources folder, while the other two are opened by full path.
    const std::string driftName = "OvalFailedDrift.bdae";
    if (!testsupport::WriteFile(collisionPath, testsupport::BdaeBytes(collisionScene)) ||
        !testsupport::WriteFile(extraPath, testsupport::BdaeBytes(testsupport::OvalExtraScene())) ||
        !testsupport::WriteFile(kit.resources() + driftName,
                                testsupport::BdaeBytes(testsupport::FailedDriftAnimation(kFailedDriftClipMs))))
        return fail("cannot write the track files into " + kit.folder());

    // The scene the race would load, without its track files.
    ScreenInfo* row = GetCurrentScreenRow();
    if (!row) return fail("no current screen row");
    const char* sceneName = row->sceneName;
    // The row belongs to the game, so its scene name is swapped only for this one load and put
    // back before any return; otherwise later loads would use the test's name.
    row->sceneName = "TRACK_SCENE";
    kit.game().LoadScene();
    row->sceneName = sceneName;
    GameScene* scene = kit.game().GetScene();
    if (!scene || !scene->IsTrackScene()) return fail("the game made no track scene");
    // The IsTrackScene() test above is what allows this cast. From here on, Tear() has a scene to
    // unload, even if a later step fails.
    m_scene = static_cast<TrackScene*>(scene);
    m_scene->CreateCameraManager();
    for (CarCrashingObjectSlot*& slot : m_scene->*SceneParts::crashSlots)
        if (!slot) slot = new CarCrashingObjectSlot();

    // Collision: the scene deletes the manager (and with it the physics world).
    zorvex::scene::ISceneNode* collisionRoot =
        zorvex::collada::CColladaDatabase::constructSceneFromFile(collisionPath.c_str(), &kit.driver());
    if (!collisionRoot) return fail("cannot build " + collisionPath);
    // The pointer isn't stored, as collision() asks CollisionManager for its instance.
    auto* collision = new CollisionManager(collisionRoot);
    collisionRoot->drop();
    // Load() is repeated until it returns true. The limit keeps a load that never finishes from
    // hanging the test, and the zone check below decides whether it worked.
    for (int step = 0; step < 10 && !collision->Load(nullptr); ++step) {
    }
    if (collision->GetFloorZones().empty() || collision->GetWallZones().empty())
        return fail("the collision manager found no floor or walls");

    // The racing line; the scene clears the splines.
    zorvex::scene::ISceneNode* extra =
        zorvex::collada::CColladaDatabase::constructSceneFromFile(extraPath.c_str(), &kit.driver());
    if (!extra) return fail("cannot build " + extraPath);
    SplineManager* splines = SplineManager::GetInstance();
    // The spline manager is shared, so splines of an earlier track are removed first; otherwise
    // the name lookup below could find an old one.
    splines->Clear();
    splines->LoadSplines(extra, false);
    extra->drop();
    // The cursor is reset before the stepping starts, and the steps are limited for the same
    // reason as the collision load.
    splines->SetPrepareCursor(-1);
    for (int step = 0; step < 1000 && !splines->PrepareStep(); ++step) {
    }
    m_route = splines->FindSplineIndex("CENTER_ROUTE");
    if (m_route < 0) return fail("no \"CENTER_ROUTE\" spline");

    // The failed-drift indicator, hidden, under the scene manager's root.
    zorvex::scene::ISceneNode* drift = AddEmptyChild(kit.sceneManager().getRootSceneNode(), "failed_drift");
    AddEmptyChild(drift, "FailedDrift");
    drift->setActive(false);
    m_scene->*SceneParts::failedDrift = drift;
    zorvex::collada::ISceneNodeAnimator* animator = LoadEventAnimator(drift, driftName.c_str());
    if (!animator) return fail("no failed-drift animator");
    // The animator gets the address of m_spinValue, so this object must stay in place for as long
    // as the animator may write to it.
    animator->bindTrack(0, &m_spinValue, nullptr);
    m_scene->*SceneParts::failedDriftAnimator = animator;
    return true;
}

void CarTestTrack::Tear() {
    // At exit the game may already be gone (a benchmark's static world).
    Game* game = Game::GetInstance();
    // Unloads only when the game still holds the scene made here. If another has replaced it,
    // m_scene may be stale, so it is compared but not dereferenced. Clearing the fields afterwards
    // makes a second call harmless.
    if (m_kit && m_kit->IsStarted() && m_scene && game && game->GetScene() == m_scene) game->UnloadScene();
    m_scene = nullptr;
    m_kit = nullptr;
    m_route = -1;
}

CollisionManager& CarTestTrack::collision() const { return *CollisionManager::GetInstance(); }

SplineManager& CarTestTrack::splines() const { return *SplineManager::GetInstance(); }

// Needs a scene from Build(), as do the animator getter and the two Add calls below: m_scene is
// null after Tear().
zorvex::scene::ISceneNode* CarTestTrack::failedDriftNode() const { return m_scene->GetFailedDriftNode(); }

zorvex::collada::ISceneNodeAnimator* CarTestTrack::failedDriftAnimator() const {
    return m_scene->GetFailedDriftAnimator();
}

void CarTestTrack::AddRacer(RaceCar* car) { m_scene->AddRacer(car); }

void CarTestTrack::AddTrafficCar(Car* car) { m_scene->AddTrafficCar(car); }

float CarTestTrack::LapLength() { return testsupport::OvalLapLength(); }

CarTestTrack::Pose CarTestTrack::PoseAt(float distance, float right) {
    std::array<float, 3> p, d;
    testsupport::OvalPointAt(distance, right, p, d);
    Pose pose;
    pose.position = zorvex::core::vector3df(p[0], p[1], p[2]);
    pose.direction = zorvex::core::vector3df(d[0], d[1], d[2]);
    // A car's forward axis is (sin y, 0, cos y) for rotation (0, y, 0).
    pose.rotation = zorvex::core::vector3df(0.0f, std::atan2(d[0], d[2]), 0.0f);
    return pose;
}

} // namespace gametest
