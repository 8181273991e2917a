// The morphing mesh: normalised and relative blends of positions and
// normals, weight changes, targets that cannot take part, the preparation
// protocol with the driver, and morph controllers in constructed scenes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>

#include "ColladaSceneTestSupport.h"
#include "ColladaTestSupport.h"
#include "zorvex/collada/CColladaMeshSceneNode.h"
#include "zorvex/collada/CMorphingMesh.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/video/CDriverBinding.h"

using namespace zorvex;
using namespace zorvex::collada;
using namespace testsupport;
using namespace colladatest;
using Vec3 = std::array<f32, 3>;

namespace {

// Positions and normals of geometry g at vertex v.
Vec3 PositionOf(u32 g, u32 v) { return {f32(g * 100 + v), f32(g * 10) + 0.5f * f32(v), -f32(g) - f32(v)}; }
Vec3 NormalOf(u32 g, u32 v) { return {f32(g) + 1.f, f32(v) * 0.25f, -f32(g)}; }

// An interleaved mesh of geometry g: position, normal (optional) and a
// texture coordinate per vertex, one triangle-list group over vertices
// [first, first + count). Positions are scaled by `scale`.
BdaeMesh MorphMesh(u32 g, u32 vertices, bool normals = true, f32 scale = 1.f) {
    const u32 first = 0, count = vertices;
    BdaeMesh m;
    m.vertexCount = vertices;
    m.stride = normals ? 32 : 20;
    m.offsets = normals ? std::vector<u32>{0, 12, 24} : std::vector<u32>{0, 12};
    m.valueTypes = normals ? std::vector<u32>{6, 6, 6} : std::vector<u32>{6, 6};
    m.componentCounts = normals ? std::vector<u32>{3, 3, 2} : std::vector<u32>{3, 2};
    m.dequantisation.assign(m.offsets.size(), std::nullopt);
    m.vertexData.assign(std::size_t(vertices) * m.stride, 0);
    for (u32 v = 0; v < vertices; ++v) {
        std::uint8_t* at = m.vertexData.data() + std::size_t(v) * m.stride;
        Vec3 p = PositionOf(g, v);
        for (f32& c : p) c *= scale;
        const Vec3 n = NormalOf(g, v);
        const f32 uv[2] = {f32(v), f32(g)};
        std::memcpy(at, p.data(), 12);
        if (normals) std::memcpy(at + 12, n.data(), 12);
        std::memcpy(at + (normals ? 24 : 12), uv, 8);
    }
    BdaePrimitiveGroup group;
    group.streams = {0, std::int8_t(normals ? 1 : -1), -1, -1, std::int8_t(normals ? 2 : 1), -1, -1, -1, -1,
                     -1, -1, -1, -1, -1, -1, -1, -1, -1};
    group.firstVertex = first;
    group.lastVertex = first + count - 1;
    group.indexCount = 3;
    const std::uint16_t indices[3] = {std::uint16_t(first), std::uint16_t(first + 1), std::uint16_t(first + 2)};
    group.indices.assign(reinterpret_cast<const std::uint8_t*>(indices),
                         reinterpret_cast<const std::uint8_t*>(indices) + 6);
    m.groups = {group};
    m.box = {-1, -1, -1, f32(g), f32(g), f32(g)};
    return m;
}

// The same mesh with every attribute two bytes further into its vertex
// (floats off their 4-byte boundaries, as file data may be).
BdaeMesh Unaligned(BdaeMesh m) {
    std::vector<std::uint8_t> data;
    for (u32 v = 0; v < m.vertexCount; ++v) {
        data.insert(data.end(), {0, 0});
        data.insert(data.end(), m.vertexData.begin() + v * m.stride, m.vertexData.begin() + (v + 1) * m.stride);
    }
    m.vertexData = data;
    m.stride += 2;
    for (u32& offset : m.offsets) offset += 2;
    return m;
}

// Geometries "g0" (the base) to "g<n>" of `vertices` vertices and a morph
// controller "m-mesh-morpher" over them.
BdaeFile MorphFile(u32 targets, std::vector<f32> weights, u32 method = 0, u32 vertices = 4) {
    BdaeFile f;
    for (u32 g = 0; g <= targets; ++g) f.geometries.push_back({"g" + std::to_string(g), 0, -1, MorphMesh(g, vertices)});
    BdaeController c;
    c.kind = 1;
    c.id = "m-mesh-morpher";
    c.morphBase = "#g0";
    c.morphMethod = method;
    for (u32 k = 1; k <= targets; ++k) c.morphTargets.push_back(std::int32_t(k));
    c.morphWeights = std::move(weights);
    f.controllers = {c};
    return f;
}

// A one-target morph instanced by a node "car" of a scene.
BdaeFile MorphSceneFile() {
    BdaeFile f = MorphFile(1, {0.5f});
    f.materials = {{"mat"}};
    f.visualScenes = {{"scene", "Scene", {NodeRecord("car", {InstanceRecord(2, "#m-mesh-morpher", {0})})}}};
    f.sceneInstances = {InstanceRecord(6, "#scene")};
    return f;
}

// MorphFile(1, {0.5f}) with a second morph "outer" whose base is the first.
BdaeFile MorphOnMorphFile() {
    BdaeFile f = MorphFile(1, {0.5f});
    BdaeController outer;
    outer.kind = 1;
    outer.id = "outer";
    outer.morphBase = "#m-mesh-morpher";
    outer.morphTargets = {1};
    outer.morphWeights = {0.f};
    f.controllers.push_back(outer);
    return f;
}

struct MorphFixture : ManagerFixture {
    int files = 0;
    CColladaDatabase database;
    boost::intrusive_ptr<CMorphingMesh> mesh;

    // A material whose first pass reads the given attributes.
    boost::intrusive_ptr<video::CMaterial> material(u32 mask = (1u << video::EVA_POSITION) |
                                                               (1u << video::EVA_NORMAL) |
                                                               (1u << video::EVA_TEXCOORD0)) {
        return AttributeMaterial(driver.get(), mask);
    }
    CColladaDatabase open(const BdaeFile& file) {
        return CColladaDatabase(write("morph" + std::to_string(++files) + ".bdae", file).c_str(), nullptr);
    }
    // The morph of the file, its buffer 0 given a material and bound to
    // driver storage once (keepInClientMemory false).
    CMorphingMesh* build(const BdaeFile& file, bool keepInClientMemory = false) {
        database = open(file);
        mesh = dynamic_cast<CMorphingMesh*>(database.constructController("m-mesh-morpher", driver.get(), nullptr).get());
        if (!mesh) return nullptr;
        for (u32 i = 0; i < mesh->getMeshBufferCount(); ++i) mesh->setMaterial(i, material(), nullptr);
        mesh->initBuffers(driver.get(), keepInClientMemory);
        return mesh.get();
    }
    // The output's values of one attribute over the buffer's vertex range.
    std::vector<Vec3> output(u32 attribute, u32 i = 0) const {
        const auto buffer = mesh->getMeshBuffer(i);
        const video::CVertexStreams::SStream* s = buffer->getVertexStreams()->findStream(u16(attribute));
        std::vector<Vec3> values;
        if (!s->Buffer || !s->Buffer->getData()) return values;
        for (u32 v = buffer->getVertexStart(); v < buffer->getVertexEnd(); ++v) {
            Vec3 value;
            std::memcpy(value.data(), static_cast<const std::uint8_t*>(s->Buffer->getData()) + u32(s->Offset + v * s->Stride),
                        12);
            values.push_back(value);
        }
        return values;
    }
    // sum of weight_g * of(g, v) over the terms, for vertices [first, end).
    static std::vector<Vec3> blend(Vec3 (*of)(u32, u32), std::vector<std::pair<u32, f32>> terms, u32 first, u32 end) {
        std::vector<Vec3> values;
        for (u32 v = first; v < end; ++v) {
            Vec3 sum{0, 0, 0};
            for (const auto& [g, w] : terms)
                for (int c = 0; c < 3; ++c) sum[c] += w * of(g, v)[c];
            values.push_back(sum);
        }
        return values;
    }
};

void ExpectNear(const std::vector<Vec3>& actual, const std::vector<Vec3>& expected, const std::string& label) {
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (std::size_t v = 0; v < actual.size(); ++v)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[v][c], expected[v][c], 1e-3f) << label << " vertex " << v << "." << c;
}

} // namespace

// ---- blends -----------------------------------------------------------------------------------------

TEST_F(MorphFixture, BlendsPositionsAndNormalsByTheMethod) {
    struct Case {
        const char* label;
        u32 method;
        std::vector<f32> weights;
        std::vector<std::pair<u32, f32>> terms; // geometry, weight
        f32 baseWeight;
    };
    const Case cases[] = {
        {"normalised", 0, {0.25f, 0.5f}, {{0, 0.25f}, {1, 0.25f}, {2, 0.5f}}, 0.25f},
        {"normalised, one target at 1", 0, {1.f}, {{1, 1.f}}, 0.f},
        {"normalised, a zero target", 0, {0.f, 0.75f}, {{0, 0.25f}, {2, 0.75f}}, 0.25f},
        {"relative", 1, {0.5f, 2.f}, {{0, 1.f}, {1, 0.5f}, {2, 2.f}}, 1.f},
        {"relative, negative weight", 7, {-1.f}, {{0, 1.f}, {1, -1.f}}, 1.f},
    };
    for (const Case& c : cases) {
        ASSERT_NE(build(MorphFile(u32(c.weights.size()), c.weights, c.method)), nullptr) << c.label;
        EXPECT_EQ(mesh->isRelative(), c.method != 0) << c.label;
        EXPECT_EQ(mesh->onPrepareBufferForRendering(0, driver.get(), 0), u32(EBP_DRAW)) << c.label;
        ExpectNear(output(video::EVA_POSITION), blend(PositionOf, c.terms, 0, 4), c.label);
        ExpectNear(output(video::EVA_NORMAL), blend(NormalOf, c.terms, 0, 4), c.label);
        EXPECT_FLOAT_EQ(mesh->getTargetWeight(0), c.baseWeight) << c.label;
    }
}

TEST_F(MorphFixture, UnalignedFileDataBlends) {
    BdaeFile f = MorphFile(2, {0.25f, 1.f}, 1);
    f.geometries[1].mesh = Unaligned(*f.geometries[1].mesh);
    f.geometries[2].mesh = Unaligned(*f.geometries[2].mesh);
    ASSERT_NE(build(f), nullptr);
    mesh->onPrepareBufferForRendering(0, driver.get(), 0);
    ExpectNear(output(video::EVA_POSITION), blend(PositionOf, {{0, 1.f}, {1, 0.25f}, {2, 1.f}}, 0, 4), "positions");
    ExpectNear(output(video::EVA_NORMAL), blend(NormalOf, {{0, 1.f}, {1, 0.25f}, {2, 1.f}}, 0, 4), "normals");
}

TEST_F(MorphFixture, AWeightOfOneCopiesTheTarget) {
    ASSERT_NE(build(MorphFile(1, {1.f})), nullptr);
    mesh->onPrepareBufferForRendering(0, driver.get(), 0);
    const std::vector<Vec3> positions = output(video::EVA_POSITION);
    ASSERT_EQ(positions.size(), 4u);
    for (u32 v = 0; v < 4; ++v) EXPECT_EQ(positions[v], PositionOf(1, v)); // bit for bit
}

TEST_F(MorphFixture, OnlyANegligibleFirstWeightIsLeftOut) {
    // Normalised weights summing to 1 - 2^-24: the base's weight 2^-24 is
    // below the start threshold, so the blend starts at target 1 and the
    // (huge) base positions do not show.
    BdaeFile f = MorphFile(2, {0.5f, 0.5f - 0x1p-24f});
    f.geometries[0].mesh = MorphMesh(0, 4, true, 1e7f);
    ASSERT_NE(build(f), nullptr);
    mesh->onPrepareBufferForRendering(0, driver.get(), 0);
    EXPECT_EQ(mesh->getTargetWeight(0), 0x1p-24f);
    ExpectNear(output(video::EVA_POSITION), blend(PositionOf, {{1, 0.5f}, {2, 0.5f - 0x1p-24f}}, 0, 4), "no base");

    // A later target counts however small its weight.
    f = MorphFile(1, {1e-7f}, 1);
    f.geometries[1].mesh = MorphMesh(1, 4, true, 1e7f);
    ASSERT_NE(build(f), nullptr);
    mesh->onPrepareBufferForRendering(0, driver.get(), 0);
    ExpectNear(output(video::EVA_POSITION), blend(PositionOf, {{0, 1.f}, {1, 1.f}}, 0, 4), "tiny later target");
}

TEST_F(MorphFixture, OtherAttributesAndIndicesComeFromTheBase) {
    ASSERT_NE(build(MorphFile(1, {0.5f})), nullptr);
    const auto base = mesh->getTarget(0).mesh->getMeshBuffer(0);
    const auto out = mesh->getMeshBuffer(0);
    ASSERT_TRUE(base && out);
    EXPECT_NE(out, base);
    EXPECT_EQ(out->getPrimitiveStream().IndexBuffer, base->getPrimitiveStream().IndexBuffer);
    EXPECT_EQ(out->getPrimitiveStream().IndexCount, base->getPrimitiveStream().IndexCount);
    EXPECT_EQ(out->getVertexEnd(), base->getVertexEnd());
    EXPECT_EQ(out->getFlag(), scene::CMeshBuffer::FLAG_DYNAMIC);
    const auto* texCoord = out->getVertexStreams()->findStream(u16(video::EVA_TEXCOORD0));
    const auto* baseTexCoord = base->getVertexStreams()->findStream(u16(video::EVA_TEXCOORD0));
    EXPECT_EQ(texCoord->Buffer, baseTexCoord->Buffer);
    EXPECT_EQ(texCoord->Offset, baseTexCoord->Offset);
    EXPECT_EQ(texCoord->Stride, baseTexCoord->Stride);
    EXPECT_EQ(out->getVertexStreams()->getVertexCount(), 4u);
    // Positions live in the driver's storage, not in the base's buffer.
    EXPECT_NE(out->getVertexStreams()->findStream(u16(video::EVA_POSITION))->Buffer,
              base->getVertexStreams()->findStream(u16(video::EVA_POSITION))->Buffer);
    // Materials go to the base too; the box is the base's.
    EXPECT_EQ(mesh->getTarget(0).mesh->getMaterial(0), mesh->getMaterial(0));
    EXPECT_EQ(mesh->getBoundingBox().MaxEdge.X, 0.f);
    EXPECT_EQ(mesh->getMeshKind(), 1u);
    EXPECT_EQ(mesh->clone(), nullptr);
}

TEST_F(MorphFixture, BlendCoversTheGroupsVertexRangeOnly) {
    BdaeFile f = MorphFile(1, {0.5f}, 0, 8);
    for (BdaeGeometry& g : f.geometries) {
        BdaePrimitiveGroup& group = g.mesh->groups[0];
        group.firstVertex = 3;
        group.lastVertex = 6;
        // The indices stay inside the range the group draws.
        for (std::size_t at = 0; at + 1 < group.indices.size(); at += 2) {
            std::uint16_t index;
            std::memcpy(&index, &group.indices[at], 2);
            index = std::uint16_t(3 + index % 4);
            std::memcpy(&group.indices[at], &index, 2);
        }
    }
    ASSERT_NE(build(f), nullptr);
    mesh->onPrepareBufferForRendering(0, driver.get(), 0);
    EXPECT_EQ(mesh->getMeshBuffer(0)->getVertexStart(), 3u);
    ExpectNear(output(video::EVA_POSITION), blend(PositionOf, {{0, 0.5f}, {1, 0.5f}}, 3, 7), "range");
}

// ---- weights -------------------------------------------------------------------------------------

TEST_F(MorphFixture, WeightChangesMarkEveryBufferForANewBlend) {
    ASSERT_NE(build(MorphFile(2, {0.25f, 0.5f})), nullptr);
    EXPECT_EQ(mesh->getTargetCount(), 3u);
    EXPECT_FLOAT_EQ(mesh->getTargetWeight(2), 0.5f);
    EXPECT_TRUE(mesh->isMorphPending(0));
    mesh->onPrepareBufferForRendering(0, driver.get(), 0);
    EXPECT_FALSE(mesh->isMorphPending(0));
    EXPECT_TRUE(mesh->isMorphPending(1)); // never registered

    mesh->setTargetWeight(2, 0.5f); // unchanged
    EXPECT_FALSE(mesh->isMorphPending(0));
    mesh->setTargetWeight(7, 1.f); // no such target
    EXPECT_FALSE(mesh->isMorphPending(0));
    EXPECT_EQ(mesh->getTargetWeight(7), 0.f);

    // Without a change the output is not written again.
    std::vector<Vec3> before = output(video::EVA_POSITION);
    mesh->setTargetWeight(1, 0.75f);
    EXPECT_FLOAT_EQ(mesh->getTargetWeight(1), 0.75f);
    EXPECT_TRUE(mesh->isMorphPending(0));
    EXPECT_TRUE(mesh->isMorphPending(31));
    mesh->onPrepareBufferForRendering(0, driver.get(), 0);
    ExpectNear(output(video::EVA_POSITION), blend(PositionOf, {{0, -0.25f}, {1, 0.75f}, {2, 0.5f}}, 0, 4), "changed");
    EXPECT_NE(output(video::EVA_POSITION), before);
}

// ---- targets that cannot take part -------------------------------------------------------------------

TEST_F(MorphFixture, TargetsThatCannotTakePartAreSkipped) {
    struct Case {
        const char* label;
        std::function<void(BdaeFile&)> spoil;
    };
    const Case cases[] = {
        {"index outside the geometry list", [](BdaeFile& f) { f.controllers[0].morphTargets[0] = 9; }},
        {"negative index", [](BdaeFile& f) { f.controllers[0].morphTargets[0] = -1; }},
        {"not a mesh", [](BdaeFile& f) { f.geometries[1].kind = 1; }},
        {"fewer vertices", [](BdaeFile& f) { f.geometries[1].mesh = MorphMesh(1, 3); }},
        {"no buffer 0", [](BdaeFile& f) { f.geometries[1].mesh->groups.clear(); }},
        {"integer positions", [](BdaeFile& f) { f.geometries[1].mesh->valueTypes[0] = 4; }},
    };
    for (const Case& c : cases) {
        BdaeFile f = MorphFile(2, {0.25f, 0.5f}, 1);
        c.spoil(f);
        ASSERT_NE(build(f), nullptr) << c.label;
        mesh->onPrepareBufferForRendering(0, driver.get(), 0);
        ExpectNear(output(video::EVA_POSITION), blend(PositionOf, {{0, 1.f}, {2, 0.5f}}, 0, 4), c.label);
    }
}

TEST_F(MorphFixture, NormalsBlendOnlyWhenTheFirstTargetAndTheOutputHaveThem) {
    // A target without normals adds positions only.
    BdaeFile f = MorphFile(2, {0.5f, 0.25f}, 1);
    f.geometries[2].mesh = MorphMesh(2, 4, false);
    ASSERT_NE(build(f), nullptr);
    mesh->onPrepareBufferForRendering(0, driver.get(), 0);
    ExpectNear(output(video::EVA_POSITION), blend(PositionOf, {{0, 1.f}, {1, 0.5f}, {2, 0.25f}}, 0, 4), "positions");
    ExpectNear(output(video::EVA_NORMAL), blend(NormalOf, {{0, 1.f}, {1, 0.5f}}, 0, 4), "normals");

    // A shader that does not read normals leaves them unbound at draw time.
    ASSERT_NE(build(MorphFile(1, {0.5f}), true), nullptr);
    mesh->setMaterial(0, material(1u << video::EVA_POSITION), nullptr);
    EXPECT_EQ(mesh->onPrepareBufferForRendering(1, driver.get(), 0), u32(video::EBS_DONE));
    EXPECT_EQ(output(video::EVA_NORMAL).size(), 0u);
    ExpectNear(output(video::EVA_POSITION), blend(PositionOf, {{0, 0.5f}, {1, 0.5f}}, 0, 4), "positions only");
    mesh->onBufferRendered(driver.get(), 0);
}

TEST_F(MorphFixture, MorphsWithoutABaseHaveNoBuffers) {
    const char* bases[] = {"#nothing", "", "#m-mesh-morpher"}; // the last names the morph itself
    for (const char* base : bases) {
        BdaeFile f = MorphFile(1, {0.5f});
        f.controllers[0].morphBase = base;
        ASSERT_NE(build(f), nullptr) << base;
        EXPECT_EQ(mesh->getMeshBufferCount(), 0u) << base;
        EXPECT_EQ(mesh->getMeshBuffer(0), nullptr);
        EXPECT_EQ(mesh->onPrepareBufferForRendering(0, driver.get(), 0), u32(EBP_DRAW));
        mesh->onBufferRendered(driver.get(), 0);
        mesh->setMaterial(0, material(), nullptr);
        mesh->setTargetWeight(1, 0.25f);
        EXPECT_EQ(mesh->getBoundingBox().MaxEdge.X, 1.f);
    }
}

TEST_F(MorphFixture, MissingWeightsReadAsZero) {
    BdaeFile f = MorphFile(2, {});
    f.controllers[0].morphMethod = 1;
    ASSERT_NE(build(f), nullptr);
    EXPECT_EQ(mesh->getTargetWeight(1), 0.f);
    mesh->onPrepareBufferForRendering(0, driver.get(), 0);
    ExpectNear(output(video::EVA_POSITION), blend(PositionOf, {{0, 1.f}}, 0, 4), "base only");
}

TEST_F(MorphFixture, AMorphMayBuildOnAnotherMorph) {
    database = open(MorphOnMorphFile());
    const auto built = database.constructController("outer", driver.get(), nullptr);
    auto* morph = dynamic_cast<CMorphingMesh*>(built.get());
    ASSERT_NE(morph, nullptr);
    EXPECT_EQ(morph->getMeshBufferCount(), 1u);
    EXPECT_EQ(morph->getTarget(0).mesh->getMeshKind(), 1u);
}

// ---- preparation with the driver -----------------------------------------------------------------------

TEST_F(MorphFixture, BuffersKeptInClientMemoryBindAtEachDraw) {
    ASSERT_NE(build(MorphFile(1, {0.5f}), true), nullptr);
    EXPECT_FALSE(mesh->isBufferPrepared(0));
    EXPECT_EQ(output(video::EVA_POSITION).size(), 0u);
    // Registration: the driver keeps nothing for the buffer yet; drawn normally.
    EXPECT_EQ(mesh->onPrepareBufferForRendering(0, driver.get(), 0), u32(video::EBS_NOT_USABLE));
    EXPECT_EQ(output(video::EVA_POSITION).size(), 0u);
    // Draw: lent storage, blended now, released after the draw.
    EXPECT_EQ(mesh->onPrepareBufferForRendering(1, driver.get(), 0), u32(video::EBS_DONE));
    EXPECT_TRUE(mesh->isBufferPrepared(0));
    ExpectNear(output(video::EVA_POSITION), blend(PositionOf, {{0, 0.5f}, {1, 0.5f}}, 0, 4), "lent");
    mesh->onBufferRendered(driver.get(), 0);
    EXPECT_FALSE(mesh->isBufferPrepared(0));
    EXPECT_EQ(mesh->getMeshBuffer(0)->getVertexStreams()->findStream(u16(video::EVA_POSITION))->Buffer, nullptr);
    // The next draw blends again, with the weights of the time.
    mesh->setTargetWeight(1, 1.f);
    EXPECT_EQ(mesh->onPrepareBufferForRendering(1, driver.get(), 0), u32(video::EBS_DONE));
    ExpectNear(output(video::EVA_POSITION), blend(PositionOf, {{1, 1.f}}, 0, 4), "again");
    mesh->onBufferRendered(driver.get(), 0);
}

TEST_F(MorphFixture, StorageLentToTheBaseAtDrawTimeIsGivenBackAfterTheDraw) {
    // A morph on a morph, both kept in client memory: drawing the outer one
    // lends storage to both, and both get it back after the draw.
    database = open(MorphOnMorphFile());
    mesh = dynamic_cast<CMorphingMesh*>(database.constructController("outer", driver.get(), nullptr).get());
    ASSERT_NE(mesh, nullptr);
    auto* inner = dynamic_cast<CMorphingMesh*>(mesh->getTarget(0).mesh.get());
    ASSERT_NE(inner, nullptr);
    for (CMorphingMesh* m : {inner, mesh.get()}) {
        m->setMaterial(0, material(), nullptr);
        m->initBuffers(driver.get(), true);
    }
    auto lent = [](CMorphingMesh* m) {
        return m->getMeshBuffer(0)->getVertexStreams()->findStream(u16(video::EVA_POSITION))->Buffer != nullptr;
    };
    for (int draw = 0; draw < 2; ++draw) {
        EXPECT_NE(mesh->onPrepareBufferForRendering(1, driver.get(), 0) & EBP_NOTIFY, 0u) << draw;
        EXPECT_TRUE(lent(inner) && lent(mesh.get())) << draw;
        ExpectNear(output(video::EVA_POSITION), blend(PositionOf, {{0, 0.5f}, {1, 0.5f}}, 0, 4), "drawn");
        mesh->onBufferRendered(driver.get(), 0);
        EXPECT_FALSE(inner->isBufferPrepared(0) || mesh->isBufferPrepared(0)) << draw;
        EXPECT_FALSE(lent(inner) || lent(mesh.get())) << draw;
    }
}

TEST_F(MorphFixture, BuffersBoundOnceBlendAtRegistrationAfterAChange) {
    ASSERT_NE(build(MorphFile(1, {0.5f})), nullptr);
    EXPECT_TRUE(mesh->isBufferPrepared(0));
    const auto* position = mesh->getMeshBuffer(0)->getVertexStreams()->findStream(u16(video::EVA_POSITION));
    ASSERT_TRUE(position->Buffer);
    auto* binding = video::getSlotBinding(mesh->getMeshBuffer(0)->getAttachmentSlot());
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->AttributeMask, (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL));
    mesh->onPrepareBufferForRendering(0, driver.get(), 0);
    // Overwrite the storage: without a weight change it is not blended again.
    std::memset(position->Buffer->getData(), 0, position->Buffer->getSize());
    mesh->onPrepareBufferForRendering(0, driver.get(), 0);
    EXPECT_EQ(output(video::EVA_POSITION)[1], (Vec3{0, 0, 0}));
    mesh->setTargetWeight(0, 3.f); // recomputed at the blend
    mesh->onPrepareBufferForRendering(0, driver.get(), 0);
    ExpectNear(output(video::EVA_POSITION), blend(PositionOf, {{0, 0.5f}, {1, 0.5f}}, 0, 4), "again");
}

TEST_F(MorphFixture, AWeightWrittenInPlaceIsBlendedAtTheNextRegistration) {
    // Animators write a target's weight straight into the mesh.
    ASSERT_NE(build(MorphFile(1, {0.5f})), nullptr);
    mesh->onPrepareBufferForRendering(0, driver.get(), 0);
    const_cast<f32&>(mesh->getTarget(1).weight) = 1.f;
    mesh->onPrepareBufferForRendering(0, driver.get(), 0);
    ExpectNear(output(video::EVA_POSITION), blend(PositionOf, {{1, 1.f}}, 0, 4), "animated");
}

// ---- scenes --------------------------------------------------------------------------------------------

TEST_F(MorphFixture, ScenesRegisterTheirMorphs) {
    CRootSceneNode* root = open(MorphSceneFile()).constructScene(driver.get());
    ASSERT_NE(root, nullptr);
    auto* morph = dynamic_cast<CMorphingMesh*>(root->getMorphingMesh("m-mesh-morpher"));
    ASSERT_NE(morph, nullptr);
    EXPECT_EQ(root->getMorphingMesh("m-mesh"), nullptr);
    auto* node = dynamic_cast<CMeshSceneNode*>(root->getSceneNodeFromUID("car")->getChildren().front());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getColladaMesh().get(), morph);
    // Built for drawing with storage lent at each draw.
    ASSERT_NE(morph->getMeshBuffer(0), nullptr);
    EXPECT_FALSE(morph->isBufferPrepared(0));
    morph->setTargetWeight(1, 1.f);
    EXPECT_FLOAT_EQ(morph->getTargetWeight(1), 1.f);

    // The scene dies first: the morph leaves the root's list as it goes.
    root->getSceneNodeFromUID("car")->removeAll();
    EXPECT_EQ(root->getMorphingMesh("m-mesh-morpher"), nullptr);
    root->drop();
}

// The mesh builders of the database: a morph built alone is registered
// with the root it is given; no record builds nothing.
TEST_F(MorphFixture, MeshBuildersRegisterMorphsWithTheRoot) {
    const CColladaDatabase db = open(MorphSceneFile());
    CRootSceneNode* root = db.getFactory()->createRootSceneNode(db);
    ASSERT_NE(root, nullptr);
    const boost::intrusive_ptr<IMesh> built =
        db.constructMorphingMesh(db.getController("m-mesh-morpher"), driver.get(), root);
    ASSERT_TRUE(built);
    EXPECT_EQ(dynamic_cast<IMesh*>(dynamic_cast<CMorphingMesh*>(root->getMorphingMesh("m-mesh-morpher"))),
              built.get());
    EXPECT_FALSE(db.constructMorphingMesh({}, driver.get(), root));
    EXPECT_FALSE(db.constructSkinnedMesh({}, driver.get(), root));
    EXPECT_FALSE(db.constructModularSkinnedMesh({}, driver.get(), root));
    root->drop();
}

// Meshes are shared: one still held when its scene goes away no longer
// reaches for the root when it dies.
TEST_F(MorphFixture, AMorphMayOutliveItsScene) {
    CRootSceneNode* root = open(MorphSceneFile()).constructScene(driver.get());
    ASSERT_NE(root, nullptr);
    boost::intrusive_ptr<CMorphingMesh> kept(dynamic_cast<CMorphingMesh*>(root->getMorphingMesh("m-mesh-morpher")));
    ASSERT_TRUE(kept);
    root->drop();
    kept->setTargetWeight(1, 1.f);
    EXPECT_FLOAT_EQ(kept->getTargetWeight(1), 1.f);
    kept = nullptr;
}

// ---- blend passes -----------------------------------------------------------------------------------

// Many targets are blended a few at a time in one pass over the vertices,
// aligned data through float pointers and file data at odd offsets bytewise:
// every way gives bit for bit the sums of one scaled pass per target, in
// target order.
TEST_F(MorphFixture, BlendPassesMatchOneScaledPassPerTarget) {
    struct Case {
        const char* label;
        u32 targets;
        u32 method;
        bool unaligned;
    };
    const Case cases[] = {
        {"one target", 1, 1, false},          {"three targets", 3, 0, false},
        {"four targets", 4, 1, false},        {"five targets", 5, 0, false},
        {"nine targets", 9, 1, false},        {"three targets, unaligned", 3, 0, true},
        {"nine targets, unaligned", 9, 1, true},
    };
    for (const Case& c : cases) {
        std::vector<f32> weights;
        for (u32 k = 1; k <= c.targets; ++k) weights.push_back(0.37f / f32(k) - 0.011f * f32(k));
        BdaeFile f = MorphFile(c.targets, weights, c.method, 7);
        if (c.unaligned)
            for (u32 g = 1; g <= c.targets; g += 2) f.geometries[g].mesh = Unaligned(*f.geometries[g].mesh);
        ASSERT_NE(build(f), nullptr) << c.label;
        mesh->onPrepareBufferForRendering(0, driver.get(), 0);
        f32 sum = 0.f;
        for (f32 w : weights) sum += w;
        const f32 baseWeight = c.method == 0 ? 1.f - sum : 1.f;
        using Of = Vec3 (*)(u32, u32);
        for (const auto& [attribute, of] : {std::pair<u32, Of>{video::EVA_POSITION, PositionOf},
                                            std::pair<u32, Of>{video::EVA_NORMAL, NormalOf}}) {
            std::vector<Vec3> expected;
            for (u32 v = 0; v < 7; ++v) {
                Vec3 sum = of(0, v);
                for (f32& value : sum) value *= baseWeight;
                for (u32 k = 1; k <= c.targets; ++k)
                    for (int i = 0; i < 3; ++i) sum[i] += of(k, v)[i] * weights[k - 1];
                expected.push_back(sum);
            }
            EXPECT_EQ(output(attribute), expected) << c.label << " attribute " << attribute;
        }
    }
}
