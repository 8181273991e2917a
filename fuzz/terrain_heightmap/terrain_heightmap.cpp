// The first byte picks the file type (even: TGA, odd: BMP) and the patch
// size, the rest is the heightmap file. A terrain loads it, answers heights
// over and around its grid, and writes its indices once at levels taken
// from the file's bytes; every index must name a vertex of the grid and
// stay inside the index buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzVideoDriver.h"

#include "zorvex/core/memory.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/CTerrainSceneNode.h"
#include "zorvex/video/CImage.h"

namespace {

using namespace zorvex;

scene::CSceneManager* Manager()
{
  static scene::CSceneManager* manager = new scene::CSceneManager(fuzzsupport::VideoDriver());
  return manager;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 1)
    return 0;
  const u8 selector = data[0];
  const s32 patchSizes[] = {9, 17, 16, 5};
  const s32 patchVertices = patchSizes[(selector >> 1) & 3];
  void* bytes = memory::allocate(size - 1 ? size - 1 : 1);
  std::memcpy(bytes, data + 1, size - 1);
  io::CMemoryReadFile* file = new io::CMemoryReadFile(bytes, std::int32_t(size - 1),
                                                      (selector & 1) ? "heightmap.bmp" : "heightmap.tga", true);

  // Grids grow with the square of the width: wide images (the terrain takes
  // up to 4,097 vertices a side) would only measure the allocator.
  const boost::intrusive_ptr<video::CImage> image =
      fuzzsupport::VideoDriver()->getTextureManager()->createImageFromFile(file);
  file->seek(0, false);
  if (image && image->getWidth() > 257) {
    file->drop();
    fuzzsupport::ForgetInput();
    return 0;
  }

  auto* terrain = new scene::CTerrainSceneNode(nullptr, -1, 0x60007, 17, patchVertices);
  Manager()->getRootSceneNode()->addChild(terrain);
  terrain->drop();
  if (terrain->loadHeightmap(file, video::SColor(0xFFFFFFFF), selector >> 6)) {
    const s32 grid = terrain->getGridSize();
    for (s32 i = -1; i <= 8; ++i)
      for (s32 j = -1; j <= 8; ++j)
        terrain->getHeightAt(f32(i * grid) / 8.f + 0.5f, f32(j * grid) / 8.f - 0.25f);

    std::vector<s32> lods;
    const s32 patches = terrain->getPatchLods(lods);
    for (s32 k = 0; k < patches; ++k)
      lods[std::size_t(k)] = s32(data[std::size_t(k) % size] % (terrain->getLodCount() + 1)) - 1;
    terrain->setPatchLods(lods.data());
    terrain->buildIndices();

    const video::CPrimitiveStream& primitives = terrain->getRenderBuffer()->getPrimitiveStream();
    const u32 width = primitives.IndexType == video::EIT_16BIT ? 2 : 4;
    if (u64(terrain->getIndexCountWritten()) * width > primitives.IndexBuffer->getSize())
      std::abort();
    const u8* indices = static_cast<const u8*>(primitives.IndexBuffer->getData());
    for (s32 k = 0; k < terrain->getIndexCountWritten(); ++k) {
      u32 index = 0;
      std::memcpy(&index, indices + std::size_t(k) * width, width);
      if (index >= u32(grid) * u32(grid))
        std::abort();
    }
  }
  terrain->remove();
  file->drop();
  fuzzsupport::ForgetInput();
  return 0;
}
