/*
 * Derives the edges of a triangle mesh, and the faces that meet at each of them, from its 16-bit
 * indices, and writes the result to a binary file or reads it back. build can first weld vertices
 * that share a position, so that faces with separate vertices at the same place still meet at one
 * edge. A hash table gives both steps the first index seen for a key. build and load start by
 * clearing the previous result, and load expects the fields in the order save writes them.
 */
#include "zorvex/scene/CMeshConnectivity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zorvex/core/log.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/io/IWriteFile.h"

namespace zorvex::scene {

namespace {

// Open-addressing table from a key to the index of the first item that had
// it. Builds run over whole meshes at once, so the table is sized up front
// and never deleted from.
template <class K, class Hash>
class CFirstIndexTable
{
public:
    // The size is a power of two, so a mask can replace a modulo, and at least twice the expected
    // number of keys, so a probe always reaches an empty slot: 36 expected keys give 128 slots.
    CFirstIndexTable(u32 expected, Hash hash) : m_hash(hash)
    {
        u32 size = 16;
        while (size < expected * 2u)
            size <<= 1;
        m_slots.resize(size);
        m_mask = size - 1;
    }

    // The index stored for the key, or `index` after storing it.
    u32 findOrInsert(const K& key, u32 index)
    {
        // Linear probing. Since no entry is ever removed, the first empty slot proves that the key
        // is absent and is also where it belongs.
        for (u32 at = m_hash(key) & m_mask;; at = (at + 1) & m_mask) {
            SSlot& slot = m_slots[at];
            if (slot.Index == EMPTY) {
                slot.Key = key;
                slot.Index = index;
                return index;
            }
            if (slot.Key == key)
                return slot.Index;
        }
    }

private:
    static constexpr u32 EMPTY = 0xFFFFFFFFu;
    struct SSlot
    {
        K Key{};
        u32 Index = EMPTY;
    };
    std::vector<SSlot> m_slots;
    u32 m_mask = 0;
    Hash m_hash;
};

// The table keeps only the low bits of a hash, so the shifts fold the high bits down into them.
inline u32 mix(u64 x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return u32(x);
}

// Compares bit patterns rather than floats, so that equality and hash agree; makePositionKey
// ensures that equal numbers have equal bits.
struct SPositionKey
{
    u32 Bits[3];
    bool operator==(const SPositionKey& other) const
    {
        return Bits[0] == other.Bits[0] && Bits[1] == other.Bits[1] && Bits[2] == other.Bits[2];
    }
};

// Positions compare as numbers: -0 equals 0 (both keyed as +0); a
// coordinate that is not a number matches nothing and is never keyed.
bool makePositionKey(const f32* p, SPositionKey& key)
{
    for (int i = 0; i < 3; ++i) {
        if (std::isnan(p[i]))
            return false;
        const f32 value = p[i] == 0.0f ? 0.0f : p[i];
        std::memcpy(&key.Bits[i], &value, 4);
    }
    return true;
}

// Maps a buffer for reading for the lifetime of the object.
class CReadMapping
{
public:
    explicit CReadMapping(const video::IBuffer* buffer) : m_buffer(buffer)
    {
        m_data = buffer ? static_cast<const u8*>(buffer->mapRead(0)) : nullptr;
    }
    ~CReadMapping()
    {
        if (m_data)
            m_buffer->unmap();
    }
    CReadMapping(const CReadMapping&) = delete;
    CReadMapping& operator=(const CReadMapping&) = delete;

    // `bytes` bytes at `offset`, or null when they are not all in the buffer.
    const u8* at(u64 offset, u64 bytes) const
    {
        if (!m_data || offset + bytes > m_buffer->getSize())
            return nullptr;
        return m_data + offset;
    }

private:
    const video::IBuffer* m_buffer;
    const u8* m_data;
};

} // namespace

void CMeshConnectivity::SEdge::addFace(u32 face)
{
    if (faceCount >= 2) {
        core::logText("Edge Warning : An edge have more than 2 faces, it might gives unexpected results.",
                      ELL_ERROR);
        return;
    }
    faces[faceCount++] = face;
}

CMeshConnectivity::CMeshConnectivity(const boost::intrusive_ptr<CMeshBuffer>& meshBuffer) : m_meshBuffer(meshBuffer)
{
}

CMeshConnectivity::~CMeshConnectivity() = default;

void CMeshConnectivity::clear()
{
    m_edges.clear();
    m_faceVertices.clear();
    m_faceCount = 0;
}

u32 CMeshConnectivity::getVertexCount() const
{
    const auto& streams = m_meshBuffer ? m_meshBuffer->getVertexStreams() : nullptr;
    return streams ? streams->getVertexCount() : 0;
}

u32 CMeshConnectivity::getIndexCount() const
{
    return m_meshBuffer ? m_meshBuffer->getPrimitiveStream().IndexCount : 0;
}

void CMeshConnectivity::build(bool weldByPosition)
{
    clear();
    if (!m_meshBuffer)
        return;
    const video::CPrimitiveStream& primitives = m_meshBuffer->getPrimitiveStream();
    const auto& streams = m_meshBuffer->getVertexStreams();
    const video::CVertexStreams::SStream* position =
        streams ? streams->findStream(u16(video::EVA_POSITION)) : nullptr;
    if (primitives.PrimitiveType != video::EPT_TRIANGLES || primitives.IndexType != video::EIT_16BIT ||
        !primitives.IndexBuffer || !position || position->ValueType != video::EVAVT_FLOAT ||
        position->ComponentCount != 3)
        return;

    // Indices past the last whole triangle are dropped: 10 indices give 3 faces and 9 ids.
    const u32 faceCount = primitives.IndexCount / 3;
    const u32 indexCount = faceCount * 3;
    CReadMapping indexMap(primitives.IndexBuffer.get());
    const u8* indexBytes = indexMap.at(primitives.Offset, u64(indexCount) * 2);
    if (!indexBytes)
        return;
    std::vector<u16> ids(indexCount);
    if (indexCount)
        std::memcpy(ids.data(), indexBytes, size_t(indexCount) * 2);

    if (weldByPosition) {
        CReadMapping positionMap(position->Buffer.get());
        const u32 stride = position->Stride ? position->Stride : 12u;
        auto hash = [](const SPositionKey& key) {
            return mix((u64(key.Bits[0]) << 32 | key.Bits[1]) ^ (u64(key.Bits[2]) * 0x9e3779b97f4a7c15ull));
        };
        CFirstIndexTable<SPositionKey, decltype(hash)> firstAt(indexCount, hash);
        // Each id becomes the first id seen at the same position: if 4 comes before 9 and both lie
        // at one point, 9 turns into 4. The edge search below then joins their faces.
        for (u16& id : ids) {
            const u8* bytes = positionMap.at(position->Offset + u64(id) * stride, 12);
            if (!bytes)
                return; // an index beyond the position data
            f32 p[3];
            std::memcpy(p, bytes, 12);
            SPositionKey key;
            if (makePositionKey(p, key))
                id = u16(firstAt.findOrInsert(key, id));
        }
    }

    // The members are set only from here on, so the returns above leave the object cleared.
    m_faceCount = faceCount;
    m_faceVertices = ids;
    auto hash = [](u32 key) { return mix(key); };
    CFirstIndexTable<u32, decltype(hash)> edgeAt(indexCount, hash);
    // In a closed mesh two faces share each edge, so half the index count is the edge count: the
    // 36 indices of a cube give 18.
    m_edges.reserve(indexCount / 2 + 1);
    for (u32 k = 0; k < faceCount; ++k) {
        const u16* corner = &m_faceVertices[3 * k];
        for (int e = 0; e < 3; ++e) {
            u16 a = corner[e];
            u16 b = corner[(e + 1) % 3];
            // Sorting the ends makes the edge undirected: 7 to 3 and 3 to 7 both get the key 3 <<
            // 16 | 7.
            if (b < a)
                std::swap(a, b);
            // The index a new edge would take. Getting it back means the key was just stored, and
            // the push_back below must then follow to keep the table and m_edges in step.
            const u32 next = u32(m_edges.size());
            const u32 found = edgeAt.findOrInsert(u32(a) << 16 | b, next);
            if (found != next) {
                m_edges[found].addFace(k);
                continue;
            }
            SEdge edge;
            edge.vertex0 = a;
            edge.vertex1 = b;
            edge.faces[0] = k;
            edge.faceCount = 1;
            m_edges.push_back(edge);
        }
    }
}

// Writes the vertex, index and edge counts, the edge records, the face count, three 16-bit ids per
// face and the end marker. Records go out as they lie in memory, so changing SEdge changes the
// file format. The result is the number of bytes written.
u32 CMeshConnectivity::save(io::IWriteFile* file) const
{
    if (!file)
        return 0;
    u32 written = 0;
    auto put = [&](const void* data, u32 size) {
        const s32 n = file->write(data, size);
        if (n > 0)
            written += u32(n);
    };
    const u32 vertexCount = getVertexCount();
    const u32 indexCount = getIndexCount();
    const u32 edgeCount = u32(m_edges.size());
    put(&vertexCount, 4);
    put(&indexCount, 4);
    put(&edgeCount, 4);
    for (const SEdge& edge : m_edges)
        put(&edge, sizeof(SEdge));
    put(&m_faceCount, 4);
    if (m_faceCount)
        put(m_faceVertices.data(), m_faceCount * 6);
    const u32 marker = END_MARKER;
    put(&marker, 4);
    return written;
}

u32 CMeshConnectivity::load(io::IReadFile* file)
{
    clear();
    if (!file)
        return 0;
    u32 readTotal = 0;
    auto get = [&](void* data, u32 size) {
        const s32 n = file->read(data, size);
        if (n > 0)
            readTotal += u32(n);
        return n == s32(size);
    };
    // Records of `size` bytes left in the file, the last one perhaps cut
    // short. A count beyond them is read as far as the file goes: allocating
    // for the count itself would take up to 64 GiB for four bytes of input.
    auto recordsLeft = [&](u32 size) -> u64 {
        const s64 left = s64(file->getSize()) - s64(file->getPos());
        // Rounds up so that a cut record still counts: 13 bytes left hold 3 records of 6.
        return left > 0 ? (u64(left) + size - 1) / size : 0;
    };

    // A file made for another mesh is read all the same.
    u32 counts[2] = {0, 0};
    get(counts, 8);
    if (counts[0] != getVertexCount() || counts[1] != getIndexCount())
        core::logText("Mesh Connectivity load : The vertex or index count in the file does not match the current mesh",
                      ELL_ERROR);

    u32 edgeCount = 0;
    get(&edgeCount, 4);
    m_edges.reserve(size_t(std::min<u64>(edgeCount, recordsLeft(sizeof(SEdge)))));
    for (u32 e = 0; e < edgeCount; ++e) {
        SEdge edge;
        const s32 n = file->read(&edge, sizeof(SEdge));
        if (n <= 0)
            break; // the file has ended: no more records to append
        readTotal += u32(n);
        m_edges.push_back(edge);
    }

    u32 faceCount = 0;
    get(&faceCount, 4);
    // Measured after the count has been read, from the current file position. A count of 1000 with
    // 13 bytes left becomes 3.
    m_faceCount = u32(std::min<u64>(faceCount, recordsLeft(6)));
    // Ids that the file ends before reaching stay 0xFFFF.
    m_faceVertices.assign(size_t(m_faceCount) * 3, 0xFFFF);
    if (m_faceCount)
        get(m_faceVertices.data(), m_faceCount * 6);

    u32 marker = 0;
    get(&marker, 4);
    // A wrong marker is only logged; what was read stays in place and the byte count is returned
    // as usual.
    if (marker != END_MARKER)
        core::logText("Mesh Connectivity load : error loading the file...", ELL_ERROR);
    return readTotal;
}

} // namespace zorvex::scene
