/*
 * Records what a scene asks of rendering, and builds the small inputs that make it ask. The scene
 * manager double logs a registration and then lets the real one run; the mesh double logs
 * preparation, drawing, transform and animation calls as strings in one list, so that a test can
 * compare their order too. The record helpers nest: instances go into nodes, and nodes into a
 * scene file whose geometries the test adds itself. The doubles do not clear their logs, so
 * entries pile up until a test empties them.
 */
#pragma once
// Shared pieces of the collada scene tests: a scene manager that records
// the render registrations, a mesh double that records the rendering
// protocol, materials that do or do not blend, and .bdae scenes of small
// triangle geometries.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "support/BdaeWriter.h"
#include "zorvex/collada/CColladaMesh.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/scene/CGeometryCreator.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"

namespace colladatest {

using zorvex::f32;
using zorvex::s32;
using zorvex::u32;

// Holds plain pointers without a reference, so they may be followed only while the node and the
// material are still alive.
struct SRegistered {
    zorvex::scene::ISceneNode* node;
    zorvex::video::CMaterial* material;
    u32 part;
    u32 pass;
    s32 sortKey;
};

class CRecordingSceneManager : public zorvex::scene::CSceneManager {
public:
    using CSceneManager::CSceneManager;
    // Logs before calling the base class, so a registration that the base turns down is in the
    // list as well. The result is the base's own.
    bool registerNodeForRendering(zorvex::scene::ISceneNode* node,
                                  const boost::intrusive_ptr<zorvex::video::CMaterial>& material, void* renderData,
                                  u32 pass, const zorvex::core::vector3df* position, s32 sortKey) override {
        // renderData is read as a number, not as an address: a pointer value of 2 becomes part 2,
        // and only the low 32 bits are kept.
        registered.push_back({node, material.get(), u32(reinterpret_cast<std::uintptr_t>(renderData)), pass, sortKey});
        return CSceneManager::registerNodeForRendering(node, material, renderData, pass, position, sortKey);
    }
    std::vector<SRegistered> registered;
};

// A collada mesh of given buffers that records its rendering protocol.
class CProtocolMesh : public zorvex::collada::IMesh {
public:
    // Materials takes its size from the Buffers member, which works because Buffers is declared
    // first and so is already filled. Swapping the two declarations would read a vector that is
    // not yet constructed. Each buffer starts with a null material.
    explicit CProtocolMesh(std::vector<boost::intrusive_ptr<zorvex::scene::CMeshBuffer>> buffers, u32 kind = 0,
                           const char* id = "protocol-mesh")
        : IMesh(zorvex::collada::CColladaDatabase()), Buffers(std::move(buffers)), Materials(Buffers.size()),
          Kind(kind) {
        setId(id);
    }
    boost::intrusive_ptr<zorvex::scene::IMesh> clone() const override { return nullptr; }
    u32 getMeshBufferCount() const override { return u32(Buffers.size()); }
    boost::intrusive_ptr<zorvex::scene::CMeshBuffer> getMeshBuffer(u32 i) const override {
        return i < Buffers.size() ? Buffers[i] : nullptr;
    }
    boost::intrusive_ptr<zorvex::video::CMaterial> getMaterial(u32 i) const override {
        return i < Materials.size() ? Materials[i] : nullptr;
    }
    boost::intrusive_ptr<zorvex::video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32) const override {
        return nullptr;
    }
    // An index past the end is dropped silently. The attribute map is ignored, in keeping with the
    // getter above, which returns null for any index.
    void setMaterial(u32 i, const boost::intrusive_ptr<zorvex::video::CMaterial>& material,
                     const boost::intrusive_ptr<zorvex::video::CMaterialVertexAttributeMap>&) override {
        if (i < Materials.size()) Materials[i] = material;
    }
    // Counts its calls, so a test can tell a cached box from one that was asked for again.
    const zorvex::core::aabbox3d<f32>& getBoundingBox() const override {
        ++BoxQueries;
        return Box;
    }
    void setBoundingBox(const zorvex::core::aabbox3d<f32>& box) override { Box = box; }
    u32 getMeshKind() const override { return Kind; }
    // Phase 0 is logged as "register" and any other phase as "draw", so phase 1 on buffer 2 gives
    // "draw 2". Answers may be shorter than the buffer list: with one entry, buffer 1 already gets
    // EBP_DRAW.
    u32 onPrepareBufferForRendering(u32 phase, zorvex::video::IVideoDriver*, u32 i) override {
        Calls.push_back((phase ? "draw " : "register ") + std::to_string(i));
        return i < Answers.size() ? Answers[i] : zorvex::collada::EBP_DRAW;
    }
    void onBufferRendered(zorvex::video::IVideoDriver*, u32 i) override { Calls.push_back("rendered " + std::to_string(i)); }
    void onAnimate(u32 timeMs) override { Calls.push_back("animate " + std::to_string(timeMs)); }
    void setWorldTransform(zorvex::video::IVideoDriver* driver, const zorvex::core::CMatrix4<f32>& absolute) override {
        Calls.push_back("world");
        IMesh::setWorldTransform(driver, absolute);
    }

    std::vector<boost::intrusive_ptr<zorvex::scene::CMeshBuffer>> Buffers;
    std::vector<boost::intrusive_ptr<zorvex::video::CMaterial>> Materials;
    std::vector<u32> Answers; // per buffer; EBP_DRAW past the end
    std::vector<std::string> Calls;
    zorvex::core::aabbox3d<f32> Box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    mutable int BoxQueries = 0;
    u32 Kind;
};

// A triangle-list buffer with positions only.
inline boost::intrusive_ptr<zorvex::scene::CMeshBuffer> MakeBuffer(zorvex::video::IVideoDriver* driver,
                                                                   u32 vertexCount = 3) {
    return zorvex::scene::CGeometryCreator::createMeshBuffer(1, driver, vertexCount, vertexCount);
}

// A material of a one-pass renderer whose pass blends or not.
inline boost::intrusive_ptr<zorvex::video::CMaterial> MakeMaterial(zorvex::video::IVideoDriver* driver, bool blend,
                                                                   const char* name = "test material") {
    zorvex::video::CMaterialRenderer::SPassDesc pass;
    pass.RenderState.setBit(20, blend);
    zorvex::video::CMaterialRenderer::STechniqueDesc technique;
    technique.Name = "main";
    technique.PassCount = 1;
    // Passes points at a local, so both descriptions have to stay alive until allocate returns.
    technique.Passes = &pass;
    const auto renderer =
        zorvex::video::CMaterialRenderer::allocate(driver, 901, name, &technique, 1, 0, nullptr, 0, 0, nullptr);
    return zorvex::video::CMaterial::allocate(renderer);
}

// An interleaved mesh of `vertices` positions along x, one triangle list
// group over all of them (indices 0, 1, 2, 0, 1, 2, ...; 16-bit).
inline testsupport::BdaeMesh TriangleMesh(u32 vertices = 3, u32 groups = 1) {
    testsupport::BdaeMesh m;
    m.vertexCount = vertices;
    m.stride = 12;
    m.offsets = {0};
    m.valueTypes = {6};
    m.componentCounts = {3};
    m.dequantisation = {std::nullopt};
    m.vertexData.resize(std::size_t(vertices) * 12);
    for (u32 v = 0; v < vertices; ++v) {
        // The height alternates, so vertices 0, 1 and 2 lie at (0, 0, 0), (1, 1, 0) and (2, 0, 0)
        // and the triangle has an area.
        const f32 p[3] = {f32(v), f32(v % 2), 0.f};
        std::memcpy(m.vertexData.data() + v * 12, p, 12);
    }
    // Each group repeats the same single triangle whatever the vertex count; only lastVertex,
    // which is inclusive, follows that count. The indices need at least three vertices.
    for (u32 g = 0; g < groups; ++g) {
        testsupport::BdaePrimitiveGroup group;
        group.firstVertex = 0;
        group.lastVertex = vertices - 1;
        group.indexCount = 3;
        const std::uint16_t indices[3] = {0, 1, 2};
        group.indices.assign(reinterpret_cast<const std::uint8_t*>(indices),
                             reinterpret_cast<const std::uint8_t*>(indices) + 6);
        m.groups.push_back(group);
    }
    // Fixed, not derived from the vertices: with five of them x reaches 4 while the box ends at 1.
    m.box = {-1, -2, -3, 1, 2, 3};
    return m;
}

inline testsupport::BdaeInstance InstanceRecord(std::int32_t kind, const std::string& url,
                                          std::vector<std::int32_t> materials = {}) {
    testsupport::BdaeInstance i;
    i.kind = kind;
    i.url = url;
    for (std::int32_t m : materials) {
        testsupport::BdaeMaterialBinding b;
        b.url = "#m";
        b.index = m;
        i.bindings.push_back(b);
    }
    return i;
}

inline testsupport::BdaeNode NodeRecord(const std::string& id, std::vector<testsupport::BdaeInstance> instances = {},
                                  std::vector<testsupport::BdaeNode> children = {}) {
    testsupport::BdaeNode n;
    n.id = n.name = n.sid = id;
    n.instances = std::move(instances);
    n.children = std::move(children);
    return n;
}

// A file with one visual scene "scene" of the given top nodes, instanced.
inline testsupport::BdaeFile SceneFile(std::vector<testsupport::BdaeNode> nodes) {
    testsupport::BdaeFile f;
    f.visualScenes = {{"scene", "Scene", std::move(nodes)}};
    // The url must be "#" followed by the id of the visual scene above, so the two change
    // together.
    f.sceneInstances = {InstanceRecord(6, "#scene")};
    return f;
}

} // namespace colladatest
