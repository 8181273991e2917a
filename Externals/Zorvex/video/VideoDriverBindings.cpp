// Driver bindings: the selected vertex streams of a vertex range repointed
// into one packed, interleaved buffer of the driver, either borrowed from the
// driver's pool for one draw (temporary) or kept by a binding record between
// draws (persistent).
#include "zorvex/video/CDriverBinding.h"
#include "zorvex/video/IVideoDriver.h"

#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/core/memory.h"

namespace zorvex::video {

namespace {

enum E_BINDING_MODE : u32 { EBM_TEMPORARY = 0, EBM_PERSISTENT = 1 };

// Packs the selected streams and points them into the buffer so that the
// first vertex of the range sits at its start; the packed stride.
u16 pointStreamsInto(const boost::intrusive_ptr<IBuffer>& buffer, u32 firstVertex, u32 attributeMask,
                     CVertexStreams& streams)
{
  const u16 stride = packStreamOffsets(attributeMask, streams);
  // The negative offset cancels the vertex number: with a stride of 16 and first vertex 100 it is
  // -1600, so vertex 100 lands on byte 0 and draws can keep their original vertex numbers.
  bindStreams(buffer, stride, -s32(firstVertex * stride), attributeMask, streams);
  return stride;
}

// Bytes one packed vertex of the selected streams takes, without changing them.
u32 packedStride(u32 attributeMask, const CVertexStreams& streams)
{
  // The sum must agree with the stride packStreamOffsets() gives, since memory sized here is laid
  // out with that one. Three floats and four bytes make 12 + 4 = 16.
  u32 stride = 0;
  for (const CVertexStreams::SStream* s = streams.getStreams(); s != streams.getStreamsEnd(); ++s)
    if (attributeMask & (1u << s->Attribute))
      stride += s->ComponentCount * getVertexAttributeValueTypeSize(s->ValueType);
  return stride;
}

} // namespace

u32 IVideoDriver::bindVertexStreams(u32 mode, u32 firstVertex, u32 lastVertex, u32 attributeMask,
                                    boost::intrusive_ptr<CVertexStreams>& streams, CDriverBinding** binding,
                                    bool rebuild)
{
  // lastVertex is exclusive. An empty or reversed range becomes 0 and is refused later as zero
  // bytes, instead of wrapping to a huge count.
  const u32 range = lastVertex > firstVertex ? lastVertex - firstVertex : 0;
  if (mode == EBM_TEMPORARY) {
    // A record that already has its own data or a batch segment is not overridden by a borrowed
    // buffer.
    if (binding && *binding && ((*binding)->hasData() || (*binding)->BatchMesh))
      return EBS_NOT_USABLE;
    if (bindingBuffers.empty())
      bindingBuffers.push_back(createBuffer(EBT_VERTEX, EBU_CLIENT, 0, nullptr, false));
    // The buffer stays in the pool until everything has succeeded, so the early returns below have
    // nothing to give back.
    const boost::intrusive_ptr<IBuffer> buffer = bindingBuffers.back();
    if (!buffer || !streams || attributeMask == 0 || range == 0)
      return EBS_NO_TEMPORARY;
    // Multiplied in 64 bits because buffer sizes are 32 bits: a stride of 32 over 0x08000000
    // vertices is 0x100000000 and is refused.
    const u64 bytes = u64(packedStride(attributeMask, *streams)) * range;
    if (bytes == 0 || bytes > 0xffffffffu)
      return EBS_NO_TEMPORARY;
    void* memory = core::allocProcessBuffer(std::size_t(bytes));
    if (!memory)
      return EBS_NO_TEMPORARY;
    // The false leaves ownership of the memory outside the buffer; releaseBinding() recognises a
    // lent buffer by that and frees the memory itself.
    buffer->reset(u32(bytes), memory, false);
    pointStreamsInto(buffer, firstVertex, attributeMask, *streams);
    // Taken out of the pool while on loan, so a second temporary binding cannot reuse it.
    // releaseBinding() puts it back.
    bindingBuffers.pop_back();
    return EBS_DONE;
  }
  if (mode != EBM_PERSISTENT)
    return EBS_DONE;

  if (!binding)
    return EBS_NOT_USABLE;
  if (!*binding)
    *binding = createDriverBinding();
  CDriverBinding* b = *binding;
  // A record tied to a batch mesh takes its vertices from that mesh's segment and never reaches
  // the private buffer code below.
  if (b->BatchMesh) {
    if (streams && CDriverBinding::BindSegment)
      CDriverBinding::BindSegment(*b->BatchMesh, b->SegmentIndex, attributeMask, *streams);
    return EBS_DONE_FROM_SEGMENT;
  }
  // The same range and attributes are still held, so the streams are pointed at the existing
  // buffer and nothing is allocated.
  if (b->hasData() && b->FirstVertex == firstVertex && b->EndVertex == lastVertex &&
      b->AttributeMask == attributeMask) {
    if (streams)
      pointStreamsInto(b->BoundBuffer, firstVertex, attributeMask, *streams);
    return EBS_DONE;
  }
  // Without permission to rebuild, the status tells a record holding some other range apart from
  // one holding nothing.
  if (!rebuild)
    return b->hasData() ? EBS_OTHER_RANGE : EBS_NOT_USABLE;

  const u64 bytes = streams ? u64(packedStride(attributeMask, *streams)) * range : 0;
  if (bytes == 0 || bytes > 0xffffffffu)
    return EBS_NOT_USABLE;
  if (!b->BoundBuffer)
    b->BoundBuffer = createBuffer(EBT_VERTEX, EBU_CLIENT, 0, nullptr, false);
  if (!b->BoundBuffer)
    return EBS_NOT_USABLE;
  // Here the buffer owns its memory, unlike in the temporary case, because the data has to last
  // between draws.
  b->BoundBuffer->reset(u32(bytes), memory::allocate(std::size_t(bytes)), true);
  b->Stride = pointStreamsInto(b->BoundBuffer, firstVertex, attributeMask, *streams);
  // Range and mask are stored after the buffer is ready; they are the key for the reuse test
  // above.
  b->FirstVertex = firstVertex;
  b->EndVertex = lastVertex;
  b->AttributeMask = attributeMask;
  return EBS_DONE;
}

void IVideoDriver::releaseBinding(u32 mode, boost::intrusive_ptr<CVertexStreams>& streams, u32 firstVertex,
                                  u32 attributeMask, CDriverBinding* binding)
{
  if (mode == EBM_TEMPORARY) {
    if (!streams || attributeMask == 0)
      return;
    const boost::intrusive_ptr<IBuffer> buffer = unbindStreams(firstVertex, attributeMask, *streams);
    // Only a lent buffer borrows its memory from the process heap.
    if (!buffer || !buffer->getData() || buffer->hasFlag(IBuffer::FLAG_OWNS_DATA))
      return;
    // The pointer is fetched before reset() makes the buffer forget it, and the buffer returns to
    // the pool without any address in it.
    void* memory = buffer->getData();
    buffer->reset(0, nullptr, false);
    core::freeProcessBuffer(memory);
    bindingBuffers.push_back(buffer);
    return;
  }
  if (mode != EBM_PERSISTENT)
    return;
  if (streams && attributeMask)
    unbindStreams(firstVertex, attributeMask, *streams);
  // The buffer object stays in the record without data, so a later rebuild can reuse it.
  if (binding && binding->BoundBuffer)
    binding->BoundBuffer->reset(0, nullptr, false);
}

CDriverBinding* IVideoDriver::createDriverBinding()
{
  return new CDriverBinding(this);
}

CDriverBinding::~CDriverBinding()
{
  // Mode 1 is EBM_PERSISTENT. With no streams and an empty mask the unbinding is skipped, and the
  // call just empties BoundBuffer, which must therefore still be set here.
  if (BoundBuffer && Driver) {
    boost::intrusive_ptr<CVertexStreams> released;
    Driver->releaseBinding(1, released, 0, 0, this);
  }
  BoundBuffer.reset();
}

CDriverBinding* getSlotBinding(const std::unique_ptr<scene::IMeshBufferAttachment>& slot)
{
  // Gives null both for an empty slot and for one holding another kind of attachment.
  return dynamic_cast<CDriverBinding*>(slot.get());
}

u32 bindVertexStreams(IVideoDriver& driver, u32 mode, u32 firstVertex, u32 endVertex, u32 attributeMask,
                      boost::intrusive_ptr<CVertexStreams>& streams,
                      std::unique_ptr<scene::IMeshBufferAttachment>& slot, bool rebuild)
{
  CDriverBinding* held = getSlotBinding(slot);
  CDriverBinding* binding = held;
  const u32 status = driver.bindVertexStreams(mode, firstVertex, endVertex, attributeMask, streams, &binding, rebuild);
  // The driver creates a record when it was given none, and the slot takes ownership of it
  // whatever the status says. Anything else the slot held is destroyed by this.
  if (binding != held)
    slot.reset(binding);
  return status;
}

} // namespace zorvex::video
