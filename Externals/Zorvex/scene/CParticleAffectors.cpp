// The stock affectors of the emitter-and-affector particle system.

#include "zorvex/scene/CParticleAffectors.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "zorvex/core/random.h"
#include "zorvex/io/IAttributes.h"
#include "ParticleTurn.h"

namespace zorvex::scene {

using particle_detail::turnPlane;

namespace {

// Attributes are read by position: true when the attribute at index carries
// the expected name.
bool nameAt(io::IAttributes* in, s32 index, const char* name)
{
  // The sign test comes first because a negative index cast to u32 would turn into a huge one. An
  // index at or past the end gives false, so a reader that runs out of attributes stops there.
  if (index < 0 || static_cast<u32>(index) >= in->getAttributeCount())
    return false;
  const char* actual = in->getAttributeName(index);
  return actual && std::strcmp(actual, name) == 0;
}

// A newborn particle's variation in percent: (rand mod trunc(variation ×
// 100)) / 100. A variation whose hundredfold truncates to 0 gives 0 without
// a draw (there is nothing to take the remainder by).
f32 drawVariation(f32 variation)
{
  // The negated comparison also turns away NaN, which a plain test for zero or less would let
  // through to the cast.
  if (!(variation > 0.f))
    return 0.f;
  // Multiplying in f64 and capping at INT_MAX keeps the cast to s32 in range. A variation of 2.5
  // gives a range of 250, so a remainder of 130 becomes 1.3 percent.
  const f64 hundredfold = std::min(static_cast<f64>(variation) * 100.0, static_cast<f64>(INT_MAX));
  const s32 range = static_cast<s32>(hundredfold);
  if (range == 0)
    return 0.f;
  return static_cast<f32>(core::randomNext() % range) / 100.f;
}

u32 fadeChannel(u32 from, u32 to, f32 f)
{
  const f32 value = static_cast<f32>(from) + (static_cast<f32>(to) - static_cast<f32>(from)) * f;
  // Clamped first, since casting a negative float to u32 is undefined; the cast then drops the
  // fraction.
  return static_cast<u32>(std::clamp(value, 0.f, 255.f));
}

} // namespace

// Attraction -----------------------------------------------------------------

CParticleAttractionAffector::CParticleAttractionAffector(const core::vector3d<f32>& point, f32 speed, bool attract,
                                                         bool affectX, bool affectY, bool affectZ)
    : Point(point), Speed(speed), AffectX(affectX), AffectY(affectY), AffectZ(affectZ), Attract(attract)
{
}

// Moves positions directly and leaves velocity alone, so the pull does not build up as momentum
// from one call to the next.
void CParticleAttractionAffector::affect(u32 now, SParticle* particles, u32 count)
{
  // A LastTime of 0 means no call has been timed yet. That first call only records the clock,
  // otherwise dt would span the whole time since zero.
  if (LastTime == 0) {
    LastTime = now;
    return;
  }
  const f32 dt = static_cast<f32>(now - LastTime) / 1000.f;
  // Recorded before the Enabled test, so time spent disabled is not made up in one large step when
  // the affector is switched on again.
  LastTime = now;
  if (!Enabled)
    return;
  // Speed is in units per second: Speed 10 over 20 ms moves a particle by 0.2.
  const f32 amount = dt * Speed;
  for (u32 i = 0; i < count; ++i) {
    SParticle& p = particles[i];
    core::vector3d<f32> d = Point - p.position;
    // Only the direction is kept, so the step is equally long near the point and far from it.
    d.normalize();
    const core::vector3d<f32> step = Attract ? d * amount : d * -amount;
    // The axis flags drop components after normalizing, so the remaining axes do not speed up to
    // make up for a blocked one.
    if (AffectX)
      p.position.X += step.X;
    if (AffectY)
      p.position.Y += step.Y;
    if (AffectZ)
      p.position.Z += step.Z;
  }
}

// Fade-out -------------------------------------------------------------------

CParticleFadeOutAffector::CParticleFadeOutAffector(const video::SColor& targetColor, u32 fadeOutTime)
    : TargetColor(targetColor), FadeOutTime(fadeOutTime == 0 ? 1.f : static_cast<f32>(fadeOutTime))
{
}

// Blends from startColor and not from the current colour, so the result depends only on the time
// left and repeated calls do not compound.
void CParticleFadeOutAffector::affect(u32 now, SParticle* particles, u32 count)
{
  if (!Enabled)
    return;
  for (u32 i = 0; i < count; ++i) {
    SParticle& p = particles[i];
    // For a particle already past endTime the unsigned difference wraps to a large value and the
    // particle is normally skipped; updateParticles removes it right after the affectors have run.
    const f32 left = static_cast<f32>(p.endTime - now);
    // Outside the fade window the colour is left as it is. A FadeOutTime of 0 read from attributes
    // also ends here, before the division.
    if (!(FadeOutTime > left))
      continue;
    // With FadeOutTime 1000 and 250 ms left, f is 0.75, so an alpha of 255 fading to 0 has reached
    // 63.
    const f32 f = 1.f - std::clamp(left / FadeOutTime, 0.f, 1.f);
    p.color.set(fadeChannel(p.startColor.getAlpha(), TargetColor.getAlpha(), f),
                fadeChannel(p.startColor.getRed(), TargetColor.getRed(), f),
                fadeChannel(p.startColor.getGreen(), TargetColor.getGreen(), f),
                fadeChannel(p.startColor.getBlue(), TargetColor.getBlue(), f));
  }
}

void CParticleFadeOutAffector::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
  out->addColor("TargetColor", TargetColor);
  out->addFloat("FadeOutTime", FadeOutTime);
}

// Returns the index of the first attribute it did not consume, from which the scene node goes on
// to the next affector. At the first name that does not match it stops, and the members not yet
// read keep their values.
s32 CParticleFadeOutAffector::deserializeAttributes(s32 index, io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
  if (!nameAt(in, index, "TargetColor"))
    return index;
  TargetColor = in->getColor(index++);
  if (!nameAt(in, index, "FadeOutTime"))
    return index;
  FadeOutTime = in->getFloat(index++);
  return index;
}

// Gravity --------------------------------------------------------------------

CParticleGravityAffector::CParticleGravityAffector(const core::vector3d<f32>& gravity, u32 timeForceLost)
    : TimeForceLost(static_cast<f32>(timeForceLost)), Gravity(gravity)
{
}

// Sets velocity to a mix of Gravity and startVelocity by age. It overwrites what an earlier
// affector put into velocity, so the order of affectors matters.
void CParticleGravityAffector::affect(u32 now, SParticle* particles, u32 count)
{
  if (!Enabled)
    return;
  for (u32 i = 0; i < count; ++i) {
    SParticle& p = particles[i];
    const u32 age = now - p.startTime;
    f32 w;
    if (TimeForceLost == 0.f) {
      // The force is lost at once: only the newborn gets the gravity vector.
      w = age == 0 ? 1.f : 0.f;
    } else {
      const f32 t = static_cast<f32>(age) / TimeForceLost;
      // w is the share of Gravity: with TimeForceLost 1000 and age 250 it is 0.75, and past 1000
      // ms only startVelocity is left. As age is unsigned, t can be negative only through a
      // negative TimeForceLost, which holds w at 1.
      w = t > 1.f ? 0.f : (t < 0.f ? 1.f : 1.f - t);
    }
    p.velocity = p.startVelocity + (Gravity - p.startVelocity) * w;
  }
}

// The order written here is the order deserializeAttributes expects, since it goes by position.
void CParticleGravityAffector::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
  out->addVector3d("Gravity", Gravity);
  out->addFloat("TimeForceLost", TimeForceLost);
}

s32 CParticleGravityAffector::deserializeAttributes(s32 index, io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
  if (!nameAt(in, index, "Gravity"))
    return index;
  Gravity = in->getVector3d(index++);
  if (!nameAt(in, index, "TimeForceLost"))
    return index;
  TimeForceLost = in->getFloat(index++);
  return index;
}

// Rotation -------------------------------------------------------------------

CParticleRotationAffector::CParticleRotationAffector(const core::vector3d<f32>& speed,
                                                     const core::vector3d<f32>& pivotPoint)
    : PivotPoint(pivotPoint), Speed(speed)
{
}

// Turns positions in place about PivotPoint. The X, Y and Z turns follow one another, each working
// on the result of the one before, so changing their order changes the path.
void CParticleRotationAffector::affect(u32 now, SParticle* particles, u32 count)
{
  if (LastTime == 0) {
    LastTime = now;
    return;
  }
  // Speed is an angle per second for each axis: a Speed.Y of 90 over 20 ms turns by 1.8.
  const f64 dt = static_cast<f32>(now - LastTime) / 1000.f;
  LastTime = now;
  if (!Enabled)
    return;
  for (u32 i = 0; i < count; ++i) {
    core::vector3d<f32>& p = particles[i].position;
    if (Speed.X != 0.f)
      turnPlane(p.Y, p.Z, PivotPoint.Y, PivotPoint.Z, Speed.X * dt);
    if (Speed.Y != 0.f)
      turnPlane(p.X, p.Z, PivotPoint.X, PivotPoint.Z, Speed.Y * dt);
    if (Speed.Z != 0.f)
      turnPlane(p.X, p.Y, PivotPoint.X, PivotPoint.Y, Speed.Z * dt);
  }
}

// Size -----------------------------------------------------------------------

CParticleSizeAffector::CParticleSizeAffector(f32 targetSize, f32 variation, u32 growForTime, u32 fadeForTime)
    : TargetSize(targetSize), Variation(variation), GrowForTime(static_cast<f32>(growForTime)),
      FadeForTime(static_cast<f32>(fadeForTime))
{
}

void CParticleSizeAffector::affect(u32 now, SParticle* particles, u32 count)
{
  if (!Enabled)
    return;
  for (u32 i = 0; i < count; ++i) {
    SParticle& p = particles[i];
    // A newborn is known by startTime equal to now, which holds because updateParticles hands the
    // same now to the emitter and to the affectors. The draw is kept in the particle so that its
    // size does not flicker between calls.
    if (p.startTime == now)
      p.sizeVariation = drawVariation(Variation);
    // The variation only takes away: TargetSize 10 with a variation of 20 percent gives 8.
    const f32 s = TargetSize + TargetSize * p.sizeVariation / -100.f;
    p.size = s;
    const f32 age = static_cast<f32>(now - p.startTime);
    if (GrowForTime > 0.f && GrowForTime > age)
      p.size = age / GrowForTime * s;
    const f32 left = static_cast<f32>(p.endTime - now);
    // Tested last and computed from s, so when growing and fading overlap the fade wins. With s 8,
    // 100 ms left and FadeForTime 400 the size is 2.
    if (FadeForTime > 0.f && FadeForTime > left)
      p.size = s * left / FadeForTime;
  }
}

void CParticleSizeAffector::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
  out->addFloat("TargetSize", TargetSize);
  out->addFloat("Variation", Variation);
  out->addFloat("GrowForTime", GrowForTime);
  out->addFloat("FadeForTime", FadeForTime);
}

s32 CParticleSizeAffector::deserializeAttributes(s32 index, io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
  // The two arrays run in parallel and in the order of serializeAttributes. A new attribute has to
  // go into both, into the writer and into the loop bound.
  f32* const targets[] = {&TargetSize, &Variation, &GrowForTime, &FadeForTime};
  const char* const names[] = {"TargetSize", "Variation", "GrowForTime", "FadeForTime"};
  for (u32 i = 0; i < 4; ++i) {
    if (!nameAt(in, index, names[i]))
      return index;
    *targets[i] = in->getFloat(index++);
  }
  return index;
}

// Spin -----------------------------------------------------------------------

CParticleSpinAffector::CParticleSpinAffector(u32 spinTime, f32 variation)
    : SpinTime(spinTime == 0 ? 1000 : spinTime), Variation(variation)
{
}

// Brings a float into the range of u32, since casting a value outside it is undefined. Zero,
// negatives and NaN give 0, which stops the spin in affect, while the constructor turns 0 into
// 1000.
void CParticleSpinAffector::setSpinTime(f32 time)
{
  if (!(time > 0.f))
    SpinTime = 0;
  else if (time >= 4294967296.f)
    SpinTime = UINT_MAX;
  else
    SpinTime = static_cast<u32>(time);
}

// Works the angle out afresh from the particle's age, so no error adds up and skipped updates do
// no harm.
void CParticleSpinAffector::affect(u32 now, SParticle* particles, u32 count)
{
  if (!Enabled)
    return;
  const f64 spinTime = static_cast<f64>(SpinTime);
  for (u32 i = 0; i < count; ++i) {
    SParticle& p = particles[i];
    if (p.startTime == now)
      p.spinVariation = drawVariation(Variation);
    p.spinAngle = 0.f;
    // The variation shortens the turn: 1000 ms with 25 percent gives 750 ms. At 100 percent or
    // more the period is no longer positive and the angle stays 0.
    const s64 period = static_cast<s64>(spinTime + spinTime * p.spinVariation / -100.0);
    if (period > 0) {
      const s64 age = static_cast<s32>(now - p.startTime);
      // Age 1000 with period 750 leaves 250, a third of a turn, about 2.09 radians. Taking the
      // remainder as integers keeps the fraction exact for old particles.
      p.spinAngle = static_cast<f32>(age % period) / static_cast<f32>(period) * 3.1415927f * 2.f;
    }
  }
}

void CParticleSpinAffector::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
  // UINT_MAX rounds up to 4294967296 as a float, which setSpinTime maps back to UINT_MAX.
  out->addFloat("SpinTime", static_cast<f32>(SpinTime));
  out->addFloat("Variation", Variation);
}

s32 CParticleSpinAffector::deserializeAttributes(s32 index, io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
  if (!nameAt(in, index, "SpinTime"))
    return index;
  setSpinTime(in->getFloat(index++));
  if (!nameAt(in, index, "Variation"))
    return index;
  Variation = in->getFloat(index++);
  return index;
}

} // namespace zorvex::scene
