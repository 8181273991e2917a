// The modular skinned mesh: grouping of modules into shared buffers, the
// skinning of merged groups into the shared storage, module and option
// selection, and its scene node with one enumeration attribute per category.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

#include "ColladaSceneTestSupport.h"
#include "ColladaTestSupport.h"
#include "zorvex/collada/CModularSkinnedMesh.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/collada/CSkinnedMesh.h"
#include "zorvex/core/memory.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/video/CDriverBinding.h"

using namespace zorvex;
using namespace zorvex::collada;
using namespace testsupport;
using namespace colladatest;
using Vec3 = std::array<f32, 3>;
using SkinnedPtr = boost::intrusive_ptr<ISkinnedMesh>;

namespace {

// Used for the material's shader inputs and for the fake meshes' streams alike, so a default
// material reads just the attributes that a fake mesh has.
constexpr u32 kPositionNormalTexCoord =
    (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL) | (1u << video::EVA_TEXCOORD0);

boost::intrusive_ptr<video::CMaterial> ReadingMaterial(video::IVideoDriver* driver, u32 mask = kPositionNormalTexCoord,
                                                       u16 shaderId = 1) {
    return AttributeMaterial(driver, mask, shaderId);
}

// Names both module and vertex, so misplaced data shows at once: vertex 3 of module 2 is (2003, 3,
// 2). Ids stay distinct in x as long as modules have at most 1000 vertices.
Vec3 SkinnedPosition(u32 id, u32 v) { return {f32(id * 1000 + v), f32(v), f32(id)}; }

// A skinned mesh of one buffer of `vertices` vertices (texture coordinates
// (id, v), 16-bit indices 0, 1, 2, ..., positions and normals left to the
// skinning, like CPU-skinned output buffers) that records what is asked of
// it. Its skinning writes SkinnedPosition(id, v) and normal (0, 0, id) into
// whatever its streams point at.
class CFakeSkinnedMesh : public ISkinnedMesh {
public:
    CFakeSkinnedMesh(video::IVideoDriver* driver, u32 id, u32 vertices, bool cpu,
                     boost::intrusive_ptr<video::CMaterial> material, u32 indexCount = 6)
        : ISkinnedMesh(CColladaDatabase()), Id(id), Cpu(cpu), Material(std::move(material)) {
        auto streams = video::CVertexStreams::allocateForMask(kPositionNormalTexCoord);
        auto* uv = static_cast<f32*>(memory::allocate(std::size_t(vertices) * 8));
        for (u32 v = 0; v < vertices; ++v) uv[2 * v] = f32(id), uv[2 * v + 1] = f32(v);
        auto* texCoord = streams->findStream(u16(video::EVA_TEXCOORD0));
        texCoord->Buffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, vertices * 8, uv, true);
        texCoord->ValueType = video::EVAVT_FLOAT;
        texCoord->ComponentCount = 2;
        texCoord->Stride = 8;
        // Only type and component count are set. Without a buffer the stride stays 0, and a test
        // below relies on that to see the streams put back after drawing.
        for (u16 a : {u16(video::EVA_POSITION), u16(video::EVA_NORMAL)}) {
            auto* s = streams->findStream(a);
            s->ValueType = video::EVAVT_FLOAT;
            s->ComponentCount = 3;
        }
        streams->setVertexCount(vertices);
        auto* indices = static_cast<std::uint16_t*>(memory::allocate(std::size_t(indexCount) * 2));
        // Indices wrap at the vertex count, so 4 vertices give 0, 1, 2, 3, 0, 1. At least one
        // vertex is needed, and with six indices the 16-bit cast loses nothing even for a mesh of
        // 70,000 vertices.
        for (u32 k = 0; k < indexCount; ++k) indices[k] = std::uint16_t(k % vertices);
        const video::CPrimitiveStream primitives(
            video::EPT_TRIANGLES, driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT, indexCount * 2, indices, true),
            0, video::EIT_16BIT, indexCount, 0, vertices);
        Buffer = new scene::CMeshBuffer(streams, primitives, 1);
    }
    boost::intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    u32 getMeshBufferCount() const override { return 1; }
    boost::intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(u32 i) const override { return i == 0 ? Buffer : nullptr; }
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32) const override { return Material; }
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32) const override {
        return nullptr;
    }
    void setMaterial(u32, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>&) override {
        Material = material;
    }
    const core::aabbox3d<f32>& getBoundingBox() const override { return Box; }
    void setBoundingBox(const core::aabbox3d<f32>&) override {}
    std::uint32_t getMeshKind() const override { return EMK_SKINNED; }
    void onAnimate(std::uint32_t timeMs) override { Calls.push_back("animate " + std::to_string(timeMs)); }
    // The answer EBP_NOTIFY differs from the EBP_DRAW that the modular mesh gives for hardware
    // modules, which lets a test see whose answer came back.
    std::uint32_t onPrepareBufferForRendering(std::uint32_t phase, video::IVideoDriver*, std::uint32_t i) override {
        Calls.push_back("prepare " + std::to_string(phase) + " " + std::to_string(i));
        return EBP_NOTIFY;
    }
    void onBufferRendered(video::IVideoDriver*, std::uint32_t i) override {
        Calls.push_back("rendered " + std::to_string(i));
    }
    void refreshBuffer(std::uint32_t i) override { Calls.push_back("refresh " + std::to_string(i)); }
    // Looks the streams up anew on each call. That is what lets the modular mesh point them at
    // shared storage, have the module skin, and take the storage away again.
    void skinBuffer(std::uint32_t i) override {
        Calls.push_back("skin " + std::to_string(i));
        const auto& streams = *Buffer->getVertexStreams();
        const auto* position = streams.findStream(u16(video::EVA_POSITION));
        const auto* normal = streams.findStream(u16(video::EVA_NORMAL));
        for (u32 v = Buffer->getVertexStart(); v < Buffer->getVertexEnd(); ++v) {
            write(*position, v, SkinnedPosition(Id, v));
            write(*normal, v, Vec3{0, 0, f32(Id)});
        }
    }
    bool hasCpuSkinning() override { return Cpu; }
    void setSkinningEnabled(bool enable) override {
        Calls.push_back(enable ? "enable" : "disable");
        ISkinnedMesh::setSkinningEnabled(enable);
    }

    u32 Id;
    // Public and not fixed at construction, so a test can change the kind of skinning after the
    // groups were built.
    bool Cpu;
    boost::intrusive_ptr<video::CMaterial> Material;
    boost::intrusive_ptr<scene::CMeshBuffer> Buffer;
    core::aabbox3d<f32> Box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    std::vector<std::string> Calls;

private:
    // Without a buffer there is nowhere to write, so the call does nothing; a mesh skinned outside
    // a draw is therefore harmless.
    static void write(const video::CVertexStreams::SStream& s, u32 v, const Vec3& value) {
        if (!s.Buffer) return;
        const std::uint32_t at = s.Offset + v * s.Stride;
        // Checked before mapping, so a failure does not leave the buffer mapped. The sum is made
        // in 64 bits so that adding the 12 bytes of one vector cannot wrap round.
        ASSERT_LE(std::uint64_t(at) + 12, s.Buffer->getSize());
        auto* data = static_cast<std::uint8_t*>(s.Buffer->mapWrite(4));
        std::memcpy(data + at, value.data(), 12);
        s.Buffer->unmap();
    }
};

// Starts with a modular mesh over an empty record, so it has no categories and its modules come
// only from setModules. The file-based tests at the end use only the driver and folder of this
// fixture and get their mesh from a scene.
struct ModularFixture : ManagerFixture {
    boost::intrusive_ptr<video::CMaterial> material = ReadingMaterial(driver.get());
    boost::intrusive_ptr<CModularSkinnedMesh> mesh{
        new CModularSkinnedMesh(CColladaDatabase(), driver.get(), RecordView<SModularSkin>(), nullptr)};

    // Without a material of its own a fake takes the fixture's, so such modules share the very
    // same material object and can be merged.
    boost::intrusive_ptr<CFakeSkinnedMesh> fake(u32 id, u32 vertices, bool cpu = true,
                                                boost::intrusive_ptr<video::CMaterial> m = nullptr) {
        return new CFakeSkinnedMesh(driver.get(), id, vertices, cpu, m ? m : material);
    }
    void setModules(std::vector<SkinnedPtr> modules) { mesh->setModuleMeshes(modules.data(), u32(modules.size())); }

    // Values of one attribute of group i's shared buffer.
    template <std::size_t N>
    std::vector<std::array<f32, N>> shared(u32 attribute, u32 i = 0) const {
        const auto buffer = mesh->getMeshBuffer(i);
        const auto* s = buffer->getVertexStreams()->findStream(u16(attribute));
        std::vector<std::array<f32, N>> values;
        if (!s->Buffer || !s->Buffer->getData()) return values;
        for (u32 v = buffer->getVertexStart(); v < buffer->getVertexEnd(); ++v) {
            std::array<f32, N> value;
            std::memcpy(value.data(), static_cast<const std::uint8_t*>(s->Buffer->getData()) + u32(s->Offset + v * s->Stride),
                        4 * N);
            values.push_back(value);
        }
        return values;
    }
    // Copies two bytes per index from the start of the index buffer, so it suits only groups with
    // 16-bit indices.
    std::vector<std::uint16_t> indices(u32 i = 0) const {
        const video::CPrimitiveStream& p = mesh->getMeshBuffer(i)->getPrimitiveStream();
        std::vector<std::uint16_t> out(p.IndexCount);
        std::memcpy(out.data(), p.IndexBuffer->getData(), out.size() * 2);
        return out;
    }
};

} // namespace

// ---- grouping -----------------------------------------------------------------------------------

TEST_F(ModularFixture, CpuModulesWithInterchangeableMaterialsShareOneBuffer) {
    // The clone is another object with the same content: merging must go by what the materials
    // hold, not by their address. The group then reports the first module's material.
    const auto a = fake(1, 3), b = fake(2, 4, true, material->clone());
    setModules({a, b});
    ASSERT_EQ(mesh->getMeshBufferCount(), 1u);
    const auto& group = mesh->getGroup(0);
    EXPECT_TRUE(group.merged);
    EXPECT_EQ(group.moduleIndices, (std::vector<u32>{0, 1}));
    EXPECT_EQ(mesh->getMaterial(0), material);
    EXPECT_TRUE(mesh->hasCpuSkinning());
    const auto buffer = mesh->getMeshBuffer(0);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->getVertexStreams()->getVertexCount(), 7u);
    EXPECT_EQ(buffer->getVertexEnd(), 7u);
    EXPECT_EQ(buffer->getPrimitiveStream().IndexType, u16(video::EIT_16BIT));
    // The second module's indices follow the first's vertices.
    EXPECT_EQ(indices(), (std::vector<std::uint16_t>{0, 1, 2, 0, 1, 2, 3, 4, 5, 6, 3, 4}));
    // Static attributes copied in module order; positions and normals are
    // left to the driver's storage.
    const auto uv = shared<2>(video::EVA_TEXCOORD0);
    ASSERT_EQ(uv.size(), 7u);
    // Entries 2 and 3 are the seam: the last vertex of module 1 and the first of module 2.
    EXPECT_EQ(uv[2], (std::array<f32, 2>{1, 2}));
    EXPECT_EQ(uv[3], (std::array<f32, 2>{2, 0}));
    EXPECT_EQ(uv[6], (std::array<f32, 2>{2, 3}));
    EXPECT_EQ(buffer->getVertexStreams()->findStream(u16(video::EVA_POSITION))->Buffer, nullptr);
    EXPECT_EQ(buffer->getVertexStreams()->findStream(u16(video::EVA_NORMAL))->Buffer, nullptr);
}

// Runs a table of module lists through one mesh, with the expected split for each. A later module
// may join an earlier group across a different one, as {0, 2} shows, and a CPU module alone in its
// group still counts as merged if its indices fit 16 bits.
TEST_F(ModularFixture, GroupsFollowSkinningMaterialsAndSize) {
    struct Case {
        const char* label;
        std::function<std::vector<SkinnedPtr>(ModularFixture&)> modules;
        std::vector<std::vector<u32>> groups;
        std::vector<bool> merged;
    };
    const Case cases[] = {
        {"hardware module keeps its own group",
         [](ModularFixture& f) { return std::vector<SkinnedPtr>{f.fake(1, 3, false), f.fake(2, 3), f.fake(3, 3)}; },
         {{0}, {1, 2}},
         {false, true}},
        {"other shader",
         [](ModularFixture& f) {
             return std::vector<SkinnedPtr>{f.fake(1, 3), f.fake(2, 3, true, ReadingMaterial(f.driver.get(), kPositionNormalTexCoord, 2)),
                                            f.fake(3, 3)};
         },
         {{0, 2}, {1}},
         {true, true}},
        {"65,536 vertices at most",
         [](ModularFixture& f) { return std::vector<SkinnedPtr>{f.fake(1, 40000), f.fake(2, 30000), f.fake(3, 25536)}; },
         {{0, 2}, {1}},
         {true, true}},
        {"CPU module past 16-bit indices",
         [](ModularFixture& f) { return std::vector<SkinnedPtr>{f.fake(1, 70000), f.fake(2, 3)}; },
         {{0}, {1}},
         {false, true}},
        {"empty modules",
         [](ModularFixture& f) { return std::vector<SkinnedPtr>{nullptr, f.fake(2, 3), nullptr}; },
         {{1}},
         {true}},
    };
    for (const Case& c : cases) {
        // The same mesh is used throughout, so each case must also replace the groups of the case
        // before.
        setModules(c.modules(*this));
        ASSERT_EQ(mesh->getMeshBufferCount(), c.groups.size()) << c.label;
        for (u32 g = 0; g < c.groups.size(); ++g) {
            EXPECT_EQ(mesh->getGroup(g).moduleIndices, c.groups[g]) << c.label << " group " << g;
            EXPECT_EQ(mesh->getGroup(g).merged, c.merged[g]) << c.label << " group " << g;
        }
    }
}

TEST_F(ModularFixture, HardwareModulesDrawFromTheirOwnBuffer) {
    const auto hardware = fake(1, 3, false);
    setModules({hardware});
    EXPECT_FALSE(mesh->hasCpuSkinning());
    EXPECT_EQ(mesh->getMeshBuffer(0), hardware->Buffer);
    // Registration leaves the module untouched; the draw phase skins it once. No "prepare" entry
    // appears, so the module's own preparation is not used on this path.
    EXPECT_EQ(mesh->onPrepareBufferForRendering(0, driver.get(), 0), u32(EBP_DRAW));
    EXPECT_TRUE(hardware->Calls.empty());
    EXPECT_EQ(mesh->onPrepareBufferForRendering(1, driver.get(), 0), u32(EBP_DRAW));
    EXPECT_EQ(hardware->Calls, (std::vector<std::string>{"skin 0"}));
}

TEST_F(ModularFixture, CpuModulesThatCannotMergeDrawThroughTheirOwnPreparation) {
    const auto big = fake(1, 70000);
    setModules({big});
    EXPECT_FALSE(mesh->getGroup(0).merged);
    EXPECT_EQ(mesh->getMeshBuffer(0), big->Buffer);
    // One module past the 16-bit limit cannot merge even by itself. Both calls are handed to the
    // module as they are, and its EBP_NOTIFY comes back as the group's answer.
    EXPECT_EQ(mesh->onPrepareBufferForRendering(1, driver.get(), 0), u32(EBP_NOTIFY));
    mesh->onBufferRendered(driver.get(), 0);
    EXPECT_EQ(big->Calls, (std::vector<std::string>{"prepare 1 0", "rendered 0"}));
}

// ---- drawing a merged group ------------------------------------------------------------------------

TEST_F(ModularFixture, MergedGroupsSkinEveryModuleIntoTheSharedStorage) {
    const auto a = fake(1, 3), b = fake(2, 4);
    setModules({a, b});
    // Registration: nothing kept for the group yet.
    EXPECT_EQ(mesh->onPrepareBufferForRendering(0, driver.get(), 0), u32(video::EBS_NOT_USABLE));
    EXPECT_TRUE(a->Calls.empty());
    // Draw: lent storage, both modules skinned into it at their offsets.
    EXPECT_EQ(mesh->onPrepareBufferForRendering(1, driver.get(), 0), u32(video::EBS_DONE));
    EXPECT_TRUE(mesh->isBufferPrepared(0));
    // The module is refreshed before it is skinned, and both happen once per draw.
    EXPECT_EQ(a->Calls, (std::vector<std::string>{"refresh 0", "skin 0"}));
    const auto positions = shared<3>(video::EVA_POSITION);
    const auto normals = shared<3>(video::EVA_NORMAL);
    ASSERT_EQ(positions.size(), 7u);
    ASSERT_EQ(normals.size(), 7u);
    for (u32 v = 0; v < 3; ++v) EXPECT_EQ(positions[v], SkinnedPosition(1, v)) << v;
    // Module 2 starts at vertex 3, after the three of module 1, yet its positions are numbered
    // from 0: the module counts its own vertices and only the storage is shifted.
    for (u32 v = 0; v < 4; ++v) EXPECT_EQ(positions[3 + v], SkinnedPosition(2, v)) << v;
    EXPECT_EQ(normals[6], (Vec3{0, 0, 2}));
    // The modules' own streams are theirs again.
    EXPECT_EQ(a->Buffer->getVertexStreams()->findStream(u16(video::EVA_POSITION))->Buffer, nullptr);
    EXPECT_EQ(b->Buffer->getVertexStreams()->findStream(u16(video::EVA_NORMAL))->Stride, 0u);

    // setSkinningEnabled only reaches the modules while buffer 0 is prepared.
    mesh->setSkinningEnabled(false);
    EXPECT_FALSE(mesh->isSkinningEnabled());
    EXPECT_EQ(a->Calls.back(), "disable");
    // Has to come before onBufferRendered: after that the call is ignored and the mesh would stay
    // disabled, as the end of this test shows.
    mesh->setSkinningEnabled(true);
    mesh->onBufferRendered(driver.get(), 0);
    EXPECT_FALSE(mesh->isBufferPrepared(0));
    // The storage is only lent for the draw, so the group's stream is empty again afterwards.
    EXPECT_EQ(mesh->getMeshBuffer(0)->getVertexStreams()->findStream(u16(video::EVA_POSITION))->Buffer, nullptr);
    a->Calls.clear();
    mesh->setSkinningEnabled(false);
    // The call had no effect on the mesh's own flag either, not just on the modules.
    EXPECT_TRUE(mesh->isSkinningEnabled());
    EXPECT_TRUE(a->Calls.empty());
}

// The shared buffer's layout (and the indices into it) was fixed when the
// group was built: a module that has meanwhile stopped skinning on the CPU
// keeps its vertices' place, and the modules after it skin into theirs.
TEST_F(ModularFixture, MergedModulesKeepTheirPlaceWhenOneStopsSkinningOnTheCpu) {
    const auto a = fake(1, 3), b = fake(2, 4), c = fake(3, 2);
    setModules({a, b, c});
    ASSERT_EQ(mesh->getMeshBufferCount(), 1u);
    // The modules start at vertices 0, 3 and 7. The third has two vertices, so its six indices are
    // 7, 8, 7, 8, 7, 8.
    EXPECT_EQ(indices(), (std::vector<std::uint16_t>{0, 1, 2, 0, 1, 2, 3, 4, 5, 6, 3, 4, 7, 8, 7, 8, 7, 8}));
    b->Cpu = false; // its material now has a hardware technique
    EXPECT_EQ(mesh->onPrepareBufferForRendering(1, driver.get(), 0), u32(video::EBS_DONE));
    // The module is skinned like the others although it now reports hardware skinning, because
    // membership in the group was settled when the group was built.
    EXPECT_EQ(b->Calls, (std::vector<std::string>{"refresh 0", "skin 0"}));
    const auto positions = shared<3>(video::EVA_POSITION);
    ASSERT_EQ(positions.size(), 9u);
    for (u32 v = 0; v < 3; ++v) EXPECT_EQ(positions[v], SkinnedPosition(1, v)) << v;
    // If module 1's four vertices were skipped, module 2 would land at 3 while its indices still
    // point to 7 and 8.
    for (u32 v = 0; v < 2; ++v) EXPECT_EQ(positions[7 + v], SkinnedPosition(3, v)) << v;
    mesh->onBufferRendered(driver.get(), 0);
}

// Fewer modules without a rebuild: until the groups are rebuilt, the
// modules that are gone (and their meshes, freed with them) are not reached.
TEST_F(ModularFixture, ModulesDroppedBeforeTheRebuildAreNotReached) {
    struct Case {
        const char* label;
        bool cpu;
        u32 group; // the one that held module 1
    };
    for (const Case& c : {Case{"own group", false, 1}, Case{"merged group", true, 0}}) {
        SCOPED_TRACE(c.label);
        const auto a = fake(1, 3, c.cpu);
        // The second fake is a temporary, so lowering the module count without a rebuild really
        // frees it while the old groups still list it.
        setModules({a, fake(2, 4, c.cpu)}); // only the modular mesh holds module 1's mesh
        mesh->setModuleCount(1, false);
        if (!c.cpu) EXPECT_EQ(mesh->getMeshBuffer(c.group), nullptr);
        // These calls have no expected results: the point is that each of them gets through
        // without touching the freed mesh, in either phase.
        mesh->refreshBuffer(c.group);
        mesh->skinBuffer(c.group);
        for (u32 phase : {0u, 1u}) mesh->onPrepareBufferForRendering(phase, driver.get(), c.group);
        mesh->onBufferRendered(driver.get(), c.group);
        mesh->rebuildBuffers(true);
        EXPECT_EQ(mesh->getMeshBufferCount(), 1u);
    }
}

TEST_F(ModularFixture, AnimationAndBoxesCoverEveryModule) {
    const auto a = fake(1, 3), b = fake(2, 3, false);
    a->Box = core::aabbox3d<f32>(-1, 0, 0, 1, 1, 1);
    b->Box = core::aabbox3d<f32>(0, -5, 0, 2, 0, 3);
    setModules({a, nullptr, b});
    // The union takes the lower minimum and the higher maximum on each axis: y runs from -5 in b
    // to 1 in a. The null module between them adds nothing.
    EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3d<f32>(-1, -5, 0, 2, 1, 3));
    b->Box = core::aabbox3d<f32>(0, 0, 0, 9, 9, 9);
    // The union is kept, so the new box of b does not show until onAnimate has run.
    EXPECT_EQ(mesh->getBoundingBox().MaxEdge.X, 2.f); // until the next animation step
    mesh->onAnimate(40);
    EXPECT_EQ(a->Calls, (std::vector<std::string>{"animate 40"}));
    EXPECT_EQ(mesh->getBoundingBox().MaxEdge.X, 9.f);
    EXPECT_EQ(mesh->getMeshKind(), 3u);
    EXPECT_EQ(mesh->clone(), nullptr);
}

TEST_F(ModularFixture, ModuleChangesRebuildTheGroups) {
    const auto a = fake(1, 3), b = fake(2, 3, false);
    setModules({a, b});
    ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
    // Holding this reference keeps the old buffer alive, so a new buffer cannot get the same
    // address and the comparison after setModuleCount means something.
    const auto merged = mesh->getMeshBuffer(0);
    mesh->setModuleMesh(0, a); // the same mesh: nothing happens
    EXPECT_EQ(mesh->getMeshBuffer(0), merged);
    mesh->setModuleMesh(5, a); // no such module
    EXPECT_EQ(mesh->getModuleCount(), 2u);
    // Rebuilds by default. Group 0 still covers the same module, yet it gets a new buffer, so
    // buffers fetched earlier must not be taken for current ones.
    mesh->setModuleCount(1);
    EXPECT_EQ(mesh->getMeshBufferCount(), 1u);
    EXPECT_NE(mesh->getMeshBuffer(0), merged);
    // An emptied module has no group, so a mesh whose only module is empty has no buffers at all
    // and reports no CPU skinning.
    mesh->setModuleMesh(0, nullptr);
    EXPECT_EQ(mesh->getMeshBufferCount(), 0u);
    EXPECT_FALSE(mesh->hasCpuSkinning());
    // Group materials are the group's own.
    setModules({a});
    const auto other = ReadingMaterial(driver.get());
    // Replaces the material of the group only; the module keeps its own.
    mesh->setMaterial(0, other, nullptr);
    EXPECT_EQ(mesh->getMaterial(0), other);
    EXPECT_EQ(a->Material, material);
}

// ---- categories and options from a file ---------------------------------------------------------------

namespace {

// Skins "skin-a", "skin-b" and "skin-c" over geometry "body" with one joint
// "j0"; a node "character" with a modular skin of categories "head" (options
// skin-a, skin-b; default skin-b) and "legs" (option skin-c, default
// skin-c), plus one extra module.
BdaeFile ModularFile() {
    BdaeMesh body = TriangleMesh(3);
    // The order matters: the modular instance is attached to node 1 further down. The joint's node
    // has to be in the scene because the skins name "j0".
    BdaeFile f = SceneFile({NodeRecord("j0"), NodeRecord("character")});
    f.geometries = {{"body", 0, -1, body}};
    for (const char* id : {"skin-a", "skin-b", "skin-c"}) {
        BdaeSkin skin;
        skin.source = "#body";
        skin.joints = {"j0"};
        // The identity matrix, so the skins add no offset of their own.
        skin.inverseBindMatrices = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
        skin.influencesPerVertex = 1;
        // One entry for each of the three vertices of the body, bound to joint 0 with full weight.
        skin.influences.assign(3, {{0, 0, 0, 0}, {1.f}});
        BdaeController c;
        c.kind = 0;
        c.id = id;
        c.skin = skin;
        f.controllers.push_back(c);
    }
    BdaeModularSkin modular;
    // The default is given as a url and must match one of the options. For "head" it is the
    // second, so option 1 is expected as the initial selection.
    modular.categories = {{"head", "#skin-b", {InstanceRecord(2, "#skin-a"), InstanceRecord(2, "#skin-b")}},
                          {"legs", "#skin-c", {InstanceRecord(2, "#skin-c")}}};
    modular.extraModules = 1;
    BdaeInstance instance;
    instance.kind = 13;
    instance.modular = modular;
    f.visualScenes[0].nodes[1].instances = {instance};
    return f;
}

} // namespace

TEST_F(ModularFixture, SceneNodesSelectOptionsByCategory) {
    CRootSceneNode* root = CColladaDatabase(write("modular.bdae", ModularFile()).c_str(), nullptr).constructScene(driver.get());
    ASSERT_NE(root, nullptr);
    // The character has a single instance and no child nodes, so its first child is the modular
    // mesh node.
    auto* node = dynamic_cast<CModularSkinnedMeshSceneNode*>(root->getSceneNodeFromUID("character")->getChildren().front());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getType(), scene::makeSceneNodeTypeCode('d', 'a', 'e', 'M'));
    EXPECT_EQ(node->getAutomaticCulling(), s32(scene::EAC_FRUSTUM_BOX));
    CModularSkinnedMesh* modular = node->getModularMesh();
    EXPECT_EQ(modular->getMeshKind(), 3u);

    // Names and defaults.
    EXPECT_EQ(node->getCategoryCount(), 2u);
    // Two categories and one extra module. The extra one has no category, so the node's category
    // calls do not cover it.
    EXPECT_EQ(modular->getModuleCount(), 3u);
    EXPECT_STREQ(node->getCategoryName(1), "legs");
    EXPECT_EQ(node->getCategoryName(2), nullptr);
    EXPECT_EQ(node->getCategoryIndex("legs"), 1);
    EXPECT_EQ(node->getCategoryIndex("arms"), -1);
    EXPECT_EQ(node->getOptionCount(0), 2u);
    EXPECT_EQ(node->getOptionCount(2), 0u);
    EXPECT_STREQ(node->getOptionName(0, 1), "#skin-b");
    EXPECT_EQ(node->getOptionName(0, 2), nullptr);
    // The result counts within the option's own category: "#skin-c" is the third skin in the file
    // but option 0 of "legs".
    EXPECT_EQ(node->getOptionIndex("#skin-c"), 0);
    EXPECT_EQ(node->getOptionIndex("#skin-z"), -1);
    EXPECT_EQ(node->getSelectedOption(0), 1);
    EXPECT_STREQ(node->getSelectedOptionName(1), "#skin-c");
    EXPECT_EQ(modular->getSelectedOption(2), -1); // the extra module has no default
    EXPECT_EQ(modular->getModule(2).mesh, nullptr);
    // Both skins are CPU-skinned (no material) and merge.
    EXPECT_EQ(modular->getMeshBufferCount(), 1u);
    EXPECT_TRUE(modular->hasCpuSkinning());
    // Three indices from each of the two selected skins.
    EXPECT_EQ(modular->getMeshBuffer(0)->getPrimitiveStream().IndexCount, 6u);
    EXPECT_EQ(modular->getModule(0).mesh->getMeshKind(), 2u);

    // Reselecting does nothing; -1 empties; so does an option the category
    // lacks; a module that does not exist is not touched.
    const ISkinnedMesh* head = modular->getModule(0).mesh.get();
    // The mesh pointer must stay the same, which shows that selecting the current option again
    // does not create a new mesh.
    node->selectModuleOption(0, 1);
    EXPECT_EQ(modular->getModule(0).mesh.get(), head);
    node->selectModuleOption(7, 0);
    // The extra module exists but has no options, so asking for option 0 leaves it empty.
    modular->selectModuleOption(2, 0, true);
    EXPECT_EQ(modular->getModule(0).mesh.get(), head);
    EXPECT_EQ(modular->getSelectedOption(2), -1);
    for (s32 o : {-1, 5, -2}) {
        // Fills the module again at the start of each round, so that each of the three values is
        // seen to empty it. What remains are the three indices of "legs".
        node->selectModuleOption(0, 1);
        ASSERT_NE(modular->getModule(0).mesh, nullptr) << o;
        node->selectModuleOption(0, o);
        EXPECT_EQ(modular->getModule(0).mesh, nullptr) << o;
        EXPECT_EQ(node->getSelectedOption(0), -1) << o;
        EXPECT_EQ(node->getSelectedOptionName(0), nullptr) << o;
        EXPECT_EQ(modular->getMeshBuffer(0)->getPrimitiveStream().IndexCount, 3u) << o;
    }
    node->selectModuleOptionByName("head", "#skin-a");
    EXPECT_EQ(node->getSelectedOption(0), 0);
    EXPECT_STREQ(modular->getModule(0).mesh->getId(), "skin-a");
    node->selectModuleOptionByName("arms", "#skin-b"); // no such category
    EXPECT_EQ(node->getSelectedOption(0), 0);

    // Attributes: one enumeration per category.
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes(), false);
    node->serializeAttributes(attributes.get(), nullptr);
    EXPECT_STREQ(attributes->getEnum("head"), "#skin-a");
    io::StringCArray literals;
    attributes->getEnumLiterals("head", literals);
    // The two options of "head" and then the entry for no selection, which is what makes an empty
    // module expressible as an enumeration value.
    ASSERT_EQ(literals.size(), 3u);
    EXPECT_STREQ(literals[1].c_str(), "#skin-b");
    EXPECT_STREQ(literals[2].c_str(), "not used (-1)");
    attributes->setEnum("head", "#skin-b", nullptr);
    // The literal for no option is read back as -1, the counterpart of what saving offers in the
    // list.
    attributes->setEnum("legs", "not used (-1)", nullptr);
    node->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(node->getSelectedOption(0), 1);
    EXPECT_EQ(node->getSelectedOption(1), -1);
    // A category the attributes do not name reads as no option: its module empties.
    node->selectModuleOptionByName("legs", "#skin-c");
    // "legs" must be filled first, otherwise the check that missing attributes empty it would pass
    // without showing anything.
    ASSERT_EQ(node->getSelectedOption(1), 0);
    boost::intrusive_ptr<io::CAttributes> headOnly(new io::CAttributes(), false);
    headOnly->addEnum("head", "#skin-a", nullptr);
    node->deserializeAttributes(headOnly.get(), nullptr);
    EXPECT_EQ(node->getSelectedOption(0), 0);
    EXPECT_EQ(node->getSelectedOption(1), -1);
    EXPECT_EQ(modular->getModule(1).mesh, nullptr);
    // The test owns the root node that constructScene returned, so it has to drop it once it is
    // done with the nodes below.
    root->drop();
}

// Patches single words of a valid file after it was written and checks that the scene still comes
// up with bounded counts. Categories and extra modules are limited separately: losing the category
// array leaves 0 categories but still the 1 extra module.
TEST_F(ModularFixture, DamagedModularRecordsAreBounded) {
    struct Case {
        const char* label;
        std::function<void(std::vector<std::uint8_t>&, const BdaeWritten&)> spoil;
        u32 categories, modules;
    };
    const Case cases[] = {
        {"category array past the image",
         [](std::vector<std::uint8_t>& b, const BdaeWritten& w) { PatchWord(b, w.at("modular"), 0x7fffffff); }, 0, 1},
        {"huge extra module count",
         [](std::vector<std::uint8_t>& b, const BdaeWritten& w) { PatchWord(b, w.at("modular") + 8, 0x7fffffff); }, 2,
         258},
        {"negative extra module count",
         [](std::vector<std::uint8_t>& b, const BdaeWritten& w) { PatchWord(b, w.at("modular") + 8, 0xffffffff); }, 2,
         2},
    };
    int files = 0;
    for (const Case& c : cases) {
        BdaeWritten written = WriteBdae(ModularFile());
        c.spoil(written.bytes, written);
        // A new name for each case, so none of them can be served the file of an earlier one.
        const std::string name = "damaged" + std::to_string(++files) + ".bdae";
        CRootSceneNode* root = CColladaDatabase(writeBytes(name, written.bytes).c_str(), nullptr).constructScene(driver.get());
        ASSERT_NE(root, nullptr) << c.label;
        auto* node = dynamic_cast<CModularSkinnedMeshSceneNode*>(root->getSceneNodeFromUID("character")->getChildren().front());
        ASSERT_NE(node, nullptr) << c.label;
        EXPECT_EQ(node->getCategoryCount(), c.categories) << c.label;
        EXPECT_EQ(node->getModularMesh()->getModuleCount(), c.modules) << c.label;
        root->drop();
    }
}
