// Render data: order and bounds of the live particles, and the billboard and
// mesh bakes read back from client memory.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "ParticleTestSupport.h"

namespace {

using namespace particle_test;
using core::vector3df;

// Places particles by hand in a system, then has it sort them, box them or bake them into a byte
// array that the test reads back. place() comes first because it runs init() and fills the list;
// matrices, axis flags and the output follow. update() is the step that sorts and computes the
// box, while getRenderData(0) writes vertices and reports the counts to draw. The expected corners
// and offsets rest on the billboard vertex of 36 bytes: position at 0, texture coordinates at 12,
// normal at 20, colour at 32.
constexpr u32 kStride = 12 + 8 + 12 + 4; // position, texture coordinates, normal, colour

// The stride has to match the vertex layout the system was made with: 36 bytes for the billboards,
// 24 for the meshes with position and normal. Vertex 9 of a billboard output starts at byte 324.
// Nothing checks the range, so enough output must be attached first.
vector3df positionAt(const RenderedSystem& r, u32 vertex, u32 stride = kStride)
{
    vector3df v;
    std::memcpy(&v.X, &r.output[std::size_t(vertex) * stride], 12);
    return v;
}

// Compares with a tolerance because the baked corners pass through sines and cosines of a rounded
// quarter turn.
void expectNear(const vector3df& a, const vector3df& b, const char* what)
{
    EXPECT_NEAR(a.X, b.X, 1e-5f) << what;
    EXPECT_NEAR(a.Y, b.Y, 1e-5f) << what;
    EXPECT_NEAR(a.Z, b.Z, 1e-5f) << what;
}

// A system with particles placed by hand, bypassing births.
void place(RenderedSystem& r, std::initializer_list<SParticle> particles)
{
    // With a rate of 0 an update adds nothing to the placed particles, so the counts and the order
    // stay predictable.
    r.system->setParameter("BirthRate", 0.f);
    r.system->setParameter("MaxParticles", s32(16));
    r.system->init();
    // Filled after init(), so that setting up the system cannot disturb the placed list.
    r.system->particles.assign(particles.begin(), particles.end());
}

SParticle particleAt(const vector3df& position, f32 size = 1.f)
{
    SParticle p;
    p.position = position;
    p.size = size;
    p.baseSize = size;
    // Far longer than the single step of 1 the tests take, so no particle expires during an
    // update.
    p.life = 100.f;
    return p;
}

TEST(ParticleRenderData, NoParticlesLeavesAnEmptyBoxAndNothingToDraw)
{
    RenderedSystem r;
    place(r, {});
    r.attachOutput(4);
    r.system->update(1.f);
    const auto& box = *r.system->getParameterAs<core::aabbox3d<f32>>("BBox");
    // The minimum lies above the maximum, which marks a box that holds nothing; its extent must
    // not be used as a size.
    EXPECT_EQ(box.MinEdge, vector3df(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_EQ(box.MaxEdge, vector3df(-FLT_MAX, -FLT_MAX, -FLT_MAX));
    ps::SParticleRenderData* data = r.system->getRenderData(0);
    EXPECT_EQ(data->vertexStreams->getVertexCount(), 0u);
    EXPECT_EQ(data->primitiveStream.IndexCount, 0u);
    EXPECT_EQ(data->primitiveStream.IndexType, video::EIT_16BIT);
    EXPECT_EQ(r.output[0], 0xEE) << "nothing written";
    // The size needed follows MaxParticles and not the live count: 16 particles of 4 vertices of
    // 36 bytes make 2304 bytes even with none alive.
    EXPECT_EQ(r.system->getRenderBufferSizeNeeded(), 16u * 4u * kStride);
}

TEST(ParticleRenderData, SortsFarToNearFromTheCameraPosition)
{
    // A camera at (10, 0, 0) turned a quarter about y: its view matrix has
    // t = -R e, far from e itself.
    core::CMatrix4<f32> rotation;
    rotation.setRotationDegrees(vector3df(0, 90, 0));
    const vector3df eye(10, 0, 0);
    vector3df t = eye;
    // t becomes R e, which lies on the z axis, so code that took the matrix's translation for the
    // eye would sort from the wrong point.
    rotation.rotateVect(t);
    core::CMatrix4<f32> view = rotation;
    view.setTranslation(-t);

    RenderedSystem r;
    // The distances from the eye are 1, 30, 4 and 2, so the order from far to near is the second,
    // third, fourth and first particle.
    place(r, {particleAt({9, 0, 0}), particleAt({-20, 0, 0}), particleAt({10, 0, 4}), particleAt({10, 0, -2})});
    r.system->setParameter("ViewMatrix", view);
    r.system->update(1.f);
    std::vector<f32> xs;
    std::vector<f32> zs;
    for (const SParticle& p : r.system->particles)
    {
        xs.push_back(p.position.X);
        zs.push_back(p.position.Z);
    }
    EXPECT_EQ(xs, (std::vector<f32>{-20, 10, 10, 9}));
    // Two particles share x = 10, and only z shows that the one at distance 4 comes before the one
    // at distance 2.
    EXPECT_EQ(zs, (std::vector<f32>{0, 4, -2, 0}));
    EXPECT_FLOAT_EQ(r.system->particles.back().sortKey, 1.f);
}

TEST(ParticleRenderData, LocalSpaceBoxMovesByTheTranslationOnly)
{
    core::CMatrix4<f32> world;
    world.setRotationDegrees(vector3df(0, 0, 90));
    world.setTranslation(vector3df(100, 0, 0));
    RenderedSystem r;
    place(r, {particleAt({1, 2, 3}, 2.f), particleAt({-1, 0, 0}, 2.f)});
    // The system keeps a pointer, so the matrix must outlive its use; it is declared before the
    // system for that reason.
    r.system->worldMatrix = &world;
    r.system->localSpace = true;
    r.system->update(1.f);
    const auto& box = *r.system->getParameterAs<core::aabbox3d<f32>>("BBox");
    // Each particle reaches half its size, 1, around its centre, so x spans -2 to 2 and then moves
    // by 100. Had the quarter turn been applied, x would come from the y range -1 to 3 and would
    // not be centred on 100.
    EXPECT_EQ(box.MinEdge, vector3df(98, -1, -1));
    EXPECT_EQ(box.MaxEdge, vector3df(102, 3, 4));

    // Without a world matrix the box stays where the particles are.
    RenderedSystem bare;
    place(bare, {particleAt({1, 2, 3}, 2.f)});
    bare.system->localSpace = true;
    bare.system->update(1.f);
    EXPECT_EQ(bare.system->getParameterAs<core::aabbox3d<f32>>("BBox")->MinEdge, vector3df(0, 1, 2));
}

TEST(ParticleBake, BillboardsWriteCornersTexCoordsNormalsAndColours)
{
    RenderedSystem r;
    SParticle p = particleAt({5, 6, 7}, 2.f);
    p.color = video::SColor(0x11223344u);
    place(r, {p, particleAt({0, 0, 0})});
    r.attachOutput(2);
    ps::SParticleRenderData* data = r.system->getRenderData(0);
    EXPECT_EQ(data->vertexStreams->getVertexCount(), 8u);
    EXPECT_EQ(data->primitiveStream.VertexEnd, 8u);
    EXPECT_EQ(data->primitiveStream.IndexCount, 12u);

    // Identity view: camera up (0, 1, 0), view normal (0, 0, -1); the camera
    // facing right axis is C x D.
    const vector3df right(-1, 0, 0), up(0, 1, 0);
    // A camera facing quad reaches half the size along each axis, so size 2 gives offsets of 1.
    // Corner 0 is (5, 6, 7) + (1, 1, 0) = (6, 7, 7), and corner 2 lies opposite at (4, 5, 7).
    const vector3df corners[4] = {up - right, -right - up, right - up, right + up};
    const f32 tex[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (u32 i = 0; i < 4; ++i)
    {
        const u8* vertex = &r.output[i * kStride];
        expectNear(positionAt(r, i), vector3df(5, 6, 7) + corners[i], "corner");
        f32 uv[2];
        std::memcpy(uv, vertex + 12, 8);
        EXPECT_EQ(uv[0], tex[i][0]);
        EXPECT_EQ(uv[1], tex[i][1]);
        vector3df normal;
        std::memcpy(&normal.X, vertex + 20, 12);
        EXPECT_EQ(normal, vector3df(0, 0, -1));
        u32 colour;
        std::memcpy(&colour, vertex + 32, 4);
        EXPECT_EQ(colour, 0x11223344u);
    }
}

TEST(ParticleBake, FixedAxesSpinAndVelocityAlignment)
{
    // One spin or alignment setup with the half edges it should give; the corners are sums and
    // differences of right and up.
    struct Case
    {
        const char* name;
        f32 spinAngle;
        f32 spinAxisX;
        vector3df velocity;
        bool align;
        vector3df right; // the turned axes times the size (2)
        vector3df up;
    };
    const f32 quarter = 3.14159265f / 2.f;
    // A zero velocity has no direction to align to, so both axes vanish. For (0, 3, 0) only the
    // direction counts: up has length 1, not 3.
    const Case cases[] = {
        {"fixed axes keep their length: the edge equals the size", 0.f, 0.f, {0, 0, 0}, false, {1, 0, 0}, {0, 1, 0}},
        {"a quarter turn", quarter, 0.f, {0, 0, 0}, false, {0, 1, 0}, {-1, 0, 0}},
        {"reversed with the spin axis' x above 0", quarter, 1.f, {0, 0, 0}, false, {0, -1, 0}, {1, 0, 0}},
        {"no velocity collapses an aligned quad", 0.f, 0.f, {0, 0, 0}, true, {0, 0, 0}, {0, 0, 0}},
        {"aligned with its velocity", 0.f, 0.f, {0, 3, 0}, true, {-1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        RenderedSystem r;
        SParticle p = particleAt({0, 0, 0}, 2.f);
        p.spinAngle = c.spinAngle;
        p.spinAxis = vector3df(c.spinAxisX, 0, 0);
        p.velocity = c.velocity;
        place(r, {p});
        r.system->useFixedRightAxis = true;
        r.system->useFixedUpAxis = true;
        r.system->alignUpToVelocity = c.align;
        r.attachOutput(1);
        r.system->getRenderData(0);
        // The particle sits at the origin, so a baked position is the corner offset itself. For
        // the quarter turn it is (-1, 0, 0) - (0, 1, 0) = (-1, -1, 0).
        expectNear(positionAt(r, 0), c.up - c.right, c.name);
        expectNear(positionAt(r, 2), c.right - c.up, c.name);
    }
}

TEST(ParticleBake, BillboardsLeaveFurtherTemplateVerticesAsCopied)
{
    std::vector<vector3df> five = unitQuad();
    five.push_back(vector3df(9, 9, 9));
    RenderedSystem r(true, kQuadMask, five);
    place(r, {particleAt({1, 1, 1}), particleAt({2, 2, 2})});
    r.attachOutput(2);
    ps::SParticleRenderData* data = r.system->getRenderData(0);
    EXPECT_EQ(data->vertexStreams->getVertexCount(), 10u);
    // Each particle takes five vertices, so the extra ones are 4 and 9. They keep (9, 9, 9) with
    // no particle position added.
    EXPECT_EQ(positionAt(r, 4), vector3df(9, 9, 9));
    EXPECT_EQ(positionAt(r, 9), vector3df(9, 9, 9));
}

TEST(ParticleBake, OnlyAsManyParticlesAsTheOutputHolds)
{
    RenderedSystem r;
    place(r, {particleAt({1, 1, 1}), particleAt({2, 2, 2}), particleAt({3, 3, 3})});
    r.attachOutput(2);
    ps::SParticleRenderData* data = r.system->getRenderData(0);
    // Three billboards would need 432 bytes where two take 288, so the bake must stop at the room
    // it has and report only what it wrote.
    EXPECT_EQ(data->vertexStreams->getVertexCount(), 8u);
    EXPECT_EQ(data->primitiveStream.IndexCount, 12u);
}

TEST(ParticleBake, MeshParticlesTurnTowardsTheirVelocity)
{
    const u32 mask = (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL);
    // The template vertices are the unit axes, so each baked position shows directly where one
    // axis was turned.
    RenderedSystem r(false, mask, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}});
    SParticle p = particleAt({5, 0, 0}, 2.f);
    p.velocity = vector3df(3, 0, 0);
    place(r, {p});
    r.attachOutput(1);
    r.system->getRenderData(0);
    const u32 stride = 24;
    // The Z axis turns onto the velocity; no world matrix reads as identity.
    expectNear(positionAt(r, 0, stride), vector3df(7, 0, 0), "z onto x");
    expectNear(positionAt(r, 1, stride), vector3df(5, 0, -2), "x onto -z");
    expectNear(positionAt(r, 2, stride), vector3df(5, 2, 0), "y stays");

    // A quarter spin about -z turns x onto -y; a velocity along z turns nothing.
    RenderedSystem spun(false, mask, {{1, 0, 0}});
    SParticle q = particleAt({0, 0, 0}, 1.f);
    q.velocity = vector3df(0, 0, 1);
    q.spinAngle = 3.14159265f / 2.f;
    q.spinAxis = vector3df(0, 0, -1);
    place(spun, {q});
    spun.attachOutput(1);
    spun.system->getRenderData(0);
    expectNear(positionAt(spun, 0, stride), vector3df(0, -1, 0), "spun");
}

TEST(ParticleRenderData, AnExternalBufferBecomesTheOutputsClientData)
{
    RenderedSystem r;
    place(r, {particleAt({1, 1, 1})});
    r.attachOutput(1);
    // A null pointer is ignored whatever size comes with it, and the output attached before stays
    // in place.
    r.system->setRenderBuffer(nullptr, 64);
    EXPECT_EQ(r.outputBuffer->getData(), r.output.data());
    std::vector<u8> memory(4 * kStride);
    // The buffer points at this memory without copying it, so the vector must stay alive and keep
    // its storage while the system bakes.
    r.system->setRenderBuffer(memory.data(), memory.size());
    EXPECT_EQ(r.outputBuffer->getData(), memory.data());
    EXPECT_EQ(r.outputBuffer->getSize(), memory.size());
    EXPECT_FALSE(*r.system->getParameterAs<bool>("AllocateBuffer"));
    r.system->getRenderData(0);
    vector3df first;
    std::memcpy(&first.X, memory.data(), 12);
    // The vector starts as zeros, and the first corner of the particle at (1, 1, 1) is (1.5, 1.5,
    // 1), so a non-zero position shows that the bake went to the new memory.
    EXPECT_NE(first, vector3df(0, 0, 0));
}

} // namespace
