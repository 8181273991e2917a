// One update of an emitter-and-affector particle-system node holding 16,250
// particles under fade-out, gravity and size affectors (ParticleNodeUpdate),
// against a hand-written loop over a plain array doing the same arithmetic
// (ParticleFloor): fade, gravity blend, size, motion and the bounding box.
// Target: ParticleNodeUpdate at most 1.5x ParticleFloor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "zorvex/scene/CParticleSystemSceneNode.h"

using namespace zorvex;
using namespace zorvex::scene;

namespace {

constexpr u32 Count = MaxParticleSystemParticles;
// How far the clock advances per update, the same in both benchmarks.
constexpr u32 Step = 16;

void ParticleNodeUpdate(benchmark::State& state)
{
  auto* node = new CParticleSystemSceneNode(true, -1);
  node->setGlobalParticles(false);
  IParticleBoxEmitter* emitter = node->createBoxEmitter({-10, 0, -10, 10, 5, 10}, {0, 0.01f, 0}, Count / 2,
                                                        Count / 2, video::SColor(0xFF000000),
                                                        video::SColor(0xFFFFFFFF), 2000000000u, 2000000000u, 0);
  node->setEmitter(emitter);
  // The node goes on using the emitter; this gives up only the local reference, as the loop below
  // does for the affectors.
  emitter->drop();
  IParticleAffector* affectors[] = {node->createFadeOutAffector(video::SColor(0), 1000),
                                    node->createGravityAffector({0, -0.03f, 0}, 1000),
                                    node->createSizeAffector(2.f, 0.f, 500, 500)};
  for (IParticleAffector* affector : affectors) {
    node->addAffector(affector);
    affector->drop();
  }
  // Two untimed updates, at 1 and 10,001, let the emitter produce particles. Removing it
  // afterwards means the timed updates emit nothing, and the particles counter shows how many the
  // node really held.
  u32 now = 1;
  node->updateParticles(now);
  now += 10000;
  node->updateParticles(now);
  node->setEmitter(nullptr);
  for (auto _ : state) {
    now += Step;
    node->updateParticles(now);
    benchmark::DoNotOptimize(node->getBoundingBox());
  }
  state.counters["particles"] = node->getNumberOfParticles();
  node->drop();
}
BENCHMARK(ParticleNodeUpdate);

struct PlainParticle
{
  f32 px, py, pz, vx, vy, vz;
  u32 start, end;
  u32 color, startColor;
  f32 svx, svy, svz;
  f32 size;
};

// Blends one 8-bit channel and puts it back in place. The clamp keeps the result from spilling
// into the next channel: 0xFF808080 towards 0 at shift 16 with f 0.5 gives 64, returned as
// 0x00400000.
u32 blend(u32 from, u32 to, u32 shift, f32 f)
{
  const f32 a = static_cast<f32>((from >> shift) & 0xff);
  const f32 b = static_cast<f32>((to >> shift) & 0xff);
  return static_cast<u32>(std::clamp(a + (b - a) * f, 0.f, 255.f)) << shift;
}

void ParticleFloor(benchmark::State& state)
{
  std::vector<PlainParticle> particles(Count);
  // Start time 1 and end time 2,000,000,000 match the node's first update and lifetimes.
  for (u32 i = 0; i < Count; ++i)
    particles[i] = {static_cast<f32>(i % 20), static_cast<f32>(i % 5), static_cast<f32>(i % 17), 0, 0.01f, 0, 1, 2000000000u,
                    0xFF000000u, 0xFF808080u, 0, 0.01f, 0, 0};
  const f32 fadeTime = 1000.f, forceLost = 1000.f, target = 2.f, grow = 500.f, fade = 500.f;
  const f32 gx = 0, gy = -0.03f, gz = 0;
  u32 now = 10001;
  for (auto _ : state) {
    now += Step;
    for (PlainParticle& p : particles) {
      const f32 left = static_cast<f32>(p.end - now);
      // At the first pass now is 10,017, so left is about two thousand million and the blend is
      // skipped; the comparison is the usual cost here.
      if (fadeTime > left) {
        const f32 f = 1.f - std::clamp(left / fadeTime, 0.f, 1.f);
        p.color = blend(p.startColor, 0, 24, f) | blend(p.startColor, 0, 16, f) | blend(p.startColor, 0, 8, f) |
                  blend(p.startColor, 0, 0, f);
      }
    }
    for (PlainParticle& p : particles) {
      const f32 t = static_cast<f32>(now - p.start) / forceLost;
      // Weight of gravity, from 1 at birth to 0 after forceLost. At age 500 it is 0.5 and vy is
      // 0.01 - 0.04 x 0.5 = -0.01; from age 1,000 on the starting velocity is back.
      const f32 w = t > 1.f ? 0.f : (t < 0.f ? 1.f : 1.f - t);
      p.vx = p.svx + (gx - p.svx) * w;
      p.vy = p.svy + (gy - p.svy) * w;
      p.vz = p.svz + (gz - p.svz) * w;
    }
    for (PlainParticle& p : particles) {
      p.size = target;
      const f32 age = static_cast<f32>(now - p.start);
      // Size grows linearly to target, so age 250 gives 1. The fade test comes second and wins
      // when both apply.
      if (grow > age)
        p.size = age / grow * target;
      const f32 left = static_cast<f32>(p.end - now);
      if (fade > left)
        p.size = target * left / fade;
    }
    // Starting from zero means the box always contains the origin.
    f32 minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;
    size_t kept = 0;
    for (size_t i = 0; i < particles.size(); ++i) {
      PlainParticle& p = particles[i];
      // Expired particles are skipped and survivors move down in order, so resize cuts off only
      // leftovers. If the second of three expires, the third lands in slot 1 and kept ends at 2. A
      // particle whose end equals now is still kept.
      if (now > p.end)
        continue;
      p.px += p.vx * Step;
      p.py += p.vy * Step;
      p.pz += p.vz * Step;
      minX = std::min(minX, p.px), minY = std::min(minY, p.py), minZ = std::min(minZ, p.pz);
      maxX = std::max(maxX, p.px), maxY = std::max(maxY, p.py), maxZ = std::max(maxZ, p.pz);
      if (kept != i)
        particles[kept] = p;
      ++kept;
    }
    particles.resize(kept);
    benchmark::DoNotOptimize(minX + minY + minZ + maxX + maxY + maxZ);
  }
}
BENCHMARK(ParticleFloor);

} // namespace
