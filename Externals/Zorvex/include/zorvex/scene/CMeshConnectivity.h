#pragma once
// Edge adjacency of a triangle mesh buffer for stencil shadow volumes: for
// every edge the faces that share it (at most two), and the corners of every
// face, optionally with vertices at the same position treated as one. Built
// once per buffer; can be stored in and read back from a small binary file
// that ends in the marker 0xC0FFE808.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/zorvexTypes.h"
#include "zorvex/scene/CMeshBuffer.h"

namespace zorvex::io {
class IReadFile;
class IWriteFile;
} // namespace zorvex::io

namespace zorvex::scene {

class CMeshConnectivity
{
public:
    static constexpr u32 END_MARKER = 0xC0FFE808u;

    // One edge, stored in files exactly as laid out here.
    struct SEdge
    {
        u16 vertex0 = 0; // the smaller vertex id
        u16 vertex1 = 0; // the larger vertex id
        u32 faces[2] = {0, 0};
        u16 faceCount = 0; // 1 or 2
        u16 padding = 0;

        // A third face is refused with a warning.
        void addFace(u32 face);
    };

    explicit CMeshConnectivity(const boost::intrusive_ptr<CMeshBuffer>& meshBuffer);
    ~CMeshConnectivity();
    CMeshConnectivity(const CMeshConnectivity&) = delete;
    CMeshConnectivity& operator=(const CMeshConnectivity&) = delete;

    // Computes faces and edges. Only 16-bit indexed triangle lists with
    // three-float positions are read; any other buffer leaves the record empty.
    void build(bool weldByPosition);
    // Bytes written: 20 + 16 x edges + 6 x faces.
    u32 save(io::IWriteFile* file) const;
    // Bytes read. A file made for another mesh (other counts) or without the
    // end marker is read all the same after its message; edges and face
    // corners are taken as the file holds them (their users check them
    // against the faces and the buffer's vertices). Counts beyond what the
    // file holds read only the records that are there.
    u32 load(io::IReadFile* file);

    const boost::intrusive_ptr<CMeshBuffer>& getMeshBuffer() const { return m_meshBuffer; }
    const std::vector<SEdge>& getEdges() const { return m_edges; }
    // Three vertex ids per face.
    const u16* getFaceVertices() const { return m_faceVertices.data(); }
    u32 getFaceCount() const { return m_faceCount; }

private:
    void clear();
    u32 getVertexCount() const;
    u32 getIndexCount() const;

    boost::intrusive_ptr<CMeshBuffer> m_meshBuffer;
    std::vector<SEdge> m_edges;
    std::vector<u16> m_faceVertices;
    u32 m_faceCount = 0;
};

static_assert(sizeof(CMeshConnectivity::SEdge) == 16);

} // namespace zorvex::scene
