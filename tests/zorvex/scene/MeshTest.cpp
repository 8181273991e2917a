/*
 * Checks mesh buffers, plain meshes and animated meshes: who owns what, what a clone shares, and
 * when bounding boxes change. Buffers are held by meshes and meshes by animated meshes as frames,
 * through counted handles, so dropping the last handle releases what lies below. Boxes are stored
 * values: adding a buffer or a frame leaves them alone until recalculateBoundingBox is called.
 * Queries outside the valid range answer null instead of failing.
 */
#include <gtest/gtest.h>

#include "support/scene/SceneTestMesh.h"
#include "zorvex/scene/CMesh.h"
#include "zorvex/scene/SAnimatedMesh.h"
#include "support/video/BareMaterial.h"

using namespace zorvex;
using namespace zorvex::scene;
using testsupport::makeTriangleList;

namespace {

using core::aabbox3df;
using core::vector3df;

// Counts the owner's notice and its own deletion.
class CCountingAttachment : public IMeshBufferAttachment
{
public:
  // Both counters are held by reference and must outlive the attachment, since the destructor
  // still writes to one of them.
  CCountingAttachment(int& notices, int& deletions) : Notices(notices), Deletions(deletions) {}
  ~CCountingAttachment() override { ++Deletions; }
  void onMeshBufferDelete() override { ++Notices; }

private:
  int& Notices;
  int& Deletions;
};

// The indices 0, 1, 2 use each vertex once, so the vertex range is 0 to 3 with the end exclusive.
boost::intrusive_ptr<CMeshBuffer> triangle(const vector3df& a, const vector3df& b, const vector3df& c)
{
  return makeTriangleList({a, b, c}, {0, 1, 2});
}

// A mesh whose box is given, with no buffers.
boost::intrusive_ptr<IMesh> boxedMesh(const aabbox3df& box)
{
  // The box has to be set by hand: recalculating a mesh without buffers would collapse it to zero.
  boost::intrusive_ptr<CMesh> mesh(new CMesh);
  mesh->setBoundingBox(box);
  return mesh;
}

// Compares exactly, which works because the tests use coordinates that floats represent without
// rounding.
void expectBox(const aabbox3df& box, const vector3df& min, const vector3df& max)
{
  EXPECT_EQ(box.MinEdge, min);
  EXPECT_EQ(box.MaxEdge, max);
}

} // namespace

TEST(MeshBuffer, CloneSharesTheIndexBufferNotTheStreams)
{
  // The counters outlive the buffer, whose attachment counts into them when
  // the buffer goes at the end of the test.
  int notices = 0, deletions = 0;
  auto buffer = triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  buffer->setFlag(CMeshBuffer::FLAG_DYNAMIC);
  buffer->setAttachment(std::make_unique<CCountingAttachment>(notices, deletions));
  const auto& index = buffer->getPrimitiveStream().IndexBuffer;
  // Taken before cloning, so the checks below measure only the reference the clone adds and gives
  // back.
  const s32 indexReferences = index->getReferenceCount();

  auto copy = buffer->clone();
  EXPECT_EQ(copy->getReferenceCount(), 1);
  EXPECT_EQ(copy->getPrimitiveStream().IndexBuffer, index);
  EXPECT_EQ(index->getReferenceCount(), indexReferences + 1);
  // The clone has its own vertex streams object, although the index buffer is the same one.
  EXPECT_NE(copy->getVertexStreams(), buffer->getVertexStreams());
  EXPECT_EQ(copy->getVertexStreams()->getVertexCount(), 3u);
  EXPECT_EQ(copy->getVertexStart(), 0u);
  EXPECT_EQ(copy->getVertexEnd(), 3u);
  EXPECT_EQ(copy->getPrimitiveStream().IndexCount, 3u);
  EXPECT_TRUE(copy->isDynamic());
  // An attachment has a single owner, so it stays with the original and the clone starts without
  // one.
  EXPECT_EQ(copy->getAttachment(), nullptr);

  // Dropping the clone gives back its index reference and must not touch the original's
  // attachment.
  copy.reset();
  EXPECT_EQ(index->getReferenceCount(), indexReferences);
  EXPECT_EQ(deletions, 0);
}

TEST(MeshBuffer, AttachmentIsToldAndDeletedOnce)
{
  int notices = 0, deletions = 0;
  {
    auto buffer = triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    buffer->setAttachment(std::make_unique<CCountingAttachment>(notices, deletions));
    // Both handles end with this block; only the last release sends the notice and deletes the
    // attachment.
    auto second = buffer; // a second holder changes nothing
  }
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(deletions, 1);

  // Replacing an attachment deletes the old one without a notice.
  int n2 = 0, d2 = 0;
  auto buffer = triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  buffer->setAttachment(std::make_unique<CCountingAttachment>(n2, d2));
  // Setting null deletes the old attachment at once. The notice is reserved for the buffer's own
  // end, so n2 stays 0 while d2 becomes 1.
  buffer->setAttachment(nullptr);
  EXPECT_EQ(n2, 0);
  EXPECT_EQ(d2, 1);
}

TEST(Mesh, StartsUncountedAndDiesWithItsLastHandle)
{
  int notices = 0, deletions = 0;
  auto buffer = triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  buffer->setAttachment(std::make_unique<CCountingAttachment>(notices, deletions));
  // Kept as a raw pointer to read the count before a handle exists. It dangles after the block
  // below, where the handle deletes the mesh.
  CMesh* raw = new CMesh;
  EXPECT_EQ(raw->getReferenceCount(), 0);
  expectBox(raw->getBoundingBox(), {-1, -1, -1}, {1, 1, 1});
  {
    boost::intrusive_ptr<CMesh> mesh(raw);
    EXPECT_EQ(mesh->getReferenceCount(), 1);
    mesh->addMeshBuffer(buffer);
    // Gives up the test's own reference, so the mesh is the buffer's sole owner and its end also
    // ends the attachment.
    buffer.reset();
  }
  // The mesh held the buffer's last reference.
  EXPECT_EQ(deletions, 1);
}

TEST(Mesh, RecordsAndOutOfRangeQueries)
{
  auto material = testsupport::bareMaterial();
  ASSERT_TRUE(material);
  boost::intrusive_ptr<CMesh> mesh(new CMesh);
  // A null buffer adds no record even when a material comes with it.
  mesh->addMeshBuffer(nullptr, material); // ignored
  EXPECT_EQ(mesh->getMeshBufferCount(), 0u);
  auto buffer = triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  mesh->addMeshBuffer(buffer, material);
  expectBox(mesh->getBoundingBox(), {-1, -1, -1}, {1, 1, 1}); // adding leaves the box
  EXPECT_EQ(mesh->getMeshBufferCount(), 1u);
  EXPECT_EQ(mesh->getMeshBuffer(0), buffer);
  EXPECT_EQ(mesh->getMaterial(0), material);
  // One record exists, so index 1 is the first invalid one.
  EXPECT_EQ(mesh->getMeshBuffer(1), nullptr);
  EXPECT_EQ(mesh->getMaterial(1), nullptr);
  EXPECT_EQ(mesh->getMaterialVertexAttributeMap(1), nullptr);
  mesh->setMaterial(1, nullptr, nullptr); // nothing
  EXPECT_EQ(mesh->getMaterial(0), material);

  // A clone shares buffers and materials; its own records change alone.
  auto clone = mesh->clone();
  EXPECT_EQ(clone->getMeshBuffer(0), buffer);
  // Clears the material in the clone's record only; the original's record still holds it.
  clone->setMaterial(0, nullptr, nullptr);
  EXPECT_EQ(clone->getMaterial(0), nullptr);
  EXPECT_EQ(mesh->getMaterial(0), material);

  // Clearing the original releases its records, while the clone keeps its own reference to the
  // buffer.
  mesh->clear();
  EXPECT_EQ(mesh->getMeshBufferCount(), 0u);
  EXPECT_EQ(clone->getMeshBufferCount(), 1u);

  // The interface's last query answers 0 for a plain and an animated mesh.
  const IMesh& plain = *mesh;
  EXPECT_EQ(plain.getReservedQuery(), 0u);
  boost::intrusive_ptr<SAnimatedMesh> animated(new SAnimatedMesh(mesh));
  const IMesh& frames = *animated;
  EXPECT_EQ(frames.getReservedQuery(), 0u);
}

TEST(Mesh, BoundingBoxIsTheUnionOverEachVertexRange)
{
  boost::intrusive_ptr<CMesh> mesh(new CMesh);
  // With no buffers the result is a box of zero size at the origin, not the default box from -1 to
  // 1.
  mesh->recalculateBoundingBox();
  expectBox(mesh->getBoundingBox(), {0, 0, 0}, {0, 0, 0});

  mesh->addMeshBuffer(triangle({0, 0, 0}, {1, 1, 1}, {0.5f, 0, 0}));
  // The second buffer's range leaves out its far vertex.
  auto second = makeTriangleList({{-2, 0, 0}, {0, 3, 0}, {50, 50, 50}}, {0, 1, 2});
  // The end is exclusive, so 2 covers vertices 0 and 1 and leaves out (50, 50, 50).
  second->getPrimitiveStream().VertexEnd = 2;
  mesh->addMeshBuffer(second);
  mesh->recalculateBoundingBox();
  // X runs from the second buffer's -2 to the first's 1, Y reaches 3 in the second, and Z reaches
  // 1 in the first.
  expectBox(mesh->getBoundingBox(), {-2, 0, 0}, {1, 3, 1});
}

TEST(AnimatedMesh, WithoutFrames)
{
  boost::intrusive_ptr<SAnimatedMesh> animated(new SAnimatedMesh);
  EXPECT_EQ(animated->getReferenceCount(), 1);
  EXPECT_EQ(animated->getFrameCount(), 0u);
  // Without frames the box is zero, unlike the box of a new CMesh.
  expectBox(animated->getBoundingBox(), {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(animated->getMeshBufferCount(), 0u);
  EXPECT_EQ(animated->getMeshBuffer(0), nullptr);
  EXPECT_EQ(animated->getMaterial(0), nullptr);
  EXPECT_EQ(animated->getMeshType(), 0u);
  EXPECT_EQ(animated->getMesh(0, 255, -1, -1), nullptr);
  animated->setMaterial(0, nullptr, nullptr); // nothing to do
}

TEST(AnimatedMesh, FramesBoxesAndFrameZeroQueries)
{
  auto first = makeTriangleList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  boost::intrusive_ptr<CMesh> m0(new CMesh);
  m0->addMeshBuffer(first);
  m0->setBoundingBox(aabbox3df({0, 0, 0}, {1, 1, 1}));
  // The box is taken from the first frame on construction; the 5 is the mesh type that the clone
  // must repeat below.
  boost::intrusive_ptr<SAnimatedMesh> animated(new SAnimatedMesh(m0, 5));
  EXPECT_EQ(animated->getFrameCount(), 1u);
  expectBox(animated->getBoundingBox(), {0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(animated->getMeshBufferCount(), 1u);
  EXPECT_EQ(animated->getMeshBuffer(0), first);
  EXPECT_EQ(animated->getMesh(0), m0);

  // A null frame is not stored, so the count reaches 2 only with the next call.
  animated->addMesh(nullptr); // ignored
  animated->addMesh(boxedMesh(aabbox3df({-2, 0, 0}, {0, 3, 0})));
  EXPECT_EQ(animated->getFrameCount(), 2u);
  expectBox(animated->getBoundingBox(), {0, 0, 0}, {1, 1, 1}); // appending leaves the box
  // Joins the stored boxes of the frames: the minimum X of -2 and maximum Y of 3 come from the
  // second frame, the maximum X and Z of 1 from the first. The second frame has no buffers, so its
  // vertices cannot be the source.
  animated->recalculateBoundingBox();
  expectBox(animated->getBoundingBox(), {-2, 0, 0}, {1, 3, 1});

  // Frames outside the list give null.
  for (s32 frame : {-1, 2, 1000})
    EXPECT_EQ(animated->getMesh(frame), nullptr) << frame;

  // A clone shares its frames and keeps type and box.
  auto clone = boost::static_pointer_cast<SAnimatedMesh>(animated->clone());
  EXPECT_EQ(clone->getMeshType(), 5u);
  EXPECT_EQ(clone->getFrameCount(), 2u);
  EXPECT_EQ(clone->getMesh(0), m0);
  expectBox(clone->getBoundingBox(), {-2, 0, 0}, {1, 3, 1});

  // A stored box holds whatever the frames say.
  clone->setBoundingBox(aabbox3df({7, 7, 7}, {8, 8, 8}));
  expectBox(clone->getBoundingBox(), {7, 7, 7}, {8, 8, 8});
  expectBox(animated->getBoundingBox(), {-2, 0, 0}, {1, 3, 1});
}
