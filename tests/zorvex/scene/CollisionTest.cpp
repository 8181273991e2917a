// The collision manager: segment hits, the ellipsoid sweep, screen rays and
// positions, and picking.
#include <gtest/gtest.h>

#include "SceneManagerTestTypes.h"
#include "zorvex/scene/CSceneCollisionManager.h"
#include "zorvex/scene/ITriangleSelector.h"

namespace {

using namespace scenetest;
using CollisionTest = TSceneManagerFixture<>;

// The corners (-5, -5), (5, -5) and (0, 5) enclose x = y = 0, so a segment along the z axis
// crosses the inside and no edge. By the floor's formula below, the winding makes it face -z,
// towards a segment that starts at the origin.
core::triangle3df wall(f32 z)
{
  return core::triangle3df(core::vector3df(-5, -5, z), core::vector3df(5, -5, z), core::vector3df(0, 5, z));
}

// Faces up: (C - A) x (B - A) points along +y.
const core::triangle3df Floor(core::vector3df(-100, 0, -100), core::vector3df(100, 0, -100),
                              core::vector3df(0, 0, 100));

TEST_F(CollisionTest, SegmentsHitTheNearerTriangleStrictlyInside)
{
  CSceneCollisionManager* collision = smgr->getSceneCollisionManager();
  // The false adopts the reference that new created instead of adding one. The farther wall comes
  // first in the list, so a search that stopped at its first hit would report z = 20.
  boost::intrusive_ptr<CListSelector> selector(new CListSelector({wall(20), wall(10)}), false);
  core::vector3df point;
  core::triangle3df hit;
  ASSERT_TRUE(collision->findCollisionPoint(core::line3d<f32>(0, 0, 0, 0, 0, 30), selector.get(), point, hit));
  EXPECT_EQ(point, core::vector3df(0, 0, 10));
  EXPECT_EQ(hit.pointA.Z, 10.f);

  // An end point on the triangle is no hit; neither is a segment in its plane.
  selector->Triangles = {wall(10)};
  // A value that no hit here could produce, so the later comparison proves that a miss leaves the
  // output point alone.
  const core::vector3df untouched(7, 7, 7);
  point = untouched;
  EXPECT_FALSE(collision->findCollisionPoint(core::line3d<f32>(0, 0, 0, 0, 0, 10), selector.get(), point, hit));
  EXPECT_FALSE(collision->findCollisionPoint(core::line3d<f32>(-1, 0, 10, 1, 0, 10), selector.get(), point, hit));
  EXPECT_EQ(point, untouched);
  EXPECT_FALSE(collision->findCollisionPoint(core::line3d<f32>(0, 0, 0, 0, 0, 30), nullptr, point, hit));
}

TEST_F(CollisionTest, EllipsoidSettlesOnTheFloorOrFalls)
{
  CSceneCollisionManager* collision = smgr->getSceneCollisionManager();
  boost::intrusive_ptr<CListSelector> selector(new CListSelector({Floor}), false);
  const f32 sliding = 0.0005f;
  core::triangle3df hit;
  bool falling = true;
  // The centre falls from y = 5 by up to 10 and is stopped by the floor at y = 0. It rests one
  // vertical radius above it, 2, plus a gap of twice the sliding value: 2.001 in all.
  const core::vector3df end = collision->collideEllipsoid(selector.get(), core::vector3df(0, 5, 0),
                                                          core::vector3df(1, 2, 1), core::vector3df(0, 0, 0), hit,
                                                          falling, sliding, core::vector3df(0, -10, 0));
  EXPECT_NEAR(end.Y, 2.f + 2.f * sliding, 1e-4f);
  EXPECT_NEAR(end.X, 0.f, 1e-5f);
  EXPECT_FALSE(falling);
  EXPECT_EQ(hit.pointA, Floor.pointA);
  EXPECT_EQ(hit.pointC, Floor.pointC);

  // Nothing below: the full way, falling, the triangle untouched.
  selector->Triangles = {};
  const core::triangle3df marker = wall(1);
  // The first sweep left the floor in hit, so it is overwritten with a triangle that is not in the
  // selector. Only then can the check below tell an untouched output from a stale one.
  hit = marker;
  const core::vector3df free = collision->collideEllipsoid(selector.get(), core::vector3df(0, 5, 0),
                                                           core::vector3df(1, 2, 1), core::vector3df(1, 0, 0), hit,
                                                           falling, sliding, core::vector3df(0, -10, 0));
  // Velocity and gravity are both applied in full: (0, 5, 0) + (1, 0, 0) + (0, -10, 0).
  EXPECT_EQ(free, core::vector3df(1, -5, 0));
  EXPECT_TRUE(falling);
  EXPECT_EQ(hit.pointA, marker.pointA);

  // A floor facing away from the movement is ignored; degenerate input changes nothing.
  selector->Triangles = {core::triangle3df(Floor.pointA, Floor.pointC, Floor.pointB)};
  // Swapping B and C turns the normal to -y, so the ellipsoid drops through the floor to 5 - 10 =
  // -5.
  EXPECT_EQ(collision->collideEllipsoid(selector.get(), core::vector3df(0, 5, 0), core::vector3df(1, 2, 1),
                                        core::vector3df(0, 0, 0), hit, falling, sliding, core::vector3df(0, -10, 0)),
            core::vector3df(0, -5, 0));
  // The vertical radius is zero here. The start position comes back as it was, with neither the
  // velocity of 3 along x nor gravity added.
  EXPECT_EQ(collision->collideEllipsoid(selector.get(), core::vector3df(0, 5, 0), core::vector3df(1, 0, 1),
                                        core::vector3df(3, 0, 0), hit, falling, sliding, core::vector3df(0, -10, 0)),
            core::vector3df(0, 5, 0));
}

TEST_F(CollisionTest, ScreenPositionsAndRays)
{
  CSceneCollisionManager* collision = smgr->getSceneCollisionManager();
  // These three checks must run before addCamera(), as they pin the answers without a camera: a
  // fixed off-screen position, a ray of zero length and no node.
  EXPECT_EQ(collision->getScreenPosition(core::vector3df(0, 0, 10)), core::position2d<s32>(-1000, -1000));
  EXPECT_EQ(collision->getRayFromScreenPosition(core::position2d<s32>(10, 10)).start,
            collision->getRayFromScreenPosition(core::position2d<s32>(10, 10)).end);
  EXPECT_EQ(collision->pickNodeAtScreenPosition(core::position2d<s32>(400, 300)), nullptr);

  CCameraSceneNode* camera = addCamera();
  // A point behind the camera gets its own marker value, different from the one for a missing
  // camera, so callers can tell the two apart.
  EXPECT_EQ(collision->getScreenPosition(core::vector3df(0, 0, -10)), core::position2d<s32>(-10000, -10000));
  EXPECT_EQ(collision->getScreenPosition(core::vector3df(0, 0, 50)), core::position2d<s32>(400, 300));

  const SViewFrustum& frustum = *camera->getViewFrustum();
  const core::line3d<f32> topLeft = collision->getRayFromScreenPosition(core::position2d<s32>(0, 0));
  EXPECT_EQ(topLeft.start, frustum.cameraPosition);
  EXPECT_EQ(topLeft.end, frustum.getFarLeftUp());
  const core::line3d<f32> bottomRight = collision->getRayFromScreenPosition(core::position2d<s32>(800, 600));
  // The far corner is summed from the upper left one plus the full width and height edges, which
  // allows an exact comparison. The frustum's own lower right corner is computed apart from it and
  // agrees only within rounding, hence the tolerance.
  const core::vector3df expected = frustum.getFarLeftUp() + (frustum.getFarRightUp() - frustum.getFarLeftUp()) +
                                   (frustum.getFarLeftDown() - frustum.getFarLeftUp());
  EXPECT_EQ(bottomRight.end, expected);
  EXPECT_NEAR(bottomRight.end.X, frustum.getFarRightDown().X, 0.01f);
}

TEST_F(CollisionTest, PickingFiltersAndTheNearestBox)
{
  CSceneCollisionManager* collision = smgr->getSceneCollisionManager();
  // Positions are relative to the parent: "under hidden" ends up at 5 - 95 = -90 and "under flat"
  // at 2 - 97 = -95. Both would be the first hits from z = -100 if the children of a skipped node
  // were still searched.
  auto at = [&](const char* name, f32 z, s32 id, ISceneNode* parent = nullptr) {
    CDrawNode* node = add(name, parent);
    node->setPosition(core::vector3df(0, 0, z));
    node->setID(id);
    return node;
  };
  CDrawNode* near = at("near", 10, 1);
  CDrawNode* far = at("far", 50, 4);
  CDrawNode* hidden = at("hidden", 5, 4);
  hidden->setVisible(false);
  at("under hidden", -95, 4, hidden);
  CDrawNode* flat = at("flat", 2, 4);
  flat->setScale(core::vector3df(0, 1, 1));
  at("under flat", -97, 4, flat);
  CDrawNode* debug = at("debug", 3, 4);
  debug->setIsDebugObject(true);
  CDrawNode* parentOfFour = at("off ray", 0, 1);
  parentOfFour->setPosition(core::vector3df(100, 0, 0));
  CDrawNode* deep = at("deep", -80, 4, parentOfFour);
  // This replaces the z of -80 set above. With the parent at x = 100 the node lands on the ray at
  // (0, 0, 20).
  deep->setPosition(core::vector3df(-100, 0, 20));
  smgr->animate(0.f);

  const core::line3d<f32> ray(0, 0, -100, 0, 0, 100);
  // The debug node at 3 beats 10, 20 and 50. The node at 2 has no extent in x and is passed over.
  EXPECT_EQ(collision->pickNodeOnRay(ray), debug);
  EXPECT_EQ(collision->pickNodeOnRay(ray, 0, true), near);
  // Mask 4: "near" and "off ray" are no candidates, but "deep" below the latter is.
  EXPECT_EQ(collision->pickNodeOnRay(ray, 4, true), deep);
  // Starting at z = 30 leaves "deep" at 20 behind the ray, so the next match is at 50.
  EXPECT_EQ(collision->pickNodeOnRay(core::line3d<f32>(0, 0, 30, 0, 0, 100), 4, true), far);
  EXPECT_EQ(collision->pickNodeOnRay(ray, 2), nullptr);

  // The camera looks from z = -100 at the origin, along the same line as the ray above, so the
  // same node must win.
  CCameraSceneNode* camera = addCamera(core::vector3df(0, 0, -100), core::vector3df(0, 0, 0));
  EXPECT_EQ(collision->pickNodeInCameraView(camera, 0, true), near);
  EXPECT_EQ(collision->pickNodeInCameraView(nullptr), nullptr);
}

} // namespace
