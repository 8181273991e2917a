// Circle, straight-line and spline path animators.
#include "zorvex/scene/CSceneNodeAnimatorPaths.h"

#include <cmath>

#include "NumberedAttributeNames.h"
#include "zorvex/core/memory.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/scene/ISceneNode.h"

namespace zorvex::scene {

namespace {

// Whether the options ask for the editor's form of a list.
bool forEditor(const io::SAttributeReadWriteOptions* options)
{
  // Null options count as the plain form, so callers may pass none.
  return options && (options->Flags & 2) != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Circle

CSceneNodeAnimatorFlyCircle::CSceneNodeAnimatorFlyCircle(u32 startTime, const core::vector3df& center, f32 radius,
                                                         f32 speed, const core::vector3df& axis)
    : Center(center), Axis(axis), Radius(radius), Speed(speed), StartTime(startTime)
{
  setup();
}

// Builds two unit vectors at right angles to Axis and to each other, which span the plane of the
// circle. It has to run again whenever Axis changes.
void CSceneNodeAnimatorFlyCircle::setup()
{
  Axis.normalize();
  // Both branches pick a vector whose dot product with Axis is zero. The first would vanish for an
  // axis along X, so it is used only when Y is not zero. An axis of (0, 1, 0) gives VecV = (0, 0,
  // -1) and then VecU = (-1, 0, 0).
  if (Axis.Y != 0.f)
    VecV = core::vector3df(0.f, 50.f * Axis.Z, -50.f * Axis.Y);
  else
    VecV = core::vector3df(-50.f * Axis.Z, 0.f, 50.f * Axis.X);
  VecV.normalize();
  VecU = core::vector3df(Axis.Y * VecV.Z - VecV.Y * Axis.Z, VecV.X * Axis.Z - VecV.Z * Axis.X,
                         VecV.Y * Axis.X - VecV.X * Axis.Y);
  VecU.normalize();
}

void CSceneNodeAnimatorFlyCircle::animateNode(ISceneNode* node, u32 timeMs)
{
  if (!node)
    return;
  // Speed is in radians per millisecond, so 0.001 takes about 6283 ms for a full turn. At the
  // start time the node stands at Center + VecU * Radius. The difference is unsigned, so timeMs
  // should not lie before StartTime.
  const f32 t = f32(timeMs - StartTime) * Speed;
  node->setPosition(Center + (VecU * std::cos(t) + VecV * std::sin(t)) * Radius);
}

ISceneNodeAnimator* CSceneNodeAnimatorFlyCircle::createClone()
{
  // Handing on StartTime keeps the clone at the same point of the circle as this animator.
  return new (memory::EMH_DEFAULT) CSceneNodeAnimatorFlyCircle(StartTime, Center, Radius, Speed, Axis);
}

void CSceneNodeAnimatorFlyCircle::serializeAttributes(io::IAttributes* out,
                                                      io::SAttributeReadWriteOptions* options) const
{
  if (!out)
    return;
  (void)options;
  out->addVector3d("Center", Center);
  out->addFloat("Radius", Radius);
  out->addFloat("Speed", Speed);
  // VecU and VecV are not saved, because setup derives them from the axis on loading.
  out->addVector3d("Direction", Axis);
}

void CSceneNodeAnimatorFlyCircle::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  if (!in)
    return;
  (void)options;
  Center = in->getVector3d("Center");
  Radius = in->getFloat("Radius");
  Speed = in->getFloat("Speed");
  Axis = in->getVector3d("Direction");
  // The start time is not among the saved attributes, so the angle counts from time zero after
  // loading.
  StartTime = 0;
  // An axis of almost no length has no usable direction, and the vertical takes its place before
  // setup normalizes it.
  if (std::fabs(Axis.X) <= 1e-6f && std::fabs(Axis.Y) <= 1e-6f && std::fabs(Axis.Z) <= 1e-6f)
    Axis = core::vector3df(0.f, 1.f, 0.f);
  setup();
}

// ---------------------------------------------------------------------------
// Straight line

CSceneNodeAnimatorFlyStraight::CSceneNodeAnimatorFlyStraight(const core::vector3df& start,
                                                             const core::vector3df& end, u32 timeForWay, bool loop,
                                                             u32 startTime)
    : Start(start), End(end), StartTime(startTime), TimeForWay(timeForWay), Loop(loop)
{
  recalculateIntermediateValues();
}

// Has to run after a change to Start, End or TimeForWay, since animateNode relies on the values
// derived here.
void CSceneNodeAnimatorFlyStraight::recalculateIntermediateValues()
{
  Direction = End - Start;
  // The length is taken before normalize() reduces Direction to a unit vector. A way of 50 units
  // in 2000 ms gives a TimeFactor of 0.025 units per millisecond.
  WayLength = Direction.getLength();
  Direction.normalize();
  // A way of no time has no speed; animateNode then keeps the node at the end.
  TimeFactor = TimeForWay ? WayLength / f32(TimeForWay) : 0.f;
}

void CSceneNodeAnimatorFlyStraight::animateNode(ISceneNode* node, u32 timeMs)
{
  if (!node)
    return;
  const u32 t = timeMs - StartTime;
  // A looping flight starts over at Start: at 2500 ms of a 2000 ms way the remainder is 500, which
  // at 0.025 is 12.5 units along. Without looping the node rests at End from TimeForWay on.
  // Testing for zero first also keeps it from being the divisor of fmod.
  if (TimeForWay != 0 && (Loop || t < TimeForWay)) {
    const f32 along = f32(std::fmod(f64(f32(t)), f64(f32(TimeForWay)))) * TimeFactor;
    node->setPosition(Start + Direction * along);
  } else {
    node->setPosition(End);
  }
}

ISceneNodeAnimator* CSceneNodeAnimatorFlyStraight::createClone()
{
  return new (memory::EMH_DEFAULT) CSceneNodeAnimatorFlyStraight(Start, End, TimeForWay, Loop, StartTime);
}

void CSceneNodeAnimatorFlyStraight::serializeAttributes(io::IAttributes* out,
                                                        io::SAttributeReadWriteOptions* options) const
{
  if (!out)
    return;
  (void)options;
  out->addVector3d("Start", Start);
  out->addVector3d("End", End);
  // The cast to s32 is reversed by the cast to u32 on loading, so a duration above 2147483647
  // passes through as a negative number.
  out->addInt("TimeForWay", s32(TimeForWay));
  out->addBool("Loop", Loop);
}

void CSceneNodeAnimatorFlyStraight::deserializeAttributes(io::IAttributes* in,
                                                          io::SAttributeReadWriteOptions* options)
{
  if (!in)
    return;
  (void)options;
  Start = in->getVector3d("Start");
  End = in->getVector3d("End");
  TimeForWay = u32(in->getInt("TimeForWay"));
  Loop = in->getBool("Loop");
  // Direction and TimeFactor still describe the old way until this runs. StartTime stays as it
  // was.
  recalculateIntermediateValues();
}

// ---------------------------------------------------------------------------
// Spline

CSceneNodeAnimatorFollowSpline::CSceneNodeAnimatorFollowSpline(u32 startTime, const PointList& points, f32 speed,
                                                               f32 tightness)
    : Points(points), Speed(speed), Tightness(tightness), StartTime(startTime)
{
}

// Treats the points as a closed loop and moves along a cubic Hermite curve from one to the next,
// with Speed in points per second. An empty list leaves the node where it is.
void CSceneNodeAnimatorFollowSpline::animateNode(ISceneNode* node, u32 timeMs)
{
  if (!node)
    return;
  const u32 n = u32(Points.size());
  if (n == 0)
    return;
  // One point has no segment to follow, and the index arithmetic below, which takes off n just
  // once, needs at least two.
  if (n == 1) {
    node->setPosition(Points[0]);
    return;
  }
  // The whole part of dt picks the segment and the rest is the place within it. At 2500 ms with
  // Speed 1, dt is 2.5: with four points that is halfway from Points[2] to Points[3], and the
  // outer neighbours are Points[1] and Points[0].
  const f32 dt = f32(timeMs - StartTime) * Speed * 0.001f;
  const f32 whole = std::floor(dt);
  const f32 u = dt - whole;
  const u32 i = u32(s32(whole)) % n;
  const u32 before = i == 0 ? n - 1 : i - 1;
  const u32 next = i + 1 >= n ? i + 1 - n : i + 1;
  const u32 after = i + 2 >= n ? i + 2 - n : i + 2;
  const core::vector3df& p0 = Points[before];
  const core::vector3df& p1 = Points[i];
  const core::vector3df& p2 = Points[next];
  const core::vector3df& p3 = Points[after];

  const f32 u2 = u * u;
  const f32 u3 = u2 * u;
  // h1 and h2 weigh the two end points, h3 and h4 the tangents. At u = 0 only h1 is 1 and at u = 1
  // only h2 is, so the curve passes through the points; at 0.5 the weights are 0.5, 0.5, 0.125 and
  // -0.125.
  const f32 h1 = 2.f * u3 - 3.f * u2 + 1.f;
  const f32 h2 = -2.f * u3 + 3.f * u2;
  const f32 h3 = u3 - 2.f * u2 + u;
  const f32 h4 = u3 - u2;
  // A tangent runs parallel to the line between a point's two neighbours. Segments that meet at a
  // point share it, so the movement has no kink there. Tightness 0.5 gives a Catmull-Rom spline,
  // and 0 gives straight lines.
  const core::vector3df t1 = (p2 - p0) * Tightness;
  const core::vector3df t2 = (p3 - p1) * Tightness;
  node->setPosition(p1 * h1 + p2 * h2 + t1 * h3 + t2 * h4);
}

ISceneNodeAnimator* CSceneNodeAnimatorFollowSpline::createClone()
{
  return new (memory::EMH_DEFAULT) CSceneNodeAnimatorFollowSpline(StartTime, Points, Speed, Tightness);
}

void CSceneNodeAnimatorFollowSpline::serializeAttributes(io::IAttributes* out,
                                                         io::SAttributeReadWriteOptions* options) const
{
  if (!out)
    return;
  out->addFloat("Speed", Speed);
  out->addFloat("Tightness", Tightness);
  const bool editor = forEditor(options);
  // The editor's trailing point takes a name too.
  const std::size_t names = detail::MaxNumberedAttributes;
  const std::size_t wanted = Points.size() + (editor ? 1 : 0);
  // The count includes the editor's extra point, so it matches the names this function would need.
  // Points beyond the limit are not written.
  detail::logDroppedNumberedAttributes("Point", wanted);
  // Numbering starts at 1, and the counter outlives the loop to name the trailing point: three
  // points are followed by a fourth at the origin in the editor's form.
  u32 number = 1;
  for (; number <= Points.size() && number <= names; ++number)
    out->addVector3d(detail::numberedAttributeName("Point", number).c_str(), Points[number - 1]);
  if (editor && number <= names)
    out->addVector3d(detail::numberedAttributeName("Point", number).c_str(), core::vector3df(0.f, 0.f, 0.f));
}

void CSceneNodeAnimatorFollowSpline::deserializeAttributes(io::IAttributes* in,
                                                           io::SAttributeReadWriteOptions* options)
{
  if (!in)
    return;
  Speed = in->getFloat("Speed");
  Tightness = in->getFloat("Tightness");
  // Loading replaces the old list instead of adding to it.
  Points.clear();
  for (u32 number = 1; number <= detail::MaxNumberedAttributes; ++number) {
    const std::string name = detail::numberedAttributeName("Point", number);
    // The first missing number ends the list, so points numbered after a gap are not read.
    if (!in->existsAttribute(name.c_str()))
      break;
    Points.push_back(in->getVector3d(name.c_str()));
  }
  if (forEditor(options)) {
    const core::vector3df zero(0.f, 0.f, 0.f);
    // Up to two zero points are taken off the end, but the list is never cut below two points: a,
    // b, 0, 0 becomes a, b, while a, 0, 0 becomes a, 0.
    for (int pass = 0; pass < 2; ++pass)
      if (Points.size() >= 3 && Points.back() == zero)
        Points.pop_back();
  }
}

} // namespace zorvex::scene
