// The emitter-and-affector particle-system node.

#include "zorvex/scene/CParticleSystemSceneNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zorvex/core/quaternion.h"
#include "zorvex/core/timer.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/scene/CAnimatedMeshSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/ESceneNodeTypes.h"
#include "zorvex/video/CMaterial.h"

namespace zorvex::scene {

namespace {

// Takes angles in radians and combines the sines and cosines of the half angles, computed in f64.
// A rotation of pi about X alone gives about (1, 0, 0, 0).
core::quaternion eulerToQuaternion(const core::vector3df& rotation)
{
  const f64 sx = std::sin(rotation.X * 0.5), cx = std::cos(rotation.X * 0.5);
  const f64 sy = std::sin(rotation.Y * 0.5), cy = std::cos(rotation.Y * 0.5);
  const f64 sz = std::sin(rotation.Z * 0.5), cz = std::cos(rotation.Z * 0.5);
  core::quaternion q(static_cast<f32>(sx * cy * cz - cx * sy * sz), static_cast<f32>(cx * sy * cz + sx * cy * sz),
                     static_cast<f32>(cx * cy * sz - sx * sy * cz), static_cast<f32>(cx * cy * cz + sx * sy * sz));
  // Narrowing to f32 can push the length slightly off 1, so it is set right here. A length of 0 is
  // left alone, as its inverse would be infinite.
  const f32 lengthSQ = q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W;
  if (lengthSQ != 1.f && lengthSQ != 0.f) {
    const f32 inv = 1.f / std::sqrt(lengthSQ);
    q.set(q.X * inv, q.Y * inv, q.Z * inv, q.W * inv);
  }
  return q;
}

// Gathers the long parameter lists of the create methods into one struct. Neighbouring limits
// share a type, so a swapped minimum and maximum would still compile.
SParticleEmitterSettings emitterSettings(const core::vector3d<f32>& direction, u32 minPPS, u32 maxPPS,
                                         const video::SColor& minStartColor, const video::SColor& maxStartColor,
                                         u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees)
{
  SParticleEmitterSettings s;
  s.Direction = direction;
  s.MinParticlesPerSecond = minPPS;
  s.MaxParticlesPerSecond = maxPPS;
  s.MinStartColor = minStartColor;
  s.MaxStartColor = maxStartColor;
  s.MinLifeTime = minLifeTime;
  s.MaxLifeTime = maxLifeTime;
  s.MaxAngleDegrees = maxAngleDegrees;
  return s;
}

// The mesh counterpart of emitterSettings, used both by the create methods and by
// currentMeshSettings when cloning.
SMeshEmitterSettings meshSettings(bool useNormalDirection, f32 modifier, s32 mbNumber, bool everyMeshVertex)
{
  SMeshEmitterSettings s;
  s.UseNormalDirection = useNormalDirection;
  s.NormalDirectionModifier = modifier;
  s.MBNumber = mbNumber;
  s.EveryMeshVertex = everyMeshVertex;
  return s;
}

// The settings a clone re-creates its emitter from, read through getters.
template <class Emitter>
SParticleEmitterSettings currentSettings(const Emitter& e)
{
  // Carries over the configuration only. The time the source has gathered towards its next
  // particle is not copied.
  return emitterSettings(e.getDirection(), e.getMinParticlesPerSecond(), e.getMaxParticlesPerSecond(),
                         e.getMinStartColor(), e.getMaxStartColor(), e.getMinLifeTime(), e.getMaxLifeTime(),
                         e.getMaxAngleDegrees());
}

template <class Emitter>
SMeshEmitterSettings currentMeshSettings(const Emitter& e)
{
  return meshSettings(e.getUseNormalDirection(), e.getNormalDirectionModifier(), e.getMBNumber(),
                      e.getEveryMeshVertex());
}

// Tries each stock emitter type in turn and builds a new one from its getters. The caller receives
// the creation reference and must drop it. A null source or an emitter of another type gives null,
// which leaves the clone without an emitter.
IParticleEmitter* copyEmitter(IParticleEmitter* source)
{
  if (auto* e = dynamic_cast<CParticlePointEmitter*>(source))
    return new CParticlePointEmitter(currentSettings(*e));
  if (auto* e = dynamic_cast<CParticleBoxEmitter*>(source))
    return new CParticleBoxEmitter(e->getBox(), currentSettings(*e));
  if (auto* e = dynamic_cast<CParticleCylinderEmitter*>(source))
    return new CParticleCylinderEmitter(e->getCenter(), e->getRadius(), e->getNormal(), e->getLength(),
                                        e->getOutlineOnly(), currentSettings(*e));
  if (auto* e = dynamic_cast<CParticleRingEmitter*>(source))
    return new CParticleRingEmitter(e->getCenter(), e->getRadius(), e->getRingThickness(), currentSettings(*e));
  if (auto* e = dynamic_cast<CParticleSphereEmitter*>(source))
    return new CParticleSphereEmitter(e->getCenter(), e->getRadius(), currentSettings(*e));
  // The new emitter is given the source's own mesh, whereas an animated mesh node is cloned below.
  if (auto* e = dynamic_cast<CParticleMeshEmitter*>(source))
    return new CParticleMeshEmitter(e->getMesh().get(), currentMeshSettings(*e), currentSettings(*e));
  if (auto* e = dynamic_cast<CParticleAnimatedMeshSceneNodeEmitter*>(source)) {
    IAnimatedMeshSceneNode* copy = nullptr;
    if (IAnimatedMeshSceneNode* node = e->getAnimatedMeshSceneNode()) {
      ISceneNode* cloned = node->clone();
      // clone returns a plain scene node. Should it not be an animated mesh node, it is dropped
      // here, since nothing else would release it, and the emitter is built with a null node.
      copy = dynamic_cast<IAnimatedMeshSceneNode*>(cloned);
      if (!copy && cloned)
        cloned->drop();
    }
    auto* result = new CParticleAnimatedMeshSceneNodeEmitter(copy, currentMeshSettings(*e), currentSettings(*e));
    // Nothing else holds the copy: the new emitter releases it with itself.
    result->adoptAnimatedMeshSceneNode();
    return result;
  }
  return nullptr;
}

} // namespace

CParticleSystemSceneNode::CParticleSystemSceneNode(bool, s32 id, const core::vector3df& position,
                                                   const core::vector3df& rotation, const core::vector3df& scale)
    : IParticleSystemSceneNode(id, position, eulerToQuaternion(rotation), scale)
{
}

// Gives back the references taken by setEmitter and addAffector; objects that are still held
// elsewhere live on.
CParticleSystemSceneNode::~CParticleSystemSceneNode()
{
  setEmitter(nullptr);
  removeAllAffectors();
}

u32 CParticleSystemSceneNode::getType() const
{
  return ESNT_PARTICLE_SYSTEM;
}

void CParticleSystemSceneNode::setParticleSize(const core::dimension2d<f32>& size)
{
  ParticleWidth = size.Width;
  ParticleHeight = size.Height;
}

// Takes a reference of its own, so the caller still has to drop the one it got on creation. Null
// removes the emitter.
void CParticleSystemSceneNode::setEmitter(IParticleEmitter* emitter)
{
  if (emitter == Emitter)
    return;
  // Grabbed before the old emitter is dropped, in case the old one holds the last other reference
  // to the new one.
  if (emitter)
    emitter->grab();
  if (Emitter)
    Emitter->drop();
  Emitter = emitter;
}

void CParticleSystemSceneNode::addAffector(IParticleAffector* affector)
{
  // A null entry would be called on every update.
  if (!affector)
    return;
  // One reference is taken per entry. An affector added twice is held twice and also runs twice
  // per update.
  affector->grab();
  Affectors.push_back(affector);
}

void CParticleSystemSceneNode::removeAllAffectors()
{
  // Drops one reference for each entry, matching the grab in addAffector, before the pointers are
  // cleared.
  for (IParticleAffector* affector : Affectors)
    affector->drop();
  Affectors.clear();
}

// Create operations --------------------------------------------------------

IParticleAnimatedMeshSceneNodeEmitter* CParticleSystemSceneNode::createAnimatedMeshSceneNodeEmitter(
    IAnimatedMeshSceneNode* node, bool useNormalDirection, const core::vector3d<f32>& direction,
    f32 normalDirectionModifier, s32 mbNumber, bool everyMeshVertex, u32 minPPS, u32 maxPPS,
    const video::SColor& minStartColor, const video::SColor& maxStartColor, u32 minLifeTime, u32 maxLifeTime,
    s32 maxAngleDegrees)
{
  // As with the other create methods, the result is not attached to this node. The caller owns the
  // creation reference, passes the object to setEmitter or addAffector and then drops it.
  return new CParticleAnimatedMeshSceneNodeEmitter(
      node, meshSettings(useNormalDirection, normalDirectionModifier, mbNumber, everyMeshVertex),
      emitterSettings(direction, minPPS, maxPPS, minStartColor, maxStartColor, minLifeTime, maxLifeTime,
                      maxAngleDegrees));
}

IParticleBoxEmitter* CParticleSystemSceneNode::createBoxEmitter(const core::aabbox3d<f32>& box,
                                                                const core::vector3d<f32>& direction, u32 minPPS,
                                                                u32 maxPPS, const video::SColor& minStartColor,
                                                                const video::SColor& maxStartColor, u32 minLifeTime,
                                                                u32 maxLifeTime, s32 maxAngleDegrees)
{
  // The box is used as given here; the replacement of empty extents happens only when attributes
  // are read.
  return new CParticleBoxEmitter(box, emitterSettings(direction, minPPS, maxPPS, minStartColor, maxStartColor,
                                                      minLifeTime, maxLifeTime, maxAngleDegrees));
}

IParticleCylinderEmitter* CParticleSystemSceneNode::createCylinderEmitter(
    const core::vector3d<f32>& center, f32 radius, const core::vector3d<f32>& normal, f32 length, bool outlineOnly,
    const core::vector3d<f32>& direction, u32 minPPS, u32 maxPPS, const video::SColor& minStartColor,
    const video::SColor& maxStartColor, u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees)
{
  // With outlineOnly the radius is used as it stands; otherwise a distance below it is drawn for
  // each particle.
  return new CParticleCylinderEmitter(center, radius, normal, length, outlineOnly,
                                      emitterSettings(direction, minPPS, maxPPS, minStartColor, maxStartColor,
                                                      minLifeTime, maxLifeTime, maxAngleDegrees));
}

IParticleMeshEmitter* CParticleSystemSceneNode::createMeshEmitter(
    IMesh* mesh, bool useNormalDirection, const core::vector3d<f32>& direction, f32 normalDirectionModifier,
    s32 mbNumber, bool everyMeshVertex, u32 minPPS, u32 maxPPS, const video::SColor& minStartColor,
    const video::SColor& maxStartColor, u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees)
{
  return new CParticleMeshEmitter(mesh, meshSettings(useNormalDirection, normalDirectionModifier, mbNumber,
                                                     everyMeshVertex),
                                  emitterSettings(direction, minPPS, maxPPS, minStartColor, maxStartColor,
                                                  minLifeTime, maxLifeTime, maxAngleDegrees));
}

IParticleEmitter* CParticleSystemSceneNode::createPointEmitter(const core::vector3d<f32>& direction, u32 minPPS,
                                                               u32 maxPPS, const video::SColor& minStartColor,
                                                               const video::SColor& maxStartColor, u32 minLifeTime,
                                                               u32 maxLifeTime, s32 maxAngleDegrees)
{
  return new CParticlePointEmitter(emitterSettings(direction, minPPS, maxPPS, minStartColor, maxStartColor,
                                                   minLifeTime, maxLifeTime, maxAngleDegrees));
}

IParticleRingEmitter* CParticleSystemSceneNode::createRingEmitter(
    const core::vector3d<f32>& center, f32 radius, f32 ringThickness, const core::vector3d<f32>& direction,
    u32 minPPS, u32 maxPPS, const video::SColor& minStartColor, const video::SColor& maxStartColor,
    u32 minLifeTime, u32 maxLifeTime, s32 maxAngleDegrees)
{
  // The thickness is the full width of the band, half of it on each side of the radius.
  return new CParticleRingEmitter(center, radius, ringThickness,
                                  emitterSettings(direction, minPPS, maxPPS, minStartColor, maxStartColor,
                                                  minLifeTime, maxLifeTime, maxAngleDegrees));
}

IParticleSphereEmitter* CParticleSystemSceneNode::createSphereEmitter(
    const core::vector3d<f32>& center, f32 radius, const core::vector3d<f32>& direction, u32 minPPS, u32 maxPPS,
    const video::SColor& minStartColor, const video::SColor& maxStartColor, u32 minLifeTime, u32 maxLifeTime,
    s32 maxAngleDegrees)
{
  return new CParticleSphereEmitter(center, radius,
                                    emitterSettings(direction, minPPS, maxPPS, minStartColor, maxStartColor,
                                                    minLifeTime, maxLifeTime, maxAngleDegrees));
}

IParticleAttractionAffector* CParticleSystemSceneNode::createAttractionAffector(const core::vector3d<f32>& point,
                                                                                f32 speed, bool attract,
                                                                                bool affectX, bool affectY,
                                                                                bool affectZ)
{
  // With attract false the same step is taken away from the point.
  return new CParticleAttractionAffector(point, speed, attract, affectX, affectY, affectZ);
}

IParticleFadeOutAffector* CParticleSystemSceneNode::createFadeOutAffector(const video::SColor& targetColor,
                                                                          u32 fadeOutTime)
{
  // A fadeOutTime of 0 is turned into 1 ms by the constructor.
  return new CParticleFadeOutAffector(targetColor, fadeOutTime);
}

IParticleGravityAffector* CParticleSystemSceneNode::createGravityAffector(const core::vector3d<f32>& gravity,
                                                                          u32 timeForceLost)
{
  // The time is in milliseconds of particle age; 0 confines the gravity vector to the update in
  // which the particle is born.
  return new CParticleGravityAffector(gravity, timeForceLost);
}

IParticleRotationAffector* CParticleSystemSceneNode::createRotationAffector(const core::vector3d<f32>& speed,
                                                                            const core::vector3d<f32>& pivotPoint)
{
  return new CParticleRotationAffector(speed, pivotPoint);
}

IParticleSizeAffector* CParticleSystemSceneNode::createSizeAffector(f32 targetSize, f32 variation, u32 growForTime,
                                                                    u32 fadeForTime)
{
  // A growForTime or fadeForTime of 0 switches that phase off, so the particle has its full size
  // there.
  return new CParticleSizeAffector(targetSize, variation, growForTime, fadeForTime);
}

IParticleSpinAffector* CParticleSystemSceneNode::createSpinAffector(u32 spinTime, f32 variation)
{
  // A spinTime of 0 becomes 1000 ms in the constructor, so it does not stop the spin as it does in
  // setSpinTime.
  return new CParticleSpinAffector(spinTime, variation);
}

// Simulation -----------------------------------------------------------------

bool CParticleSystemSceneNode::onRegisterSceneNode()
{
  // A system without live particles is not queued for rendering, and neither is a node that has no
  // scene manager.
  if (!Particles.empty() && SceneManager)
    SceneManager->registerNodeForRendering(this, Material, reinterpret_cast<void*>(1), 3, nullptr, 0x7fffffff);
  return true;
}

void CParticleSystemSceneNode::onAnimate(u32 timeMs)
{
  ISceneNode::onAnimate(timeMs);
  // Particles run on the virtual clock, not on timeMs, which only the base class receives. While
  // that clock is stopped they neither move, age nor emit.
  if (!core::isVirtualTimerStopped())
    updateParticles(core::getVirtualTime());
}

void CParticleSystemSceneNode::render(void*) {}

// Advances the system in a fixed order: emit, run the affectors, remove the dead while moving the
// living, then rebuild the bounding box. Newborn particles thus pass through the affectors and
// take their first step in the update that creates them.
void CParticleSystemSceneNode::updateParticles(u32 now)
{
  // A LastEmitTime of 0 means not started. The first update only records the clock, as otherwise
  // the whole time since zero would count as elapsed and set off a burst.
  if (LastEmitTime == 0) {
    LastEmitTime = now;
    return;
  }
  const u32 elapsed = now - LastEmitTime;
  LastEmitTime = now;
  const core::CMatrix4<f32>& m = AbsoluteTransformation;

  // A hidden node stops emitting, but the particles it already has go on moving and dying.
  if (Emitter && isVisible() && Emitter->getMaxParticlesPerSecond() != 0) {
    SParticle* emitted = nullptr;
    // The array is only borrowed from the emitter: its particles are copied below and nothing is
    // freed here.
    const u32 n = Emitter->emit(now, elapsed, emitted);
    if (n > 0 && emitted) {
      // The inner minimum keeps the unsigned subtraction from wrapping if the count is ever above
      // the limit. Particles beyond the free room are dropped, not saved for a later update.
      const u32 room = MaxParticleSystemParticles - std::min<u32>(getNumberOfParticles(), MaxParticleSystemParticles);
      const u32 taken = std::min(n, room);
      const size_t first = Particles.size();
      // Grown once before the loop, so the references taken inside it stay valid.
      Particles.resize(first + taken);
      for (u32 i = 0; i < taken; ++i) {
        SParticle& p = Particles[first + i];
        p = emitted[i];
        const core::vector3d<f32> v = p.startVelocity;
        // A velocity is a direction, so only the rotation and scale part of the matrix applies,
        // without the translation in m[12] to m[14].
        p.startVelocity.set(v.X * m[0] + v.Y * m[4] + v.Z * m[8], v.X * m[1] + v.Y * m[5] + v.Z * m[9],
                            v.X * m[2] + v.Y * m[6] + v.Z * m[10]);
        // Global particles are moved into world space at birth, translation included, so they stay
        // behind when the node moves on. Otherwise positions remain relative to the node.
        if (GlobalParticles) {
          const core::vector3d<f32> q = p.position;
          p.position.set(q.X * m[0] + q.Y * m[4] + q.Z * m[8] + m[12], q.X * m[1] + q.Y * m[5] + q.Z * m[9] + m[13],
                         q.X * m[2] + q.Y * m[6] + q.Z * m[10] + m[14]);
        }
      }
    }
  }

  // With no particles the affectors are not called and Box keeps its last value.
  if (Particles.empty())
    return;

  // Affectors run in the order they were added, each seeing the changes of the one before. They
  // come before the movement below, so a new velocity already counts in this update.
  for (IParticleAffector* affector : Affectors)
    affector->affect(now, Particles.data(), getNumberOfParticles());

  // The box starts as a single point at the node's origin, in world space for global particles,
  // and therefore contains that origin as well as the particles.
  if (GlobalParticles)
    Box.reset(m[12], m[13], m[14]);
  else
    Box.reset(0.f, 0.f, 0.f);

  // Remove the dead keeping birth order; move the living.
  const f32 step = static_cast<f32>(elapsed);
  // kept is the next free slot and never runs ahead of i, so an entry is read before it can be
  // overwritten. If the first of three particles is dead, the second moves to slot 0 and the third
  // to slot 1.
  size_t kept = 0;
  for (size_t i = 0; i < Particles.size(); ++i) {
    SParticle& p = Particles[i];
    // The comparison is strict, so a particle survives the update in which now equals its endTime.
    if (now > p.endTime)
      continue;
    // Velocity is in units per millisecond: 0.03 over a step of 20 ms moves the particle by 0.6.
    p.position += p.velocity * step;
    Box.addInternalPoint(p.position);
    if (kept != i)
      Particles[kept] = p;
    ++kept;
  }
  // Cuts off the leftover tail, whose entries were either dead or have been copied forward.
  Particles.resize(kept);

  // Positions are only centres, so the box is widened by half the larger side: a width of 5 and a
  // height of 3 add 2.5 in each direction.
  const f32 h = std::max(ParticleWidth, ParticleHeight) * 0.5f;
  Box.MinEdge -= core::vector3d<f32>(h, h, h);
  Box.MaxEdge += core::vector3d<f32>(h, h, h);

  // The box of global particles was gathered in world space and is brought back into the node's
  // space here, so that Box means the same in both modes.
  if (GlobalParticles) {
    // Starts as zeros, so with a matrix that cannot be inverted the box shrinks to a point at the
    // origin instead of holding undefined values.
    f32 inv[16] = {};
    core::CMatrix4<f32> inverse(core::CMatrix4<f32>::EM4CONST_NOTHING);
    if (m.getInverse(inverse))
      for (u32 i = 0; i < 16; ++i)
        inv[i] = inverse[i];
    const f32 mins[3] = {Box.MinEdge.X, Box.MinEdge.Y, Box.MinEdge.Z};
    const f32 maxs[3] = {Box.MaxEdge.X, Box.MaxEdge.Y, Box.MaxEdge.Z};
    // Both corners start at the translation. Each matrix entry then adds its smaller product to
    // the minimum and its larger one to the maximum, which bounds the turned box without
    // transforming eight corners.
    f32 outMin[3] = {inv[12], inv[13], inv[14]};
    f32 outMax[3] = {inv[12], inv[13], inv[14]};
    for (u32 axis = 0; axis < 3; ++axis) {
      for (u32 input = 0; input < 3; ++input) {
        const f32 coefficient = inv[input * 4 + axis];
        const f32 a = coefficient * mins[input];
        const f32 b = coefficient * maxs[input];
        // A negative coefficient swaps the ends: -1 with limits 2 and 5 gives -2 and -5, so -5
        // goes to the minimum and -2 to the maximum.
        outMin[axis] += std::min(a, b);
        outMax[axis] += std::max(a, b);
      }
    }
    Box.MinEdge.set(outMin[0], outMin[1], outMin[2]);
    Box.MaxEdge.set(outMax[0], outMax[1], outMax[2]);
  }
}

// Attributes -----------------------------------------------------------------

void CParticleSystemSceneNode::serializeAttributes(io::IAttributes* out,
                                                   io::SAttributeReadWriteOptions* options) const
{
  if (!out)
    return;
  ISceneNode::serializeAttributes(out, options);
  out->addBool("GlobalParticles", GlobalParticles);
  out->addFloat("ParticleWidth", ParticleWidth);
  out->addFloat("ParticleHeight", ParticleHeight);
  // The kind is written ahead of the emitter's own attributes, because reading has to create the
  // object before it can fill it.
  out->addEnum("Emitter", Emitter ? Emitter->getType() : 7, ParticleEmitterTypeNames);
  if (Emitter)
    Emitter->serializeAttributes(out, options);
  // Each affector is written as an Affector entry directly followed by its own attributes.
  // deserializeAttributes walks this layout by position, so nothing may be put in between.
  for (IParticleAffector* affector : Affectors) {
    out->addEnum("Affector", affector->getType(), ParticleAffectorTypeNames);
    affector->serializeAttributes(out, nullptr);
  }
  // Kind 0 has no case in deserializeAttributes, so reading this closing entry back adds no
  // affector.
  if (options && (options->Flags & 2))
    out->addEnum("Affector", 0, ParticleAffectorTypeNames);
}

void CParticleSystemSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  if (!in)
    return;
  ISceneNode::deserializeAttributes(in, options);
  GlobalParticles = in->getBool("GlobalParticles");
  ParticleWidth = in->getFloat("ParticleWidth");
  ParticleHeight = in->getFloat("ParticleHeight");
  // Without an Emitter entry the current emitter and affectors both stay in place.
  if (in->findAttribute("Emitter") == -1)
    return;

  // The old emitter goes before the kind is known, so a kind not handled below leaves the node
  // without one.
  setEmitter(nullptr);
  const core::vector3d<f32> direction(0.f, 0.03f, 0.f);
  const video::SColor black(0xFF000000), white(0xFFFFFFFF);
  IParticleEmitter* emitter = nullptr;
  switch (in->getEnumIndex("Emitter", ParticleEmitterTypeNames)) {
  case 0:
    // These arguments are only starting values; the emitter's deserializeAttributes sets them
    // again from the input.
    emitter = createPointEmitter(direction, 5, 10, black, white, 2000, 4000, 0);
    break;
  case 2:
    emitter = createBoxEmitter({-10, 0, -10, 5, 30, 10}, direction, 5, 10, black, white, 2000, 4000, 0);
    break;
  default:
    break;
  }
  s32 next = 1;
  if (emitter) {
    setEmitter(emitter);
    // setEmitter has taken its own reference, so the one from creation is given back and the node
    // is left as the holder.
    emitter->drop();
    // The emitter returns the index of its last attribute, so 1 is added to reach the first entry
    // after it: 14 leads to 15.
    next = Emitter->deserializeAttributes(0, in, nullptr) + 1;
  }

  // Done even if no affector entries follow, so the list read from the input replaces the old one
  // and is not appended to it.
  removeAllAffectors();
  const s32 count = static_cast<s32>(in->getAttributeCount());
  while (next >= 0 && next < count) {
    const char* name = in->getAttributeName(next);
    // The first entry that is not named Affector ends the list.
    if (!name || std::strcmp(name, "Affector") != 0)
      break;
    const s32 kind = in->getEnumIndex(next, ParticleAffectorTypeNames);
    // Steps past the kind, so next points at the affector's first own attribute, where its reader
    // expects to begin.
    ++next;
    IParticleAffector* affector = nullptr;
    switch (kind) {
    case 2:
      // As the affector readers stop at the first name that does not match, the values given here
      // remain for whatever the input lacks.
      affector = createFadeOutAffector(video::SColor(0x00000000), 1000);
      break;
    case 3:
      affector = createGravityAffector({0.f, -0.03f, 0.f}, 1000);
      break;
    case 5:
      affector = createSizeAffector(1.f, 0.f, 1000, 0);
      break;
    case 6:
      affector = createSpinAffector(1000, 0.f);
      break;
    default:
      break;
    }
    // For a kind not created here next has moved by one entry only, so reading goes on only if
    // another Affector entry follows at once.
    if (affector) {
      // The reader returns the first index it did not consume, which is where the next Affector
      // entry should be.
      next = affector->deserializeAttributes(next, in, options);
      addAffector(affector);
      affector->drop();
    }
  }
}

// Cloning --------------------------------------------------------------------

ISceneNode* CParticleSystemSceneNode::clone()
{
  // The constructor takes Euler angles but hands the base a quaternion, so it is given an empty
  // rotation and the real one is copied by setRotation, without a conversion.
  auto* copy = new CParticleSystemSceneNode(true, getID(), getPosition(), {}, getScale());
  copy->setRotation(getRotation());
  copy->cloneMembers(this);
  // The material is cloned, so changing it on one node does not alter the other.
  if (Material)
    copy->Material = Material->clone();
  // Affectors are shared, not copied: both nodes hold the same objects, so changed settings, and
  // the LastTime that some of them keep, apply to both.
  for (IParticleAffector* affector : Affectors)
    copy->addAffector(affector);
  copy->ParticleWidth = ParticleWidth;
  copy->ParticleHeight = ParticleHeight;
  // Carrying the clock over spares the copy the idle first update that a LastEmitTime of 0 would
  // cause.
  copy->LastEmitTime = LastEmitTime;
  copy->GlobalParticles = GlobalParticles;
  if (Emitter) {
    // The emitter is copied, since it gathers time between calls and two nodes feeding one emitter
    // would disturb each other's rate.
    IParticleEmitter* emitter = copyEmitter(Emitter);
    copy->setEmitter(emitter);
    // setEmitter holds its own reference by now; for an emitter that could not be copied there is
    // nothing to drop.
    if (emitter)
      emitter->drop();
  }
  return copy;
}

} // namespace zorvex::scene
