#pragma once
// Animators that move a node along a path as a pure function of the time
// since their start: around a circle, along a straight line and through a
// closed cubic Hermite spline. They set only the node's relative position.
#include <vector>

#include "zorvex/core/SAllocator.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/scene/ISceneNodeAnimator.h"

namespace zorvex::scene {

class CSceneNodeAnimatorFlyCircle : public ISceneNodeAnimator
{
public:
  CSceneNodeAnimatorFlyCircle(u32 startTime, const core::vector3df& center, f32 radius, f32 speed,
                              const core::vector3df& axis);

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
  void animateNode(ISceneNode* node, u32 timeMs) override;
  ISceneNodeAnimator* createClone() override;
  u32 getType() const override { return ESNAT_FLY_CIRCLE; }

private:
  // Derives the two unit vectors spanning the circle's plane from the axis.
  void setup();

  core::vector3df Center;
  core::vector3df Axis;
  core::vector3df VecU;
  core::vector3df VecV;
  f32 Radius;
  f32 Speed;
  u32 StartTime;
};

class CSceneNodeAnimatorFlyStraight : public ISceneNodeAnimator
{
public:
  CSceneNodeAnimatorFlyStraight(const core::vector3df& start, const core::vector3df& end, u32 timeForWay,
                                bool loop, u32 startTime);

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
  void animateNode(ISceneNode* node, u32 timeMs) override;
  ISceneNodeAnimator* createClone() override;
  u32 getType() const override { return ESNAT_FLY_STRAIGHT; }

  // Recomputes the direction, the way's length and the speed.
  void recalculateIntermediateValues();

private:
  core::vector3df Start;
  core::vector3df End;
  core::vector3df Direction;
  f32 WayLength = 0.f;
  f32 TimeFactor = 0.f;
  u32 StartTime;
  u32 TimeForWay;
  bool Loop;
};

class CSceneNodeAnimatorFollowSpline : public ISceneNodeAnimator
{
public:
  using PointList = std::vector<core::vector3df, core::SAllocator<core::vector3df>>;

  // Speed in points per second; tightness 0.5 gives a Catmull-Rom curve.
  CSceneNodeAnimatorFollowSpline(u32 startTime, const PointList& points, f32 speed = 1.f, f32 tightness = 0.5f);

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
  void animateNode(ISceneNode* node, u32 timeMs) override;
  ISceneNodeAnimator* createClone() override;
  u32 getType() const override { return ESNAT_FOLLOW_SPLINE; }

  const PointList& getPoints() const { return Points; }

private:
  PointList Points;
  f32 Speed;
  f32 Tightness;
  u32 StartTime;
};

} // namespace zorvex::scene
