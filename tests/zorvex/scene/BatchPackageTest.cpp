// Batch-mesh packages: the members save writes, the round trip through a
// package completed with "materials.bdae", and the refusal of packages that
// do not hold together.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BatchTestUtil.h"
#include "support/BatchPackageWriter.h"
#include "support/TestSupport.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/CMemoryWriteFile.h"
#include "zorvex/scene/CBatchMesh.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/video/CTextureManager.h"

namespace {

using namespace zorvex;
using namespace zorvex::scene;
using namespace zorvex::video;
using testsupport::BatchPackage;

// Reads four bytes as a big-endian value, the order that mode 1 packages use. The first byte is
// widened to 32 unsigned bits before its shift, since a byte of 0x80 or more moved up by 24 would
// not fit a signed int. There is no bounds check, so callers assert the member's size first.
std::uint32_t Be32(const std::vector<u8>& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}
// Copies the bytes in the host's own order, so the result is the little-endian value only on a
// little-endian host. Going through memcpy also allows offsets that are not a multiple of four,
// which the batch data has: its index header starts at odd offsets.
std::uint32_t Le32(const std::vector<u8>& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// A batch mesh whose segment records carry extra bytes that its hooks write
// and read as they are.
class ExtraBatchMesh : public CBatchMesh {
public:
    // The stride must be at least 44, the size of a record without extra bytes. Both hooks take
    // the extra size as stride minus 44, so 52 gives 8 bytes, and they have to move the same
    // number or every later record would be read from the wrong place.
    explicit ExtraBatchMesh(u32 stride) : CBatchMesh(stride) {}
    void saveSegmentExtraData(const u8* extra, io::IWriteFile* file, bool) const override {
        file->write(extra, getSegmentStride() - 44);
    }
    void loadSegmentExtraData(u8* extra, io::IReadFile* file, bool) override {
        file->read(extra, getSegmentStride() - 44);
    }
};

// Members are initialised in the order declared, so the driver and the file system exist before
// the constructor body ties them together. They are destroyed in reverse, the file system first,
// which is why the destructor has to detach it from the texture manager.
struct BatchPackageTest : ::testing::Test {
    boost::intrusive_ptr<CNullDriver> Driver = batchtest::makeDriver();
    boost::intrusive_ptr<io::CFileSystem> FileSystem{new io::CFileSystem()};
    collada::CResFileManager* Manager = nullptr;
    u16 Renderer = 0;

    BatchPackageTest() {
        Driver->getTextureManager()->setFileSystem(FileSystem.get());
        Manager = new collada::CResFileManager(FileSystem.get(), Driver->getTextureManager());
        Renderer = batchtest::makeRenderer(*Driver, batchtest::makeShader(*Driver, {EVA_POSITION}));
    }
    ~BatchPackageTest() override {
        // The manager is held by a plain pointer, so its creation reference has to be given back
        // by hand. This happens while the file system and texture manager it was built with are
        // still alive.
        Manager->drop();
        Driver->getTextureManager()->setFileSystem(nullptr);
    }

    // Batches of one-triangle segments (counts per batch); a stride above 44
    // makes a mesh whose hooks keep the extra bytes, unless `plain`.
    boost::intrusive_ptr<CBatchMesh> Mesh(const std::vector<int>& segments, u32 stride = 44, u16 renderer = 0,
                                          bool plain = false) {
        // A stride of exactly 44 gets the base class, as there are no extra bytes to keep. With
        // `plain`, a larger stride also gets the base class: its records have the extra room, but
        // no hook writes it.
        boost::intrusive_ptr<CBatchMesh> mesh(stride > 44 && !plain ? new ExtraBatchMesh(stride)
                                                                    : new CBatchMesh(stride));
        // Segment s of batch b is one triangle centred at 10 * s + b, which keeps the boxes of
        // different segments apart. For counts {2, 0, 1} the centres are 0 and 10 in batch 0, and
        // 2 in batch 2.
        for (int count : segments) {
            const u32 b = mesh->addBatch();
            std::vector<f32> centres;
            for (int s = 0; s < count; ++s) {
                mesh->addSegment(3, 3, s16(s));
                centres.push_back(f32(10 * s + b));
            }
            // An empty batch still needs a mesh buffer, so it gets one triangle that no segment
            // refers to. Its segment count stays 0 while its vertex count does not.
            if (centres.empty()) centres.push_back(0);
            const batchtest::SMesh geometry = batchtest::trianglesAt(*Driver, centres);
            // A renderer of 0 stands for the fixture's own one, so a test that wants another must
            // pass a non-zero id.
            mesh->finishBatch(b, new CMeshBuffer(geometry.Streams, geometry.Primitives),
                           batchtest::makeMaterial(*Driver, renderer ? renderer : Renderer));
        }
        // Preparing comes first because it may reorder the segment records, and the static boxes
        // and the overall box are worked out on the prepared mesh.
        mesh->prepareSegments();
        mesh->computeStaticSegmentBoxes();
        mesh->updateBoundingBox();
        // The extra bytes are filled by record position, after the records have reached their
        // final order. Each record starts 16 higher than the one before, so with 8 extra bytes no
        // two records share a value: record 2 holds 32 to 39. A stride below 44 would wrap this
        // unsigned bound.
        for (u32 r = 0; r < mesh->getSegmentCount(); ++r)
            for (u32 k = 0; k < stride - 44; ++k) mesh->getSegmentExtra(r)[k] = u8(r * 16 + k);
        return mesh;
    }

    // Returns a copy of the written bytes, because the buffer goes away with the local file.
    // `mode` ends up in byte 3 of header.bin and picks the byte order, 1 being big-endian;
    // `streaming` adds the member segment_streaming_info.bin.
    static std::vector<u8> Save(const CBatchMesh& mesh, u32 mode = 0, bool streaming = false) {
        io::CMemoryWriteFile out(0);
        mesh.save(&out, nullptr, mode, 0, streaming);
        return {out.getData(), out.getData() + out.getSize()};
    }

    // Takes the bytes by value so that the memory under the read file lasts for the whole load.
    // The result is kept before the reference is dropped. Tests that load more than one package
    // give each its own name.
    bool Load(CBatchMesh& mesh, std::vector<u8> bytes, const char* name = "package.zip") {
        auto* file = new io::CMemoryReadFile(bytes.data(), s32(bytes.size()), name, false);
        const bool ok = mesh.load(file, Driver.get(), nullptr, nullptr, nullptr);
        file->drop();
        return ok;
    }
};

TEST_F(BatchPackageTest, SavedMembersFollowTheLayout) {
    auto mesh = Mesh({2, 0, 1}, 52);
    BatchPackage plain = BatchPackage::FromZip(Save(*mesh));
    EXPECT_EQ(plain.members().size(), 5u);
    const std::vector<u8> saved = Save(*mesh, 1, true);
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.file("p.zip"), saved));
    // Has the external unzip tool test the archive, so the container is checked by something other
    // than the reader used in the rest of the test. The tool must be on the path, or the exit
    // status is not 0 and the check fails.
    EXPECT_EQ(std::system(("unzip -tqq '" + dir.file("p.zip") + "' >/dev/null 2>&1").c_str()), 0);
    BatchPackage package = BatchPackage::FromZip(saved);
    ASSERT_EQ(package.members().size(), 6u);
    const char* order[] = {"header.bin", "segments_table.bin", "segment_streaming_info.bin", "batch_info.bin",
                           "segments_info.bin", "batch_data.bin"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(package.members()[i].first, order[i]);

    // Mode 1: "BAT", byte 1, most significant bytes first.
    const std::vector<u8>& header = package.member("header.bin");
    // The offsets read below are the batch count at 32, the segment count at 36 and the record
    // stride at 40. The empty batch counts as a batch, so both counts are 3.
    ASSERT_EQ(header.size(), 44u);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 3), "BAT");
    EXPECT_EQ(header[3], 1);
    EXPECT_EQ(Be32(header, 32), 3u);
    EXPECT_EQ(Be32(header, 36), 3u);
    EXPECT_EQ(Be32(header, 40), 52u);
    const std::vector<u8>& table = package.member("segments_table.bin");
    ASSERT_EQ(table.size(), 24u);
    // Each segment has eight bytes here, its batch and then its position in that batch, so segment
    // 2 starts at byte 16.
    for (u32 s = 0; s < 3; ++s) {
        EXPECT_EQ(Be32(table, 8 * s), mesh->getSegmentInfo(s).Batch);
        EXPECT_EQ(Be32(table, 8 * s + 4), mesh->getSegmentInfo(s).PositionInBatch);
    }
    // Stride 52: 49 bytes and the 8 extra bytes the derived class writes; the
    // base class writes no extra bytes of its own.
    EXPECT_EQ(package.member("segments_info.bin").size(), 3 * 57u);
    EXPECT_EQ(BatchPackage::FromZip(Save(*Mesh({2, 0, 1}, 52, 0, true), 1)).member("segments_info.bin").size(),
              3 * 49u);
    // Heads: one pass each, the empty batch with segment count 0, unknown material.
    const std::vector<std::size_t> heads = package.batchHeads();
    ASSERT_EQ(heads.size(), 3u);
    EXPECT_EQ(package.member("batch_info.bin").size(), 3 * 42u);
    const std::vector<u8>& info = package.member("batch_info.bin");
    // A head is 12 bytes: the magic, then 16-bit fields for the segment count at 4, the static
    // count at 6, the table size at 8 and the material index at 10. One 30-byte pass table
    // follows, which makes 42 bytes a batch. In mode 1 the low byte of the table size is at 9.
    for (u32 b = 0; b < 3; ++b) {
        EXPECT_EQ(std::string(info.begin() + heads[b], info.begin() + heads[b] + 4), "ABAT");
        EXPECT_EQ(info[heads[b] + 4] << 8 | info[heads[b] + 5], mesh->getBatch(b).segmentCount());
        EXPECT_EQ(info[heads[b] + 9], 30);
        EXPECT_EQ(info[heads[b] + 10] << 8 | info[heads[b] + 11], 0xFFFF);
    }
}

TEST_F(BatchPackageTest, StreamingOffsetsAndIndexBlocks) {
    // One batch of 100 one-triangle segments: 300 16-bit indices.
    auto mesh = Mesh({100, 2});
    BatchPackage package = BatchPackage::FromZip(Save(*mesh, 0, true));
    const std::vector<u8>& data = package.member("batch_data.bin");
    const std::vector<u8>& streaming = package.member("segment_streaming_info.bin");
    ASSERT_EQ(streaming.size(), 8 * 102u);
    // H + 1: flag, count, one header, one dequantisation record, vertex count.
    const u32 head = 1 + 4 + 12 + 24 + 4;
    const u32 vertexSize = 12;
    // The test does not rely on which place the large batch takes. If it comes second, its records
    // start after the two of the small batch, and its block starts after 45 + 72 + 24 + 12 = 153
    // bytes: head, 6 vertices, index header and 6 indices.
    const u32 batch0 = mesh->getBatch(0).segmentCount() == 100 ? 0 : 1;
    const u32 firstRecord = batch0 == 0 ? 0 : 2;
    const u32 blockStart = batch0 == 0 ? 0 : head + 6 * vertexSize + 24 + 12;
    EXPECT_EQ(Le32(data, blockStart + head + 300 * vertexSize + 8), 300u); // index count
    EXPECT_EQ(Le32(data, blockStart + head + 300 * vertexSize + 4), u32(EIT_16BIT));
    // Each streaming record holds two offsets into batch_data.bin, for the segment's first vertex
    // and its first index. A segment has 3 vertices of 12 bytes and 3 indices of 2 bytes, so the
    // offsets grow by 36 and 6. With the block at 0, segment 2 has 45 + 72 = 117 and 45 + 3600 +
    // 24 + 12 = 3681.
    for (u32 s = 0; s < 100; ++s) {
        EXPECT_EQ(Le32(streaming, 8 * (firstRecord + s)), blockStart + head + 3 * vertexSize * s);
        EXPECT_EQ(Le32(streaming, 8 * (firstRecord + s) + 4), blockStart + head + 300 * vertexSize + 24 + 6 * s);
    }
    // Two blocks with nothing between or after them: 90 bytes of heads, 3672 of vertices, 48 of
    // index headers and 612 of indices, 4422 in all.
    EXPECT_EQ(data.size(), 2 * head + 306 * vertexSize + 2 * 24 + 612u);
}

TEST_F(BatchPackageTest, TablesOfEveryTechniqueAndPass) {
    CMaterialRendererManager& m = *Driver->getMaterialRendererManager();
    const boost::intrusive_ptr<IShader> shader = batchtest::makeShader(*Driver, {EVA_POSITION});
    m.beginMaterialRenderer("two techniques", true);
    m.beginTechnique("one");
    m.addRenderPass(shader, {});
    m.endTechnique(true, 0);
    m.beginTechnique("two");
    m.addRenderPass(shader, {});
    m.addRenderPass(shader, {});
    m.endTechnique(true, 0);
    const u16 renderer = m.endMaterialRenderer();
    auto mesh = Mesh({1}, 44, renderer);
    BatchPackage package = BatchPackage::FromZip(Save(*mesh));
    const std::vector<u8>& info = package.member("batch_info.bin");
    // One pass in the first technique and two in the second give three tables of 30 bytes after
    // the 12-byte head. This package is little-endian, so the low byte of the table size is at 8,
    // not at 9 as in mode 1.
    ASSERT_EQ(info.size(), 12 + 90u);
    EXPECT_EQ(info[8], 90);
    // Position feeds attribute 0 from stream 0; nothing else is fed.
    for (u32 pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(info[12 + 30 * pass], 0);
        EXPECT_EQ(info[12 + 30 * pass + 1], 0xFF);
    }
}

TEST_F(BatchPackageTest, CompletedPackagesLoadBackInBothOrders) {
    auto mesh = Mesh({2, 0, 1}, 52);
    for (u32 mode : {0u, 1u}) {
        // The receiving mesh must have the stride and hooks of the one that was saved. Each record
        // is 57 bytes in the package, and a mesh whose hook did not read the last 8 would start
        // the next record too early.
        boost::intrusive_ptr<CBatchMesh> back(new ExtraBatchMesh(52));
        ASSERT_TRUE(Load(*back, testsupport::CompleteBatchPackage(Save(*mesh, mode)))) << mode;
        ASSERT_EQ(back->getBatchCount(), 3u);
        ASSERT_EQ(back->getSegmentCount(), 3u);
        EXPECT_EQ(back->getDynamicBatchCount(), mesh->getDynamicBatchCount());
        EXPECT_EQ(back->getStaticBoundingBox().MaxEdge, mesh->getStaticBoundingBox().MaxEdge);
        EXPECT_EQ(back->getBoundingBox().MinEdge, mesh->getBoundingBox().MinEdge);
        for (u32 b = 0; b < 3; ++b) {
            const CBatchMesh::SBatch& in = mesh->getBatch(b);
            const CBatchMesh::SBatch& out = back->getBatch(b);
            EXPECT_EQ(out.segmentCount(), in.segmentCount());
            // Batch 1 is empty and owns no record, so its first segment has no meaning to compare.
            if (in.segmentCount()) { EXPECT_EQ(out.FirstSegment, in.FirstSegment); }
            EXPECT_EQ(out.StaticSegmentCount, in.StaticSegmentCount);
            ASSERT_TRUE(out.Material && out.AttributeMap && out.MeshBuffer);
            EXPECT_EQ(out.MeshBuffer->getVertexStreams()->getVertexCount(),
                      in.MeshBuffer->getVertexStreams()->getVertexCount());
            EXPECT_EQ(out.MeshBuffer->getPrimitiveStream().IndexCount, in.MeshBuffer->getPrimitiveStream().IndexCount);
            EXPECT_EQ(std::memcmp(out.AttributeMap->getPassMaps(0)[0]->Entries,
                                  in.AttributeMap->getPassMaps(0)[0]->Entries, 30), 0);
        }
        // Here s is a segment number for getSegmentInfo and a record position for
        // getSegmentRecord. The two can differ within a mesh, but each check compares the same
        // place in both meshes.
        for (u32 s = 0; s < 3; ++s) {
            EXPECT_EQ(back->getSegmentInfo(s).Batch, mesh->getSegmentInfo(s).Batch);
            const CBatchMesh::SSegment* a = mesh->getSegmentRecord(s);
            const CBatchMesh::SSegment* o = back->getSegmentRecord(s);
            EXPECT_EQ(o->Index, a->Index);
            EXPECT_EQ(o->IndexStart, a->IndexStart);
            EXPECT_EQ(o->IndexEnd, a->IndexEnd);
            EXPECT_EQ(o->VertexEnd, a->VertexEnd);
            EXPECT_EQ(o->RenderingLayer, a->RenderingLayer);
            EXPECT_EQ(o->Owner, nullptr);
            ASSERT_TRUE(o->Box);
            EXPECT_EQ(o->Box->MinEdge, a->Box->MinEdge);
            EXPECT_EQ(o->Box->MaxEdge, a->Box->MaxEdge);
            EXPECT_EQ(std::memcmp(back->getSegmentExtra(s), mesh->getSegmentExtra(s), 8), 0);
        }
    }
}

TEST_F(BatchPackageTest, MixedBatchLoadsBackInPlace) {
    // A dynamic segment ahead of a static one: preparing puts the static
    // segment's record first, so the batch's first record holds segment 1.
    core::aabbox3d<f32> moving(5, 5, 5, 6, 6, 6);
    auto mesh = Mesh({2, 1});
    // Giving segment 0 an owner makes it dynamic. The mesh keeps the bare address of `moving`,
    // which is declared before the mesh and so outlives it. The mesh was already prepared as all
    // static, so it has to be prepared again before the new split and record order hold.
    mesh->getSegment(0)->Owner = &moving;
    mesh->getSegment(0)->Box = &moving;
    mesh->prepareSegments();
    mesh->computeStaticSegmentBoxes();
    ASSERT_EQ(mesh->getSegmentRecord(0)->Index, 1u);
    ASSERT_EQ(mesh->getBatch(0).StaticSegmentCount, 1u);
    for (u32 mode : {0u, 1u}) {
        boost::intrusive_ptr<CBatchMesh> back(new CBatchMesh());
        ASSERT_TRUE(Load(*back, testsupport::CompleteBatchPackage(Save(*mesh, mode)))) << mode;
        ASSERT_EQ(back->getBatchCount(), 2u);
        for (u32 b = 0; b < 2; ++b) {
            EXPECT_EQ(back->getBatch(b).FirstSegment, mesh->getBatch(b).FirstSegment) << b;
            EXPECT_EQ(back->getBatch(b).StaticSegmentCount, mesh->getBatch(b).StaticSegmentCount) << b;
        }
        // Records are compared by position, so a load that put them back in segment order would
        // fail at once: record 0 must hold segment 1. The index and vertex starts show that each
        // record kept its own range when it moved.
        for (u32 r = 0; r < 3; ++r) {
            const CBatchMesh::SSegment* a = mesh->getSegmentRecord(r);
            const CBatchMesh::SSegment* o = back->getSegmentRecord(r);
            EXPECT_EQ(o->Index, a->Index) << r;
            EXPECT_EQ(o->VertexStart, a->VertexStart) << r;
            EXPECT_EQ(o->IndexStart, a->IndexStart) << r;
            ASSERT_TRUE(o->Box);
            EXPECT_EQ(o->Box->MaxEdge, a->Box->MaxEdge) << r;
        }
        for (u32 s = 0; s < 3; ++s) {
            EXPECT_EQ(back->getSegmentInfo(s).Batch, mesh->getSegmentInfo(s).Batch) << s;
            EXPECT_EQ(back->getSegmentInfo(s).PositionInBatch, mesh->getSegmentInfo(s).PositionInBatch) << s;
        }
    }
}

TEST_F(BatchPackageTest, EachPackageUsesItsOwnMaterials) {
    // Two packages loaded through one resource-file manager: the second's
    // library has two materials and its batch uses the second one, which
    // the first package's library does not have.
    auto mesh = Mesh({1});
    boost::intrusive_ptr<CBatchMesh> first(new CBatchMesh(44)), second(new CBatchMesh(44));
    // The last two arguments are the number of materials in the library and the index the batch
    // uses. Were the first library used again for the second package, index 1 would be past its
    // single material and the second load would be refused.
    ASSERT_TRUE(Load(*first, testsupport::CompleteBatchPackage(Save(*mesh), 1, 0), "cars/a.zip"));
    ASSERT_TRUE(Load(*second, testsupport::CompleteBatchPackage(Save(*mesh), 2, 1), "cars/b.zip"));
    EXPECT_EQ(second->getBatchCount(), 1u);
    ASSERT_TRUE(second->getBatch(0).Material);
    EXPECT_NE(second->getBatch(0).Material, first->getBatch(0).Material);
}

TEST_F(BatchPackageTest, FaultyPackagesLeaveTheMeshEmpty) {
    auto mesh = Mesh({2, 1});
    const std::vector<u8> saved = Save(*mesh, 1);
    struct Case {
        const char* what;
        std::function<void(BatchPackage&)> spoil;
    };
    // Each case breaks one thing in a package of two batches and three segments. Segment records
    // are 49 bytes and begin with the segment index, so offset 98 is the only record of batch 1:
    // index 3 is past the table, and index 1 already belongs to batch 0. In the segment table,
    // bytes 8 and 12 are the batch and position of segment 1. Cutting segments_info.bin to 100
    // bytes leaves two whole records and 2 bytes of the third; 60 bytes of batch_data.bin end
    // within the first batch's vertices.
    const Case cases[] = {
        {"unknown material index", [](BatchPackage& p) { p.setMaterialIndex(0xFFFF); }},
        {"material index past the library", [](BatchPackage& p) { p.setMaterialIndex(1); }},
        {"no materials.bdae", [](BatchPackage& p) { p.remove("materials.bdae"); }},
        {"no header.bin", [](BatchPackage& p) { p.remove("header.bin"); }},
        {"no segments_table.bin", [](BatchPackage& p) { p.remove("segments_table.bin"); }},
        {"no batch_info.bin", [](BatchPackage& p) { p.remove("batch_info.bin"); }},
        {"no segments_info.bin", [](BatchPackage& p) { p.remove("segments_info.bin"); }},
        {"no batch_data.bin", [](BatchPackage& p) { p.remove("batch_data.bin"); }},
        {"more batches than present", [](BatchPackage& p) { p.put32("header.bin", 32, 3); }},
        {"segment count not the table's", [](BatchPackage& p) { p.put32("header.bin", 36, 4); }},
        {"static past the segments", [](BatchPackage& p) { p.put16("batch_info.bin", p.batchHeads()[0] + 6, 3); }},
        {"segment table batch", [](BatchPackage& p) { p.put32("segments_table.bin", 8, 2); }},
        {"segment table position", [](BatchPackage& p) { p.put32("segments_table.bin", 12, 5); }},
        {"first segment past the table", [](BatchPackage& p) { p.put32("segments_info.bin", 2 * 49, 3); }},
        {"overlapping batches", [](BatchPackage& p) { p.put32("segments_info.bin", 2 * 49, 1); }},
        {"second segment's index past the table", [](BatchPackage& p) { p.put32("segments_info.bin", 49, 1000); }},
        {"index range past the buffer", [](BatchPackage& p) { p.put32("segments_info.bin", 32, 100); }},
        {"vertex range past the buffer", [](BatchPackage& p) { p.put16("segments_info.bin", 45, 100); }},
        {"short segments_info.bin", [](BatchPackage& p) { p.member("segments_info.bin").resize(100); }},
        {"short batch_data.bin", [](BatchPackage& p) { p.member("batch_data.bin").resize(60); }},
        {"8-bit indices", [](BatchPackage& p) {
             // Batch 0: 6 vertices of 12 bytes; index type 0 with the same count
             // leaves 6 bytes over, which the next block cannot start with.
             p.put32("batch_data.bin", 45 + 72 + 4, 0);
         }},
    };
    BatchPackage good = BatchPackage::FromZip(testsupport::CompleteBatchPackage(saved));
    {
        boost::intrusive_ptr<CBatchMesh> back(new CBatchMesh());
        // The unspoiled package has to load, or the refusals below would prove nothing about the
        // faults put in.
        ASSERT_TRUE(Load(*back, good.bytes()));
        // A mesh that holds batches already is not loaded into.
        EXPECT_FALSE(Load(*back, good.bytes()));
    }
    for (const Case& c : cases) {
        // Every case starts from a fresh copy, so faults do not add up. The checks do not stop the
        // loop, and the label tells which case failed.
        BatchPackage package = good;
        c.spoil(package);
        boost::intrusive_ptr<CBatchMesh> back(new CBatchMesh());
        EXPECT_FALSE(Load(*back, package.bytes())) << c.what;
        // A refusal must also leave nothing half loaded, whatever part of the package the fault is
        // in.
        EXPECT_EQ(back->getBatchCount(), 0u) << c.what;
        EXPECT_EQ(back->getSegmentCount(), 0u) << c.what;
    }
}

// Fields the loader takes as they stand: a package that differs from a
// saved one only in them loads all the same.
TEST_F(BatchPackageTest, UncheckedFieldsStillLoad) {
    auto mesh = Mesh({2, 1});
    struct Case {
        const char* what;
        std::function<void(BatchPackage&)> change;
    };
    // The header offsets are 28 for the dynamic batch count, set to 3 with only two batches, and
    // 40 for the stride, set to 52 while the records stay at 44 and the receiving mesh keeps its
    // own stride. The last case doubles the table size of batch 0 from 30 to 60; batch 1 is still
    // found, so the loader cannot be stepping by that field.
    const Case cases[] = {
        {"magic", [](BatchPackage& p) { p.member("header.bin")[0] = 'C'; }},
        {"stored stride", [](BatchPackage& p) { p.put32("header.bin", 40, 52); }},
        {"dynamic batches past the batches", [](BatchPackage& p) { p.put32("header.bin", 28, 3); }},
        {"batch magic", [](BatchPackage& p) { p.member("batch_info.bin")[p.batchHeads()[1]] = 'X'; }},
        {"table bytes", [](BatchPackage& p) { p.put16("batch_info.bin", p.batchHeads()[0] + 8, 60); }},
    };
    const BatchPackage good = BatchPackage::FromZip(testsupport::CompleteBatchPackage(Save(*mesh)));
    for (const Case& c : cases) {
        BatchPackage package = good;
        c.change(package);
        boost::intrusive_ptr<CBatchMesh> back(new CBatchMesh());
        ASSERT_TRUE(Load(*back, package.bytes())) << c.what;
        EXPECT_EQ(back->getBatchCount(), 2u) << c.what;
        EXPECT_EQ(back->getSegmentCount(), 3u) << c.what;
        EXPECT_EQ(back->getBoundingBox().MaxEdge, mesh->getBoundingBox().MaxEdge) << c.what;
    }
    // A byte-order byte other than 0 and 1 (as save writes it for modes past
    // 2) reads as little-endian.
    boost::intrusive_ptr<CBatchMesh> back(new CBatchMesh());
    BatchPackage seven = BatchPackage::FromZip(testsupport::CompleteBatchPackage(Save(*mesh, 7)));
    ASSERT_EQ(seven.member("header.bin")[3], 7);
    ASSERT_TRUE(Load(*back, seven.bytes()));
    // Segment 2 is in batch 1, a value that shows the byte order: read the wrong way round, 1
    // would become 16777216.
    EXPECT_EQ(back->getSegmentInfo(2).Batch, mesh->getSegmentInfo(2).Batch);
    EXPECT_EQ(back->getSegmentRecord(2)->IndexEnd, mesh->getSegmentRecord(2)->IndexEnd);
}

} // namespace
