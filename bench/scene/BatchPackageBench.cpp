// Saving and loading a batch-mesh package of 64 batches (about 8 MB: 4,096
// interleaved 24-byte vertices and 16,368 16-bit indices a batch, 16
// segments each), against floors doing the same work in the same run:
// - SaveFloor copies the saved members' bytes into one new buffer and takes
//   zlib's crc32 of each (what any stored-zip writer must do);
// - LoadFloor opens the same package through the engine zip reader and reads
//   the members the loader reads into memory.
// Target: Save at most 1.5x SaveFloor, Load at most 1.5x LoadFloor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "support/BatchPackageWriter.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/CMemoryWriteFile.h"
#include "zorvex/io/CZipReader.h"
#include "zorvex/scene/CBatchMesh.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/scene/BatchTestUtil.h"

using namespace zorvex;
using namespace zorvex::scene;

namespace {

// The counts work out as follows: 16 segments of 256 vertices make 4,096 vertices a batch, within
// reach of a 16-bit index, and 16 x 341 x 3 gives 16,368 indices. A batch is then 98,304 vertex
// bytes plus 32,736 index bytes, and 64 batches come to 8,386,560 bytes.
constexpr u32 BatchCount = 64;
constexpr u32 SegmentsPerBatch = 16;
constexpr u32 SegmentVertices = 256;
constexpr u32 SegmentTriangles = 341;
constexpr u32 VertexSize = 24; // position float x3, texture coordinates float x2, colour ubyte x4

// The members the loader reads.
const char* const LoadedMembers[] = {"header.bin",        "segments_table.bin", "batch_info.bin",
                                     "segments_info.bin", "batch_data.bin",     "materials.bdae"};

// Fills local vectors from the batch and vertex numbers alone, so the geometry is the same in each
// run, then describes them as three interleaved streams and one triangle list.
boost::intrusive_ptr<CMeshBuffer> batchGeometry(video::IVideoDriver& driver, u32 batch)
{
  const u32 vertices = SegmentsPerBatch * SegmentVertices;
  std::vector<u8> data(std::size_t(vertices) * VertexSize);
  for (u32 v = 0; v < vertices; ++v) {
    u8* at = &data[std::size_t(v) * VertexSize];
    // The five floats fill bytes 0 to 19 of the vertex, so the colour goes in at 20. Positions
    // form a 64 by 64 grid in x and z, with the batch number as y: vertex 130 of batch 3 lies at
    // (2, 3, 2).
    const f32 values[5] = {f32(v % 64), f32(batch), f32(v / 64), f32(v % 7) / 7.f, f32(v % 11) / 11.f};
    std::memcpy(at, values, sizeof values);
    const u8 colour[4] = {u8(v), u8(v >> 8), u8(batch), 255};
    std::memcpy(at + 20, colour, 4);
  }
  std::vector<u16> indices;
  // A segment uses its own 256 vertices only, because the modulo wraps before the base is added.
  // In segment 1, triangle 255 is 511, 256, 257; the highest index in a batch is 15 x 256 + 255 =
  // 4,095.
  for (u32 s = 0; s < SegmentsPerBatch; ++s)
    for (u32 t = 0; t < SegmentTriangles; ++t)
      for (u32 k = 0; k < 3; ++k)
        indices.push_back(u16(s * SegmentVertices + (t + k) % SegmentVertices));

  const boost::intrusive_ptr<video::IBuffer> buffer =
      batchtest::clientBuffer(driver, video::EBT_VERTEX, data.data(), u32(data.size()));
  boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocateForMask(
      1u << video::EVA_POSITION | 1u << video::EVA_TEXCOORD0 | 1u << video::EVA_COLOR0);
  // The offsets 0, 12 and 20 and the stride must match the bytes written in the vertex loop; a
  // change to one needs the same change in the other.
  streams->setStream(0, video::SVertexStream(buffer, 0, video::EVAVT_FLOAT, 3, VertexSize), false);
  streams->setStream(1, video::SVertexStream(buffer, 12, video::EVAVT_FLOAT, 2, VertexSize), false);
  streams->setStream(2, video::SVertexStream(buffer, 20, video::EVAVT_UBYTE, 4, VertexSize), false);
  streams->setVertexCount(vertices);
  // The buffer is sized in bytes, two for each index, while the stream takes the number of
  // indices.
  const video::CPrimitiveStream primitives(
      video::EPT_TRIANGLES,
      batchtest::clientBuffer(driver, video::EBT_INDEX, indices.data(), u32(indices.size() * 2)), 0,
      video::EIT_16BIT, u32(indices.size()), 0, vertices);
  return boost::intrusive_ptr<CMeshBuffer>(new CMeshBuffer(streams, primitives));
}

// Fixture shared by the four benchmarks. It saves the mesh once and derives both the floor's
// members and the loader's package from that save, so a benchmark and its floor handle the same
// data.
struct SPackage
{
  boost::intrusive_ptr<video::CNullDriver> driver = batchtest::makeDriver();
  boost::intrusive_ptr<io::CFileSystem> fileSystem{new io::CFileSystem()};
  collada::CResFileManager* manager = nullptr;
  boost::intrusive_ptr<CBatchMesh> mesh{new CBatchMesh()};
  // The members as save gathers them, and the package completed with
  // "materials.bdae".
  std::vector<std::pair<std::string, std::vector<u8>>> members;
  // Sum of the members' sizes, which is the exact length of SaveFloor's buffer.
  std::size_t memberBytes = 0;
  std::vector<u8> package;
  // Result of the constructor's trial load; Load checks it before timing anything.
  bool loads = false;

  SPackage()
  {
    driver->getTextureManager()->setFileSystem(fileSystem.get());
    manager = new collada::CResFileManager(fileSystem.get(), driver->getTextureManager());
    const u16 renderer = batchtest::makeRenderer(
        *driver, batchtest::makeShader(*driver, {video::EVA_POSITION, video::EVA_TEXCOORD0, video::EVA_COLOR0}));
    // b is the right index for finishBatch only because the mesh starts empty and each pass adds
    // one batch. The segment sizes must add up to the vertices and indices that batchGeometry
    // returns.
    for (u32 b = 0; b < BatchCount; ++b) {
      mesh->addBatch();
      for (u32 s = 0; s < SegmentsPerBatch; ++s)
        mesh->addSegment(u16(SegmentVertices), 3 * SegmentTriangles, 0);
      mesh->finishBatch(b, batchGeometry(*driver, b), batchtest::makeMaterial(*driver, renderer));
    }
    mesh->prepareSegments();
    mesh->computeStaticSegmentBoxes();
    mesh->updateBoundingBox();

    const std::vector<u8> saved = save();
    // Taken from the save before it is completed, so SaveFloor is not charged for a member that
    // Save does not write.
    members = testsupport::BatchPackage::FromZip(saved).members();
    for (const auto& m : members)
      memberBytes += m.second.size();
    package = testsupport::CompleteBatchPackage(saved);
    // A load that reports success but yields another number of batches counts as failed too.
    boost::intrusive_ptr<CBatchMesh> back(new CBatchMesh());
    loads = load(*back) && back->getBatchCount() == BatchCount;
  }
  ~SPackage()
  {
    // The mesh is released while the manager and driver still exist. The texture manager is
    // detached from fileSystem here because fileSystem, declared after driver, is destroyed before
    // it.
    mesh.reset();
    manager->drop();
    driver->getTextureManager()->setFileSystem(nullptr);
  }

  std::vector<u8> save() const
  {
    io::CMemoryWriteFile out(0);
    mesh->save(&out, nullptr, 0, 0, true);
    return {out.getData(), out.getData() + out.getSize()};
  }

  bool load(CBatchMesh& into)
  {
    // A new read file for each call starts at the first byte again, while the bytes stay in
    // package for the next load.
    io::IReadFile* file = new io::CMemoryReadFile(package.data(), s32(package.size()), "package.zip", false);
    const bool ok = into.load(file, driver.get(), nullptr, nullptr, nullptr);
    file->drop();
    return ok;
  }
};

SPackage& package()
{
  // Built on the first call and reused afterwards. The benchmarks call this ahead of their loops,
  // which keeps the build out of the timings.
  static SPackage instance;
  return instance;
}

void Save(benchmark::State& state)
{
  SPackage& p = package();
  std::size_t size = 0;
  for (auto _ : state) {
    // Made and destroyed inside the loop, so the file's own allocations are part of the measured
    // time.
    io::CMemoryWriteFile out(0);
    p.mesh->save(&out, nullptr, 0, 0, true);
    size = out.getSize();
    benchmark::DoNotOptimize(out.getData());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(s64(state.iterations()) * s64(size));
  state.counters["bytes"] = double(size);
}
BENCHMARK(Save)->Unit(benchmark::kMillisecond);

void SaveFloor(benchmark::State& state)
{
  SPackage& p = package();
  for (auto _ : state) {
    // new u8[] leaves the bytes uninitialised, so the floor pays for the copy but not for clearing
    // the buffer first.
    std::unique_ptr<u8[]> out(new u8[p.memberBytes]);
    std::size_t at = 0;
    uLong crc = 0;
    for (const auto& m : p.members) {
      std::memcpy(out.get() + at, m.second.data(), m.second.size());
      // Each member's checksum starts afresh from 0. Folding them into one value that is used
      // below keeps the compiler from dropping any of them.
      crc ^= crc32(0L, m.second.data(), uInt(m.second.size()));
      at += m.second.size();
    }
    benchmark::DoNotOptimize(crc);
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(s64(state.iterations()) * s64(p.memberBytes));
  state.counters["bytes"] = double(p.memberBytes);
}
BENCHMARK(SaveFloor)->Unit(benchmark::kMillisecond);

void Load(benchmark::State& state)
{
  SPackage& p = package();
  if (!p.loads) {
    state.SkipWithError("the package does not load");
    return;
  }
  for (auto _ : state) {
    // A fresh mesh each time, so loading never meets earlier contents; its destruction is timed as
    // well.
    boost::intrusive_ptr<CBatchMesh> mesh(new CBatchMesh());
    if (!p.load(*mesh)) {
      state.SkipWithError("the package does not load");
      break;
    }
    benchmark::DoNotOptimize(mesh.get());
  }
  state.SetBytesProcessed(s64(state.iterations()) * s64(p.package.size()));
  state.counters["bytes"] = double(p.package.size());
}
BENCHMARK(Load)->Unit(benchmark::kMillisecond);

void LoadFloor(benchmark::State& state)
{
  SPackage& p = package();
  for (auto _ : state) {
    io::IReadFile* file = new io::CMemoryReadFile(p.package.data(), s32(p.package.size()), "package.zip", false);
    io::CZipReader zip(file, false, false);
    file->drop();
    // The buffers live until the end of the iteration, so all the members are in memory together
    // and freeing them is timed.
    std::unique_ptr<u8[]> read[std::size(LoadedMembers)];
    for (std::size_t k = 0; k < std::size(LoadedMembers); ++k) {
      io::IReadFile* member = zip.openFile(LoadedMembers[k]);
      if (!member) {
        state.SkipWithError("a member is missing");
        break;
      }
      read[k].reset(new u8[std::size_t(member->getSize())]);
      member->read(read[k].get(), u32(member->getSize()));
      member->drop();
    }
    benchmark::DoNotOptimize(read);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(s64(state.iterations()) * s64(p.package.size()));
  state.counters["bytes"] = double(p.package.size());
}
BENCHMARK(LoadFloor)->Unit(benchmark::kMillisecond);

} // namespace
