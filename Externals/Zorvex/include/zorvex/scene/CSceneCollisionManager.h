/*
 * Separates the collision and picking queries into an abstract interface and one implementation
 * built on a scene manager and a video driver. Segment and ellipsoid queries get their triangles
 * from the selector passed in, whereas screen and picking queries work with a camera or a start
 * node. The private helpers report through references: a sweep gathers its nearest hit in one
 * SSweepState, and a pick walk carries its best node and distance along.
 */
#pragma once
// Geometric questions about the scene: where a segment first hits the
// triangles of a selector, where a moving ellipsoid ends when it slides along
// them, screen rays and screen positions, and node picking.
#include <vector>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/line3d.h"
#include "zorvex/core/position2d.h"
#include "zorvex/core/triangle3d.h"
#include "zorvex/core/vector3d.h"

namespace zorvex::video {
class IVideoDriver;
}

namespace zorvex::scene {

// Forward declared because CSceneManager.h in turn forward declares CSceneCollisionManager;
// neither header includes the other.
class CSceneManager;
class ICameraSceneNode;
class ISceneNode;
class ITriangleSelector;

// The virtual base gives a class that also reaches IReferenceCounted virtually by another path a
// single reference count.
class ISceneCollisionManager : public virtual IReferenceCounted
{
public:
  virtual bool findCollisionPoint(const core::line3d<f32>& ray, ITriangleSelector* selector,
                                  core::vector3df& outPoint, core::triangle3df& outTriangle) = 0;
  virtual core::vector3df collideEllipsoid(ITriangleSelector* selector, const core::vector3df& position,
                                           const core::vector3df& radius, const core::vector3df& velocity,
                                           core::triangle3df& outTriangle, bool& outFalling, f32 slidingSpeed,
                                           const core::vector3df& gravity) = 0;
  // Default arguments follow the static type of the call, not the override that runs, so the
  // defaults here and in CSceneCollisionManager must be kept equal.
  virtual core::line3d<f32> getRayFromScreenPosition(core::position2d<s32> position,
                                                     ICameraSceneNode* camera = nullptr) = 0;
  virtual core::position2d<s32> getScreenPosition(core::vector3df position, ICameraSceneNode* camera = nullptr) = 0;
  virtual ISceneNode* pickNodeAtScreenPosition(core::position2d<s32> position, s32 idMask = 0,
                                               bool skipDebugObjects = false) = 0;
  virtual ISceneNode* pickNodeOnRay(core::line3d<f32> ray, s32 idMask = 0, bool skipDebugObjects = false,
                                    ISceneNode* root = nullptr) = 0;
  virtual ISceneNode* pickNodeInCameraView(ICameraSceneNode* camera, s32 idMask = 0,
                                           bool skipDebugObjects = false) = 0;
};

class CSceneCollisionManager : public ISceneCollisionManager
{
public:
  CSceneCollisionManager(CSceneManager* manager, video::IVideoDriver* driver);
  ~CSceneCollisionManager() override;

  // The nearest hit strictly inside the segment; false (outputs untouched)
  // without one.
  bool findCollisionPoint(const core::line3d<f32>& ray, ITriangleSelector* selector, core::vector3df& outPoint,
                          core::triangle3df& outTriangle) override;
  // Slides the ellipsoid by velocity, then lets it fall by gravity; returns
  // the new position. outFalling: the fall hit nothing.
  core::vector3df collideEllipsoid(ITriangleSelector* selector, const core::vector3df& position,
                                   const core::vector3df& radius, const core::vector3df& velocity,
                                   core::triangle3df& outTriangle, bool& outFalling, f32 slidingSpeed,
                                   const core::vector3df& gravity) override;
  // From the camera position to the far plane through the viewport point.
  core::line3d<f32> getRayFromScreenPosition(core::position2d<s32> position,
                                             ICameraSceneNode* camera = nullptr) override;
  // (-1000, -1000) without a camera or driver, (-10000, -10000) behind it.
  core::position2d<s32> getScreenPosition(core::vector3df position, ICameraSceneNode* camera = nullptr) override;
  ISceneNode* pickNodeAtScreenPosition(core::position2d<s32> position, s32 idMask = 0,
                                       bool skipDebugObjects = false) override;
  ISceneNode* pickNodeOnRay(core::line3d<f32> ray, s32 idMask = 0, bool skipDebugObjects = false,
                            ISceneNode* root = nullptr) override;
  ISceneNode* pickNodeInCameraView(ICameraSceneNode* camera, s32 idMask = 0, bool skipDebugObjects = false) override;

private:
  struct SSweepState
  {
    core::vector3df Radius;
    core::vector3df WorldVelocity;
    core::vector3df WorldPosition;
    core::vector3df Velocity;
    core::vector3df UnitVelocity;
    core::vector3df BasePoint;
    // Tells whether NearestDistance means anything. Its initial 0 is no real distance: compared
    // without this flag, a first hit at 2.5 would lose to it and be dropped.
    bool Found = false;
    f32 NearestDistance = 0.f;
    core::vector3df HitPoint;
    core::triangle3df HitTriangle;
    s32 HitCount = 0;
    f32 SlidingSpeed = 0.f;
    ITriangleSelector* Selector = nullptr;
  };

  // The state is shared by reference while depth is passed by value. A hit left over from an
  // earlier step would compete with new ones unless Found is cleared first.
  core::vector3df collideStep(SSweepState& state, s32 depth, const core::vector3df& position,
                              const core::vector3df& velocity);
  void sweepTriangle(SSweepState& state, const core::triangle3df& triangle);
  // best and bestDistance are both read and written, so the caller has to initialise them before
  // the walk starts.
  void pickWalk(ISceneNode* node, const core::line3d<f32>& ray, s32 idMask, bool skipDebugObjects,
                ISceneNode*& best, f32& bestDistance);
  ICameraSceneNode* cameraOr(ICameraSceneNode* camera) const;

  // CSceneManager points back at this object; counted references in both directions would keep the
  // two alive forever.
  CSceneManager* Manager;
  // Can be null, as the scene manager may be created without a driver.
  video::IVideoDriver* Driver;
  // As a member it keeps its capacity between calls, but also its old contents until they are
  // overwritten or cleared.
  std::vector<core::triangle3df> Triangles;
};

} // namespace zorvex::scene
