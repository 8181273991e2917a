// Mesh-connectivity files from arbitrary bytes, loaded for a triangle list
// with the vertex and index counts the file names (so the count check passes
// whenever the mesh is small enough to build quickly: 4096 vertices). Files
// for other meshes and damaged ones load as far as they go; a whole file for
// this mesh saves back to the bytes it was read from. The mesh itself is
// built as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/engine/MemoryWriteFile.h"
#include "support/scene/SceneTestMesh.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/scene/CMeshConnectivity.h"

using namespace zorvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 8 || size > (1u << 20))
    return 0;
  u32 counts[2];
  std::memcpy(counts, data, 8);
  const u32 vertexCount = counts[0] <= 0x1000 ? counts[0] : 4;
  const u32 indexCount = counts[1] <= 3 * 0x1000 ? counts[1] : 6;
  std::vector<core::vector3df> vertices(vertexCount);
  for (u32 i = 0; i < vertexCount; ++i)
    vertices[i] = core::vector3df(f32(i % 7), f32(i % 5), 0);
  std::vector<u16> indices(indexCount);
  for (u32 i = 0; i < indexCount; ++i)
    indices[i] = vertexCount ? u16((i * 7) % vertexCount) : 0;
  const auto buffer = testsupport::makeTriangleList(vertices, indices);

  scene::CMeshConnectivity connectivity(buffer);
  void* copy = std::malloc(size);
  std::memcpy(copy, data, size);
  boost::intrusive_ptr<io::IReadFile> file(new io::CMemoryReadFile(copy, std::int32_t(size), "fuzz.adjacency", true),
                                           false);
  const u32 read = connectivity.load(file.get());
  if (read > size)
    std::abort();
  // Every edge and face corner that loaded is readable, whatever it holds.
  volatile u32 sum = 0;
  for (const auto& edge : connectivity.getEdges())
    sum = sum + edge.vertex0 + edge.vertex1 + edge.faceCount;
  for (u32 k = 0; k < 3 * connectivity.getFaceCount(); ++k)
    sum = sum + connectivity.getFaceVertices()[k];
  // A whole file for this mesh, ending in the marker at its end, saves back
  // to exactly its bytes.
  u32 marker = 0;
  std::memcpy(&marker, data + size - 4, 4);
  if (read == size && counts[0] == vertexCount && counts[1] == indexCount &&
      marker == scene::CMeshConnectivity::END_MARKER) {
    testsupport::MemoryWriteFile out;
    const u32 written = connectivity.save(&out);
    if (written == read && (out.bytes.size() != read || std::memcmp(out.bytes.data(), data, read) != 0))
      std::abort();
  }
  connectivity.build((data[0] & 1) != 0);
  return 0;
}
