/*
 * Changes live particles in place: a particle system passes its array and the current time to
 * affect, and the affector applies its stored settings, which can be changed between calls.
 * Attraction and rotation have speeds per second and also remember a time between calls, so they
 * carry state from one call to the next. Fade-out, gravity, size and spin keep settings only, and
 * these four also write and read them as attributes. The getType codes 1 to 6 tell the kinds
 * apart, but emitters use the same small numbers, so a code is meaningful only among affectors.
 */
#pragma once
// The stock affectors of the emitter-and-affector particle system.

#include "zorvex/scene/IParticleAffector.h"

namespace zorvex::scene {

class CParticleAttractionAffector : public IParticleAttractionAffector
{
public:
  // Four bools follow the speed, with attract before the axis switches, although the fields are
  // declared with Attract last. Swapped flags still compile, so check the order at each call.
  CParticleAttractionAffector(const core::vector3d<f32>& point, f32 speed, bool attract, bool affectX,
                              bool affectY, bool affectZ);

  void affect(u32 now, SParticle* particles, u32 count) override;
  s32 getType() const override { return 1; }
  void setPoint(const core::vector3d<f32>& point) override { Point = point; }
  void setAttract(bool attract) override { Attract = attract; }
  void setAffectX(bool affect) override { AffectX = affect; }
  void setAffectY(bool affect) override { AffectY = affect; }
  void setAffectZ(bool affect) override { AffectZ = affect; }
  // Refers to the member itself, so a later setPoint shows through a kept reference, which must
  // not outlive the affector.
  const core::vector3d<f32>& getPoint() const override { return Point; }
  bool getAttract() const override { return Attract; }
  bool getAffectX() const override { return AffectX; }
  bool getAffectY() const override { return AffectY; }
  bool getAffectZ() const override { return AffectZ; }
  virtual void setSpeed(f32 speed) { Speed = speed; }
  virtual f32 getSpeed() const { return Speed; }

private:
  core::vector3d<f32> Point;
  f32 Speed;  // units per second
  bool AffectX;
  bool AffectY;
  bool AffectZ;
  bool Attract;
  // affect receives only the current time, so the previous one has to be kept here to measure a
  // step; at Speed 10, a step of 50 ms is worth 0.5 units. Two systems sharing one affector would
  // share this value too.
  u32 LastTime = 0;
};

class CParticleFadeOutAffector : public IParticleFadeOutAffector
{
public:
  CParticleFadeOutAffector(const video::SColor& targetColor, u32 fadeOutTime);

  void affect(u32 now, SParticle* particles, u32 count) override;
  s32 getType() const override { return 2; }
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  using IParticleAffector::deserializeAttributes;
  // Without the using line above, this override would hide the base class's other overloads of the
  // same name.
  s32 deserializeAttributes(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
  void setTargetColor(const video::SColor& color) override { TargetColor = color; }
  void setFadeOutTime(f32 fadeOutTime) override { FadeOutTime = fadeOutTime; }
  const video::SColor& getTargetColor() const override { return TargetColor; }
  f32 getFadeOutTime() const override { return FadeOutTime; }

private:
  video::SColor TargetColor;
  // Kept as f32 although the constructor takes a u32; whole numbers stay exact up to 16777216.
  f32 FadeOutTime;
};

class CParticleGravityAffector : public IParticleGravityAffector
{
public:
  CParticleGravityAffector(const core::vector3d<f32>& gravity, u32 timeForceLost);

  void affect(u32 now, SParticle* particles, u32 count) override;
  s32 getType() const override { return 3; }
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  using IParticleAffector::deserializeAttributes;
  s32 deserializeAttributes(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
  void setTimeForceLost(f32 timeForceLost) override { TimeForceLost = timeForceLost; }
  // Per millisecond, unlike the attraction speed: 0.03 here means 30 units per second.
  void setGravity(const core::vector3d<f32>& gravity) override { Gravity = gravity; }
  f32 getTimeForceLost() const override { return TimeForceLost; }
  const core::vector3d<f32>& getGravity() const override { return Gravity; }

private:
  f32 TimeForceLost;           // ms
  core::vector3d<f32> Gravity;  // units per ms
};

class CParticleRotationAffector : public IParticleRotationAffector
{
public:
  // Speed comes first here but PivotPoint is the first field. Both are vectors of the same type,
  // so swapped arguments compile without complaint.
  CParticleRotationAffector(const core::vector3d<f32>& speed, const core::vector3d<f32>& pivotPoint);

  void affect(u32 now, SParticle* particles, u32 count) override;
  s32 getType() const override { return 4; }
  void setPivotPoint(const core::vector3d<f32>& point) override { PivotPoint = point; }
  void setSpeed(const core::vector3d<f32>& speed) override { Speed = speed; }
  const core::vector3d<f32>& getPivotPoint() const override { return PivotPoint; }
  const core::vector3d<f32>& getSpeed() const override { return Speed; }

private:
  core::vector3d<f32> PivotPoint;
  // At 90 about one axis, a step of 20 ms is worth 1.8 degrees.
  core::vector3d<f32> Speed;  // degrees per second about X, Y, Z
  u32 LastTime = 0;
};

class CParticleSizeAffector : public IParticleSizeAffector
{
public:
  CParticleSizeAffector(f32 targetSize, f32 variation, u32 growForTime, u32 fadeForTime);

  void affect(u32 now, SParticle* particles, u32 count) override;
  s32 getType() const override { return 5; }
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  using IParticleAffector::deserializeAttributes;
  s32 deserializeAttributes(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
  void setTargetSize(f32 size) override { TargetSize = size; }
  void setVariation(f32 variation) override { Variation = variation; }
  void setGrowForTime(f32 time) override { GrowForTime = time; }
  void setFadeForTime(f32 time) override { FadeForTime = time; }
  f32 getTargetSize() const override { return TargetSize; }
  f32 getVariation() const override { return Variation; }
  f32 getGrowForTime() const override { return GrowForTime; }
  f32 getFadeForTime() const override { return FadeForTime; }

private:
  f32 TargetSize;
  // A whole percentage, so a quarter is 25 and not 0.25.
  f32 Variation;    // percent
  f32 GrowForTime;  // ms
  f32 FadeForTime;  // ms
};

class CParticleSpinAffector : public IParticleSpinAffector
{
public:
  CParticleSpinAffector(u32 spinTime, f32 variation);

  void affect(u32 now, SParticle* particles, u32 count) override;
  s32 getType() const override { return 6; }
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  using IParticleAffector::deserializeAttributes;
  s32 deserializeAttributes(s32 startIndex, io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
  // The time is stored as a u32, so a fraction of a millisecond cannot be kept and getSpinTime
  // gives back a whole number. A negative f32 has no defined conversion to u32.
  void setSpinTime(f32 time) override;
  void setVariation(f32 variation) override { Variation = variation; }
  f32 getSpinTime() const override { return static_cast<f32>(SpinTime); }
  f32 getVariation() const override { return Variation; }

private:
  // A larger value spins more slowly: 2000 gives 0.18 degrees per ms, or a quarter turn in 500 ms.
  u32 SpinTime;   // ms per turn
  f32 Variation;  // percent
};

} // namespace zorvex::scene
