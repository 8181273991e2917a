// The terrain's per-frame index pass over a 513 x 513 grid (32 x 32 patches
// of 17 vertices, 32-bit indices) with every patch visible at levels 0 to 3
// mixed, against a floor in the same run: a plain loop writing the same
// number of indices, patch by patch and cell by cell, without stitching.
// Target: IndexPass at most 2x IndexFloor.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/ImageFileWriters.h"
#include "zorvex/core/memory.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/CTerrainSceneNode.h"
#include "zorvex/video/CNullDriver.h"

using namespace zorvex;
using namespace zorvex::scene;

namespace {

// 513 = 32 patches x 16 quads + 1, because neighbouring patches share their border vertices. The
// three constants and the 17 passed to the terrain (16 + 1) must change together.
constexpr u32 GridSize = 513;
constexpr s32 PatchQuads = 16;
constexpr s32 PatchesPerSide = 32;

struct STerrain
{
  STerrain()
  {
    driver = new video::CNullDriver(nullptr, core::dimension2d<s32>(800, 600));
    manager = new CSceneManager(driver, nullptr);
    terrain = new CTerrainSceneNode(nullptr, -1, 0x3, 4, 17);
    manager->getRootSceneNode()->addChild(terrain);
    terrain->drop();

    testsupport::TgaFile tga;
    tga.width = tga.height = std::uint16_t(GridSize);
    tga.depth = 24;
    // Each pixel needs three bytes at depth 24, all given the same value. It wraps at 256: x = 37,
    // y = 0 gives 259 & 0xFF = 3.
    for (u32 y = 0; y < GridSize; ++y)
      for (u32 x = 0; x < GridSize; ++x)
        for (int channel = 0; channel < 3; ++channel)
          tga.pixels.push_back(u8((x * 7 + y * 3) & 0xFF));
    const std::vector<std::uint8_t> bytes = testsupport::WriteTga(tga);
    void* copy = memory::allocate(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    io::CMemoryReadFile* file = new io::CMemoryReadFile(copy, std::int32_t(bytes.size()), "terrain.tga", true);
    terrain->loadHeightmap(file);
    file->drop();

    // For row r and column c this is (r + c) % 4, so adjoining patches always differ in level and
    // each level gets 256 patches. Without k / PatchesPerSide all rows would be alike, since 32 is
    // a multiple of 4.
    for (s32 k = 0; k < PatchesPerSide * PatchesPerSide; ++k)
      lods.push_back((k + k / PatchesPerSide) % 4);
    terrain->setPatchLods(lods.data());
  }
  ~STerrain()
  {
    manager->drop();
    driver->drop();
  }

  video::CNullDriver* driver;
  CSceneManager* manager;
  CTerrainSceneNode* terrain;
  std::vector<s32> lods;
};

STerrain& terrain()
{
  static STerrain instance;
  return instance;
}

void IndexPass(benchmark::State& state)
{
  STerrain& t = terrain();
  for (auto _ : state) {
    t.terrain->buildIndices();
    benchmark::ClobberMemory();
  }
  state.counters["indices"] = t.terrain->getIndexCountWritten();
}
BENCHMARK(IndexPass);

void IndexFloor(benchmark::State& state)
{
  STerrain& t = terrain();
  const auto& primitives = t.terrain->getRenderBuffer()->getPrimitiveStream();
  s32 written = 0;
  for (auto _ : state) {
    // Maps the terrain's own index buffer, so the unstitched indices replace those that
    // buildIndices wrote there.
    u32* out = static_cast<u32*>(primitives.IndexBuffer->mapWrite(2));
    // Restarted each frame, so the counter reports one frame: patches write 1,536, 384, 96 or 24
    // indices at levels 0 to 3, in all 256 x 2,040 = 522,240.
    written = 0;
    for (s32 r = 0; r < PatchesPerSide; ++r)
      for (s32 c = 0; c < PatchesPerSide; ++c) {
        const s32 step = 1 << t.lods[std::size_t(r * PatchesPerSide + c)];
        for (s32 z = 0; z < PatchQuads; z += step)
          for (s32 x = 0; x < PatchQuads; x += step) {
            // Vertices are numbered row by row over the whole grid. Patch r = 1, c = 2 has level
            // 3, so step is 8: its first cell has a = 16 * 513 + 32 = 8240 and d = 8240 + 8 * 513
            // = 12344, giving triangles 12344, 8240, 12352 and 12352, 8240, 8248.
            const u32 a = u32((r * PatchQuads + z) * s32(GridSize) + c * PatchQuads + x);
            const u32 d = a + u32(step) * GridSize;
            out[written] = d;
            out[written + 1] = a;
            out[written + 2] = d + u32(step);
            out[written + 3] = d + u32(step);
            out[written + 4] = a;
            out[written + 5] = a + u32(step);
            written += 6;
          }
      }
    primitives.IndexBuffer->unmap();
    benchmark::ClobberMemory();
  }
  state.counters["indices"] = written;
}
BENCHMARK(IndexFloor);

} // namespace
