/*
 * Checks how triangle lists become faces and unique edges, and how that result survives a trip
 * through a file. Small meshes are built with or without welding, and helpers flatten the faces
 * and edges into plain vectors that compare in one step, order included. The saving test compares
 * the bytes with an independently written file and then loads them back. The damage test spoils
 * one such file in many ways and pins down how much is read, what is kept and which message is
 * logged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <tuple>
#include <string>
#include <vector>

#include "support/engine/MemoryWriteFile.h"
#include "support/engine/RecordingLogger.h"
#include "support/scene/MeshConnectivityFile.h"
#include "support/scene/SceneTestMesh.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/scene/CMeshConnectivity.h"

using namespace zorvex;
using zorvex::scene::CMeshConnectivity;

namespace {

// These texts are compared with what the logger recorded, so they have to match the messages of
// the code under test letter for letter.
const char* const kEdgeWarning = "Edge Warning : An edge have more than 2 faces, it might gives unexpected results.";
const char* const kLoadError = "Mesh Connectivity load : error loading the file...";
const char* const kCountMismatch =
    "Mesh Connectivity load : The vertex or index count in the file does not match the current mesh";

boost::intrusive_ptr<io::IReadFile> readFileOver(const std::vector<std::uint8_t>& bytes) {
    // The file gets its own copy, because callers pass temporary vectors that are gone once this
    // call ends. The extra byte keeps the allocation above zero for empty input.
    void* copy = std::malloc(bytes.size() + 1);
    std::memcpy(copy, bytes.data(), bytes.size());
    // The false makes the pointer take over the reference that comes with new instead of adding
    // another, which would keep the file alive for good.
    return boost::intrusive_ptr<io::IReadFile>(
        new io::CMemoryReadFile(copy, std::int32_t(bytes.size()), "adjacency.bin", true), false);
}

using Edge = std::tuple<int, int, int, int, int>; // vertex0, vertex1, face count, first face, second face

std::vector<Edge> edgesOf(const CMeshConnectivity& c) {
    std::vector<Edge> out;
    // faces[1] is reported only when the edge counts two faces; otherwise -1 stands in, a value no
    // face number can have. Tests thus do not depend on what an unused slot holds.
    for (const auto& e : c.getEdges())
        out.emplace_back(e.vertex0, e.vertex1, e.faceCount, e.faces[0], e.faceCount == 2 ? int(e.faces[1]) : -1);
    return out;
}

std::vector<int> facesOf(const CMeshConnectivity& c) {
    return std::vector<int>(c.getFaceVertices(), c.getFaceVertices() + 3 * c.getFaceCount());
}

// A unit quad as two triangles over four shared vertices.
boost::intrusive_ptr<scene::CMeshBuffer> sharedQuad() {
    return testsupport::makeTriangleList({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3});
}

TEST(MeshConnectivity, TwoTrianglesShareOneOfFiveEdges) {
    CMeshConnectivity c(sharedQuad());
    c.build(false);
    EXPECT_EQ(c.getFaceCount(), 2u);
    EXPECT_EQ(facesOf(c), (std::vector<int>{0, 1, 2, 0, 2, 3}));
    // Edges come in order of first appearance with the smaller vertex first. Face 0 brings 0-1,
    // 1-2 and 2-0; face 1 meets 0-2 again, which raises its count to 2, and adds 2-3 and 3-0.
    EXPECT_EQ(edgesOf(c), (std::vector<Edge>{{0, 1, 1, 0, -1}, {1, 2, 1, 0, -1}, {0, 2, 2, 0, 1}, {2, 3, 1, 1, -1},
                                             {0, 3, 1, 1, -1}}));
}

TEST(MeshConnectivity, WeldingJoinsTrianglesAcrossASeam) {
    // The second triangle repeats two corners of the first under new ids;
    // a NaN corner never welds.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Vertex 3 equals vertex 0, since -0.0f compares equal to 0, and vertex 4 equals vertex 2.
    // Vertices 6 and 7 look alike, but NaN is not equal even to itself.
    auto seam = testsupport::makeTriangleList(
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, -0.0f}, {1, 1, 0}, {0, 1, 0}, {nan, 0, 0}, {nan, 0, 0}},
        {0, 1, 2, 3, 4, 5, 6, 7, 5});
    CMeshConnectivity plain(seam);
    plain.build(false);
    // By id the three triangles share no edge, so 3 x 3 = 9 edges with one face each.
    EXPECT_EQ(plain.getEdges().size(), 9u);
    for (const auto& e : plain.getEdges()) EXPECT_EQ(e.faceCount, 1);

    CMeshConnectivity welded(seam);
    welded.build(true);
    // Welding keeps the lowest id: face {3, 4, 5} becomes {0, 2, 5}. It now shares edge 0-2 with
    // the first face, which takes the edges from nine to eight.
    EXPECT_EQ(facesOf(welded), (std::vector<int>{0, 1, 2, 0, 2, 5, 6, 7, 5}));
    EXPECT_EQ(edgesOf(welded), (std::vector<Edge>{{0, 1, 1, 0, -1}, {1, 2, 1, 0, -1}, {0, 2, 2, 0, 1},
                                                  {2, 5, 1, 1, -1}, {0, 5, 1, 1, -1}, {6, 7, 1, 2, -1},
                                                  {5, 7, 1, 2, -1}, {5, 6, 1, 2, -1}}));
}

TEST(MeshConnectivity, ThirdFaceOnAnEdgeIsWarnedAboutAndLeftOut) {
    testsupport::RecordingLogger logger;
    CMeshConnectivity c(testsupport::makeTriangleList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}},
                                                      {0, 1, 2, 1, 0, 3, 0, 1, 4}));
    c.build(false);
    // All three faces use edge 0-1, the second in the opposite direction. The edge keeps faces 0
    // and 1, and face 2 costs one warning.
    EXPECT_EQ(edgesOf(c)[0], (Edge{0, 1, 2, 0, 1}));
    ASSERT_EQ(logger.entries.size(), 1u);
    EXPECT_TRUE(logger.has(kEdgeWarning, 3));
}

TEST(MeshConnectivity, TrailingIndicesAndUnreadableBuffersAreLeftOut) {
    CMeshConnectivity trailing(
        testsupport::makeTriangleList({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3, 1, 3}));
    // Eight indices make two whole faces; the last two are dropped, so no sixth edge 1-3 turns up.
    trailing.build(false);
    EXPECT_EQ(trailing.getFaceCount(), 2u);
    EXPECT_EQ(trailing.getEdges().size(), 5u);
    // Fewer than three indices: no face.
    for (bool weld : {false, true}) {
        CMeshConnectivity empty(testsupport::makeTriangleList({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1}));
        empty.build(weld);
        EXPECT_EQ(empty.getFaceCount(), 0u);
        EXPECT_TRUE(empty.getEdges().empty());
    }

    // 32-bit indices, a strip, two-float positions: nothing is built.
    testsupport::SPositionData positions;
    positions.VertexCount = 3;
    positions.Bytes.assign(36, 0);
    testsupport::SIndexData wide;
    wide.Indexed = true;
    wide.IndexType = video::EIT_32BIT;
    wide.IndexCount = 3;
    wide.Bytes.assign(12, 0);
    testsupport::SIndexData strip;
    strip.Indexed = true;
    strip.PrimitiveType = video::EPT_TRIANGLE_STRIP;
    strip.IndexCount = 3;
    strip.Bytes.assign(6, 0);
    // Differs from positions only in the component count, and is paired with an index list of
    // plain triangles, so the two-float positions are what gets this buffer refused.
    testsupport::SPositionData flat = positions;
    flat.ComponentCount = 2;
    testsupport::SIndexData list = strip;
    list.PrimitiveType = video::EPT_TRIANGLES;
    for (auto buffer : {testsupport::makeMeshBuffer(positions, wide), testsupport::makeMeshBuffer(positions, strip),
                        testsupport::makeMeshBuffer(flat, list)}) {
        CMeshConnectivity c(buffer);
        c.build(true);
        EXPECT_EQ(c.getFaceCount(), 0u);
        EXPECT_TRUE(c.getEdges().empty());
    }
}

TEST(MeshConnectivity, SaveThenLoadRestoresEverything) {
    auto quad = sharedQuad();
    CMeshConnectivity built(quad);
    built.build(false);
    testsupport::MemoryWriteFile out;
    // 20 bytes are five words: three counts, the face count and the end marker. An edge takes 16
    // bytes and a face three 16-bit ids, so the total is 20 + 80 + 12 = 112.
    const std::uint32_t expected = 20 + 16 * 5 + 6 * 2;
    EXPECT_EQ(built.save(&out), expected);
    EXPECT_EQ(out.bytes.size(), expected);
    EXPECT_EQ(out.calls, 3 + 5 + 3); // three counts, one call per edge, face count, faces, marker

    testsupport::ConnectivityFile file;
    file.vertexCount = 4;
    file.indexCount = 6;
    // The columns are two vertices, two faces, then the face count, while the Edge tuple has the
    // count before the faces. The unused second face of a border edge is stored as 0.
    file.edges = {{0, 1, 0, 0, 1}, {1, 2, 0, 0, 1}, {0, 2, 0, 1, 2}, {2, 3, 1, 0, 1}, {0, 3, 1, 0, 1}};
    file.faces = {{0, 1, 2}, {0, 2, 3}};
    EXPECT_EQ(out.bytes, testsupport::WriteConnectivityFile(file));

    CMeshConnectivity loaded(quad);
    EXPECT_EQ(loaded.load(readFileOver(out.bytes).get()), expected);
    EXPECT_EQ(edgesOf(loaded), edgesOf(built));
    EXPECT_EQ(facesOf(loaded), facesOf(built));
}

TEST(MeshConnectivity, DamagedFilesAreReadAsTheyStand) {
    testsupport::ConnectivityFile good;
    good.vertexCount = 4;
    good.indexCount = 6;
    good.edges = {{0, 1, 0, 0, 1}, {0, 2, 0, 1, 2}};
    good.faces = {{0, 1, 2}, {0, 2, 3}};
    struct Case {
        const char* name;
        void (*spoil)(testsupport::ConnectivityFile&);
        int cut;             // bytes cut from the end
        std::uint32_t bytes; // bytes read
        std::size_t edges;
        std::uint32_t faces;
        const char* message; // null: nothing is logged
    };
    // Two edges and two faces: 20 + 32 + 12 = 64 bytes. The short read cuts 3 of them, which hits
    // only the marker, so both edges and both faces are still there.
    const std::uint32_t whole = 20 + 32 + 12;
    const Case cases[] = {
        {"vertex count", [](testsupport::ConnectivityFile& f) { f.vertexCount = 5; }, 0, whole, 2, 2, kCountMismatch},
        {"index count", [](testsupport::ConnectivityFile& f) { f.indexCount = 9; }, 0, whole, 2, 2, kCountMismatch},
        {"end marker", [](testsupport::ConnectivityFile& f) { f.endMarker = 0xC0FFE809u; }, 0, whole, 2, 2,
         kLoadError},
        {"short read", [](testsupport::ConnectivityFile&) {}, 3, whole - 3, 2, 2, kLoadError},
        // The count runs past the file: the face count, the faces and the
        // marker are read as two more edges, nothing is left for the rest.
        {"edge count", [](testsupport::ConnectivityFile& f) { f.edgeCountOverride = 0x10000000; }, 0, whole, 4, 0,
         kLoadError},
        // The faces take in the marker too, as a third face.
        {"face count", [](testsupport::ConnectivityFile& f) { f.faceCountOverride = 0x7fffffff; }, 0, whole, 2, 3,
         kLoadError},
        // Ids and faces beyond the mesh are kept as they stand.
        {"face vertex", [](testsupport::ConnectivityFile& f) { f.faces[1][2] = 4; }, 0, whole, 2, 2, nullptr},
        {"edge face", [](testsupport::ConnectivityFile& f) { f.edges[1] = {0, 2, 0, 2, 2}; }, 0, whole, 2, 2, nullptr},
        {"edge face count", [](testsupport::ConnectivityFile& f) { f.edges[0] = {0, 1, 0, 1, 3}; }, 0, whole, 2, 2,
         nullptr},
        {"edge vertex", [](testsupport::ConnectivityFile& f) { f.edges[0] = {0, 4, 0, 0, 1}; }, 0, whole, 2, 2,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ConnectivityFile file = good;
        c.spoil(file);
        std::vector<std::uint8_t> bytes = testsupport::WriteConnectivityFile(file);
        bytes.resize(bytes.size() - c.cut);
        testsupport::RecordingLogger logger;
        CMeshConnectivity loaded(sharedQuad());
        // Building first gives the mesh five edges. Finding only the file's two afterwards shows
        // that loading replaces the old content rather than adding to it.
        loaded.build(false);
        EXPECT_EQ(loaded.load(readFileOver(bytes).get()), c.bytes);
        // These sizes are asserted, not just expected, because the loops below index by them.
        ASSERT_EQ(loaded.getEdges().size(), c.edges);
        ASSERT_EQ(loaded.getFaceCount(), c.faces);
        if (c.message) {
            EXPECT_TRUE(logger.has(c.message, 3));
        } else {
            EXPECT_TRUE(logger.entries.empty());
        }
        // What the file held is what was loaded.
        for (std::size_t e = 0; e < std::min<std::size_t>(c.edges, file.edges.size()); ++e) {
            // Both face slots are compared raw here, not through edgesOf, since the file's values
            // must come through unchanged even with a face count of 3.
            const auto& edge = loaded.getEdges()[e];
            EXPECT_EQ(Edge(edge.vertex0, edge.vertex1, edge.faceCount, edge.faces[0], edge.faces[1]),
                      Edge(file.edges[e].vertex0, file.edges[e].vertex1, file.edges[e].faceCount, file.edges[e].face0,
                           file.edges[e].face1));
        }
        for (std::uint32_t k = 0; k < std::min<std::uint32_t>(c.faces, 2); ++k)
            for (int corner = 0; corner < 3; ++corner)
                EXPECT_EQ(loaded.getFaceVertices()[3 * k + corner], file.faces[k][corner]);
    }
    // The faces that took in the marker end with it, and 0xFFFF for the two
    // bytes the file did not hold.
    testsupport::ConnectivityFile file = good;
    file.faceCountOverride = 0x7fffffff;
    CMeshConnectivity loaded(sharedQuad());
    loaded.load(readFileOver(testsupport::WriteConnectivityFile(file)).get());
    ASSERT_EQ(loaded.getFaceCount(), 3u);
    // The marker 0xC0FFE808 is split into 16-bit ids with its low half first.
    EXPECT_EQ(loaded.getFaceVertices()[6], 0xE808);
    EXPECT_EQ(loaded.getFaceVertices()[7], 0xC0FF);
    EXPECT_EQ(loaded.getFaceVertices()[8], 0xFFFF);
}

} // namespace
