// Emitters of the emitter-and-affector particle system: rate, batch limits,
// random sequences, shapes and the attribute format.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SceneTestTypes.h"
#include "zorvex/core/random.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/scene/CParticleEmitters.h"

using namespace zorvex;
using namespace zorvex::scene;
using scenetest::adopt;

namespace {

// Both colours are opaque, running from black to white, so a single blend factor shows up as a
// grey level. With a maximum angle of 0 the direction is used unturned.
SParticleEmitterSettings settings(u32 minPPS, u32 maxPPS, s32 maxAngle = 0)
{
  SParticleEmitterSettings s;
  s.Direction = {0.f, 0.03f, 0.f};
  s.MinParticlesPerSecond = minPPS;
  s.MaxParticlesPerSecond = maxPPS;
  s.MinStartColor = video::SColor(0xFF000000);
  s.MaxStartColor = video::SColor(0xFFFFFFFF);
  s.MinLifeTime = 2000;
  s.MaxLifeTime = 4000;
  s.MaxAngleDegrees = maxAngle;
  return s;
}

class ParticleEmitterTest : public ::testing::Test
{
protected:
  // Puts the random sequence back to its start; tests that replay the draws reset it once more
  // after emitting.
  void SetUp() override { core::randomReset(); }
};

TEST_F(ParticleEmitterTest, BoxEmitterAccumulatesTimeUntilParticlesAreDue)
{
  auto box = adopt(new CParticleBoxEmitter({-1, -1, -1, 1, 1, 1}, settings(10, 10)));
  SParticle* out = nullptr;
  // Six calls add up to 96 ms, less than the 100 ms one particle takes at 10 per second. The half
  // for rounding is added only after that time has passed; otherwise 0.96 + 0.5 would already give
  // a particle.
  for (int call = 0; call < 6; ++call)
    EXPECT_EQ(box->emit(1000 + 16 * call, 16, out), 0u) << "call " << call;
  // A call that emits nothing leaves the caller's pointer as it was.
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(box->emit(1096, 16, out), 1u);  // 112 ms: 1.12 + 0.5 truncates to 1
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0].startTime, 1096u);
  // Time restarted from 0: six more calls are needed again.
  EXPECT_EQ(box->emit(1112, 16, out), 0u);
}

TEST_F(ParticleEmitterTest, LongPauseIsLimitedToTwiceTheMaximumRate)
{
  auto box = adopt(new CParticleBoxEmitter({-1, -1, -1, 1, 1, 1}, settings(20, 20)));
  SParticle* out = nullptr;
  // 10 s at 20 per second would be 200 particles, but one call is limited to 2 * 20.
  EXPECT_EQ(box->emit(10000, 10000, out), 40u);

  auto point = adopt(new CParticlePointEmitter(settings(20, 20)));
  // The point emitter gives one particle however much time has passed.
  EXPECT_EQ(point->emit(10000, 10000, out), 1u);
  EXPECT_EQ(out[0].position, core::vector3d<f32>(0, 0, 0));
  EXPECT_EQ(out[0].size, 0.f);
  EXPECT_EQ(out[0].spinVariation, 0.f);
}

TEST_F(ParticleEmitterTest, PointEmitterDrawsInTheDocumentedOrder)
{
  // Rate range draw, then per particle: three angles, lifetime, colour.
  auto point = adopt(new CParticlePointEmitter(settings(5, 10, 30)));
  SParticle* out = nullptr;
  ASSERT_EQ(point->emit(500, 5000, out), 1u);

  core::randomReset();
  // This draw has to be consumed although its value is not needed, or the replayed numbers below
  // would be shifted by one.
  core::randomNext();  // rate
  // The remainder runs from 0 to 59, so the angle lies between -30 and 29 degrees; 30 itself is
  // not reached.
  const s32 a1 = core::randomNext() % 60 - 30;
  const s32 a2 = core::randomNext() % 60 - 30;
  const s32 a3 = core::randomNext() % 60 - 30;
  // The range is the maximum lifetime of 4000 minus the minimum of 2000, and the minimum is added
  // back in the end time below.
  const u32 life = static_cast<u32>(core::randomNext()) % 2000;
  const f32 t = static_cast<f32>(core::randomNext() % 100) / 100.f;
  const f64 k = 3.14159265358979323846 / 180.0;
  f64 x = 0, y = 0.03f, z = 0;
  // The direction is turned in the XY plane, then YZ, then XZ. Each turn starts from the previous
  // result, so another order would give another direction.
  f64 nx = x * std::cos(a1 * k) - y * std::sin(a1 * k);
  f64 ny = x * std::sin(a1 * k) + y * std::cos(a1 * k);
  // Copied back only after both results are known, since each formula needs the old x and y.
  x = nx, y = ny;
  ny = y * std::cos(a2 * k) - z * std::sin(a2 * k);
  f64 nz = y * std::sin(a2 * k) + z * std::cos(a2 * k);
  y = ny, z = nz;
  nx = x * std::cos(a3 * k) - z * std::sin(a3 * k);
  nz = x * std::sin(a3 * k) + z * std::cos(a3 * k);
  EXPECT_NEAR(out[0].velocity.X, nx, 1e-6);
  EXPECT_NEAR(out[0].velocity.Y, ny, 1e-6);
  EXPECT_NEAR(out[0].velocity.Z, nz, 1e-6);
  EXPECT_EQ(out[0].startVelocity, out[0].velocity);
  EXPECT_EQ(out[0].endTime, 500u + 2000u + life);
  // The blend runs from the maximum colour at t = 0 toward the minimum: t = 0.25 gives 191.25,
  // truncated to 191.
  const u32 grey = static_cast<u32>(255.f * (1.f - t));
  EXPECT_EQ(out[0].color, video::SColor(255, grey, grey, grey));
  EXPECT_EQ(out[0].startColor, out[0].color);
}

TEST_F(ParticleEmitterTest, ZeroMaximumAngleDrawsNoAngles)
{
  auto box = adopt(new CParticleBoxEmitter({0, 0, 0, 2, 4, 8}, settings(10, 10)));
  SParticle* out = nullptr;
  // The rates are equal and the angle is zero, so neither costs a draw; each particle uses three
  // draws for position, one for lifetime and one for colour.
  ASSERT_EQ(box->emit(100, 150, out), 2u);  // 150 / 100 + 0.5
  core::randomReset();
  for (int particle = 0; particle < 2; ++particle) {
    // The position is the remainder of the raw draw by the box's extent on that axis. The minimum
    // corner is the origin, so nothing has to be added.
    const f32 x = std::fmod(static_cast<f32>(core::randomNext()), 2.f);
    const f32 y = std::fmod(static_cast<f32>(core::randomNext()), 4.f);
    const f32 z = std::fmod(static_cast<f32>(core::randomNext()), 8.f);
    const u32 life = static_cast<u32>(core::randomNext()) % 2000;
    // Consumed to keep the second particle's draws in step.
    core::randomNext();  // colour
    EXPECT_EQ(out[particle].position, core::vector3d<f32>(x, y, z));
    EXPECT_EQ(out[particle].velocity, core::vector3d<f32>(0.f, 0.03f, 0.f));
    // 2100 is the emission time of 100 plus the minimum lifetime of 2000.
    EXPECT_EQ(out[particle].endTime, 2100u + life);
  }
}

TEST_F(ParticleEmitterTest, FlatShapesEmitWithoutNotANumber)
{
  // Each shape has an extent of zero somewhere: the box in Y, the cylinder in radius and length,
  // the ring in thickness, the sphere in radius. A floating-point remainder by zero is not a
  // number and would spread into the position.
  std::vector<IParticleEmitter*> emitters = {
      new CParticleBoxEmitter({0, 0, 0, 2, 0, 2}, settings(100, 100)),
      new CParticleCylinderEmitter({1, 2, 3}, 0.f, {0, 1, 0}, 0.f, false, settings(100, 100)),
      new CParticleRingEmitter({1, 2, 3}, 5.f, 0.f, settings(100, 100)),
      new CParticleSphereEmitter({1, 2, 3}, 0.f, settings(100, 100)),
  };
  for (IParticleEmitter* emitter : emitters) {
    SParticle* out = nullptr;
    const u32 n = emitter->emit(100, 100, out);
    // 100 ms at 100 per second makes 10 particles; the added half is lost in the truncation.
    ASSERT_EQ(n, 10u) << emitter->getType();
    for (u32 i = 0; i < n; ++i) {
      EXPECT_FALSE(std::isnan(out[i].position.X) || std::isnan(out[i].position.Y) ||
                   std::isnan(out[i].position.Z))
          << emitter->getType();
    }
    // The vector holds plain pointers, so each emitter's creating reference is released here.
    emitter->drop();
  }
}

TEST_F(ParticleEmitterTest, ShapesPlaceParticlesOnTheirSurfaces)
{
  auto sphere = adopt(new CParticleSphereEmitter({10, 0, 0}, 2.f, settings(100, 100)));
  auto ring = adopt(new CParticleRingEmitter({0, 5, 0}, 3.f, 1.f, settings(100, 100)));
  auto outline = adopt(
      new CParticleCylinderEmitter({0, 0, 0}, 2.f, {0, 1, 0}, 4.f, true, settings(100, 100)));
  SParticle* out = nullptr;
  u32 n = sphere->emit(100, 1000, out);
  ASSERT_EQ(n, 100u);
  for (u32 i = 0; i < n; ++i)  // d along each axis, turned: distance d·√3 at most 2√3
    EXPECT_LE(out[i].position.getDistanceFrom({10, 0, 0}), 2.f * std::sqrt(3.f) + 1e-4f);
  n = ring->emit(100, 1000, out);
  for (u32 i = 0; i < n; ++i) {
    EXPECT_EQ(out[i].position.Y, 5.f);
    // The distance is put on X and on Z before turning, which makes the result √2 times too long.
    // Dividing it out leaves the drawn radius, 3 plus or minus half the thickness of 1.
    const f32 r = std::hypot(out[i].position.X, out[i].position.Z) / std::sqrt(2.f);
    EXPECT_GE(r, 2.5f - 1e-4f);
    EXPECT_LE(r, 3.5f + 1e-4f);
  }
  n = outline->emit(100, 1000, out);
  for (u32 i = 0; i < n; ++i) {
    // In outline mode the radius is not drawn, so particles share one distance from the axis: 2 *
    // √2, about 2.83.
    EXPECT_NEAR(std::hypot(out[i].position.X, out[i].position.Z), 2.f * std::sqrt(2.f), 1e-4f);
    EXPECT_GE(out[i].position.Y, 0.f);
    // The height is a remainder by the length, so 4 itself is not reached.
    EXPECT_LT(out[i].position.Y, 4.f);
  }
}

TEST_F(ParticleEmitterTest, RingTurnsItsDirectionAboutItsCenter)
{
  SParticleEmitterSettings s = settings(10, 10, 30);
  s.Direction = {0.f, 1.f, 0.f};
  auto ring = adopt(new CParticleRingEmitter({10, 0, 0}, 1.f, 0.5f, s));
  SParticle* out = nullptr;
  // 140 ms at 10 per second gives 1.4 + 0.5, truncated to 1, so only one particle has to be
  // replayed.
  ASSERT_EQ(ring->emit(100, 140, out), 1u);
  core::randomReset();
  // With equal rates there is no rate draw, and the position's three draws come before the angles.
  for (int i = 0; i < 3; ++i)  // position: thickness, sign, angle
    core::randomNext();
  s32 angles[3];
  for (s32& a : angles)
    a = core::randomNext() % 60 - 30;
  // Turns the pair (a, b) about (ca, cb). The new a is held in na because the line for b still
  // needs the old one.
  const auto turn = [](f64& a, f64& b, f64 ca, f64 cb, s32 degrees) {
    const f64 k = degrees * 3.14159265358979323846 / 180.0;
    const f64 na = std::cos(k) * (a - ca) - std::sin(k) * (b - cb) + ca;
    b = std::sin(k) * (a - ca) + std::cos(k) * (b - cb) + cb;
    a = na;
  };
  f64 x = 0, y = 1, z = 0;
  // The same plane order as for the point emitter, but about the ring's center, whose X of 10
  // enters the first and third turns.
  turn(x, y, 10, 0, angles[0]);
  turn(y, z, 0, 0, angles[1]);
  turn(x, z, 10, 0, angles[2]);
  EXPECT_NEAR(out[0].velocity.X, x, 1e-3);
  EXPECT_NEAR(out[0].velocity.Y, y, 1e-3);
  EXPECT_NEAR(out[0].velocity.Z, z, 1e-3);
  // Turned about (10, 0, 0), the direction no longer keeps its length.
  EXPECT_GT(std::fabs(out[0].velocity.getLength() - 1.f), 0.1f);
}

TEST_F(ParticleEmitterTest, BoxAttributesRoundTripCentred)
{
  // The box is off center on X and has no height, so both the lost position and the replaced flat
  // side show after loading.
  auto box = adopt(new CParticleBoxEmitter({2, 0, -4, 6, 0, 4}, settings(5, 10, 15)));
  io::CAttributes attributes;
  box->serializeAttributes(&attributes, nullptr);
  // One attribute for the box and eight for the shared settings.
  ASSERT_EQ(attributes.getAttributeCount(), 9u);
  EXPECT_STREQ(attributes.getAttributeName(0), "Box");

  auto loaded = adopt(new CParticleBoxEmitter({}, SParticleEmitterSettings{}));
  // The result is 8, the index of the last attribute read, whereas the affectors return the index
  // after it.
  EXPECT_EQ(loaded->deserializeAttributes(0, &attributes, nullptr), 8);
  // Only the extents survive: X from 2 to 6 comes back as -2 to 2, centered on the origin.
  EXPECT_EQ(loaded->getBox(), core::aabbox3d<f32>(-2, -1, -4, 2, 1, 4));  // flat Y gets half extent 1
  EXPECT_EQ(loaded->getDirection(), box->getDirection());
  EXPECT_EQ(loaded->getMinParticlesPerSecond(), 5u);
  EXPECT_EQ(loaded->getMaxParticlesPerSecond(), 10u);
  EXPECT_EQ(loaded->getMinStartColor(), box->getMinStartColor());
  EXPECT_EQ(loaded->getMaxStartColor(), box->getMaxStartColor());
  EXPECT_EQ(loaded->getMinLifeTime(), 2000u);
  EXPECT_EQ(loaded->getMaxLifeTime(), 4000u);
  EXPECT_EQ(loaded->getMaxAngleDegrees(), 15);
}

TEST_F(ParticleEmitterTest, AttributeReadingClampsRatesAndLifetimes)
{
  io::CAttributes attributes;
  // Rates are limited to 1 to 200, so 0 becomes 1 and 500 becomes 200.
  attributes.addInt("MinParticlesPerSecond", 0);
  attributes.addInt("MaxParticlesPerSecond", 500);
  attributes.addInt("MinLifeTime", 300);
  // A maximum lifetime below the minimum is raised to it, here from 100 to 300, so the range for
  // the lifetime draw cannot be negative.
  attributes.addInt("MaxLifeTime", 100);
  auto point = adopt(new CParticlePointEmitter(SParticleEmitterSettings{}));
  // The set has no maximum angle, the last setting read, and the result is -1 although the values
  // before it were taken over.
  EXPECT_EQ(point->deserializeAttributes(0, &attributes, nullptr), -1);
  EXPECT_EQ(point->getMinParticlesPerSecond(), 1u);
  EXPECT_EQ(point->getMaxParticlesPerSecond(), 200u);
  EXPECT_EQ(point->getMinLifeTime(), 300u);
  EXPECT_EQ(point->getMaxLifeTime(), 300u);
}

TEST_F(ParticleEmitterTest, EmptyAttributeSetGivesTheDefaults)
{
  io::CAttributes attributes;
  attributes.addBool("Other", true);
  // Starts with values that differ from the defaults, so the checks show that missing attributes
  // overwrite them and do not leave them in place.
  auto box = adopt(new CParticleBoxEmitter({0, 0, 0, 5, 5, 5}, settings(5, 10, 15)));
  EXPECT_EQ(box->deserializeAttributes(0, &attributes, nullptr), -1);
  // A missing box counts as having no extent, and each flat side gets a half extent of 1.
  EXPECT_EQ(box->getBox(), core::aabbox3d<f32>(-1, -1, -1, 1, 1, 1));
  EXPECT_EQ(box->getDirection(), core::vector3d<f32>(0, 0.01f, 0));
  EXPECT_EQ(box->getMinParticlesPerSecond(), 1u);
  EXPECT_EQ(box->getMaxParticlesPerSecond(), 1u);
  EXPECT_EQ(box->getMinStartColor(), video::SColor(0));
  EXPECT_EQ(box->getMaxStartColor(), video::SColor(0));
  EXPECT_EQ(box->getMinLifeTime(), 0u);
  EXPECT_EQ(box->getMaxLifeTime(), 0u);
  EXPECT_EQ(box->getMaxAngleDegrees(), 0);
}

TEST_F(ParticleEmitterTest, MeshEmitterKeepsSettingsAndEmitsNothing)
{
  SMeshEmitterSettings mesh;
  mesh.UseNormalDirection = false;
  mesh.NormalDirectionModifier = 50.f;
  mesh.MBNumber = 3;
  mesh.EveryMeshVertex = true;
  auto emitter = adopt(new CParticleMeshEmitter(nullptr, mesh, settings(10, 10)));
  SParticle* out = nullptr;
  // At this rate and pause a box emitter would be due particles, yet here the count is zero and
  // the output pointer stays null.
  EXPECT_EQ(emitter->emit(10000, 10000, out), 0u);
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(emitter->isUsingNormalDirection());
  EXPECT_EQ(emitter->getNormalDirectionModifier(), 50.f);
  EXPECT_EQ(emitter->getMBNumber(), 3);
  EXPECT_TRUE(emitter->getEveryMeshVertex());
  EXPECT_EQ(emitter->getType(), 4);
}

} // namespace
