// Driver bindings on the null driver: temporary bindings lent from the
// driver's pool with process-heap memory, persistent bindings kept between
// draws, their status codes, and a binding kept in a mesh buffer's slot.
#include <gtest/gtest.h>

#include <cstring>

#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/video/CDriverBinding.h"
#include "zorvex/video/CNullDriver.h"

using namespace zorvex;
using namespace zorvex::video;

namespace {

constexpr u32 kPositionColor = (1u << EVA_POSITION) | (1u << EVA_COLOR0);

class CPoolDriver : public CNullDriver
{
public:
  CPoolDriver() : CNullDriver(nullptr, core::dimension2d<s32>(64, 64)) {}
  std::size_t poolSize() const { return bindingBuffers.size(); }
  IBuffer* poolTop() const { return bindingBuffers.empty() ? nullptr : bindingBuffers.back().get(); }
};

class DriverBindingTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_EQ(core::resizeProcessBufferHeap(0), 0);
    ASSERT_EQ(core::resizeProcessBufferHeap(1u << 16), 0);
  }
  void TearDown() override
  {
    Streams.reset();
    Driver.reset();
    EXPECT_EQ(core::resizeProcessBufferHeap(0), 0);
  }

  // Position (3 floats), Normal (3 floats) and Color0 (4 bytes), each with a
  // buffer of its own holding nothing yet.
  static boost::intrusive_ptr<CVertexStreams> makeStreams()
  {
    auto streams = CVertexStreams::allocateForMask(kPositionColor | (1u << EVA_NORMAL));
    for (auto* s = streams->getStreams(); s != streams->getStreamsEnd(); ++s)
      CVertexStreams::getDefaultFormat(s->Attribute, s->ValueType, s->ComponentCount);
    return streams;
  }
  const CVertexStreams::SStream& stream(u16 attribute) const { return *Streams->findStream(attribute); }

  boost::intrusive_ptr<CPoolDriver> Driver{new CPoolDriver(), false};
  boost::intrusive_ptr<CVertexStreams> Streams = makeStreams();
};

} // namespace

TEST_F(DriverBindingTest, TemporaryBindingBorrowsAPoolBufferAndGivesItBack)
{
  const std::size_t heapBefore = core::getProcessBufferHeapAvailable();
  ASSERT_EQ(Driver->bindVertexStreams(0, 3, 7, kPositionColor, Streams, nullptr, false), EBS_DONE);
  // The pool was empty: a buffer was made for the binding and is now lent out.
  EXPECT_EQ(Driver->poolSize(), 0u);
  const boost::intrusive_ptr<IBuffer> lent = stream(EVA_POSITION).Buffer;
  ASSERT_TRUE(lent);
  EXPECT_EQ(stream(EVA_COLOR0).Buffer, lent);
  EXPECT_EQ(stream(EVA_NORMAL).Buffer, nullptr); // not in the mask
  EXPECT_EQ(lent->getUsage(), EBU_CLIENT);
  EXPECT_EQ(lent->getSize(), 4u * 16u);
  EXPECT_FALSE(lent->hasFlag(IBuffer::FLAG_OWNS_DATA));
  EXPECT_LT(core::getProcessBufferHeapAvailable(), heapBefore);
  EXPECT_EQ(stream(EVA_POSITION).Stride, 16u);
  EXPECT_EQ(stream(EVA_COLOR0).Stride, 16u);
  // Vertex 3 sits at the buffer start, vertex 6 at its last 16 bytes.
  const auto address = [&](u16 attribute, u32 vertex) {
    return stream(attribute).Offset + vertex * stream(attribute).Stride;
  };
  EXPECT_EQ(address(EVA_POSITION, 3), 0u);
  EXPECT_EQ(address(EVA_COLOR0, 3), 12u);
  EXPECT_EQ(address(EVA_COLOR0, 6), 60u);

  Driver->releaseBinding(0, Streams, 3, kPositionColor, nullptr);
  EXPECT_EQ(Driver->poolSize(), 1u);
  EXPECT_EQ(Driver->poolTop(), lent.get());
  EXPECT_EQ(lent->getData(), nullptr);
  EXPECT_EQ(core::getProcessBufferHeapAvailable(), heapBefore);
  EXPECT_EQ(stream(EVA_POSITION).Buffer, nullptr);
  EXPECT_EQ(stream(EVA_POSITION).Offset, 0u);
  EXPECT_EQ(stream(EVA_COLOR0).Offset, 12u);

  // The returned buffer serves the next temporary binding; a second one
  // alive at the same time gets a new buffer.
  auto other = makeStreams();
  ASSERT_EQ(Driver->bindVertexStreams(0, 0, 2, kPositionColor, Streams, nullptr, false), EBS_DONE);
  EXPECT_EQ(stream(EVA_POSITION).Buffer, lent);
  ASSERT_EQ(Driver->bindVertexStreams(0, 0, 2, kPositionColor, other, nullptr, false), EBS_DONE);
  EXPECT_NE(other->findStream(EVA_POSITION)->Buffer, lent);
  Driver->releaseBinding(0, other, 0, kPositionColor, nullptr);
  Driver->releaseBinding(0, Streams, 0, kPositionColor, nullptr);
  EXPECT_EQ(Driver->poolSize(), 2u);
  EXPECT_EQ(core::getProcessBufferHeapAvailable(), heapBefore);
}

TEST_F(DriverBindingTest, TemporaryBindingRefusals)
{
  CDriverBinding* heldBinding = nullptr;
  ASSERT_EQ(Driver->bindVertexStreams(1, 0, 4, kPositionColor, Streams, &heldBinding, true), EBS_DONE);
  boost::intrusive_ptr<CDriverBinding> withData(heldBinding, false);
  Driver->releaseBinding(1, Streams, 0, kPositionColor, nullptr); // the streams only
  boost::intrusive_ptr<CDriverBinding> segment(Driver->createDriverBinding(), false);
  segment->BatchMesh = reinterpret_cast<scene::CBatchMesh*>(segment.get()); // only tested for null
  CDriverBinding* segmentBinding = segment.get();

  struct Case
  {
    const char* What;
    u32 First, Last, Mask;
    CDriverBinding** Binding;
    u32 Status;
  };
  const Case cases[] = {
      {"binding holds data", 0, 4, kPositionColor, &heldBinding, EBS_NOT_USABLE},
      {"binding stands for a segment", 0, 4, kPositionColor, &segmentBinding, EBS_NOT_USABLE},
      {"empty mask", 0, 4, 0, nullptr, EBS_NO_TEMPORARY},
      {"empty range", 4, 4, kPositionColor, nullptr, EBS_NO_TEMPORARY},
      {"reversed range", 5, 4, kPositionColor, nullptr, EBS_NO_TEMPORARY},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Driver->bindVertexStreams(0, c.First, c.Last, c.Mask, Streams, c.Binding, false), c.Status) << c.What;
    EXPECT_EQ(stream(EVA_POSITION).Buffer, nullptr) << c.What;
  }
  // Without a process buffer heap (and no fallback) nothing is prepared and
  // the pool keeps its buffer.
  ASSERT_EQ(core::resizeProcessBufferHeap(0), 0);
  const bool fallback = core::isProcessBufferHeapFallbackEnabled();
  core::setProcessBufferHeapFallback(false);
  EXPECT_EQ(Driver->bindVertexStreams(0, 0, 4, kPositionColor, Streams, nullptr, false), EBS_NO_TEMPORARY);
  EXPECT_EQ(Driver->poolSize(), 1u);
  EXPECT_EQ(Driver->poolTop()->getData(), nullptr);
  core::setProcessBufferHeapFallback(fallback);
  // Modes other than 0 and 1 do nothing and report success.
  EXPECT_EQ(Driver->bindVertexStreams(2, 0, 4, kPositionColor, Streams, nullptr, true), EBS_DONE);
  EXPECT_EQ(stream(EVA_POSITION).Buffer, nullptr);
}

TEST_F(DriverBindingTest, PersistentBindingIsBuiltOnceAndReusedForItsRange)
{
  CDriverBinding* binding = nullptr;
  ASSERT_EQ(Driver->bindVertexStreams(1, 2, 5, kPositionColor, Streams, &binding, true), EBS_DONE);
  ASSERT_NE(binding, nullptr);
  boost::intrusive_ptr<CDriverBinding> owner(binding, false);
  EXPECT_EQ(binding->Driver, Driver.get());
  EXPECT_EQ(binding->FirstVertex, 2u);
  EXPECT_EQ(binding->EndVertex, 5u);
  EXPECT_EQ(binding->AttributeMask, kPositionColor);
  EXPECT_EQ(binding->Stride, 16u);
  const boost::intrusive_ptr<IBuffer> buffer = binding->BoundBuffer;
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->getSize(), 48u);
  EXPECT_TRUE(buffer->hasFlag(IBuffer::FLAG_OWNS_DATA));
  EXPECT_EQ(stream(EVA_COLOR0).Buffer, buffer);
  EXPECT_EQ(stream(EVA_COLOR0).Offset + 2 * 16, 12u);
  // The caller writes the vertices now; they survive the next draws.
  std::memset(buffer->mapWrite(2), 0x5A, 48);
  buffer->unmap();
  const void* data = buffer->getData();
  // A temporary release of these streams unbinds them but leaves the
  // binding's own memory alone: it is no pool buffer.
  Driver->releaseBinding(0, Streams, 2, kPositionColor, nullptr);
  EXPECT_EQ(stream(EVA_COLOR0).Buffer, nullptr);
  EXPECT_EQ(buffer->getData(), data);
  EXPECT_EQ(Driver->poolSize(), 0u);

  struct Case
  {
    const char* What;
    u32 First, Last, Mask;
    bool Rebuild;
    u32 Status;
  };
  const Case cases[] = {
      {"same range and mask", 2, 5, kPositionColor, false, EBS_DONE},
      {"same range and mask, rebuild asked", 2, 5, kPositionColor, true, EBS_DONE},
      {"another range", 2, 6, kPositionColor, false, EBS_OTHER_RANGE},
      {"another mask", 2, 5, 1u << EVA_POSITION, false, EBS_OTHER_RANGE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Driver->bindVertexStreams(1, c.First, c.Last, c.Mask, Streams, &binding, c.Rebuild), c.Status)
        << c.What;
    EXPECT_EQ(binding->BoundBuffer->getData(), data) << c.What;
    EXPECT_EQ(static_cast<const u8*>(data)[47], 0x5A) << c.What;
  }
  // Rebuilt for another range: same buffer, new memory, new record.
  ASSERT_EQ(Driver->bindVertexStreams(1, 0, 4, 1u << EVA_POSITION, Streams, &binding, true), EBS_DONE);
  EXPECT_EQ(binding->BoundBuffer, buffer);
  EXPECT_EQ(buffer->getSize(), 48u);
  EXPECT_EQ(binding->Stride, 12u);
  EXPECT_EQ(binding->EndVertex, 4u);

  // Released: the buffer stays with the binding without data; the next use
  // must rebuild.
  Driver->releaseBinding(1, Streams, 0, 1u << EVA_POSITION, binding);
  EXPECT_EQ(binding->BoundBuffer, buffer);
  EXPECT_EQ(buffer->getData(), nullptr);
  EXPECT_EQ(stream(EVA_POSITION).Buffer, nullptr);
  EXPECT_EQ(stream(EVA_POSITION).Offset, 0u);
  EXPECT_EQ(Driver->bindVertexStreams(1, 0, 4, 1u << EVA_POSITION, Streams, &binding, false), EBS_NOT_USABLE);
  EXPECT_EQ(Driver->bindVertexStreams(1, 0, 4, 0, Streams, &binding, true), EBS_NOT_USABLE);
  EXPECT_EQ(Driver->bindVertexStreams(1, 0, 4, kPositionColor, Streams, nullptr, true), EBS_NOT_USABLE);
}

namespace {

struct SSegmentCall
{
  scene::CBatchMesh* Mesh = nullptr;
  u32 Segment = 0, Mask = 0;
  int Count = 0;
} g_segmentCall;

void recordSegment(scene::CBatchMesh& mesh, u32 segment, u32 mask, CVertexStreams&)
{
  g_segmentCall = {&mesh, segment, mask, g_segmentCall.Count + 1};
}

} // namespace

TEST_F(DriverBindingTest, SegmentBindingAnswersFive)
{
  boost::intrusive_ptr<CDriverBinding> binding(Driver->createDriverBinding(), false);
  auto* mesh = reinterpret_cast<scene::CBatchMesh*>(&g_segmentCall); // opaque to the driver
  binding->BatchMesh = mesh;
  binding->SegmentIndex = 7;
  CDriverBinding* slot = binding.get();
  CDriverBinding::BindSegment = recordSegment;
  EXPECT_EQ(Driver->bindVertexStreams(1, 0, 4, kPositionColor, Streams, &slot, true), EBS_DONE_FROM_SEGMENT);
  CDriverBinding::BindSegment = nullptr;
  EXPECT_EQ(g_segmentCall.Count, 1);
  EXPECT_EQ(g_segmentCall.Mesh, mesh);
  EXPECT_EQ(g_segmentCall.Segment, 7u);
  EXPECT_EQ(g_segmentCall.Mask, kPositionColor);
  EXPECT_EQ(binding->BoundBuffer, nullptr);
}

TEST_F(DriverBindingTest, MeshBufferSlotOwnsTheBindingItGets)
{
  boost::intrusive_ptr<scene::CMeshBuffer> meshBuffer(new scene::CMeshBuffer());
  meshBuffer->getVertexStreams() = makeStreams();
  auto& slot = meshBuffer->getAttachmentSlot();
  ASSERT_EQ(bindVertexStreams(*Driver, 1, 0, 3, kPositionColor, meshBuffer->getVertexStreams(), slot, true), EBS_DONE);
  CDriverBinding* binding = getSlotBinding(slot);
  ASSERT_NE(binding, nullptr);
  const boost::intrusive_ptr<IBuffer> buffer = binding->BoundBuffer;
  ASSERT_TRUE(buffer && buffer->getData());
  // The next draw finds the same binding in the slot.
  EXPECT_EQ(bindVertexStreams(*Driver, 1, 0, 3, kPositionColor, meshBuffer->getVertexStreams(), slot, false),
            EBS_DONE);
  EXPECT_EQ(getSlotBinding(slot), binding);
  // The mesh buffer takes the binding with it; the binding hands its data back.
  meshBuffer.reset();
  EXPECT_EQ(buffer->getData(), nullptr);
  EXPECT_EQ(buffer->getReferenceCount(), 1);
}
