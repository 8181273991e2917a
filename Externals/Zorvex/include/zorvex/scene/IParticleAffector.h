/*
 * Sets the contract between a particle system and the objects that alter its particles in place:
 * the caller passes its particle array to affect, and the implementation rewrites the records
 * there. The count goes by value, so an affector can neither lengthen nor shorten the array
 * through this call. Beyond what it inherits, the base holds just the enabled flag. The interfaces
 * derived from it add pure setters and getters, so a concrete class supplies the storage for its
 * settings as well as affect and getType.
 */
#pragma once
// Affectors of the emitter-and-affector particle system: each changes a
// particle-system node's live particles once per update.

#include "zorvex/core/IAttributeExchangingObject.h"
#include "zorvex/scene/SParticle.h"

namespace zorvex::io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace zorvex::io

namespace zorvex::scene {

class IParticleAffector : public io::IAttributeExchangingObject
{
public:
  using io::IAttributeExchangingObject::deserializeAttributes;

  // Changes the count records of particles at the virtual time now (ms).
  virtual void affect(u32 now, SParticle* particles, u32 count) = 0;

  // Only stores the flag: nothing here turns affect into a no-op while it is false, so the caller
  // or the implementation has to ask getEnabled.
  virtual void setEnabled(bool enabled) { Enabled = enabled; }
  virtual bool getEnabled() const { return Enabled; }

  // Reads the affector's attributes by position from startIndex; returns the
  // index after the last one read.
  virtual s32 deserializeAttributes(s32 startIndex, io::IAttributes* in,
                                    io::SAttributeReadWriteOptions* options)
  {
    (void)startIndex;
    (void)in;
    (void)options;
    // Zero comes back whatever startIndex was, so an affector with attributes to read by position
    // overrides this overload. A class that overrides just one of the two overloads hides the
    // other for callers of that class, unless it repeats the using declaration.
    return 0;
  }

  // Index into ParticleAffectorTypeNames.
  virtual s32 getType() const = 0;

protected:
  bool Enabled = true;
};

class IParticleAttractionAffector : public IParticleAffector
{
public:
  virtual void setPoint(const core::vector3d<f32>& point) = 0;
  virtual void setAttract(bool attract) = 0;
  virtual void setAffectX(bool affect) = 0;
  virtual void setAffectY(bool affect) = 0;
  virtual void setAffectZ(bool affect) = 0;
  // Returned by reference, so the implementation needs a stored vector to refer to, not a
  // temporary.
  virtual const core::vector3d<f32>& getPoint() const = 0;
  virtual bool getAttract() const = 0;
  virtual bool getAffectX() const = 0;
  virtual bool getAffectY() const = 0;
  virtual bool getAffectZ() const = 0;
};

class IParticleFadeOutAffector : public IParticleAffector
{
public:
  virtual void setTargetColor(const video::SColor& color) = 0;
  virtual void setFadeOutTime(f32 fadeOutTime) = 0;
  virtual const video::SColor& getTargetColor() const = 0;
  virtual f32 getFadeOutTime() const = 0;
};

class IParticleGravityAffector : public IParticleAffector
{
public:
  virtual void setTimeForceLost(f32 timeForceLost) = 0;
  virtual void setGravity(const core::vector3d<f32>& gravity) = 0;
  virtual f32 getTimeForceLost() const = 0;
  virtual const core::vector3d<f32>& getGravity() const = 0;
};

class IParticleRotationAffector : public IParticleAffector
{
public:
  virtual void setPivotPoint(const core::vector3d<f32>& point) = 0;
  virtual void setSpeed(const core::vector3d<f32>& speed) = 0;
  virtual const core::vector3d<f32>& getPivotPoint() const = 0;
  virtual const core::vector3d<f32>& getSpeed() const = 0;
};

class IParticleSizeAffector : public IParticleAffector
{
public:
  virtual void setTargetSize(f32 size) = 0;
  virtual void setVariation(f32 variation) = 0;
  virtual void setGrowForTime(f32 time) = 0;
  virtual void setFadeForTime(f32 time) = 0;
  virtual f32 getTargetSize() const = 0;
  virtual f32 getVariation() const = 0;
  virtual f32 getGrowForTime() const = 0;
  virtual f32 getFadeForTime() const = 0;
};

class IParticleSpinAffector : public IParticleAffector
{
public:
  virtual void setSpinTime(f32 time) = 0;
  virtual void setVariation(f32 variation) = 0;
  virtual f32 getSpinTime() const = 0;
  virtual f32 getVariation() const = 0;
};

} // namespace zorvex::scene
