// Builds mesh buffers from the input, collects them with the triangle
// selector and the octree selector (with and without an owner node) and runs
// the three queries on each; all reads must stay inside the buffers, every
// result inside the output, and the octree build must end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzMeshInput.h"
#include "zorvex/scene/COctTreeTriangleSelector.h"
#include "zorvex/scene/CTriangleSelector.h"
#include "zorvex/scene/ISceneNode.h"

using namespace zorvex;

namespace {

class COwnerNode : public scene::ISceneNode
{
public:
  using ISceneNode::ISceneNode;
  void render(void*) override {}
  const core::aabbox3d<f32>& getBoundingBox() const override { return m_box; }

private:
  core::aabbox3d<f32> m_box;
};

void query(scene::ITriangleSelector& selector, fuzzsupport::MeshInput& in)
{
  const s32 count = selector.getTriangleCount();
  // Capacity from the input, at most the stored count plus one.
  const s32 capacity = s32(in.U8() % 64) - 8;
  const s32 slots = capacity > 0 ? (capacity < count + 1 ? capacity : count + 1) : 0;
  std::vector<core::triangle3df> out(std::size_t(slots) + 1);
  core::matrix4 transform;
  transform.setScale(in.Vec());
  const core::matrix4* extra = (in.U8() & 1) ? &transform : nullptr;

  s32 written = -1;
  selector.getTriangles(out.data(), slots, written, extra);
  if (written < 0 || written > slots || written > count)
    __builtin_trap();
  const core::aabbox3d<f32> box(in.Vec(), in.Vec());
  selector.getTriangles(out.data(), slots, written, box, extra);
  if (written < 0 || written > slots)
    __builtin_trap();
  const core::line3df line(in.Vec(), in.Vec());
  selector.getTriangles(out.data(), slots, written, line, extra);
  if (written < 0 || written > slots)
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  fuzzsupport::MeshInput in(data, size);
  const boost::intrusive_ptr<testsupport::CTestMesh> mesh = in.Mesh();

  const u8 mode = in.U8();
  COwnerNode* node = nullptr;
  if (mode & 1) {
    node = new COwnerNode(-1, in.Vec(), core::quaternion(in.F32(), in.F32(), in.F32(), in.F32()), in.Vec());
    node->updateAbsolutePosition(false);
  }
  {
    boost::intrusive_ptr<scene::CTriangleSelector> selector(new scene::CTriangleSelector(mesh, node, mode & 2),
                                                            false);
    query(*selector, in);
  }
  {
    const s32 minimalPolys = s32(in.U8() % 8) - 1;
    boost::intrusive_ptr<scene::COctTreeTriangleSelector> octTree(
        new scene::COctTreeTriangleSelector(mesh, node, minimalPolys, mode & 2), false);
    query(*octTree, in);
  }
  if (node)
    node->drop();
  return 0;
}
