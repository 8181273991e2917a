// The stock emitters of the emitter-and-affector particle system.

#include "zorvex/scene/CParticleEmitters.h"

#include <algorithm>
#include <cmath>

#include "zorvex/core/random.h"
#include "zorvex/io/IAttributes.h"
#include "ParticleTurn.h"
#include "zorvex/scene/CAnimatedMeshSceneNode.h"
#include "zorvex/scene/IMesh.h"
#include "zorvex/scene/SAnimatedMesh.h"

namespace zorvex::scene {

using particle_detail::turnPlane;

namespace {

// Unsigned, so that a remainder taken from it cannot be negative.
u32 randomU32()
{
  return static_cast<u32>(core::randomNext());
}

// fmod of a fresh random number by range; a zero range gives 0 instead of
// the undefined remainder (the random number is drawn either way).
f32 randomRemainder(f32 range)
{
  const f32 value = static_cast<f32>(core::randomNext());
  return range == 0.f ? 0.f : std::fmod(value, range);
}

// Linear blend in which f 0 gives low and f 1 gives high: 0 to 200 with f 0.25 gives 50. Working
// in floats lets high lie below low without wrapping.
u32 channel(u32 low, u32 high, f32 f)
{
  const f32 value = static_cast<f32>(low) + (static_cast<f32>(high) - static_cast<f32>(low)) * f;
  return static_cast<u32>(std::clamp(value, 0.f, 255.f));
}

} // namespace

// Adds the elapsed time, draws a rate for this call and tells whether more than one particle
// interval has gathered. It must run before takeBatch, which divides by the Interval set here.
// Time is kept on false, so short frames add up.
bool SParticleEmitterSettings::advance(u32 elapsed)
{
  Time += elapsed;
  f32 rate = static_cast<f32>(MinParticlesPerSecond);
  // Equal limits skip the draw, as the remainder by 0 is undefined. The upper limit itself is not
  // reached: 5 and 10 give rates of 5 to 9, or intervals of 200 down to about 111 ms.
  if (MinParticlesPerSecond != MaxParticlesPerSecond)
    rate += static_cast<f32>(randomU32() % (MaxParticlesPerSecond - MinParticlesPerSecond));
  // A rate of 0 makes the interval infinite, so the comparison below fails and nothing is emitted.
  Interval = 1000.f / rate;
  return static_cast<f32>(Time) > Interval;
}

// Turns the gathered time into a rounded number of particles and starts over: 250 ms at an
// interval of 100 gives 3. The rounding remainder is discarded with Time.
u32 SParticleEmitterSettings::takeBatch()
{
  const u32 amount = static_cast<u32>(static_cast<f32>(Time) / Interval + 0.5f);
  Time = 0;
  // Limits the burst after a long frame: with a maximum of 10 per second at most 20 particles come
  // out.
  return std::min(amount, 2 * MaxParticlesPerSecond);
}

// Fills in times, velocity and colours but not the position, which is left to the caller. The
// pivot is the point the direction is turned about, so a pivot other than the origin can change
// the velocity's length too.
void SParticleEmitterSettings::fillParticle(SParticle& particle, u32 now, const core::vector3d<f32>& pivot) const
{
  particle.startTime = now;

  core::vector3d<f32> velocity = Direction;
  // An angle of 0 would make span 0 and the remainder undefined, so the direction is then used
  // unturned.
  if (MaxAngleDegrees != 0) {
    const s64 span = 2 * static_cast<s64>(MaxAngleDegrees);
    // With MaxAngleDegrees 10 the span is 20, and a remainder of 0 to 19 becomes -10 to 9. The
    // draws are separate statements so that they take from the random sequence in a fixed order.
    const s64 a1 = core::randomNext() % span - MaxAngleDegrees;
    const s64 a2 = core::randomNext() % span - MaxAngleDegrees;
    const s64 a3 = core::randomNext() % span - MaxAngleDegrees;
    turnPlane(velocity.X, velocity.Y, pivot.X, pivot.Y, static_cast<f64>(a1));
    turnPlane(velocity.Y, velocity.Z, pivot.Y, pivot.Z, static_cast<f64>(a2));
    turnPlane(velocity.X, velocity.Z, pivot.X, pivot.Z, static_cast<f64>(a3));
  }
  particle.velocity = velocity;

  particle.endTime = now + MinLifeTime;
  // Skipped for equal limits, again to avoid a remainder by 0. Limits of 2000 and 4000 give
  // lifetimes of 2000 to 3999 ms.
  if (MinLifeTime != MaxLifeTime)
    particle.endTime += randomU32() % (MaxLifeTime - MinLifeTime);

  // One draw in steps of a hundredth serves all four channels, so the colour lies on the line
  // between the two limits instead of mixing channels at random.
  const f32 t = std::clamp(static_cast<f32>(core::randomNext() % 100) / 100.f, 0.f, 1.f);
  const f32 f = 1.f - t;
  particle.color.set(channel(MinStartColor.getAlpha(), MaxStartColor.getAlpha(), f),
                     channel(MinStartColor.getRed(), MaxStartColor.getRed(), f),
                     channel(MinStartColor.getGreen(), MaxStartColor.getGreen(), f),
                     channel(MinStartColor.getBlue(), MaxStartColor.getBlue(), f));
  // The start values are what the fade-out and gravity affectors blend from on each call, so they
  // must match the particle as it was born.
  particle.startColor = particle.color;
  particle.startVelocity = velocity;
}

// A null box means the emitter has none. Only half the box's extent is written, not its place.
// MaxAngleDegrees has to stay last, because deserialize returns its index as the end of the
// emitter's attributes.
void SParticleEmitterSettings::serialize(io::IAttributes* out, const core::aabbox3d<f32>* box) const
{
  if (box)
    out->addVector3d("Box", (box->MaxEdge - box->MinEdge) * 0.5f);
  out->addVector3d("Direction", Direction);
  out->addInt("MinParticlesPerSecond", static_cast<s32>(MinParticlesPerSecond));
  out->addInt("MaxParticlesPerSecond", static_cast<s32>(MaxParticlesPerSecond));
  out->addColor("MinStartColor", MinStartColor);
  out->addColor("MaxStartColor", MaxStartColor);
  out->addInt("MinLifeTime", static_cast<s32>(MinLifeTime));
  out->addInt("MaxLifeTime", static_cast<s32>(MaxLifeTime));
  out->addInt("MaxAngleDegrees", MaxAngleDegrees);
}

// Looks attributes up by name, unlike the affectors, and returns the index of the last one, not
// the one after it.
s32 SParticleEmitterSettings::deserialize(io::IAttributes* in, core::aabbox3d<f32>* box)
{
  if (box) {
    core::vector3d<f32> half = in->getVector3d("Box");
    // A half extent that is zero or negative becomes 1, so the rebuilt box, centred on the origin,
    // has a positive size on each axis.
    for (f32* component : {&half.X, &half.Y, &half.Z})
      if (*component <= 0.f)
        *component = 1.f;
    *box = core::aabbox3d<f32>(-half, half);
  }

  Direction = in->getVector3d("Direction");
  // A zero direction would leave particles standing still, so a slight upward one takes its place.
  if (Direction.getLengthSQ() == 0.f)
    Direction = core::vector3d<f32>(0.f, 0.01f, 0.f);

  MinParticlesPerSecond = std::max(static_cast<u32>(in->getInt("MinParticlesPerSecond")), 1u);
  MaxParticlesPerSecond = std::max(static_cast<u32>(in->getInt("MaxParticlesPerSecond")), 1u);
  // The order of these steps leaves 1 <= Min <= Max <= 200, so the subtraction in advance cannot
  // wrap and the rate cannot be 0. A stored -1 becomes 4294967295 through the cast and ends up as
  // 200.
  MaxParticlesPerSecond = std::min(MaxParticlesPerSecond, 200u);
  MinParticlesPerSecond = std::min(MinParticlesPerSecond, MaxParticlesPerSecond);

  MinStartColor = in->getColor("MinStartColor");
  MaxStartColor = in->getColor("MaxStartColor");

  MinLifeTime = static_cast<u32>(in->getInt("MinLifeTime"));
  MaxLifeTime = static_cast<u32>(in->getInt("MaxLifeTime"));
  // Raising the maximum to the minimum keeps the lifetime subtraction in fillParticle from
  // wrapping.
  MaxLifeTime = std::max(MaxLifeTime, MinLifeTime);
  MinLifeTime = std::min(MinLifeTime, MaxLifeTime);

  MaxAngleDegrees = in->getInt("MaxAngleDegrees");
  return in->findAttribute("MaxAngleDegrees");
}

// Point ----------------------------------------------------------------------

CParticlePointEmitter::CParticlePointEmitter(const SParticleEmitterSettings& settings)
    : CParticleEmitterCommon<IParticleEmitter>(settings)
{
}

// Gives at most one particle per call, however much time has gathered, and discards the rest of
// that time. The result points at the member Particle, which the next emission overwrites, so the
// caller has to copy it. On 0 outArray is left untouched.
u32 CParticlePointEmitter::emit(u32 now, u32 elapsed, SParticle*& outArray)
{
  if (!Settings.advance(elapsed))
    return 0;
  Settings.Time = 0;
  Settings.fillParticle(Particle, now, {});
  outArray = &Particle;
  return 1;
}

void CParticlePointEmitter::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
  Settings.serialize(out, nullptr);
}

s32 CParticlePointEmitter::deserializeAttributes(s32, io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
  return Settings.deserialize(in, nullptr);
}

// Box ------------------------------------------------------------------------

CParticleBoxEmitter::CParticleBoxEmitter(const core::aabbox3d<f32>& box, const SParticleEmitterSettings& settings)
    : CParticleShapeEmitter<IParticleBoxEmitter>(settings), Box(box)
{
}

// Picks a point by adding a random part of the extent to MinEdge on each axis; a flat axis adds 0.
// The draws go into locals because the order in which call arguments are evaluated is not fixed.
core::vector3d<f32> CParticleBoxEmitter::makePosition() const
{
  const core::vector3d<f32> extent = Box.MaxEdge - Box.MinEdge;
  const f32 x = randomRemainder(extent.X);
  const f32 y = randomRemainder(extent.Y);
  const f32 z = randomRemainder(extent.Z);
  return Box.MinEdge + core::vector3d<f32>(x, y, z);
}

void CParticleBoxEmitter::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
  Settings.serialize(out, &Box);
}

s32 CParticleBoxEmitter::deserializeAttributes(s32, io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
  return Settings.deserialize(in, &Box);
}

// Cylinder -------------------------------------------------------------------

CParticleCylinderEmitter::CParticleCylinderEmitter(const core::vector3d<f32>& center, f32 radius,
                                                   const core::vector3d<f32>& normal, f32 length,
                                                   bool outlineOnly, const SParticleEmitterSettings& settings)
    : CParticleShapeEmitter<IParticleCylinderEmitter>(settings), Center(center), Normal(normal), Radius(radius),
      Length(length), OutlineOnly(outlineOnly)
{
}

core::vector3d<f32> CParticleCylinderEmitter::makePosition() const
{
  // Scaling by 1000 before the remainder and back afterwards gives steps of a thousandth: a Radius
  // of 2 yields 0 to 1.999. Without it a whole random number would leave hardly any distinct
  // distances.
  const f32 d = OutlineOnly ? Radius : randomRemainder(Radius * 1000.f) * 0.001f;
  core::vector3d<f32> p(Center.X + d, Center.Y, Center.Z + d);
  turnPlane(p.X, p.Z, Center.X, Center.Z, core::randomNext() % 360);
  const f32 t = randomRemainder(Length * 1000.f) * 0.001f;
  // The point is moved along Normal by up to Length. Normal is not normalized here, so its own
  // length scales the height.
  return p + Normal * t;
}

// Ring -----------------------------------------------------------------------

CParticleRingEmitter::CParticleRingEmitter(const core::vector3d<f32>& center, f32 radius, f32 ringThickness,
                                           const SParticleEmitterSettings& settings)
    : CParticleShapeEmitter<IParticleRingEmitter>(settings), Center(center), Radius(radius),
      RingThickness(ringThickness)
{
}

// Starts from an offset within half the thickness, lets the lowest bit of a second draw choose the
// inner or outer side, then adds Radius. Radius 10 with thickness 4 gives d between 8 and 12.
core::vector3d<f32> CParticleRingEmitter::makePosition() const
{
  f32 d = randomRemainder(RingThickness * 0.5f * 1000.f) * 0.001f;
  if (core::randomNext() & 1)
    d = -d;
  d += Radius;
  core::vector3d<f32> p(Center.X + d, Center.Y, Center.Z + d);
  // Turns in steps of a tenth of a degree, finer than the whole degrees of the cylinder.
  turnPlane(p.X, p.Z, Center.X, Center.Z, (core::randomNext() % 3600) * 0.1f);
  return p;
}

// Sphere ---------------------------------------------------------------------

CParticleSphereEmitter::CParticleSphereEmitter(const core::vector3d<f32>& center, f32 radius,
                                               const SParticleEmitterSettings& settings)
    : CParticleShapeEmitter<IParticleSphereEmitter>(settings), Center(center), Radius(radius)
{
}

// Places the point on the diagonal from Center and turns it in three planes in succession. Each
// turn is about Center, so it changes the direction but not the distance.
core::vector3d<f32> CParticleSphereEmitter::makePosition() const
{
  const f32 d = randomRemainder(Radius * 1000.f) * 0.001f;
  core::vector3d<f32> p(Center.X + d, Center.Y + d, Center.Z + d);
  turnPlane(p.X, p.Y, Center.X, Center.Y, core::randomNext() % 360);
  turnPlane(p.Y, p.Z, Center.Y, Center.Z, core::randomNext() % 360);
  turnPlane(p.X, p.Z, Center.X, Center.Z, core::randomNext() % 360);
  return p;
}

// Mesh -----------------------------------------------------------------------

CParticleMeshEmitter::CParticleMeshEmitter(IMesh* mesh, const SMeshEmitterSettings& meshSettings,
                                           const SParticleEmitterSettings& settings)
    : CParticleMeshSettingsEmitter<IParticleMeshEmitter>(meshSettings, settings), MeshHolder(mesh)
{
}

CParticleMeshEmitter::~CParticleMeshEmitter() = default;

void CParticleMeshEmitter::setMesh(IMesh* mesh)
{
  MeshHolder = mesh;
}

// Animated mesh node ---------------------------------------------------------

CParticleAnimatedMeshSceneNodeEmitter::CParticleAnimatedMeshSceneNodeEmitter(
    IAnimatedMeshSceneNode* node, const SMeshEmitterSettings& meshSettings, const SParticleEmitterSettings& settings)
    : CParticleMeshSettingsEmitter<IParticleAnimatedMeshSceneNodeEmitter>(meshSettings, settings)
{
  setAnimatedMeshSceneNode(node);
}

CParticleAnimatedMeshSceneNodeEmitter::~CParticleAnimatedMeshSceneNodeEmitter()
{
  releaseOwnedNode();
}

// Drops the node only if it was adopted; a borrowed one is left alone. Clearing the flag keeps a
// second call from dropping it again.
void CParticleAnimatedMeshSceneNodeEmitter::releaseOwnedNode()
{
  if (OwnsNode && Node)
    Node->drop();
  OwnsNode = false;
}

void CParticleAnimatedMeshSceneNodeEmitter::setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node)
{
  // The old node must be released before Node is overwritten. Setting the same node again keeps
  // its ownership and only looks the meshes up afresh.
  if (node != Node)
    releaseOwnedNode();
  Node = node;
  AnimatedMesh = node ? node->getMesh() : nullptr;
  // A null node or a node without a mesh leaves the pointers after it null as well.
  FrameMesh = AnimatedMesh ? AnimatedMesh->getMesh(0, 255, -1, -1) : nullptr;
}

// Takes over the caller's reference without grabbing one, so the caller must not drop the node
// afterwards. Call it after the node is set; with no node there is nothing to own.
void CParticleAnimatedMeshSceneNodeEmitter::adoptAnimatedMeshSceneNode()
{
  OwnsNode = Node != nullptr;
}

} // namespace zorvex::scene
