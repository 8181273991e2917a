// Affectors of the emitter-and-affector particle system.

#include <gtest/gtest.h>

#include <cmath>

#include "SceneTestTypes.h"
#include "zorvex/core/random.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/scene/CParticleAffectors.h"

using namespace zorvex;
using namespace zorvex::scene;
using scenetest::adopt;

namespace {

// Sets only the birth and end times in milliseconds; the other members keep their defaults, and
// each test fills in those its affector reads.
SParticle particle(u32 startTime, u32 endTime)
{
  SParticle p;
  p.startTime = startTime;
  p.endTime = endTime;
  return p;
}

class ParticleAffectorTest : public ::testing::Test
{
protected:
  // Restarts the random sequence, so a test can reset it again later and replay the draws the
  // affector made.
  void SetUp() override { core::randomReset(); }
};

TEST_F(ParticleAffectorTest, AttractionMovesNothingInItsFirstCall)
{
  // Pulls toward (10, 0, 0) at 2 units per second along X and Y; the last flag leaves Z out.
  auto attraction = adopt(
      new CParticleAttractionAffector({10, 0, 0}, 2.f, true, true, true, false));
  SParticle p = particle(0, 100000);
  p.position = {0, 0, 5};
  // There is no earlier call to measure from, so this one only records the time.
  attraction->affect(1000, &p, 1);
  EXPECT_EQ(p.position, core::vector3d<f32>(0, 0, 5));
  attraction->affect(1500, &p, 1);  // 0.5 s at 2 units/s toward (10, 0, 0); Z not affected
  // The step is 0.5 s * 2 = 1 unit, so the expected movement equals the unit direction. Z still
  // counts in the normalising, which makes the X step about 0.894 and not 1.
  const core::vector3d<f32> d = core::vector3d<f32>(10, 0, -5).normalize();
  EXPECT_NEAR(p.position.X, d.X, 1e-5f);
  EXPECT_EQ(p.position.Z, 5.f);

  attraction->setAttract(false);
  attraction->setEnabled(false);
  // Had the time not been recorded here, the next step would span 1.5 s and move the particle 3
  // units instead of 1.
  attraction->affect(2500, &p, 1);  // disabled: still records the time
  attraction->setEnabled(true);
  const core::vector3d<f32> before = p.position;
  attraction->affect(3000, &p, 1);  // 0.5 s since the disabled call, pushed away
  const core::vector3d<f32> away = (before - core::vector3d<f32>(10, 0, 0)).normalize();
  EXPECT_NEAR(p.position.X, before.X + away.X, 1e-5f);
  EXPECT_NEAR(p.position.Y, before.Y + away.Y, 1e-5f);
}

TEST_F(ParticleAffectorTest, FadeOutBlendsFromTheStartColour)
{
  auto fade = adopt(new CParticleFadeOutAffector(video::SColor(0, 0, 0, 0), 1000));
  // At time 1000 it has 500 ms left of the 1000 ms fade, so each channel is half the start colour:
  // 200 becomes 100. The current colour of 1 is ignored.
  SParticle halfway = particle(0, 1500);
  halfway.startColor = video::SColor(200, 100, 50, 250);
  halfway.color = video::SColor(1, 1, 1, 1);
  // With 4000 ms left the fade has not begun, and the colour must stay as it was.
  SParticle young = particle(0, 5000);
  young.color = video::SColor(7, 7, 7, 7);
  // No time is left, so the target colour is reached in full.
  SParticle last = particle(0, 1000);
  last.startColor = video::SColor(255, 255, 255, 255);
  SParticle particles[] = {halfway, young, last};
  fade->affect(1000, particles, 3);
  EXPECT_EQ(particles[0].color, video::SColor(100, 50, 25, 125));
  EXPECT_EQ(particles[1].color, video::SColor(7, 7, 7, 7));
  EXPECT_EQ(particles[2].color, video::SColor(0, 0, 0, 0));

  // A fade time of zero is stored as 1.
  auto zero = adopt(new CParticleFadeOutAffector(video::SColor(0), 0));
  EXPECT_EQ(zero->getFadeOutTime(), 1.f);
}

TEST_F(ParticleAffectorTest, GravityBlendsBackToTheStartVelocity)
{
  auto gravity = adopt(new CParticleGravityAffector({0, -0.03f, 0}, 1000));
  // At time 2000 the ages are 0, 500 and 1500 ms against a duration of 1000, which covers the
  // start, the middle and the time after the blend.
  SParticle particles[3] = {particle(2000, 9000), particle(1500, 9000), particle(500, 9000)};
  for (SParticle& p : particles)
    p.startVelocity = {0.01f, 0.02f, 0};
  gravity->affect(2000, particles, 3);
  EXPECT_NEAR(particles[0].velocity.X, 0.f, 1e-7f);
  EXPECT_NEAR(particles[0].velocity.Y, -0.03f, 1e-7f);
  // Halfway between gravity's -0.03 and the start velocity's 0.02, which is -0.005.
  EXPECT_NEAR(particles[1].velocity.Y, 0.02f + (-0.05f) * 0.5f, 1e-6f);
  EXPECT_EQ(particles[2].velocity, particles[2].startVelocity);
}

TEST_F(ParticleAffectorTest, GravityWithoutDurationOnlyReachesNewborns)
{
  auto gravity = adopt(new CParticleGravityAffector({0, -1, 0}, 0));
  // The first particle is born at the time of the call and takes the gravity; the second is 1 ms
  // old and already has its start velocity back.
  SParticle particles[2] = {particle(100, 900), particle(99, 900)};
  particles[1].startVelocity = {1, 0, 0};
  gravity->affect(100, particles, 2);
  EXPECT_EQ(particles[0].velocity, core::vector3d<f32>(0, -1, 0));
  EXPECT_EQ(particles[1].velocity, core::vector3d<f32>(1, 0, 0));
}

TEST_F(ParticleAffectorTest, RotationTurnsAboutThePivot)
{
  auto rotation = adopt(new CParticleRotationAffector({0, 90, 0}, {1, 0, 0}));
  SParticle p = particle(0, 100000);
  p.position = {2, 3, 0};
  p.velocity = {1, 0, 0};
  // Records the time only, as with attraction, so the particle stays in place.
  rotation->affect(1000, &p, 1);
  EXPECT_EQ(p.position, core::vector3d<f32>(2, 3, 0));
  rotation->affect(1500, &p, 1);  // 45° in the XZ plane about (1, 0, 0)
  const f32 h = std::sqrt(0.5f);
  // The offset from the pivot in the XZ plane is (1, 0). Turned by 45° it becomes (0.707, 0.707),
  // and adding the pivot gives X = 1.707. Height and velocity are not turned.
  EXPECT_NEAR(p.position.X, 1.f + h, 1e-5f);
  EXPECT_EQ(p.position.Y, 3.f);
  EXPECT_NEAR(p.position.Z, h, 1e-5f);
  EXPECT_EQ(p.velocity, core::vector3d<f32>(1, 0, 0));
}

TEST_F(ParticleAffectorTest, SizeDrawsVariationOnlyForNewborns)
{
  auto size = adopt(new CParticleSizeAffector(2.f, 0.5f, 0, 0));
  // Born at 100, the first particle is new in this call; the second was born earlier and must keep
  // the variation it already has.
  SParticle particles[2] = {particle(100, 5000), particle(50, 5000)};
  particles[1].sizeVariation = 0.25f;
  size->affect(100, particles, 2);
  // Taken straight after the call. If it equals the second number of the replayed sequence, the
  // affector drew exactly once.
  const s32 after = core::randomNext();
  core::randomReset();
  // The variation of 0.5 is scaled by 100 to a range of 50, so the draw gives 0.00 to 0.49.
  const f32 expected = static_cast<f32>(core::randomNext() % 50) / 100.f;
  EXPECT_EQ(core::randomNext(), after) << "one draw per newborn only";
  EXPECT_EQ(particles[0].sizeVariation, expected);
  EXPECT_LE(particles[0].sizeVariation, 0.49f);
  EXPECT_FLOAT_EQ(particles[0].size, 2.f - 2.f * expected / 100.f);
  EXPECT_EQ(particles[1].sizeVariation, 0.25f);
  // The variation is a percentage of the size: 0.25 takes off 0.25 %, leaving 1.995 of 2.
  EXPECT_FLOAT_EQ(particles[1].size, 2.f * (1.f - 0.0025f));
}

TEST_F(ParticleAffectorTest, SizeGrowsAndFades)
{
  auto size = adopt(new CParticleSizeAffector(4.f, 0.f, 1000, 500));
  SParticle particles[3] = {particle(750, 10000), particle(0, 1250), particle(900, 1200)};
  size->affect(1000, particles, 3);
  EXPECT_FLOAT_EQ(particles[0].size, 1.f);        // 250 ms of 1000: a quarter
  EXPECT_FLOAT_EQ(particles[1].size, 4.f * 0.5f);  // 250 ms left of 500
  // Its age of 100 ms would give a tenth by growth, but 200 ms left of 500 gives 0.4, and the fade
  // replaces the growth instead of multiplying with it.
  EXPECT_FLOAT_EQ(particles[2].size, 4.f * 0.4f);  // both windows: the fade wins
}

TEST_F(ParticleAffectorTest, TinyVariationsDrawNothing)
{
  // Scaled by 100, the variations are 0.5 and 0.9, which truncate to a range of zero. A remainder
  // by zero is undefined, so no draw may happen.
  auto size = adopt(new CParticleSizeAffector(1.f, 0.005f, 0, 0));
  auto spin = adopt(new CParticleSpinAffector(1000, 0.009f));
  SParticle p = particle(10, 100);
  size->affect(10, &p, 1);
  spin->affect(10, &p, 1);
  EXPECT_EQ(p.sizeVariation, 0.f);
  EXPECT_EQ(p.spinVariation, 0.f);
  // Still the first number of the sequence if neither affector drew.
  const s32 next = core::randomNext();
  core::randomReset();
  EXPECT_EQ(next, core::randomNext());
}

TEST_F(ParticleAffectorTest, SpinTurnsOncePerPeriod)
{
  auto spin = adopt(new CParticleSpinAffector(1000, 0.f));
  SParticle p = particle(0, 10000);
  spin->affect(1250, &p, 1);
  // An age of 1250 ms is one full turn and a quarter; the full turn is dropped, leaving π/2.
  EXPECT_FLOAT_EQ(p.spinAngle, 0.5f * 3.1415927f);

  // The constructor replaces zero by 1000, whereas the setter accepts zero and clamps to the range
  // of an unsigned 32-bit value.
  auto defaulted = adopt(new CParticleSpinAffector(0, 0.f));
  EXPECT_EQ(defaulted->getSpinTime(), 1000.f);
  defaulted->setSpinTime(-5.f);
  EXPECT_EQ(defaulted->getSpinTime(), 0.f);
  defaulted->setSpinTime(1e12f);
  EXPECT_EQ(defaulted->getSpinTime(), 4294967295.f);
  // With a spin time of zero the angle is set to 0, overwriting the 3 put in beforehand.
  defaulted->setSpinTime(0.f);
  p.spinAngle = 3.f;
  defaulted->affect(1250, &p, 1);
  EXPECT_EQ(p.spinAngle, 0.f);
}

TEST_F(ParticleAffectorTest, DisabledAffectorsChangeNothing)
{
  IParticleAffector* affectors[] = {
      new CParticleFadeOutAffector(video::SColor(0), 1000), new CParticleGravityAffector({0, -1, 0}, 1000),
      new CParticleSizeAffector(1.f, 50.f, 100, 100), new CParticleSpinAffector(100, 50.f)};
  for (IParticleAffector* affector : affectors) {
    affector->setEnabled(false);
    // Born at the time of the call and 50 ms from its end, the particle lies inside the birth and
    // fade windows, where enabled affectors do their work.
    SParticle p = particle(100, 150);
    p.startColor = video::SColor(0xFFFFFFFF);
    p.color = p.startColor;
    affector->affect(100, &p, 1);
    EXPECT_EQ(p.color, video::SColor(0xFFFFFFFF)) << affector->getType();
    EXPECT_EQ(p.velocity, core::vector3d<f32>()) << affector->getType();
    EXPECT_EQ(p.size, 0.f) << affector->getType();
    EXPECT_EQ(p.spinAngle, 0.f) << affector->getType();
    // The array holds plain pointers, so the creating reference is released by hand.
    affector->drop();
  }
}

TEST_F(ParticleAffectorTest, AttributesRoundTripAndStopAtTheFirstNameOutOfPlace)
{
  auto size = adopt(new CParticleSizeAffector(3.f, 2.f, 100, 200));
  auto spin = adopt(new CParticleSpinAffector(750, 4.f));
  io::CAttributes attributes;
  // Takes index 0, so reading has to begin at the index passed in and not at the start of the set.
  attributes.addBool("Lead", true);
  size->serializeAttributes(&attributes, nullptr);
  spin->serializeAttributes(&attributes, nullptr);

  auto loadedSize = adopt(new CParticleSizeAffector(1.f, 0.f, 0, 0));
  // Four values are read from index 1, and the result 5 is where the next affector continues; the
  // spin affector then reads two and returns 7.
  EXPECT_EQ(loadedSize->deserializeAttributes(1, &attributes, nullptr), 5);
  EXPECT_EQ(loadedSize->getTargetSize(), 3.f);
  EXPECT_EQ(loadedSize->getVariation(), 2.f);
  EXPECT_EQ(loadedSize->getGrowForTime(), 100.f);
  EXPECT_EQ(loadedSize->getFadeForTime(), 200.f);
  auto loadedSpin = adopt(new CParticleSpinAffector(1, 0.f));
  EXPECT_EQ(loadedSpin->deserializeAttributes(5, &attributes, nullptr), 7);
  EXPECT_EQ(loadedSpin->getSpinTime(), 750.f);
  EXPECT_EQ(loadedSpin->getVariation(), 4.f);

  // Out of place: reading stops at the name that does not follow.
  io::CAttributes broken;
  broken.addVector3d("Gravity", {0, 2, 0});
  broken.addFloat("Elsewhere", 9.f);
  broken.addFloat("TimeForceLost", 9.f);
  auto gravity = adopt(new CParticleGravityAffector({}, 5));
  // Gravity is read at index 0, then reading stops at index 1. TimeForceLost stands at index 2 but
  // is not searched for, so the old value 5 stays.
  EXPECT_EQ(gravity->deserializeAttributes(0, &broken, nullptr), 1);
  EXPECT_EQ(gravity->getGravity(), core::vector3d<f32>(0, 2, 0));
  EXPECT_EQ(gravity->getTimeForceLost(), 5.f);
  // A start index past the end reads nothing and comes back unchanged.
  EXPECT_EQ(gravity->deserializeAttributes(7, &broken, nullptr), 7);

  auto fade = adopt(new CParticleFadeOutAffector(video::SColor(0x11223344), 300));
  io::CAttributes fadeOut;
  fade->serializeAttributes(&fadeOut, nullptr);
  auto loadedFade = adopt(new CParticleFadeOutAffector(video::SColor(0), 1));
  EXPECT_EQ(loadedFade->deserializeAttributes(0, &fadeOut, nullptr), 2);
  EXPECT_EQ(loadedFade->getTargetColor(), video::SColor(0x11223344));
  EXPECT_EQ(loadedFade->getFadeOutTime(), 300.f);
}

} // namespace
