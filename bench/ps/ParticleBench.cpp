// Particle systems against plain loops doing the same work in the same run:
//   - SystemUpdate: one update of 10,000 billboard particles under a wind, a
//     gravity and a deflector; the reference (PlainUpdate) runs the same
//     arithmetic and the same far-to-near sort over a plain array.
//     Target: at most 1.5x PlainUpdate.
//   - BillboardBake: the bake of those particles into four vertices each;
//     the reference (PlainBake) writes the same four vertices per particle
//     in a plain loop. Target: at most 2x PlainBake.
//   - ZNPSSystemUpdate: the newer particle kind, 10,000 billboard particles
//     with random walk and spin under the same forces; reported beside
//     SystemUpdate, its peer of the older kind.
//   - ZNPSBillboardBake: their bake (texture cells and pivots included).
//     Target: at most 2x PlainBake.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "zorvex/ps/PSManager.h"
#include "zorvex/ps/ZNPSSystems.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CNullDriver.h"
#include "support/video/BareMaterial.h"

using namespace zorvex;
using core::vector3df;
using ps::SParticle;
using ps::ZNPSParticle;

namespace {

// This one number sets the particle limit, the birth rate, the buffer sizes and the item counts,
// so changing it keeps the system and its plain references at the same load.
constexpr int Count = 10000;
constexpr f32 Step = 1.f / 60.f;

// The force parameters and the node matrices they point to. The pointers aim at members of the
// same object, so a copied Forces would still refer to the matrices of the one it was copied from.
struct Forces
{
    Forces()
    {
        wind.transformation = &windNode;
        wind.strength = 0.0005f;
        gravity.transformation = &gravityNode;
        gravity.strength = -0.0098f;
        gravityNode.setRotationDegrees(vector3df(90, 0, 0)); // z onto -y: down
        deflector.transformation = &floorNode;
        floorNode.setRotationDegrees(vector3df(-90, 0, 0)); // the plane y = -5, facing up
        // The rotation alone gives a plane through the origin; the translation lowers it to y =
        // -5. PlainUpdate writes this plane out by hand as its n and origin, so the two must
        // change together.
        floorNode.setTranslation(vector3df(0, -5, 0));
        deflector.bounce = 0.5f;
        deflector.friction = 0.2f;
        deflector.width = 1000.f;
        deflector.length = 1000.f;
    }
    core::CMatrix4<f32> windNode, gravityNode, floorNode;
    ps::SWindParameters wind;
    ps::SGravityParameters gravity;
    ps::SDeflectorParameters deflector;
};

// The pointer is never read: its type alone picks the overload, which lets the Scene template ask
// for the system that matches its particle type. The caller owns the result.
ps::IParticleSystem<SParticle>* createBillboards(const SParticle*)
{
    return ps::PSManager::getInstance()->createBillboardParticleSystem();
}
ps::IParticleSystem<ZNPSParticle>* createBillboards(const ZNPSParticle*)
{
    return ps::createZNPSBillboardParticleSystem();
}

// Sets what is particular to this particle kind; the settings both kinds share are in the Scene
// constructor, which calls this before init.
void configure(ps::IParticleSystem<SParticle>& system)
{
    system.setParameter("Speed", 4.f);
    system.setParameter("SpinTime", 3.f);
    system.setParameter("SpinAxisType", s32(1));
    system.setParameter("SpinAxis", vector3df(0, 0, 1));
}

// Moving at speed 4 with a random walk, spinning at 120 degrees a second,
// each in a cell of a 4 x 4 atlas.
void configure(ps::IParticleSystem<ZNPSParticle>& system)
{
    system.setParameter("Speed", 4.f);
    system.setParameter("SpeedScale", 1.f);
    system.setParameter("MotionRandom", 1.f);
    system.setParameter("MotionRandomScale", 1.f);
    system.setParameter("SpinTime", 120.f);
    system.setParameter("SpinScale", 1.f);
    system.setParameter("SpinAxis", vector3df(0, 0, 1));
    system.setParameter("SpinPivotPoint", vector3df(0.1f, 0.1f, 0));
    system.setParameter("TargetSize", vector3df(1, 1, 0));
    system.setParameter("SizeScale", vector3df(1, 1, 1));
    system.setParameter("TextureSubDiviseH", s32(4));
    system.setParameter("TextureSubDiviseV", s32(4));
}

// Ten thousand live particles that do not die during the run.
template <class P>
struct Scene
{
    // Builds the template quad, configures the system, fills it with particles and last gives it
    // an output buffer to bake into. The benchmarks construct it ahead of their timed loops, so
    // none of this is measured.
    Scene()
        : driver(video::createNullDriver(nullptr, {8, 8}), false),
          system(createBillboards(static_cast<const P*>(nullptr)))
    {
        const u32 mask = (1u << video::EVA_POSITION) | (1u << video::EVA_TEXCOORD0) | (1u << video::EVA_NORMAL) |
                         (1u << video::EVA_COLOR0);
        auto streams = video::CVertexStreams::allocateForMask(mask);
        // The first call has no buffer and is made for the stride, which is needed to size the
        // template; the call further down repeats the layout with the real buffer.
        const u16 stride = streams->setupInterleaved(nullptr, mask);
        templateBytes.assign(4u * stride, 0);
        templateBuffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, u32(templateBytes.size()),
                                              templateBytes.data(), false);
        streams->setupInterleaved(templateBuffer, mask);
        streams->setVertexCount(4);
        video::CPrimitiveStream primitives(video::EPT_TRIANGLES, 0, 4);
        // Two triangles over the four corners take six indices.
        primitives.IndexCount = 6;
        quad = new scene::CMeshBuffer(streams, primitives);
        material = testsupport::bareMaterial(driver.get());

        system->setParameter("RenderMesh", quad.get());
        system->setParameter("RenderMaterial", material);
        system->setParameter("MaxParticles", s32(Count));
        // With a rate of Count per second, the single one-second update below is enough to give
        // birth to the whole population.
        system->setParameter("BirthRate", f32(Count));
        // Ages grow by a sixtieth of a second per update, so it would take about 60 million
        // updates to reach this life.
        system->setParameter("Life", 1e6f);
        configure(*system);
        system->setParameter("EmitterType", s32(1));
        system->setParameter("RadiusLength", 4.f);
        system->addPForce(ps::createWindForce<P>(&forces.wind));
        system->addPForce(ps::createGravityForce<P>(&forces.gravity));
        system->addPForce(ps::createDeflectorForce<P>(&forces.deflector));
        system->init();
        system->update(1.f);
        // Births stop here, after the population exists, so the timed updates move a fixed set of
        // particles.
        system->setParameter("BirthRate", 0.f);

        // Sized once for four vertices per particle and not resized later, because growing the
        // vector could move the storage whose address goes to createBuffer.
        output.assign(std::size_t(Count) * 4 * stride, 0);
        outputBuffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, u32(output.size()), output.data(),
                                            false);
        system->getRenderVertexStreams()->setupInterleaved(outputBuffer, mask);
    }

    boost::intrusive_ptr<video::CNullDriver> driver;
    std::vector<u8> templateBytes;
    boost::intrusive_ptr<video::IBuffer> templateBuffer;
    boost::intrusive_ptr<scene::CMeshBuffer> quad;
    boost::intrusive_ptr<video::CMaterial> material;
    // Declared before the system because members are destroyed in reverse order: the system's
    // forces were given addresses inside this object, so it has to outlive them.
    Forces forces;
    std::unique_ptr<ps::IParticleSystem<P>> system;
    std::vector<u8> output;
    boost::intrusive_ptr<video::IBuffer> outputBuffer;
};

template <class P>
void runUpdate(benchmark::State& state)
{
    Scene<P> scene;
    // update takes a running time, not a step. The Scene constructor has already advanced the
    // system to 1, so the clock carries on from there.
    f32 t = 1.f;
    for (auto _ : state)
    {
        t += Step;
        scene.system->update(t);
        benchmark::DoNotOptimize(scene.system->particles.data());
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void SystemUpdate(benchmark::State& state) { runUpdate<SParticle>(state); }
void ZNPSSystemUpdate(benchmark::State& state) { runUpdate<ZNPSParticle>(state); }

// The same arithmetic over a plain array of the same records.
void PlainUpdate(benchmark::State& state)
{
    Scene<SParticle> scene;
    // A copy, so the loop starts from a population the real system produced but moves its own
    // records and leaves the scene's alone.
    std::vector<SParticle> particles = scene.system->particles;
    const Forces& f = scene.forces;
    core::aabbox3d<f32> box;
    for (auto _ : state)
    {
        const f32 dt = Step;
        for (SParticle& p : particles)
            p.age += dt;
        for (SParticle& p : particles)
            p.size = p.baseSize;
        // Wind along the node's z, gravity along its own z.
        const vector3df windDir(f.windNode[8], f.windNode[9], f.windNode[10]);
        vector3df gravityDir(f.gravityNode[8], f.gravityNode[9], f.gravityNode[10]);
        gravityDir.normalize();
        // Wind shifts the position directly and leaves the velocity as it was: 1000 * 0.0005 / 60
        // / 60 is about 0.00014 units a step. Gravity below changes the velocity instead, so its
        // effect builds up.
        for (SParticle& p : particles)
            p.position += windDir * (1000.f * f.wind.strength * dt) * dt;
        for (SParticle& p : particles)
            p.velocity += gravityDir * (1000.f * f.gravity.strength * dt);
        // The floor: only particles that cross it this step do more work.
        const vector3df n(0, 1, 0), origin(0, -5, 0);
        for (SParticle& p : particles)
        {
            // The distance travelled along the normal in this step. Zero means motion parallel to
            // the floor, which would otherwise divide by zero below.
            const f32 den = n.dotProduct(p.velocity * dt);
            if (den == 0.f)
                continue;
            // The fraction of the step at which the plane is reached. At y = -4.95 with a vertical
            // speed of -6, den is -0.1 and the gap is -0.05, so hit is 0.5. Values outside (0, 1]
            // do not cross in this step.
            const f32 hit = n.dotProduct(origin - p.position) / den;
            if (!(hit > 0.f && hit <= 1.f))
                continue;
            const vector3df h = p.position + p.velocity * dt * hit - origin;
            const f32 vn = -p.velocity.dotProduct(n);
            const vector3df vt = p.velocity + n * vn;
            // The normal part is reversed and scaled by the bounce, the tangential part loses the
            // friction share. A velocity of (2, -6, 0) gives vn = 6 and vt = (2, 0, 0), and leaves
            // as (1.6, 3, 0).
            p.velocity = n * (vn * f.deflector.bounce) + vt * (1.f - f.deflector.friction);
            // Puts the particle 0.3 above the crossing point, clear of the plane, before the
            // general move below adds a full step of the new velocity.
            p.position = origin + h + n * 0.3f;
        }
        for (SParticle& p : particles)
            p.position += p.velocity * dt;
        // A zero period means no spin, and the test also avoids the division. A period of 3 adds
        // about 0.035 radians a step.
        for (SParticle& p : particles)
            if (p.spinPeriod != 0.f)
                p.spinAngle += 6.2831855f / p.spinPeriod * dt;
        // Starts inside out, so the first particle replaces both corners.
        box.MinEdge = vector3df(FLT_MAX, FLT_MAX, FLT_MAX);
        box.MaxEdge = vector3df(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (SParticle& p : particles)
        {
            // The squared distance from the origin orders particles just as the distance would,
            // without a square root.
            p.sortKey = p.position.getLengthSQ();
            const f32 h = 0.5f * p.size;
            box.MinEdge = vector3df(std::min(box.MinEdge.X, p.position.X - h), std::min(box.MinEdge.Y, p.position.Y - h),
                                    std::min(box.MinEdge.Z, p.position.Z - h));
            box.MaxEdge = vector3df(std::max(box.MaxEdge.X, p.position.X + h), std::max(box.MaxEdge.Y, p.position.Y + h),
                                    std::max(box.MaxEdge.Z, p.position.Z + h));
        }
        // Farthest first. The array keeps its order between iterations, so later sorts start from
        // nearly sorted data.
        std::sort(particles.begin(), particles.end(),
                  [](const SParticle& a, const SParticle& b) { return a.sortKey > b.sortKey; });
        benchmark::DoNotOptimize(particles.data());
        benchmark::DoNotOptimize(box);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

// Nothing updates the system inside the loop, so each iteration bakes the same particles and the
// time holds no simulation work.
template <class P>
void runBake(benchmark::State& state)
{
    Scene<P> scene;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(scene.system->getRenderData(0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void BillboardBake(benchmark::State& state) { runBake<SParticle>(state); }
void ZNPSBillboardBake(benchmark::State& state) { runBake<ZNPSParticle>(state); }

// Four vertices per particle: corners, texture coordinates, normal, colour.
void PlainBake(benchmark::State& state)
{
    Scene<SParticle> scene;
    const std::vector<SParticle>& particles = scene.system->particles;
    struct Vertex
    {
        vector3df position;
        f32 uv[2];
        vector3df normal;
        u32 colour;
    };
    std::vector<Vertex> out(std::size_t(Count) * 4);
    // Listed in the same order as corners below; the two arrays are matched by index.
    const f32 uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (auto _ : state)
    {
        const vector3df right(-0.5f, 0, 0), up(0, 0.5f, 0), normal(0, 0, 1);
        Vertex* v = out.data();
        for (const SParticle& p : particles)
        {
            vector3df r = right, u = up;
            if (p.spinAngle != 0.f)
            {
                // Must be taken before r and u are turned. The cross product of the half-length
                // axes is (0, 0, 0.25), so it needs normalizing to serve as a rotation axis.
                const vector3df a = u.crossProduct(r).normalize();
                const vector3df q = a * std::sin(p.spinAngle * 0.5f);
                const f32 w = std::cos(p.spinAngle * 0.5f);
                const vector3df qr = q.crossProduct(r), qu = q.crossProduct(u);
                // Rotation by the quaternion (q, w) without building a matrix; the minus sign
                // makes it turn clockwise about a. At 90 degrees r goes from (-0.5, 0, 0) to (0,
                // 0.5, 0).
                r = r - qr * (2.f * w) + q.crossProduct(qr) * 2.f;
                u = u - qu * (2.f * w) + q.crossProduct(qu) * 2.f;
            }
            r *= p.size;
            u *= p.size;
            // Since right points along -x, an unspun particle of size 1 gets (0.5, 0.5), (0.5,
            // -0.5), (-0.5, -0.5) and (-0.5, 0.5), in step with the texture coordinates (0, 0),
            // (0, 1), (1, 1) and (1, 0).
            const vector3df corners[4] = {u - r, -r - u, r - u, r + u};
            for (int i = 0; i < 4; ++i, ++v)
            {
                v->position = p.position + corners[i];
                std::memcpy(v->uv, uv[i], 8);
                v->normal = normal;
                v->colour = p.color.color;
            }
        }
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the vertices as read, so the writes are not dropped as dead
        // stores or merged across iterations.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

} // namespace

// No ratio is computed here: the targets are judged by comparing the reported times of a system
// with those of its plain reference.
BENCHMARK(PlainUpdate);
BENCHMARK(SystemUpdate);
BENCHMARK(PlainBake);
BENCHMARK(BillboardBake);
BENCHMARK(ZNPSSystemUpdate);
BENCHMARK(ZNPSBillboardBake);
