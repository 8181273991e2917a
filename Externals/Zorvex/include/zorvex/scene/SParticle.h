#pragma once
// The particle record of the emitter-and-affector particle system and the
// kind names its emitters and affectors are stored under.

#include "zorvex/core/vector3d.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/SColor.h"

namespace zorvex::scene {

struct SParticle
{
  core::vector3d<f32> position;  // node space, or world space for global particles
  core::vector3d<f32> velocity;  // units per millisecond
  u32 startTime = 0;             // virtual time of birth, ms
  u32 endTime = 0;               // virtual time of death, ms
  video::SColor color;
  video::SColor startColor;
  core::vector3d<f32> startVelocity;
  f32 size = 0.f;           // written by the size affector
  f32 sizeVariation = 0.f;  // percent, chosen by the size affector
  f32 spinAngle = 0.f;      // radians, written by the spin affector
  f32 spinVariation = 0.f;  // percent, chosen by the spin affector
};

// An emitter's or affector's getType() indexes its table; both end with null
// so that they serve as enumeration literals.
inline constexpr const char* const ParticleEmitterTypeNames[] = {
    "Point", "AnimatedMesh", "Box", "Cylinder", "Mesh", "Ring", "Sphere", nullptr};
inline constexpr const char* const ParticleAffectorTypeNames[] = {
    "None", "Attract", "FadeOut", "Gravity", "Rotate", "Size", "Spin", nullptr};

} // namespace zorvex::scene
