// Collada meshes: the static mesh of a geometry and the mesh buffers built
// over the primitive groups of its mesh record.
#include "zorvex/collada/CColladaMesh.h"

#include <array>
#include <cstring>

#include "zorvex/collada/CResFileManager.h"
#include "zorvex/core/log.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialVertexAttributeMap.h"
#include "zorvex/video/IBuffer.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::collada {

const char IObject::nullId[] = "";

void IMesh::setWorldTransform(video::IVideoDriver* driver, const core::CMatrix4<f32>& absolute) {
    if (driver) driver->setTransform(1, absolute);
}

// One bit per buffer, 32 to a word: buffer 37 is bit 5 of word 1. The vector grows only when a bit
// is set; clearing a bit beyond its end needs no storage, since words added later start at zero.
void IMesh::setBufferPrepared(std::uint32_t i, bool prepared) {
    if (i / 32 >= m_bufferFlags.size()) {
        if (!prepared) return;
        m_bufferFlags.resize(i / 32 + 1, 0);
    }
    if (prepared) m_bufferFlags[i / 32] |= 1u << (i % 32);
    else m_bufferFlags[i / 32] &= ~(1u << (i % 32));
}

// ---- mesh buffers of primitive groups ---------------------------------------------

namespace {

// Bytes per value, indexed by value type. Types above 6 have no entry, so both layouts in
// buildMeshBuffer() test the type before they index this table.
constexpr std::uint32_t kValueSizes[7] = {1, 1, 2, 2, 4, 4, 4};

// Brings a buffer to the wanted usage and uploads it if asked. The order matters: a bound buffer
// is released before its usage changes, and its data is then marked dirty so that the upload test
// below does not take it for current. A buffer that is bound and not dirty is not uploaded again.
void applySettings(video::IBuffer& buffer, const SBufferSettings& settings) {
    const bool bound = buffer.hasFlag(video::IBuffer::FLAG_BOUND);
    if (std::uint32_t(buffer.getUsage()) != settings.usage) {
        if (bound) buffer.unbindImpl();
        buffer.changeUsage(video::E_BUFFER_USAGE(settings.usage));
        if (settings.usage != video::EBU_CLIENT && buffer.getData()) buffer.markDirty();
    }
    if (settings.upload && buffer.getUsage() != video::EBU_CLIENT &&
        !(buffer.hasFlag(video::IBuffer::FLAG_BOUND) && !buffer.isDirty()))
        buffer.bindImpl(settings.uploadMode != 0);
}

// The buffer kept for a record word, created over `bytes` bytes of image
// memory at first need; settings applied either way.
boost::intrusive_ptr<video::IBuffer> sharedBuffer(video::IVideoDriver* driver, CResFile& file,
                                                  const SRecordAddress& word, video::E_BUFFER_TYPE type,
                                                  const SBufferSettings& settings, const std::uint8_t* data,
                                                  std::uint32_t bytes) {
    // The record word is the key, so groups that refer to the same word share one buffer; data and
    // bytes count only on the call that creates it.
    boost::intrusive_ptr<video::IBuffer> buffer = file.getAttachedBuffer(word);
    if (!buffer) {
        buffer = driver->createBuffer(type, video::E_BUFFER_USAGE(settings.usage), bytes,
                                      const_cast<std::uint8_t*>(data), false);
        if (!buffer) return nullptr;
        file.attachBuffer(word, buffer, CResFile::EBR_MESH);
    }
    applySettings(*buffer, settings);
    return buffer;
}

// `bytes` bytes at the target of a pointer word, or null.
const std::uint8_t* bytesAt(const SRecordAddress& slot, std::uint64_t bytes) {
    // The list takes a signed 32-bit count, so a larger size would turn negative in the cast.
    if (bytes > 0x7fffffffu) return nullptr;
    const ListView<std::uint8_t> list(followSlot(slot), std::int32_t(bytes));
    // Zero bytes counts as missing, which makes buildMeshBuffer() turn down a group without
    // indices or a stream without vertices.
    if (bytes == 0) return nullptr;
    return list.size() == bytes ? list[0].get() : nullptr;
}

// Word i of a per-stream array, or false.
template <class T>
bool streamWord(const SRecordAddress& slot, std::int32_t i, T& out) {
    // Asking for i + 1 entries proves that entry i exists: for i = 2 the list must hold 3. The
    // index must not be negative, since -1 would ask for 0 entries and pass the size test;
    // buildMeshBuffer() keeps such indices out before it calls.
    const ListView<T> list(followSlot(slot), i + 1);
    if (list.size() != std::uint32_t(i + 1)) return false;
    out = *list[std::uint32_t(i)];
    return true;
}

struct SScratchStream {
    std::uint32_t attribute;
    std::int32_t index;
    video::SVertexStream stream;
};

std::uint16_t engineType(std::uint32_t primitive) {
    switch (primitive) {
    case 0: return video::EPT_TRIANGLES;
    case 1: return video::EPT_TRIANGLE_STRIP;
    case 2: return video::EPT_LINES;
    case 3: return video::EPT_LINE_STRIP;
    case 4: return video::EPT_LINE_LOOP;
    default: return video::EPT_POINTS;
    }
}

} // namespace

// Builds the mesh buffer of one primitive group: it lists the attributes the group uses, lays a
// stream over a shared vertex buffer for each, checks the indices, then joins streams and
// primitives. Null is returned as soon as a check fails; buffers attached to the file by then stay
// there and are reused on the next try.
boost::intrusive_ptr<scene::CMeshBuffer> buildMeshBuffer(video::IVideoDriver* driver, CResFile& file,
                                                         const RecordView<SMesh>& mesh, std::uint32_t groupIndex,
                                                         const SBufferSettings& vertexSettings,
                                                         const SBufferSettings& indexSettings) {
    if (!driver || !mesh) return nullptr;
    const RecordView<SPrimitiveGroup> group = mesh.list(&SMesh::groups)[groupIndex];
    if (!group) return nullptr;
    const SPrimitiveGroup& g = *group;

    // The attributes in attribute order, each with its stream index.
    std::vector<SScratchStream> scratch;
    scratch.reserve(30);
    auto add = [&](std::uint32_t attribute, std::int8_t index) { scratch.push_back({attribute, index, {}}); };
    // Position is added untested to hold the first place; a negative index is turned down once the
    // list is complete, before it is used. These calls follow the attribute order, which has to be
    // kept because setStreams() gets the streams as a bare list beside the mask.
    add(video::EVA_POSITION, g.position);
    // The first negative index ends the run: {0, 1, -1, 3} gives TexCoord0 and TexCoord1 and
    // ignores the 3. The dequantisation loop at the end depends on there being no gaps.
    for (std::uint32_t n = 0; n < 4 && g.texCoord[n] >= 0; ++n) add(video::EVA_TEXCOORD0 + n, g.texCoord[n]);
    if (g.normal >= 0) add(video::EVA_NORMAL, g.normal);
    if (g.color0 >= 0) add(video::EVA_COLOR0, g.color0);
    if (g.color1 >= 0) add(video::EVA_COLOR1, g.color1);
    for (std::uint32_t n = 0; n < 4 && g.tangent[n] >= 0; ++n) add(video::EVA_TANGENT0 + n, g.tangent[n]);
    for (std::uint32_t n = 0; n < 4 && g.binormal[n] >= 0; ++n) add(video::EVA_BINORMAL0 + n, g.binormal[n]);
    if (g.skinWeights >= 0) add(video::EVA_SKIN_WEIGHTS, g.skinWeights);
    if (g.skinIndices >= 0) add(video::EVA_SKIN_INDICES, g.skinIndices);
    if (g.position < 0) return nullptr;

    std::uint32_t mask = 0;
    std::uint64_t vertexLimit = 0; // vertices the streams hold
    std::array<const SDequantisation*, 5> dequantisation{}; // Position, TexCoord0-3
    const SRecordAddress streamsWord = mesh.field(&SMesh::streams);
    if (mesh->interleaved) {
        const RecordView<SVertexData> data(followSlot(streamsWord));
        if (!data) return nullptr;
        const std::uint16_t stride = std::uint16_t(data->stride);
        const std::uint64_t bytes = std::uint64_t(mesh->vertexCount) * stride;
        const std::uint8_t* vertices = bytesAt(data.field(&SVertexData::data), bytes);
        if (!vertices) return nullptr;
        vertexLimit = mesh->vertexCount;
        boost::intrusive_ptr<video::IBuffer> buffer =
            sharedBuffer(driver, file, data.field(&SVertexData::runtimeBuffer), video::EBT_VERTEX, vertexSettings,
                         vertices, std::uint32_t(bytes));
        if (!buffer) return nullptr;
        for (SScratchStream& s : scratch) {
            std::uint32_t offset, valueType, components;
            // The type test stands before the size lookup, which would otherwise read past
            // kValueSizes. The attribute must also fit in the stride: three 4-byte values at
            // offset 12 end at 24, which passes for stride 24 and fails for 20.
            if (!streamWord(data.field(&SVertexData::offsets), s.index, offset) ||
                !streamWord(data.field(&SVertexData::valueTypes), s.index, valueType) ||
                !streamWord(data.field(&SVertexData::componentCounts), s.index, components) || valueType > 6 ||
                std::uint64_t(offset) + std::uint64_t(components) * kValueSizes[valueType] > stride)
                return nullptr;
            s.stream = video::SVertexStream(buffer, offset, valueType, std::uint16_t(components), stride);
            // Slot 0 is position and 1 to 4 are the texture coordinates; 5 means that no
            // dequantisation is looked up for the attribute.
            const std::uint32_t slot = s.attribute == video::EVA_POSITION ? 0
                                       : s.attribute >= video::EVA_TEXCOORD0 && s.attribute <= video::EVA_TEXCOORD0 + 3
                                           ? s.attribute - video::EVA_TEXCOORD0 + 1
                                           : 5;
            if (slot < 5) {
                const ListView<Ptr32<SDequantisation>> records(followSlot(data.field(&SVertexData::dequantisation)),
                                                               s.index + 1);
                if (records.size() == std::uint32_t(s.index + 1))
                    dequantisation[slot] =
                        RecordView<SDequantisation>(followSlot(records.addressOf(std::uint32_t(s.index)))).get();
            }
        }
    } else {
        const ListView<SSourceStream> position(followSlot(streamsWord), g.position + 1);
        if (position.size() != std::uint32_t(g.position + 1)) return nullptr;
        // The position stream sets the vertex count for the whole group: 300 values make 100
        // vertices. The other streams must hold at least that many, so a 2-component stream of
        // 4-byte values needs 200 values, or 800 bytes.
        const std::uint64_t vertexCount = position[std::uint32_t(g.position)]->valueCount / 3;
        vertexLimit = vertexCount;
        for (SScratchStream& s : scratch) {
            const ListView<SSourceStream> streams(followSlot(streamsWord), s.index + 1);
            const RecordView<SSourceStream> source = streams[std::uint32_t(s.index)];
            if (!source || source->valueType > 6) return nullptr;
            const std::uint32_t valueSize = kValueSizes[source->valueType];
            const std::uint64_t bytes = vertexCount * source->componentCount * valueSize;
            const std::uint8_t* values = bytesAt(source.field(&SSourceStream::data), bytes);
            if (!values || std::uint64_t(source->valueCount) * valueSize < bytes) return nullptr;
            boost::intrusive_ptr<video::IBuffer> buffer =
                sharedBuffer(driver, file, source.field(&SSourceStream::runtimeBuffer), video::EBT_VERTEX,
                             vertexSettings, values, std::uint32_t(bytes));
            if (!buffer) return nullptr;
            s.stream = video::SVertexStream(buffer, 0, source->valueType, std::uint16_t(source->componentCount),
                                            std::uint16_t(source->componentCount * valueSize));
        }
    }
    for (const SScratchStream& s : scratch) mask |= 1u << s.attribute;

    // The vertex range and the indices.
    if (g.firstVertex > g.lastVertex || g.lastVertex >= vertexLimit) return nullptr;
    // The index width is derived from the last vertex: 65535 still fits in 16 bits, 65536 needs
    // 32.
    const bool wide = g.lastVertex > 65535;
    const std::uint32_t indexSize = wide ? 4 : 2;
    const std::uint8_t* indices = bytesAt(group.field(&SPrimitiveGroup::indices), std::uint64_t(g.indexCount) * indexSize);
    if (!indices) return nullptr;
    // The group draws only its vertex range: an index outside it would make
    // the driver read past the vertex arrays.
    for (std::uint32_t i = 0; i < g.indexCount; ++i) {
        std::uint32_t index = 0;
        if (wide) {
            std::memcpy(&index, indices + std::size_t(i) * 4, 4);
        } else {
            std::uint16_t narrow = 0;
            std::memcpy(&narrow, indices + std::size_t(i) * 2, 2);
            index = narrow;
        }
        if (index < g.firstVertex || index > g.lastVertex) {
            core::logText("Mesh index outside its vertex range", ELL_ERROR);
            return nullptr;
        }
    }
    boost::intrusive_ptr<video::IBuffer> indexBuffer =
        sharedBuffer(driver, file, group.field(&SPrimitiveGroup::runtimeIndexBuffer), video::EBT_INDEX, indexSettings,
                     indices, g.indexCount * indexSize);
    if (!indexBuffer) return nullptr;
    // The end of the range is exclusive here: vertices 10 to 19 are passed as 10 and 20.
    const video::CPrimitiveStream primitives(engineType(g.primitive), indexBuffer, 0,
                                             wide ? video::EIT_32BIT : video::EIT_16BIT, g.indexCount, g.firstVertex,
                                             g.lastVertex + 1);

    boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocateForMask(mask);
    if (!streams) return nullptr;
    std::vector<video::SVertexStream> ordered;
    ordered.reserve(scratch.size());
    for (const SScratchStream& s : scratch) ordered.push_back(s.stream);
    streams->setStreams(ordered.data(), mask, false);
    streams->setVertexCount(mesh->interleaved ? mesh->vertexCount : 0);
    if (mesh->interleaved) {
        video::CVertexStreams::SDequantParams* params = streams->getDequantParams();
        std::uint16_t flags = streams->getFlags();
        for (std::uint32_t slot = 0; slot < 5; ++slot) {
            // Texture coordinates come without gaps, so the first one absent from the mask ends
            // the loop. Slot 0 skips the test because a group without position has been turned
            // down above.
            if (slot > 0 && !(mask & (1u << (video::EVA_TEXCOORD0 + slot - 1)))) break;
            if (!dequantisation[slot]) continue;
            std::memcpy(params[slot].Scale, dequantisation[slot]->scale, 12);
            std::memcpy(params[slot].Offset, dequantisation[slot]->offset, 12);
            flags |= video::CVertexStreams::dequantFlag(slot);
        }
        streams->setFlags(flags);
    }
    return boost::intrusive_ptr<scene::CMeshBuffer>(new scene::CMeshBuffer(streams, primitives, 0));
}

// ---- static mesh ---------------------------------------------------------------------

CMesh::CMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const RecordView<SGeometry>& geometry,
             const SBufferSettings& vertexSettings, const SBufferSettings& indexSettings, bool share)
    : IMesh(database) {
    // An empty geometry, or one without a mesh record or resource file, leaves a mesh with no
    // buffers. The id is set before the second check, so a geometry that lacks its mesh record
    // still has it.
    if (!geometry) return;
    setId(geometry.text(&SGeometry::id));
    const RecordView<SMesh> mesh = geometry.follow(&SGeometry::mesh);
    CResFile* file = database.getResFile();
    if (!mesh || !file) return;
    const ListView<SPrimitiveGroup> groups = mesh.list(&SMesh::groups);
    m_buffers.reserve(groups.size());
    for (std::uint32_t i = 0; i < groups.size(); ++i) {
        const SRecordAddress cacheWord = groups[i].field(&SPrimitiveGroup::runtimeMeshBuffer);
        boost::intrusive_ptr<scene::CMeshBuffer> buffer;
        auto* cached = share ? dynamic_cast<scene::CMeshBuffer*>(file->getAttachedObject(cacheWord)) : nullptr;
        if (cached) buffer = cached;
        else buffer = buildMeshBuffer(driver, *file, mesh, i, vertexSettings, indexSettings);
        // A group that failed to build still gets its entry, with a null buffer, so that buffer
        // index and group index stay equal.
        m_buffers.push_back({buffer, nullptr, nullptr});
        // Failed builds are not attached, so the next mesh of the geometry tries again.
        if (share && !cached && buffer) file->attachObject(cacheWord, buffer.get());
    }
    m_box = core::aabbox3d<f32>(mesh->box[0], mesh->box[1], mesh->box[2], mesh->box[3], mesh->box[4], mesh->box[5]);
}

// The copy shares the mesh buffers and materials with the original but has its own entries, so
// setMaterial() on one does not change the other. The base is made from the database alone, so the
// prepared flags are not taken over.
CMesh::CMesh(const CMesh& other) : IMesh(other.m_database), m_buffers(other.m_buffers), m_box(other.m_box) {}

boost::intrusive_ptr<scene::IMesh> CMesh::clone() const { return new CMesh(*this); }

// Null means either an index out of range or a group that failed to build, so callers must test
// the result even for a valid index.
boost::intrusive_ptr<scene::CMeshBuffer> CMesh::getMeshBuffer(u32 i) const {
    return i < m_buffers.size() ? m_buffers[i].meshBuffer : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CMesh::getMaterial(u32 i) const {
    return i < m_buffers.size() ? m_buffers[i].material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CMesh::getMaterialVertexAttributeMap(u32 i) const {
    return i < m_buffers.size() ? m_buffers[i].attributeMap : nullptr;
}

// Material and attribute map are replaced together, so a map cannot remain from an earlier
// material. An index out of range is ignored.
void CMesh::setMaterial(u32 i, const boost::intrusive_ptr<video::CMaterial>& material,
                        const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) {
    if (i >= m_buffers.size()) return;
    m_buffers[i].material = material;
    m_buffers[i].attributeMap = attributeMap;
}

} // namespace zorvex::collada
