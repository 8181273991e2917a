#pragma once
// The base of the 3D scenes that game states show (the race's track scene,
// the garage and menu backdrop). At most one scene exists; the Game creates,
// owns and destroys it. The base fixes the life cycle (create, load step by
// step, refresh, per-frame update, destroy), owns the scene's camera manager,
// keeps the main nodes so that it can take them out of the scene graph again,
// and publishes the name of the loaded scene.
#include <cstdint>

#include "zorvex/core/vector3d.h"

namespace zorvex::scene {
class ISceneNode;
}
namespace zorvex::collada {
class ISceneNodeAnimator;
}
class CameraManager;
class CustomEffectsBatch;
class RaceCar;

// The name every scene writes into LoadedSceneName while none is loaded.
inline constexpr const char* kNoLoadedScene = "NO_LOADED_SCENE";
// Process-wide name of the loaded scene, kNoLoadedScene when none.
extern char LoadedSceneName[256];
// True when LoadedSceneName names a scene.
bool IsSceneLoaded();

class GameScene {
public:
    explicit GameScene(const char* name);
    virtual ~GameScene();
    GameScene(const GameScene&) = delete;
    GameScene& operator=(const GameScene&) = delete;

    virtual void Init() {}
    // One loading step; advances `step` and returns true once the scene is
    // loaded. The base has nothing to load.
    virtual bool Load(int& step);
    virtual void UpdateContent(int dtMs) { (void)dtMs; }
    // Unless frozen, the camera manager applies a pending camera reload.
    virtual void PreUpdate(int dtMs);
    // Unless frozen, the camera update and the root's absolute transformations.
    virtual void Update(int dtMs);
    virtual void Refresh();
    // Replaces any camera manager by a new one for the scene's root and animator.
    virtual void CreateCameraManager();
    // Switches the camera manager to the current screen's camera set when it
    // uses another one.
    virtual void ApplyScreenCameraSet();
    virtual void OnTouch(int type, int x, int y, int id) { (void)type, (void)x, (void)y, (void)id; }
    virtual zorvex::core::vector3df GetSunPosition() const { return {0.0f, 0.0f, 0.0f}; }
    // The racer at a list index / in a race place; the base has none.
    virtual RaceCar* GetCar(int index) {
        (void)index;
        return nullptr;
    }
    virtual RaceCar* GetCarById(int id) {
        (void)id;
        return nullptr;
    }
    // The camera manager reloads its camera set at the next PreUpdate.
    virtual void OnRaceEnd();

    CameraManager* GetCameraManager() const { return m_pCameraManager; }
    void SetFrozen(bool frozen) { m_bFrozen = frozen ? 1 : 0; }
    bool IsFrozen() const { return m_bFrozen != 0; }
    // Shows or hides the main content (an inactive node is neither animated nor drawn).
    void SetRootActive(bool active);
    // Takes the reflection, grid, projected and root nodes out of the scene graph.
    void RemoveNodes();
    bool IsTrackScene() const { return m_bIsTrackScene != 0; }
    zorvex::scene::ISceneNode* GetSunLight() const { return m_pSunLight; }
    zorvex::scene::ISceneNode* GetRoot() const { return m_pRoot; }
    zorvex::collada::ISceneNodeAnimator* GetAnimator() const { return m_pAnimator; }
    int GetUpdateDivisor() const { return m_nUpdateDivisor; }
    // The light that takes the car-light colour (the scene's sun light).
    zorvex::scene::ISceneNode* GetCarLightOwner() const { return m_pSunLight; }
    // The scene's effect batch i (0 is the wheel-trail manager); the base has none.
    virtual CustomEffectsBatch* GetTrailManager(int i) const {
        (void)i;
        return nullptr;
    }
    // The garage-lights flag: in the menus the display cars show their headlights.
    bool GetSceneFlag() const { return m_bGarageLights != 0; }
    void SetSceneFlag(bool on) { m_bGarageLights = on ? 1 : 0; }

protected:
    zorvex::scene::ISceneNode* m_pRoot = nullptr;
    zorvex::scene::ISceneNode* m_pRoadGridNode = nullptr;
    zorvex::scene::ISceneNode* m_pRoadProjectedNode = nullptr;
    zorvex::scene::ISceneNode* m_pRoadReflectionNode = nullptr;
    zorvex::collada::ISceneNodeAnimator* m_pAnimator = nullptr;
    CameraManager* m_pCameraManager = nullptr;
    std::int32_t m_bIsTrackScene = 0;
    std::uint8_t m_bFrozen = 0;
    zorvex::scene::ISceneNode* m_pSunLight = nullptr;
    std::int32_t m_nUpdateDivisor = 1;
    std::uint8_t m_bAnimatorAttached = 0;
    std::uint8_t m_bGarageLights = 0;
};
