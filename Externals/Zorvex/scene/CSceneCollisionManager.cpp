// Segment hits, the ellipsoid sweep, screen rays and positions, picking.
#include "zorvex/scene/CSceneCollisionManager.h"

#include <cfloat>
#include <cmath>

#include "zorvex/core/CMatrix4.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/ITriangleSelector.h"
#include "zorvex/video/IVideoDriver.h"

#include "SegmentBoxTest.h"

namespace zorvex::scene {

namespace {

// Hands a zero vector back unchanged instead of dividing by its length. findCollisionPoint and
// collideStep rely on this for segments and moves that have no length.
core::vector3df unit(core::vector3df v)
{
  if (v.getLengthSQ() != 0.f)
    v.normalize();
  return v;
}

core::vector3df triangleNormal(const core::triangle3df& t)
{
  // The operand order decides which way a triangle faces: A (0,0,0), B (1,0,0), C (0,1,0) gives
  // (0,0,-1). sweepTriangle skips triangles by this sign, so swapping the operands would flip the
  // side that stops an ellipsoid. A triangle without area gives a zero normal.
  return unit((t.pointC - t.pointA).crossProduct(t.pointB - t.pointA));
}

// Whether all three points lie strictly beyond the box on one side of one axis.
bool outsideBox(const core::triangle3df& t, const core::aabbox3d<f32>& box)
{
  // The comparisons are strict, so a triangle touching a box face is kept. False does not prove an
  // overlap, because a triangle passing diagonally by a corner also gets it; the exact test
  // follows in segmentHit.
  for (u32 axis = 0; axis < 3; ++axis) {
    if (t.pointA[axis] < box.MinEdge[axis] && t.pointB[axis] < box.MinEdge[axis] &&
        t.pointC[axis] < box.MinEdge[axis])
      return true;
    if (t.pointA[axis] > box.MaxEdge[axis] && t.pointB[axis] > box.MaxEdge[axis] &&
        t.pointC[axis] > box.MaxEdge[axis])
      return true;
  }
  return false;
}

bool sameSide(const core::vector3df& p, const core::vector3df& v, const core::vector3df& x, const core::vector3df& y)
{
  // For points in one plane, the two cross products point the same way when p and v lie on the
  // same side of the line x-y, and opposite ways otherwise. A p on the line gives zero, which
  // counts as the same side and so includes the border.
  const core::vector3df edge = y - x;
  return edge.crossProduct(p - x).dotProduct(edge.crossProduct(v - x)) >= 0.f;
}

// Where the line from start along the unit direction meets the triangle's
// plane inside the triangle (border included).
bool segmentHit(const core::triangle3df& t, const core::vector3df& start, const core::vector3df& direction,
                core::vector3df& out)
{
  const core::vector3df n = triangleNormal(t);
  const f32 d = n.dotProduct(direction);
  // A d near zero means the line runs parallel to the plane, or that the normal or direction is
  // zero, and the division below needs it gone. The sign of d is not looked at, so a triangle can
  // be hit from both faces.
  if (std::fabs(d) <= 0.000001f)
    return false;
  // The signed distance from start to the plane. It may be negative or run past the segment's end;
  // findCollisionPoint does the range check.
  const f32 along = (n.dotProduct(t.pointA) - n.dotProduct(start)) / d;
  const core::vector3df p = start + direction * along;
  if (!sameSide(p, t.pointA, t.pointB, t.pointC) || !sameSide(p, t.pointB, t.pointA, t.pointC) ||
      !sameSide(p, t.pointC, t.pointA, t.pointB))
    return false;
  out = p;
  return true;
}

// Finds the smaller root of a*t*t + b*t + c that lies strictly between 0 and limit, and leaves
// root alone when there is none. With a=1, b=-3, c=2 the roots are 1 and 2: a limit of 1.5 yields
// 1, a limit of 1 yields nothing.
bool lowestRoot(f32 a, f32 b, f32 c, f32 limit, f32& root)
{
  const f32 discriminant = b * b - 4.f * a * c;
  if (discriminant < 0.f)
    return false;
  const f32 s = std::sqrt(discriminant);
  f32 r1 = (-b - s) / (2.f * a);
  f32 r2 = (s - b) / (2.f * a);
  // A negative a, which the edge test in sweepTriangle passes, reverses the order of the two
  // roots, so they are sorted before the smaller one is tried.
  if (r1 > r2)
    std::swap(r1, r2);
  if (r1 > 0.f && r1 < limit) {
    root = r1;
    return true;
  }
  if (r2 > 0.f && r2 < limit) {
    root = r2;
    return true;
  }
  return false;
}

bool insideByBarycentricSigns(const core::vector3df& p, const core::triangle3df& t)
{
  const core::vector3df f = t.pointB - t.pointA;
  const core::vector3df g = t.pointC - t.pointA;
  const f32 a = f.dotProduct(f);
  const f32 b = f.dotProduct(g);
  const f32 c = g.dotProduct(g);
  const core::vector3df q = p - t.pointA;
  const f32 d = q.dotProduct(f);
  const f32 e = q.dotProduct(g);
  // x and y are the barycentric weights of B and C times a*c - b*b, which saves a division; z is
  // negative while they sum to less than that factor. For A (0,0,0), B (1,0,0), C (0,1,0) and p
  // (0.25,0.25,0), x and y are 0.25 and z is -0.5, so p is inside. On the edge B-C z is 0 and p is
  // rejected.
  const f32 x = d * c - e * b;
  const f32 y = e * a - d * b;
  const f32 z = x + y - (a * c - b * b);
  return std::signbit(z) && !std::signbit(x) && !std::signbit(y);
}

core::vector3df scaled(const core::vector3df& a, const core::vector3df& b)
{
  return core::vector3df(a.X * b.X, a.Y * b.Y, a.Z * b.Z);
}

core::vector3df divided(const core::vector3df& a, const core::vector3df& b)
{
  return core::vector3df(a.X / b.X, a.Y / b.Y, a.Z / b.Z);
}

core::vector3df transformPoint(const core::CMatrix4<f32>& m, const core::vector3df& p)
{
  // Treats the point as a row vector with the translation in elements 12 to 14. There is no
  // division by w, so this suits node transforms but not projections.
  return core::vector3df(p.X * m[0] + p.Y * m[4] + p.Z * m[8] + m[12], p.X * m[1] + p.Y * m[5] + p.Z * m[9] + m[13],
                         p.X * m[2] + p.Y * m[6] + p.Z * m[10] + m[14]);
}

using detail::segmentCrossesBox;

} // namespace

CSceneCollisionManager::CSceneCollisionManager(CSceneManager* manager, video::IVideoDriver* driver)
    : Manager(manager), Driver(driver)
{
  // The driver is reference counted here, but Manager is a plain pointer: the scene manager
  // creates this object and deletes it in its own destructor.
  if (Driver)
    Driver->grab();
}

CSceneCollisionManager::~CSceneCollisionManager()
{
  if (Driver)
    Driver->drop();
}

ICameraSceneNode* CSceneCollisionManager::cameraOr(ICameraSceneNode* camera) const
{
  if (camera)
    return camera;
  return Manager ? Manager->getActiveCamera() : nullptr;
}

// ---------------------------------------------------------------------------
// Segments

bool CSceneCollisionManager::findCollisionPoint(const core::line3d<f32>& ray, ITriangleSelector* selector,
                                                core::vector3df& outPoint, core::triangle3df& outTriangle)
{
  if (!selector)
    return false;
  const s32 total = selector->getTriangleCount();
  // Triangles is a scratch buffer kept between calls, and it only grows here. Entries past count
  // may be left over from an earlier query and must not be read.
  if (total > 0 && Triangles.size() < size_t(total))
    Triangles.resize(size_t(total));

  core::aabbox3d<f32> box(ray.start);
  box.addInternalPoint(ray.end);
  s32 count = 0;
  if (total > 0)
    selector->getTriangles(Triangles.data(), total, count, box, nullptr);

  const core::vector3df direction = unit(ray.end - ray.start);
  const f32 lengthSQ = (ray.start - ray.end).getLengthSQ();
  if (count <= 0)
    return false;

  f32 nearest = FLT_MAX;
  bool found = false;
  for (s32 i = 0; i < count; ++i) {
    const core::triangle3df& t = Triangles[size_t(i)];
    if (outsideBox(t, box))
      continue;
    if (nearest <= (ray.start - t.pointA).getLengthSQ() && nearest <= (ray.start - t.pointB).getLengthSQ() &&
        nearest <= (ray.start - t.pointC).getLengthSQ())
      continue;
    core::vector3df p;
    if (!segmentHit(t, ray.start, direction, p))
      continue;
    const f32 distance = (p - ray.start).getLengthSQ();
    // p lies on the segment's line, so being nearer to both ends than the full length puts it
    // between them. On a segment from 0 to 10, a hit at -2 is 12 from the end and fails; hits
    // exactly on an end fail too. The output arguments are written only when a hit passes.
    if (lengthSQ > distance && lengthSQ > (p - ray.end).getLengthSQ() && nearest > distance) {
      outTriangle = t;
      outPoint = p;
      nearest = distance;
      found = true;
    }
  }
  return found;
}

// ---------------------------------------------------------------------------
// Ellipsoid sweep

core::vector3df CSceneCollisionManager::collideEllipsoid(ITriangleSelector* selector, const core::vector3df& position,
                                                         const core::vector3df& radius,
                                                         const core::vector3df& velocity,
                                                         core::triangle3df& outTriangle, bool& outFalling,
                                                         f32 slidingSpeed, const core::vector3df& gravity)
{
  // The sweep divides by each radius component, so a zero one ends the call here, with outTriangle
  // and outFalling left as the caller had them.
  if (!selector || radius.X == 0.f || radius.Y == 0.f || radius.Z == 0.f)
    return position;

  SSweepState state;
  state.Radius = radius;
  state.WorldPosition = position;
  state.WorldVelocity = velocity;
  state.NearestDistance = FLT_MAX;
  state.Selector = selector;
  state.SlidingSpeed = slidingSpeed;

  // Dividing by the radius turns the ellipsoid into a unit sphere, and the sweep runs in that
  // space. With radius (1,2,1), position (0,4,0) becomes (0,2,0). The World fields stay unscaled
  // because the selector is queried with a world-space box.
  core::vector3df final = collideStep(state, 0, divided(position, radius), divided(velocity, radius));
  outFalling = false;
  if (gravity.X != 0.f || gravity.Y != 0.f || gravity.Z != 0.f) {
    state.WorldPosition = scaled(final, radius);
    state.WorldVelocity = gravity;
    // The count restarts so that outFalling depends on the gravity pass alone. Gravity starts from
    // where the first pass ended, and a pass without contact means nothing holds the ellipsoid up.
    state.HitCount = 0;
    final = collideStep(state, 0, final, divided(gravity, radius));
    outFalling = state.HitCount == 0;
  }
  // After a gravity pass this reflects that pass only: if gravity touched nothing, outTriangle
  // keeps its old value even when the first pass hit something. The triangle is scaled back to
  // world space.
  if (state.HitCount != 0)
    outTriangle = core::triangle3df(scaled(state.HitTriangle.pointA, radius), scaled(state.HitTriangle.pointB, radius),
                                    scaled(state.HitTriangle.pointC, radius));
  return scaled(final, radius);
}

core::vector3df CSceneCollisionManager::collideStep(SSweepState& state, s32 depth, const core::vector3df& position,
                                                    const core::vector3df& velocity)
{
  // Each slide along a surface is another call, so this bounds the recursion, for instance in a
  // corner where the slides keep hitting. Depths 0 to 5 can move the sphere; depth 6 returns the
  // position it was given.
  if (depth >= 6)
    return position;
  state.Velocity = velocity;
  state.UnitVelocity = unit(velocity);
  state.BasePoint = position;
  state.Found = false;
  state.NearestDistance = FLT_MAX;

  core::aabbox3d<f32> box(state.WorldPosition);
  box.addInternalPoint(state.WorldPosition + state.WorldVelocity);
  // addInternalPoint has already ordered the edges for a velocity of either sign, so growing by
  // the radius covers the whole swept volume. Slide steps reuse the same World fields and hence
  // the same box.
  box.MinEdge -= state.Radius;
  box.MaxEdge += state.Radius;

  const s32 total = state.Selector->getTriangleCount();
  Triangles.resize(size_t(total > 0 ? total : 0));
  core::CMatrix4<f32> scale(core::CMatrix4<f32>::EM4CONST_NOTHING);
  // The matrix is constructed without initial values, so every element is cleared before the
  // diagonal is set. The identity flag is then cleared as well, so that the scale is not skipped
  // as a no-op.
  for (u32 i = 0; i < 16; ++i)
    scale[i] = 0.f;
  scale[0] = 1.f / state.Radius.X;
  scale[5] = 1.f / state.Radius.Y;
  scale[10] = 1.f / state.Radius.Z;
  scale[15] = 1.f;
  scale.setDefinitelyIdentityMatrix(false);
  s32 count = 0;
  if (total > 0)
    state.Selector->getTriangles(Triangles.data(), total, count, box, &scale);
  for (s32 i = 0; i < count; ++i)
    sweepTriangle(state, Triangles[size_t(i)]);

  if (!state.Found)
    return position + velocity;

  const f32 veryClose = state.SlidingSpeed;
  const core::vector3df destination = position + velocity;
  core::vector3df newBase = position;
  // Stops the sphere short of the contact by veryClose: with a distance of 3 and a sliding speed
  // of 0.1 it advances 2.9. The hit point is pulled back by the same amount so that the slide
  // plane keeps the gap. A contact nearer than veryClose leaves the base where it is.
  if (state.NearestDistance >= veryClose) {
    core::vector3df v = unit(velocity);
    v *= state.NearestDistance - veryClose;
    newBase = state.BasePoint + v;
    v = unit(v);
    state.HitPoint -= v * veryClose;
  }
  // The slide plane passes through the hit point, perpendicular to the line from there to the
  // sphere's centre. The destination is projected onto it: with m (0,1,0), a hit at height 0 and
  // destination (5,-2,0), the new destination is (5,0,0).
  const core::vector3df m = unit(newBase - state.HitPoint);
  const core::vector3df newDestination =
      destination - m * (m.dotProduct(destination) - m.dotProduct(state.HitPoint));
  const core::vector3df newVelocity = newDestination - state.HitPoint;
  if (newVelocity.getLength() < veryClose)
    return newBase;
  return collideStep(state, depth + 1, newBase, newVelocity);
}

void CSceneCollisionManager::sweepTriangle(SSweepState& state, const core::triangle3df& triangle)
{
  const core::vector3df n = triangleNormal(triangle);
  // Triangles that face along the motion are skipped, so a surface stops the sphere from one side
  // only. The negated comparison also rejects a NaN.
  if (!(n.dotProduct(state.UnitVelocity) <= 0.f))
    return;
  const core::vector3df& base = state.BasePoint;
  const core::vector3df& velocity = state.Velocity;
  const f32 s = n.dotProduct(base) - n.dotProduct(triangle.pointA);
  const f32 nv = n.dotProduct(velocity);

  bool hit = false;
  f32 t = 1.f;
  core::vector3df point;
  if (std::fabs(nv) > 0.000001f) {
    // The times at which the centre is one unit from the plane on either side. With s=3 and nv=-4
    // they are 1 and 0.5, sorted to 0.5 and 1: the sphere first touches at half the move. A span
    // wholly outside 0 to 1 is no contact, and a negative start means it already overlaps.
    f32 t0 = (-1.f - s) / nv;
    f32 t1 = (1.f - s) / nv;
    if (t0 > t1)
      std::swap(t0, t1);
    if (t0 > 1.f || t1 < 0.f)
      return;
    if (t0 < 0.f)
      t0 = 0.f;
    if (t0 > 1.f)
      t0 = 1.f;
    // The point of the sphere nearest the plane when it first touches. If it lies inside the
    // triangle, no vertex or edge can be reached sooner, so those tests are skipped.
    const core::vector3df contact = base - n + velocity * t0;
    if (insideByBarycentricSigns(contact, triangle)) {
      hit = true;
      t = t0;
      point = contact;
    }
  } else if (std::fabs(s) >= 1.f) {
    return;
  }

  if (!hit) {
    const f32 a = velocity.getLengthSQ();
    const core::vector3df* vertices[3] = {&triangle.pointA, &triangle.pointB, &triangle.pointC};
    for (const core::vector3df* vertex : vertices) {
      const f32 b = 2.f * velocity.dotProduct(base - *vertex);
      // Solves for the time when the centre is exactly one unit from the vertex. The limit t
      // starts at 1, the end of the move, and drops with a hit, so the edges below can only
      // replace it with an earlier contact.
      const f32 c = (*vertex - base).getLengthSQ() - 1.f;
      f32 root;
      if (lowestRoot(a, b, c, t, root)) {
        t = root;
        point = *vertex;
        hit = true;
        break;
      }
    }
    const core::vector3df* edges[3][2] = {{&triangle.pointA, &triangle.pointB},
                                          {&triangle.pointB, &triangle.pointC},
                                          {&triangle.pointC, &triangle.pointA}};
    for (const auto& edgePoints : edges) {
      const core::vector3df& x = *edgePoints[0];
      const core::vector3df e = *edgePoints[1] - x;
      const core::vector3df w = x - base;
      const f32 e2 = e.getLengthSQ();
      const f32 ev = e.dotProduct(velocity);
      const f32 ew = e.dotProduct(w);
      // Solves for the sphere touching the endless line through the edge. For an edge from (0,0,0)
      // to (2,0,0), base (1,5,0) and velocity (0,-10,0), the roots are 0.4 and 0.6; at 0.4 the
      // centre is at height 1.
      const f32 qa = e2 * -velocity.getLengthSQ() + ev * ev;
      const f32 qb = e2 * (2.f * velocity.dotProduct(w)) - 2.f * ev * ew;
      const f32 qc = e2 * (1.f - w.getLengthSQ()) + ew * ew;
      f32 root;
      if (lowestRoot(qa, qb, qc, t, root)) {
        // How far along the edge the contact lies, as a fraction; outside 0 to 1 it is beyond the
        // ends and is dropped. In the same example it is 2/4 = 0.5, giving the point (1,0,0).
        const f32 f = (ev * root - ew) / e2;
        if (f >= 0.f && f <= 1.f) {
          t = root;
          point = x + e * f;
          hit = true;
        }
      }
    }
  }
  if (!hit)
    return;
  const f32 distance = std::sqrt(velocity.getLengthSQ()) * t;
  if (!state.Found || distance < state.NearestDistance) {
    state.NearestDistance = distance;
    state.HitPoint = point;
    state.Found = true;
    state.HitTriangle = triangle;
    // Counts improvements on the nearest contact, not triangles touched. collideEllipsoid only
    // asks whether it is zero.
    ++state.HitCount;
  }
}

// ---------------------------------------------------------------------------
// Screen

core::line3d<f32> CSceneCollisionManager::getRayFromScreenPosition(core::position2d<s32> position,
                                                                   ICameraSceneNode* camera)
{
  core::line3d<f32> ray;
  camera = Manager ? cameraOr(camera) : nullptr;
  if (!camera)
    return ray;
  const SViewFrustum& frustum = *camera->getViewFrustum();
  const core::vector3df farLeftUp = frustum.getFarLeftUp();
  const core::vector3df farRightUp = frustum.getFarRightUp();
  const core::vector3df farLeftDown = frustum.getFarLeftDown();

  core::rect<s32> viewport;
  if (Driver)
    viewport = Driver->getCurrentRenderTargetViewport();
  // The pixel is taken as relative to the viewport's corner and turned into a fraction of its
  // size: 200 in a width of 800 is 0.25.
  const f32 dx = f32(position.X) / f32(viewport.LowerRightCorner.X - viewport.UpperLeftCorner.X);
  const f32 dy = f32(position.Y) / f32(viewport.LowerRightCorner.Y - viewport.UpperLeftCorner.Y);
  const core::vector3df across = farRightUp - farLeftUp;
  const core::vector3df down = farLeftDown - farLeftUp;

  ray.start = frustum.cameraPosition;
  // Orthogonal rays are parallel, so the start shifts across the view with the pixel. The fraction
  // 0.5 is the centre and leaves it at the camera.
  if (camera->isOrthogonal())
    ray.start = frustum.cameraPosition + across * (dx - 0.5f) + down * (dy - 0.5f);
  ray.end = farLeftUp + across * dx + down * dy;
  return ray;
}

core::position2d<s32> CSceneCollisionManager::getScreenPosition(core::vector3df position, ICameraSceneNode* camera)
{
  camera = Manager && Driver ? cameraOr(camera) : nullptr;
  if (!camera)
    return core::position2d<s32>(-1000, -1000);
  const core::rect<s32>& viewport = Driver->getCurrentRenderTargetViewport();
  const s32 halfWidth = (viewport.LowerRightCorner.X - viewport.UpperLeftCorner.X) / 2;
  const s32 halfHeight = (viewport.LowerRightCorner.Y - viewport.UpperLeftCorner.Y) / 2;

  core::CMatrix4<f32> m = camera->getProjectionMatrix();
  const core::CMatrix4<f32>& view = camera->getViewMatrix();
  // Combines the matrices so that the view applies before the projection; the identity flags only
  // save a multiplication.
  if (!view.getDefinitelyIdentityMatrix())
    m = m.getDefinitelyIdentityMatrix() ? view : m * view;

  const core::vector3df& p = position;
  const f32 w = p.X * m[3] + p.Y * m[7] + p.Z * m[11] + m[15];
  // A negative w puts the point behind the camera, reported as -10000 to differ from the -1000
  // given when no camera or driver is available.
  if (w < 0.f)
    return core::position2d<s32>(-10000, -10000);
  const f32 zDiv = w == 0.f ? 1.f : 1.f / w;
  const f32 x = p.X * m[0] + p.Y * m[4] + p.Z * m[8] + m[12];
  const f32 y = p.X * m[1] + p.Y * m[5] + p.Z * m[9] + m[13];
  // Maps -1 to 1 onto the viewport, rounding to the nearest pixel; y is subtracted because screen
  // rows grow downwards. With halves of 400 and 300, 0.5 on both axes gives (600,150). Points
  // outside the view are not clamped.
  return core::position2d<s32>(halfWidth + s32(std::floor(x * f32(halfWidth) * zDiv + 0.5f)),
                               halfHeight - s32(std::floor(f32(halfHeight) * (y * zDiv) + 0.5f)));
}

// ---------------------------------------------------------------------------
// Picking

ISceneNode* CSceneCollisionManager::pickNodeAtScreenPosition(core::position2d<s32> position, s32 idMask,
                                                             bool skipDebugObjects)
{
  const core::line3d<f32> ray = getRayFromScreenPosition(position, nullptr);
  if (ray.start == ray.end)
    return nullptr;
  return pickNodeOnRay(ray, idMask, skipDebugObjects, nullptr);
}

ISceneNode* CSceneCollisionManager::pickNodeInCameraView(ICameraSceneNode* camera, s32 idMask, bool skipDebugObjects)
{
  if (!camera)
    return nullptr;
  const core::vector3df start = camera->getAbsolutePosition();
  const core::vector3df end = start + unit(camera->getTarget() - start) * camera->getZFar();
  return pickNodeOnRay(core::line3d<f32>(start, end), idMask, skipDebugObjects, nullptr);
}

ISceneNode* CSceneCollisionManager::pickNodeOnRay(core::line3d<f32> ray, s32 idMask, bool skipDebugObjects,
                                                  ISceneNode* root)
{
  ISceneNode* best = nullptr;
  f32 bestDistance = FLT_MAX;
  if (!root)
    root = Manager ? Manager->getRootSceneNode() : nullptr;
  // The walk starts with the root's children, so the root itself is never a result.
  if (root)
    pickWalk(root, ray, idMask, skipDebugObjects, best, bestDistance);
  return best;
}

void CSceneCollisionManager::pickWalk(ISceneNode* node, const core::line3d<f32>& ray, s32 idMask,
                                      bool skipDebugObjects, ISceneNode*& best, f32& bestDistance)
{
  for (ISceneNode* child : node->getChildren()) {
    // Hiding a node hides its whole subtree from picking, whereas a node passed over by the debug
    // or ID filter still has its children searched.
    if (!child->isVisible())
      continue;
    // A mask of 0 accepts any ID; otherwise one shared bit is enough, so mask 4 matches ID 6 but
    // not ID 3.
    if ((!skipDebugObjects || !child->isDebugObject()) && (idMask == 0 || (idMask & child->getID()) != 0)) {
      core::CMatrix4<f32> inverse = child->getAbsoluteTransformation();
      if (!inverse.getDefinitelyIdentityMatrix() && !inverse.makeInverse())
        continue;
      const core::vector3df start = transformPoint(inverse, ray.start);
      const core::vector3df end = transformPoint(inverse, ray.end);
      const core::aabbox3d<f32>& box = child->getBoundingBox();
      if (segmentCrossesBox(start, end, box)) {
        core::vector3df corners[8];
        const core::vector3df& lo = box.MinEdge;
        const core::vector3df& hi = box.MaxEdge;
        // The bits of i choose the high or low edge for X, Y and Z: 5 gives high X, low Y, high Z.
        for (u32 i = 0; i < 8; ++i)
          corners[i] = core::vector3df(i & 1 ? hi.X : lo.X, i & 2 ? hi.Y : lo.Y, i & 4 ? hi.Z : lo.Z);
        f32 distance = 0.f;
        for (const core::vector3df& corner : corners) {
          // Ranks a node by its farthest corner from the ray's start, not by where the ray enters.
          // Of two nested boxes with the same transform, the inner one therefore wins when its
          // farthest corner is nearer; on a tie the first visited stays.
          const f32 d = (corner - start).getLengthSQ();
          if (d > distance)
            distance = d;
        }
        if (distance < bestDistance) {
          best = child;
          bestDistance = distance;
        }
      }
    }
    pickWalk(child, ray, idMask, skipDebugObjects, best, bestDistance);
  }
}

} // namespace zorvex::scene
