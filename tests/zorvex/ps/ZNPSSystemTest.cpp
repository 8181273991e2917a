// The newer particle kind composed into billboard and mesh systems: its
// named settings, the update's invariants, the full-size box and the bakes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "ParticleTestSupport.h"

namespace {

using namespace particle_test;
using core::vector3df;
using ps::ZNPSParticle;
using Rendered = BasicRenderedSystem<ZNPSParticle>;

// Runs the whole chain from named settings to vertex bytes. Particles come either from real
// births, under a busy configuration, or from place(), which puts them in by hand so that every
// expected number can be worked out on paper. update() then ages, sizes and sorts them and
// refreshes the box, and getRenderData() bakes them into the attached output, which the tests read
// back byte by byte. The stride used for reading has to match the vertex attributes that the
// fixture was built with.
constexpr f32 kPi = 3.1415927f;
constexpr u32 kStride = 12 + 8 + 12 + 4; // position, texture coordinates, normal, colour

vector3df positionAt(const Rendered& r, u32 vertex, u32 stride = kStride)
{
    vector3df v;
    // Copies three floats at once into X, Y and Z, which lie next to each other. The buffer is
    // plain bytes, so copying also avoids any demand on alignment.
    std::memcpy(&v.X, &r.output[std::size_t(vertex) * stride], 12);
    return v;
}

void expectNear(const vector3df& a, const vector3df& b, const std::string& what)
{
    EXPECT_NEAR(a.X, b.X, 1e-5f) << what;
    EXPECT_NEAR(a.Y, b.Y, 1e-5f) << what;
    EXPECT_NEAR(a.Z, b.Z, 1e-5f) << what;
}

// Particles placed by hand, bypassing births; they keep still and live.
void place(Rendered& r, std::initializer_list<ZNPSParticle> particles)
{
    // Without births, only the given particles are in the list. The cap of 16 matters too, because
    // an update cuts the list down to the cap.
    r.system->setParameter("BirthRate", 0.f);
    r.system->setParameter("MaxParticles", s32(16));
    // The default scale is zero, and the sizes that an update works out would then be zero as
    // well.
    r.system->setParameter("SizeScale", vector3df(1, 1, 1));
    r.system->init();
    // The list is filled after init(), so the clock has restarted and the next update counts from
    // 0.
    r.system->particles.assign(particles.begin(), particles.end());
}

ZNPSParticle particleAt(const vector3df& position, const vector3df& size)
{
    ZNPSParticle p;
    p.position = position;
    p.size = size;
    // An update works the size out again from the base size, so both are set alike to make the
    // size last.
    p.baseSize = size;
    // The default life of 0 would end the particle in its first update.
    p.life = 100.f;
    return p;
}

// Refers to the system's own storage, so each call sees the box that the latest update left.
const core::aabbox3d<f32>& box(Rendered& r) { return *r.system->getParameterAs<core::aabbox3d<f32>>("BBox"); }

TEST(ZNPSSystem, EveryNameAnswersItsDefault)
{
    for (bool billboard : {true, false})
    {
        Rendered r(billboard);
        auto& s = *r.system;
        const char* names[] = {
            "AnimationDatabase", "BirthRate", "BirthRateVariation", "MaxParticlesVariation", "MaxParticles",
            "TargetSize", "SizeVariation", "SizeScale", "SizeScaleTrack", "SizeScaleOverLife",
            "TextureTransformTrack", "DiffuseColorTrack", "AnimKeyMappingType", "AnimOffset", "AnimOffsetVariation",
            "AnimLength", "AnimLengthVariation", "AnimScaleMultiplier", "AnimScaleMultiplierVariation",
            "TintStrength", "TintColor", "Visibility", "RandomColor", "TextureSubDiviseH", "TextureSubDiviseV",
            "TextureSubDiviseRandomPick", "FlipU", "FlipV", "EmitterType", "RadiusLength", "Width", "Height",
            "Direction", "DirectionVariation", "SpeedScale", "MotionRandom", "MotionRandomVariation",
            "MotionRandomScale", "SpeedScaleOverLife", "MotionRandomScaleOverLife", "Speed", "SpeedVariation",
            "SpinTime", "SpinVariation", "SpinPhase", "SpinPhaseVariation", "SpinAxis", "SpinAxisVariation",
            "SpinAxisInLocalSpace", "StartAngleType", "SpinKeepAlignedToMotion", "ViewRotMatrix", "SpinPivotPoint",
            "SpinScale", "SpinScaleOverLife", "AlignUpToVelocity", "KeepAlignUpToVelocity", "UpVector", "Life",
            "LifeVariation", "AllocateBuffer", "RenderMesh", "OutIndexBuffer", "RenderMaterial", "RenderBuffer",
            "RBufferSizeNeeded", "ViewMatrix", "BBox"};
        // Guards the list itself, so that the count compared below cannot drift away from the
        // names tested.
        ASSERT_EQ(std::size(names), 68u);
        // The owner's test set-up wrote "RenderMesh" and "RenderMaterial" only.
        EXPECT_EQ(s.getParameterCount(), 68u) << "no name shadows another";
        for (const char* name : names)
            EXPECT_NE(s.getParameter(name), nullptr) << name;
        // The same count after the lookups shows that asking for a name does not add one.
        EXPECT_EQ(s.getParameterCount(), 68u);

        const vector3df zero(0, 0, 0);
        for (const char* name : {"BirthRate", "AnimScaleMultiplier"})
            EXPECT_EQ(*s.getParameterAs<f32>(name), 1.f) << name;
        for (const char* name : {"RadiusLength", "Width", "Height"})
            EXPECT_EQ(*s.getParameterAs<f32>(name), 2.f) << name;
        for (const char* name : {"BirthRateVariation", "Life", "Speed", "SpinTime", "MotionRandom", "SpeedScale",
                                 "MotionRandomScale", "SpinScale", "AnimOffset"})
            EXPECT_EQ(*s.getParameterAs<f32>(name), 0.f) << name;
        for (const char* name : {"MaxParticles", "AnimKeyMappingType", "TextureSubDiviseH", "TextureSubDiviseV"})
            EXPECT_EQ(*s.getParameterAs<s32>(name), 1) << name;
        for (const char* name : {"MaxParticlesVariation", "RandomColor", "FlipU", "StartAngleType",
                                 "SizeScaleOverLife", "SpeedScaleOverLife", "AlignUpToVelocity", "EmitterType"})
            EXPECT_EQ(*s.getParameterAs<s32>(name), 0) << name;
        for (const char* name : {"TargetSize", "SizeScale", "Direction", "SpinAxis", "SpinPivotPoint", "UpVector"})
            EXPECT_EQ(*s.getParameterAs<vector3df>(name), zero) << name;
        // These three names were read as plain floats above and are read here as float and track
        // together: one storage answers both types.
        for (const char* name : {"SpeedScale", "MotionRandomScale", "SpinScale"})
            EXPECT_EQ(s.getParameterAs<ps::SFloatOrTrack>(name)->track, nullptr) << name;
        EXPECT_EQ(*s.getParameterAs<const ps::IParticleTrack*>("SizeScaleTrack"), nullptr);
        EXPECT_TRUE(s.getParameterAs<core::CMatrix4<f32>>("ViewRotMatrix")->isIdentity());
        EXPECT_EQ(s.getParameterAs<core::aabbox3d<f32>>("BBox")->MinEdge, vector3df(-1, -1, -1));
        EXPECT_TRUE(*s.getParameterAs<bool>("AllocateBuffer"));
    }
}

// A busy system: varied births, random walk, spin, forces of nothing.
void configureBusy(ps::IParticleSystem<ZNPSParticle>& s)
{
    s.setParameter("BirthRate", 60.f);
    s.setParameter("BirthRateVariation", 30.f);
    s.setParameter("MaxParticles", s32(120));
    // The cap ends up within 20 of 120, and the same seed gives both systems the same one.
    s.setParameter("MaxParticlesVariation", s32(20));
    s.setParameter("Life", 1.2f);
    s.setParameter("LifeVariation", 1.f);
    s.setParameter("TargetSize", vector3df(1, 2, 0));
    s.setParameter("SizeVariation", vector3df(0.5f, 0.5f, 0));
    s.setParameter("SizeScale", vector3df(1, 1, 1));
    s.setParameter("Direction", vector3df(0, 1, 0));
    s.setParameter("DirectionVariation", vector3df(0.3f, 0, 0.3f));
    s.setParameter("Speed", 3.f);
    s.setParameter("SpeedVariation", 1.f);
    // This scale and the ones for the random walk and the spin default to 0, which would hold the
    // particles still whatever speed or rate is set.
    s.setParameter("SpeedScale", 1.f);
    s.setParameter("MotionRandom", 2.f);
    s.setParameter("MotionRandomScale", 1.f);
    s.setParameter("SpinTime", 45.f);
    s.setParameter("SpinVariation", 10.f);
    s.setParameter("SpinScale", 1.f);
    s.setParameter("SpinPivotPoint", vector3df(0.2f, 0.1f, 0));
    s.setParameter("TextureSubDiviseH", s32(4));
    s.setParameter("TextureSubDiviseV", s32(4));
    core::CMatrix4<f32> view;
    // The offset in depth gives the particles distinct distances from the viewer, so the sort has
    // something to order.
    view.setTranslation(vector3df(1, -2, 8));
    s.setParameter("ViewMatrix", view);
}

TEST(ZNPSSystem, UpdatesKeepLiveAgesAndFarToNearOrder)
{
    Rendered billboard(true);
    Rendered mesh(false, (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL));
    // Both systems point at this one matrix, so it has to stay in place for the whole test.
    const core::CMatrix4<f32> world;
    for (Rendered* r : {&billboard, &mesh})
    {
        configureBusy(*r->system);
        r->system->worldMatrix = &world;
        r->system->init();
    }
    // The list includes a repeated time (0.9, a step of zero length) and a step back from 2 to
    // 0.5, which restarts the system. The checks have to hold after these too.
    const f32 times[] = {0.1f, 0.13f, 0.4f, 0.9f, 0.9f, 1.7f, 2.f, 0.5f, 0.8f, 3.f};
    std::size_t most = 0;
    for (f32 t : times)
    {
        billboard.system->update(t);
        mesh.system->update(t);
        const auto& particles = billboard.system->particles;
        most = std::max(most, particles.size());
        for (std::size_t i = 0; i < particles.size(); ++i)
        {
            EXPECT_GE(particles[i].age, 0.f) << t;
            EXPECT_LT(particles[i].age, particles[i].life) << t;
            if (i > 0) {
                // A larger key means farther away, so keys may stay equal or fall along the list
                // but not rise.
                EXPECT_GE(particles[i - 1].sortKey, particles[i].sortKey) << t;
            }
        }
        // The compositions differ only in their bakers.
        const auto& other = mesh.system->particles;
        ASSERT_EQ(other.size(), particles.size()) << t;
        for (std::size_t i = 0; i < particles.size(); ++i)
            EXPECT_EQ(std::memcmp(&particles[i], &other[i], sizeof(ZNPSParticle)), 0) << t << " #" << i;
    }
    // Guards against a test that passes because the lists were empty or nearly so.
    EXPECT_GT(most, 20u);
}

TEST(ZNPSRenderData, FullSizeBoxSortKeyAndLocalShift)
{
    core::CMatrix4<f32> view;
    view.setTranslation(vector3df(0, 0, 10));
    Rendered r;
    place(r, {});
    r.system->setParameter("ViewMatrix", view);
    r.system->update(1.f);
    // With no particles the box stays inside out, smallest corner at the largest float and the
    // reverse. From that start, the first point added sets both corners.
    EXPECT_EQ(box(r).MinEdge, vector3df(FLT_MAX, FLT_MAX, FLT_MAX));
    EXPECT_EQ(box(r).MaxEdge, vector3df(-FLT_MAX, -FLT_MAX, -FLT_MAX));

    place(r, {particleAt({0, 0, 0}, {2, 1, 0})});
    r.system->update(1.f);
    // The view moves the particle at the origin to a depth of 10, and the key is the square, 100.
    EXPECT_EQ(r.system->particles[0].sortKey, 100.f);
    // The box reaches the full size to each side and not half of it: 2 in X gives -2 to 2.
    EXPECT_EQ(box(r).MinEdge, vector3df(-2, -1, 0));
    EXPECT_EQ(box(r).MaxEdge, vector3df(2, 1, 0));

    core::CMatrix4<f32> world;
    world.setTranslation(vector3df(5, 0, 0));
    r.system->worldMatrix = &world;
    r.system->localSpace = true;
    r.system->update(2.f);
    // In local space the world's shift of 5 is added to the box: -2 + 5 = 3 and 2 + 5 = 7.
    EXPECT_EQ(box(r).MinEdge, vector3df(3, -1, 0));
    EXPECT_EQ(box(r).MaxEdge, vector3df(7, 1, 0));

    // A depth reaches both ways.
    r.system->localSpace = false;
    // Writing the base size alone is enough, although size still holds (2, 1, 0) at this point.
    r.system->particles[0].baseSize = vector3df(1, 1, 3);
    r.system->update(3.f);
    EXPECT_EQ(box(r).MinEdge, vector3df(-1, -1, -3));
    EXPECT_EQ(box(r).MaxEdge, vector3df(1, 1, 3));
}

TEST(ZNPSRenderData, BufferSizeFollowsTheVariedCap)
{
    Rendered r;
    r.system->setParameter("MaxParticles", s32(50));
    r.system->init();
    // Four vertices of 36 bytes for each of 50 particles make 7200 bytes.
    EXPECT_EQ(r.system->getRenderBufferSizeNeeded(), 50u * 4u * kStride);

    r.system->setParameter("MaxParticlesVariation", s32(10));
    r.system->init();
    // The cap is read after init(), which has already written the varied value back, so the size
    // must be based on that and not on 50.
    EXPECT_EQ(r.system->getRenderBufferSizeNeeded(),
              u32(*r.system->getParameterAs<s32>("MaxParticles")) * 4u * kStride);
}

TEST(ZNPSBake, BillboardsTakeTheirCellSizePerAxisAndPivot)
{
    struct Case
    {
        const char* name;
        f32 spinAngle;
        vector3df corner0; // position + turned pivot + U - R
        vector3df corner2; // position + turned pivot + R - U
    };
    // Fixed half-axes R (0.5, 0, 0) and U (0, 0.5, 0); size (2, 4); pivot
    // (0.5, 0.25) gives the offset 2 (0.5 R + 0.25 U) = (0.5, 0.25, 0).
    const Case cases[] = {
        {"unspun", 0.f, {0.5f - 1.f, 0.25f + 2.f, 0}, {0.5f + 1.f, 0.25f - 2.f, 0}},
        // A quarter turn: R onto (0, 0.5), U onto (-0.5, 0), the offset with them.
        {"a quarter turn", kPi / 2.f, {-0.25f - 2.f, 0.5f - 1.f, 0}, {-0.25f + 2.f, 0.5f + 1.f, 0}},
    };
    for (const Case& c : cases)
    {
        Rendered r;
        // The size's Z of 9 and the pivot's Z of 7 must not matter for a flat quad: the expected
        // corners have Z 0 relative to the position.
        ZNPSParticle p = particleAt({10, 0, 0}, {2, 4, 9});
        p.pivot = vector3df(0.5f, 0.25f, 7.f);
        p.spinAngle = c.spinAngle;
        p.color = video::SColor(0x11223344u);
        const f32 rect[4] = {0.25f, 0.5f, 0.75f, 1.f};
        std::memcpy(p.texCoordRect, rect, sizeof(rect));
        place(r, {p});
        // With both axes fixed the quad does not depend on a view, which makes the corners
        // predictable.
        r.system->useFixedRightAxis = true;
        r.system->useFixedUpAxis = true;
        r.attachOutput(1);
        ps::SParticleRenderData* data = r.system->getRenderData(0);
        EXPECT_EQ(data->vertexStreams->getVertexCount(), 4u);
        // Unspun, R x 2 is (1, 0, 0) and U x 4 is (0, 2, 0). Corner 0 is then the offset (0.5,
        // 0.25) plus (-1, 2), and corner 2 is the opposite one, so the two together fix the size
        // and the centre.
        expectNear(positionAt(r, 0), vector3df(10, 0, 0) + c.corner0, c.name);
        expectNear(positionAt(r, 2), vector3df(10, 0, 0) + c.corner2, c.name);

        // The vertices run round the quad: U start with V start, U start with V end, U end with V
        // end, U end with V start.
        const f32 uv[4][2] = {{0.25f, 0.5f}, {0.25f, 1.f}, {0.75f, 1.f}, {0.75f, 0.5f}};
        for (u32 i = 0; i < 4; ++i)
        {
            f32 written[2];
            // Texture coordinates follow the 12 bytes of position. The colour sits at 12 + 8 + 12
            // = 32, after the normal.
            std::memcpy(written, &r.output[i * kStride + 12], 8);
            EXPECT_EQ(written[0], uv[i][0]) << i;
            EXPECT_EQ(written[1], uv[i][1]) << i;
            u32 colour;
            std::memcpy(&colour, &r.output[i * kStride + 32], 4);
            EXPECT_EQ(colour, 0x11223344u);
        }
    }
}

TEST(ZNPSBake, MeshParticlesScaleAboutThePivotSpinAndAlign)
{
    struct Case
    {
        const char* name;
        f32 spinAngle;
        vector3df spinAxis;
        s32 alignUp;
        s32 keepAlignUp;
        vector3df vertex; // the baked template vertex (1, 0, 0) or (0, 1, 0) below
    };
    // The order matters: the template vertex is scaled, the pivot is taken off, then the result is
    // turned, and the position is added last.
    const Case cases[] = {
        // (1,0,0) x size (2,3,4) - pivot (1,0,0) = (1,0,0); (0,1,0) -> (-1,3,0).
        {"scaled about the pivot", 0.f, {0, 0, 1}, 0, 0, {-1, 3, 0}},
        // A quarter turn about -z: (-1,3,0) -> (3,1,0).
        {"spun about the negated axis", kPi / 2.f, {0, 0, 1}, 0, 0, {3, 1, 0}},
        {"a negative angle does not spin", -kPi / 2.f, {0, 0, 1}, 0, 0, {-1, 3, 0}},
        // Up (0,1,0) turned onto the emission direction (1,0,0): (-1,3,0) -> (3,1,0).
        {"up onto the emission direction", 0.f, {0, 0, 1}, 1, 0, {3, 1, 0}},
        // Up onto the velocity (0,0,2): (-1,3,0) -> (-1,0,3).
        {"up onto the velocity", 0.f, {0, 0, 1}, 1, 1, {-1, 0, 3}},
    };
    const u32 mask = (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL);
    // Position and normal only, 12 bytes each, so the default billboard stride would read the
    // wrong places.
    const u32 stride = 24;
    for (const Case& c : cases)
    {
        Rendered r(false, mask, {{0, 1, 0}});
        r.system->setParameter("AlignUpToVelocity", c.alignUp);
        // The first flag turns the alignment on and this one picks the target: the current
        // velocity when set, the emission direction when not.
        r.system->setParameter("KeepAlignUpToVelocity", c.keepAlignUp);
        r.system->setParameter("UpVector", vector3df(0, 1, 0));
        ZNPSParticle p = particleAt({5, 5, 5}, {2, 3, 4});
        p.pivot = vector3df(1, 0, 0);
        p.spinAngle = c.spinAngle;
        p.spinAxis = c.spinAxis;
        p.emitDirection = vector3df(1, 0, 0);
        // The velocity points another way than the emission direction, so the result tells which
        // was used. Its length of 2 must not stretch the mesh.
        p.velocity = vector3df(0, 0, 2);
        place(r, {p});
        r.attachOutput(1);
        // Called for the bake that it runs. The vertices are read from the output and not from the
        // returned data.
        r.system->getRenderData(0);
        expectNear(positionAt(r, 0, stride), vector3df(5, 5, 5) + c.vertex, c.name);
    }
}

} // namespace
