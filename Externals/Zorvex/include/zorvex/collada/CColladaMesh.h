#pragma once
// Meshes built from the records of a .bdae database. IObject is what every
// such run-time object keeps of its file (an id into the image and a
// database handle); IMesh adds to the engine's mesh interface what a mesh
// needs to take part in drawing (a kind, a per-frame hook, per-buffer
// preparation with the driver and the world transform of its draws); CMesh
// is the static mesh of a geometry record, one buffer per primitive group.
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CColladaFactory.h"
#include "zorvex/core/CMatrix4.h"
#include "zorvex/scene/IMesh.h"

namespace zorvex::video {
class IVideoDriver;
}

namespace zorvex::collada {

class IObject {
public:
    static const char nullId[];

    explicit IObject(const CColladaDatabase& database) : m_database(database) {}
    virtual ~IObject() = default;

    const char* getId() const { return m_id; }
    const CColladaDatabase& getDatabase() const { return m_database; }

protected:
    void setId(const char* id) { m_id = id ? id : nullId; }

    const char* m_id = nullId;
    CColladaDatabase m_database;
};

// Answers of onPrepareBufferForRendering.
enum E_BUFFER_PREPARATION : std::uint32_t {
    EBP_SKIP_BOX = 5,     // phase 0: not registered now; the box is refreshed
    EBP_NOTIFY = 4,       // drawn, and onBufferRendered is called afterwards
    EBP_DRAW = 16,        // drawn normally
};

class IMesh : public scene::IMesh, public IObject {
public:
    enum E_MESH_KIND : std::uint32_t { EMK_STATIC = 0, EMK_MORPHING = 1, EMK_SKINNED = 2, EMK_MODULAR_SKINNED = 3 };

    explicit IMesh(const CColladaDatabase& database) : IObject(database) {}

    virtual std::uint32_t getMeshKind() const = 0;
    // Once per frame while the owning node is visible.
    virtual void onAnimate(std::uint32_t timeMs) { (void)timeMs; }
    // Phase 0 while buffer i is registered, phase 1 just before it is drawn.
    virtual std::uint32_t onPrepareBufferForRendering(std::uint32_t phase, video::IVideoDriver* driver,
                                                      std::uint32_t i) {
        (void)phase, (void)driver, (void)i;
        return EBP_DRAW;
    }
    virtual void onBufferRendered(video::IVideoDriver* driver, std::uint32_t i) { (void)driver, (void)i; }
    virtual void initBuffers(video::IVideoDriver* driver, bool keepInClientMemory) {
        (void)driver, (void)keepInClientMemory;
    }
    // The world transform the buffers are drawn with.
    virtual void setWorldTransform(video::IVideoDriver* driver, const core::CMatrix4<f32>& absolute);

    // Whether buffer i's vertex data is prepared for the driver already (one
    // bit per buffer, however many there are).
    bool isBufferPrepared(std::uint32_t i) const {
        return i / 32 < m_bufferFlags.size() && (m_bufferFlags[i / 32] >> (i % 32) & 1u) != 0;
    }
    void setBufferPrepared(std::uint32_t i, bool prepared);

private:
    std::vector<std::uint32_t> m_bufferFlags;
};

// The static mesh of a geometry record.
class CMesh : public IMesh {
public:
    struct SBuffer {
        boost::intrusive_ptr<scene::CMeshBuffer> meshBuffer;
        boost::intrusive_ptr<video::CMaterial> material;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> attributeMap;
    };

    // With share set, the buffers cached in the geometry's group records are
    // used (and new ones cached there), so every mesh of the geometry shares them.
    CMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const RecordView<SGeometry>& geometry,
          const SBufferSettings& vertexSettings, const SBufferSettings& indexSettings, bool share);

    boost::intrusive_ptr<scene::IMesh> clone() const override;
    u32 getMeshBufferCount() const override { return u32(m_buffers.size()); }
    boost::intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(u32 i) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 i) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 i) const override;
    void setMaterial(u32 i, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    const core::aabbox3d<f32>& getBoundingBox() const override { return m_box; }
    void setBoundingBox(const core::aabbox3d<f32>& box) override { m_box = box; }
    std::uint32_t getMeshKind() const override { return EMK_STATIC; }

private:
    explicit CMesh(const CMesh& other);

    std::vector<SBuffer> m_buffers;
    core::aabbox3d<f32> m_box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
};

// The mesh buffer of primitive group `group` of a geometry's mesh record,
// wrapping the image's vertex and index memory (buffers created once and
// kept with the file). Null when the group's streams, vertex range or
// indices do not lie inside the image.
boost::intrusive_ptr<scene::CMeshBuffer> buildMeshBuffer(video::IVideoDriver* driver, CResFile& file,
                                                         const RecordView<SMesh>& mesh, std::uint32_t group,
                                                         const SBufferSettings& vertexSettings,
                                                         const SBufferSettings& indexSettings);

} // namespace zorvex::collada
