/*
 * Checks the byte accounting of an append-style mesh buffer and the helpers that attach vertex
 * streams to a shared buffer. A layout comes first, through addAttribute and setStride; then fits
 * tests for room, advance moves the fill marks, and clear or reset takes them back. The difference
 * between these two matters: clear keeps the layout and an open mapping, while reset gives up
 * both. The last two tests use the null driver to follow a buffer handle through binding and
 * release.
 */
#include <gtest/gtest.h>

#include "zorvex/scene/CAppendMeshBuffer.h"
#include "zorvex/video/CDriverBinding.h"
#include "zorvex/video/CNullDriver.h"

using namespace zorvex;
using namespace zorvex::scene;

namespace {

class AppendMeshBufferTest : public ::testing::Test
{
protected:
  // The fixture's layout is one position of three floats, so the stride can be set freely to steer
  // how many vertices a given byte capacity holds. Capacities are in bytes: 6000 here for indices.
  boost::intrusive_ptr<CAppendMeshBuffer> make(u32 vertexCapacity, u32 stride)
  {
    boost::intrusive_ptr<CAppendMeshBuffer> buffer(
        new CAppendMeshBuffer(vertexCapacity, 6000, Driver.get(), video::EBU_CLIENT, 1u << video::EVA_NORMAL));
    buffer->addAttribute(video::EVA_POSITION, 0, video::EVAVT_FLOAT, 3);
    buffer->setStride(stride);
    return buffer;
  }

  // The false argument adopts the reference that the create function returns; adding another would
  // leak the driver. As a fixture member it outlives the buffers local to a test.
  boost::intrusive_ptr<video::CNullDriver> Driver{video::createNullDriver(nullptr, {64, 64}), false};
};

} // namespace

TEST_F(AppendMeshBufferTest, NewBufferAndLayout)
{
  auto buffer = make(65536, 32);
  EXPECT_TRUE(buffer->isDynamic());
  EXPECT_EQ(buffer->getIndexSize(), 2u);
  EXPECT_EQ(buffer->getPrimitiveStream().IndexType, video::EIT_16BIT);
  EXPECT_EQ(buffer->getPrimitiveStream().IndexBuffer, buffer->getIndexBuffer());
  // Client usage is never bound; the buffers get client memory of their capacity.
  for (const auto* b : {buffer->getVertexBuffer().get(), buffer->getIndexBuffer().get()}) {
    EXPECT_FALSE(b->hasFlag(video::IBuffer::FLAG_BOUND));
    EXPECT_NE(b->getData(), nullptr);
  }
  EXPECT_EQ(buffer->getVertexBuffer()->getSize(), 65536u);
  EXPECT_TRUE(buffer->ownsClientMemory());
  const auto* position = buffer->getVertexStreams()->findStream(video::EVA_POSITION);
  EXPECT_EQ(position->Buffer, buffer->getVertexBuffer());
  EXPECT_EQ(position->Stride, 32u);
  EXPECT_EQ(buffer->getAttributeList(), std::vector<u8>{video::EVA_POSITION});
}

TEST_F(AppendMeshBufferTest, RoomRule)
{
  // A row fits while both limits hold. 2048 vertices of 32 bytes fill 65536 bytes exactly, and one
  // more needs 65568. With a stride of 4, 1 MiB could hold 262144 vertices, but the count stops at
  // 65535.
  struct Case
  {
    u32 Capacity, Stride, Vertices;
    bool Fits;
  };
  const Case cases[] = {
      {65536, 32, 2048, true}, {65536, 32, 2049, false},          // memory is the limit
      {1u << 20, 4, 65535, true}, {1u << 20, 4, 65536, false},    // 16-bit indices are the limit
  };
  for (const Case& c : cases) {
    auto buffer = make(c.Capacity, c.Stride);
    EXPECT_EQ(buffer->fits(c.Vertices, 1), c.Fits) << c.Capacity << " " << c.Stride << " " << c.Vertices;
  }
  auto buffer = make(65536, 32);
  // A primitive counts as three 16-bit indices, so 1000 of them take 1000 * 3 * 2 = 6000 bytes and
  // 1001 would take 6006.
  EXPECT_TRUE(buffer->fits(3, 1000));  // 3000 indices in 6000 bytes
  EXPECT_FALSE(buffer->fits(3, 1001));
}

TEST_F(AppendMeshBufferTest, VerticesAlreadyAppendedCountTowardsTheIndexLimit)
{
  auto buffer = make(1u << 20, 4);
  // 65000 vertices of 4 bytes use 260000 bytes and leave 65535 - 65000 = 535 index values, far
  // less than the memory would allow.
  buffer->advance(65000, 1);
  EXPECT_TRUE(buffer->fits(535, 1));
  EXPECT_FALSE(buffer->fits(536, 1));
  // A new stride renumbers what is in the buffer: 260000 bytes are 32500 vertices of 8.
  buffer->setStride(8);
  // 32500 + 33035 = 65535, so the limit is worked out from the used bytes and the current stride,
  // not from a stored vertex count.
  EXPECT_TRUE(buffer->fits(33035, 1));
  EXPECT_FALSE(buffer->fits(33036, 1));
  // Five vertices of 8 bytes raise the mark from 260000 to 260040, and a second primitive brings
  // the index bytes to 12.
  buffer->advance(5, 1);
  EXPECT_EQ(buffer->getUsedVertexBytes(), 8u * 32505);
  EXPECT_EQ(buffer->getUsedIndexBytes(), 12u);
  buffer->clear();
  EXPECT_TRUE(buffer->fits(65535, 1));
}

TEST_F(AppendMeshBufferTest, AdvanceCountsBytesAndClearKeepsTheMapping)
{
  auto buffer = make(65536, 32);
  buffer->advance(100, 10);
  EXPECT_EQ(buffer->getUsedVertexBytes(), 3200u);
  buffer->advance(10, 2);
  EXPECT_EQ(buffer->getUsedVertexBytes(), 3520u);
  // The streams' vertex count and the primitive stream's index count and vertex end hold bytes
  // here, not elements: 110 vertices of 32 bytes give 3520, and 12 primitives of 6 bytes give 72.
  EXPECT_EQ(buffer->getVertexStreams()->getVertexCount(), 3520u);
  EXPECT_EQ(buffer->getUsedIndexBytes(), 72u);
  EXPECT_EQ(buffer->getPrimitiveStream().IndexCount, 72u);
  EXPECT_EQ(buffer->getPrimitiveStream().VertexEnd, 3520u);

  u8* mapped = buffer->mapVertices();
  ASSERT_NE(mapped, nullptr);
  // Clearing moves only the fill marks. The next mapVertices must hand back the same pointer
  // without raising the map count, so one unmap is enough to balance it.
  buffer->clear();
  EXPECT_EQ(buffer->getUsedVertexBytes(), 0u);
  EXPECT_EQ(buffer->getUsedIndexBytes(), 0u);
  EXPECT_EQ(buffer->getVertexBuffer()->getMapCount(), 1u);
  EXPECT_EQ(buffer->mapVertices(), mapped);
  EXPECT_EQ(buffer->getVertexBuffer()->getMapCount(), 1u);
  buffer->unmap();
  EXPECT_EQ(buffer->getVertexBuffer()->getMapCount(), 0u);
}

TEST_F(AppendMeshBufferTest, ResetDropsTheLayoutInListOrder)
{
  boost::intrusive_ptr<CAppendMeshBuffer> buffer(new CAppendMeshBuffer(
      4096, 600, Driver.get(), video::EBU_CLIENT, (1u << video::EVA_NORMAL) | (1u << video::EVA_TEXCOORD0)));
  buffer->addAttribute(video::EVA_POSITION, 0, video::EVAVT_FLOAT, 3);
  buffer->addAttribute(video::EVA_NORMAL, 12, video::EVAVT_FLOAT, 3);
  buffer->addAttribute(video::EVA_TEXCOORD0, 24, video::EVAVT_FLOAT, 2);
  buffer->setStride(32);
  // The attribute list is not sorted by attribute number, so code that walks it must not rely on
  // ascending values.
  EXPECT_EQ(buffer->getAttributeList(), (std::vector<u8>{0, 17, 1}));
  buffer->advance(4, 2);
  // Leaves the index buffer mapped on purpose, so that the zero map count below shows reset
  // unmapping it.
  ASSERT_NE(buffer->mapIndices(), nullptr);

  buffer->reset();
  EXPECT_EQ(buffer->getIndexBuffer()->getMapCount(), 0u);
  EXPECT_EQ(buffer->getUsedVertexBytes(), 0u);
  EXPECT_EQ(buffer->getUsedIndexBytes(), 0u);
  EXPECT_TRUE(buffer->getAttributeList().empty());
  for (u16 attribute : {video::EVA_POSITION, video::EVA_NORMAL, video::EVA_TEXCOORD0}) {
    const auto* stream = buffer->getVertexStreams()->findStream(attribute);
    EXPECT_EQ(stream->Buffer, nullptr) << attribute;
    EXPECT_EQ(stream->Stride, 32u) << attribute; // the rest of the stream stays
  }
  EXPECT_EQ(buffer->getVertexStreams()->findStream(video::EVA_NORMAL)->Offset, 12u);

  // Resizing leaves the buffers with a new size but no client memory, while the capacity reported
  // is still the 4096 bytes given at construction.
  buffer->resizeBuffers(100, 50);
  EXPECT_EQ(buffer->getVertexBuffer()->getSize(), 100u);
  EXPECT_EQ(buffer->getVertexBuffer()->getData(), nullptr);
  EXPECT_EQ(buffer->getIndexBuffer()->getSize(), 50u);
  EXPECT_EQ(buffer->getVertexCapacity(), 4096u);
}

TEST_F(AppendMeshBufferTest, StreamBindingHelpers)
{
  const u32 mask = (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL) | (1u << video::EVA_COLOR0);
  auto streams = video::CVertexStreams::allocateForMask(mask);
  for (auto* s = streams->getStreams(); s != streams->getStreamsEnd(); ++s)
    video::CVertexStreams::getDefaultFormat(s->Attribute, s->ValueType, s->ComponentCount);
  // Position and Color0 only: 12 + 4 bytes.
  const u32 selected = (1u << video::EVA_POSITION) | (1u << video::EVA_COLOR0);
  // The unselected normal takes no room in the packing; if it did, the colour would start at 24
  // instead of 12.
  EXPECT_EQ(video::packStreamOffsets(selected, *streams), 16u);
  EXPECT_EQ(streams->findStream(video::EVA_COLOR0)->Offset, 12u);

  auto hardware = Driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, 1600, nullptr, false);
  // Vertex 10 at the buffer start: every offset moves back by 10 strides.
  video::bindStreams(hardware, 16, -160, selected, *streams);
  // Offsets are unsigned, so 12 - 160 wraps to 4294967148. Adding the 160 bytes again wraps back
  // to 12, which is what unbinding relies on.
  EXPECT_EQ(streams->findStream(video::EVA_COLOR0)->Offset, u32(12 - 160));
  EXPECT_EQ(streams->findStream(video::EVA_POSITION)->Buffer, hardware);
  EXPECT_EQ(streams->findStream(video::EVA_NORMAL)->Buffer, nullptr);

  // Unbinding ten vertices of stride 16 adds 160 to each selected offset, then zeroes stride and
  // buffer. It returns the buffer the streams shared so that the caller can keep hold of it.
  EXPECT_EQ(video::unbindStreams(10, selected, *streams), hardware);
  EXPECT_EQ(streams->findStream(video::EVA_POSITION)->Offset, 0u);
  EXPECT_EQ(streams->findStream(video::EVA_COLOR0)->Offset, 12u);
  EXPECT_EQ(streams->findStream(video::EVA_COLOR0)->Stride, 0u);
  EXPECT_EQ(streams->findStream(video::EVA_COLOR0)->Buffer, nullptr);

  // A first selected stream without a buffer: empty handle, streams still reset.
  streams->findStream(video::EVA_COLOR0)->Stride = 8;
  EXPECT_EQ(video::unbindStreams(1, selected, *streams), nullptr);
  EXPECT_EQ(streams->findStream(video::EVA_COLOR0)->Stride, 0u);
}

TEST_F(AppendMeshBufferTest, DriverBindingStartsEmpty)
{
  // Adopts the new binding's single reference, which is why the count below is 1 and not 2.
  boost::intrusive_ptr<video::CDriverBinding> binding(Driver->createDriverBinding(), false);
  ASSERT_TRUE(binding);
  EXPECT_EQ(binding->Driver, Driver.get());
  EXPECT_EQ(binding->BoundBuffer, nullptr);
  EXPECT_EQ(binding->AttributeMask, 0u);
  EXPECT_EQ(binding->BatchMesh, nullptr);
  EXPECT_EQ(binding->getReferenceCount(), 1);
  // A bound buffer is let go with the binding.
  auto hardware = Driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, 64, nullptr, false);
  binding->BoundBuffer = hardware;
  binding.reset();
  // The binding held a counted reference of its own; once it is gone, the local handle is the sole
  // owner.
  EXPECT_EQ(hardware->getReferenceCount(), 1);
}
