// The scene manager's default batch-compile callbacks.
#include "zorvex/scene/BatchCompileCallbacks.h"

#include <cstdint>
#include <cstring>

#include "zorvex/core/memory.h"
#include "zorvex/scene/CAppendMeshBuffer.h"
#include "zorvex/scene/CBatchMesh.h"
#include "zorvex/scene/CBatchSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IBatchBaker.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::scene {

// Adds one mesh segment for the primitive stream being compiled and passes its index to the
// optional user callback. It returns true on every path, including when there is no mesh or stream
// to work on.
bool SDefaultSegmentCompileCallback::operator()(CBatchMesh*, void*, const SCompileInfo& info)
{
    CBatchMesh* mesh = Node ? Node->getBatchMesh() : nullptr;
    if (!mesh || !info.PrimitiveStream)
        return true;
    // -1 means that no batch is open, so the first segment opens one and later segments join it
    // until the end-of-batch callback restores -1.
    if (CurrentBatch == -1)
        CurrentBatch = s32(mesh->addBatch());
    ISceneNode* drawn = SceneManager ? SceneManager->getCurrentRenderEntry() : nullptr;
    const s16 layer = drawn ? s16(drawn->getRenderingLayer()) : s16(0);
    const video::CPrimitiveStream& p = *info.PrimitiveStream;
    // A stream over vertices 100 to 124 with 10 triangles asks for 24 vertices and 30 indices.
    const u32 segment = mesh->addSegment(u16(p.VertexEnd - p.VertexStart), 3 * p.getPrimitiveCount(), layer);

    // The drawn mesh buffer, when the extra object is one.
    CMeshBuffer* buffer = dynamic_cast<CMeshBuffer*>(info.Extra.get());
    if (buffer && buffer->getFlag() && drawn) {
        CBatchMesh::SSegment* record = mesh->getSegment(segment);
        core::aabbox3d<f32>* box = const_cast<core::aabbox3d<f32>*>(&drawn->getBoundingBox());
        if (record->Box != box) {
            // An owned box has to be freed before its pointer is overwritten. The new box belongs
            // to the drawn node, so OwnsBox is cleared and the node must outlive this use of the
            // pointer.
            if (record->OwnsBox)
                delete record->Box;
            record->OwnsBox = 0;
            record->Box = box;
        }
        record->Owner = buffer;
    }
    if (UserCallback) {
        SCompileInfo copy = info;
        // The caller's info is const, so the scene manager is filled in on a copy. The segment
        // index travels as an integer inside the void pointer; the callback must convert it back
        // and not dereference it.
        copy.SceneManager = SceneManager;
        (*UserCallback)(mesh, reinterpret_cast<void*>(std::uintptr_t(segment)), copy);
    }
    return true;
}

void SDefaultEndOfBatchCallback::operator()(const CAppendMeshBuffer& buffer,
                                            const boost::intrusive_ptr<video::CMaterial>& material)
{
    // Copies the finished batch into buffers of its own and records mesh buffer, material and
    // render state under the batch index, for finalize to use later.
    if (!Driver || !material)
        return;
    const u32 v = buffer.getUsedVertexBytes();
    const u32 i = buffer.getUsedIndexBytes();
    const u32 stride = buffer.getVertexStride();
    boost::intrusive_ptr<video::IBuffer> vertices = Driver->createBuffer(
        video::EBT_VERTEX, video::E_BUFFER_USAGE(BufferUsage), v, v ? memory::allocate(v) : nullptr, true);
    boost::intrusive_ptr<video::IBuffer> indices =
        Driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT, i, i ? memory::allocate(i) : nullptr, true);
    if (!vertices || !indices)
        return;
    auto copy = [](const boost::intrusive_ptr<video::IBuffer>& to, const boost::intrusive_ptr<video::IBuffer>& from,
                   u32 bytes) {
        if (!bytes || !from)
            return;
        void* out = to->mapWrite(4);
        const void* in = from->mapRead(0);
        // Copies only if both maps succeeded and the source holds enough bytes. Whichever side was
        // mapped is unmapped below, even when the copy is skipped.
        if (out && in && bytes <= from->getSize())
            std::memcpy(out, in, bytes);
        if (in)
            from->unmap();
        if (out)
            to->unmap();
    };
    copy(vertices, buffer.getVertexBuffer(), v);
    copy(indices, buffer.getIndexBuffer(), i);

    u32 mask = 0;
    // One bit per attribute: attributes 0 and 3 give the mask 9.
    for (u8 a : buffer.getAttributeList())
        mask |= 1u << a;
    boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocateForMask(mask);
    const video::CVertexStreams& from = *buffer.getVertexStreams();
    for (u8 a : buffer.getAttributeList()) {
        const video::CVertexStreams::SStream* s = from.findStream(a);
        video::CVertexStreams::SStream* t = streams->findStream(a);
        if (s == from.getStreamsEnd() || t == streams->getStreamsEnd())
            continue;
        // All streams point at the one new buffer. Its bytes were copied unchanged, so the source
        // offsets and strides remain valid.
        t->Buffer = vertices;
        t->Offset = s->Offset;
        t->ValueType = s->ValueType;
        t->ComponentCount = s->ComponentCount;
        t->Stride = s->Stride;
        streams->updateSingleBufferFlag(false);
    }
    // A zero stride yields zero vertices instead of a division by zero; 960 bytes at stride 32
    // give 30.
    const u32 vertexCount = stride ? v / stride : 0;
    streams->setVertexCount(vertexCount);
    boost::intrusive_ptr<CMeshBuffer> meshBuffer = new CMeshBuffer(
        streams,
        video::CPrimitiveStream(video::EPT_TRIANGLES, indices, 0, video::EIT_16BIT, i / buffer.getIndexSize(), 0,
                                vertexCount),
        0);

    // The key is the batch index the segment callback obtained from the mesh, which finalize
    // passes back to finishBatch; without a segment callback it is 0.
    SBatchConfig& config = BatchConfigs[u32(SegmentCallback ? SegmentCallback->CurrentBatch : 0)];
    config.Material = material->clone(video::makeRandomName(14).c_str());
    const video::CMaterialRenderer& renderer = *material->getRenderer();
    const u8 technique = material->getTechnique();
    // getPass is reached only for a technique that exists and has a pass; otherwise RenderState
    // stays as it was.
    if (technique < renderer.getTechniqueCount() && renderer.getTechnique(technique).PassCount)
        config.RenderState = renderer.getPass(technique, 0).RenderState;
    config.MeshBuffer = meshBuffer;
    // Closes the batch, so the next segment opens a new one.
    if (SegmentCallback)
        SegmentCallback->CurrentBatch = -1;
}

void SDefaultEndOfBatchCallback::finalize()
{
    // Turns each recorded batch into a renderer of its own with a single pass, then gives the mesh
    // its buffer and material. Run it after the batches have ended; a batch that fails a step is
    // skipped and the others continue.
    video::CMaterialRendererManager* manager = Driver ? Driver->getMaterialRendererManager() : nullptr;
    CBatchMesh* mesh = Node ? Node->getBatchMesh() : nullptr;
    if (!manager || !mesh)
        return;
    for (auto& [index, config] : BatchConfigs) {
        if (!config.Material)
            continue;
        const video::CMaterialRenderer& r = *config.Material->getRenderer();
        const u8 t = config.Material->getTechnique();
        if (t >= r.getTechniqueCount() || r.getTechnique(t).PassCount == 0)
            continue;
        const core::stringc name = video::beginRandomlyNamedRenderer(*manager, 20);
        if (name.empty())
            continue;
        manager->beginTechnique("ZeTechnique", true);
        // Reuses the shader of the original first pass with the render state captured at the end
        // of the batch.
        manager->addRenderPass(r.getPass(t, 0).Shader, config.RenderState);
        manager->endTechnique(true, r.collectPassParameterIDs(t, 0));
        manager->endMaterialRenderer();
        // The ID is looked up by name once the definition is closed; 0xffff counts as not found.
        const u16 id = manager->getMaterialRendererID(name.c_str());
        if (id == 0xffff)
            continue;
        manager->getMaterialRenderer(id)->clearParameterDefaults();
        boost::intrusive_ptr<video::CMaterial> instance = manager->getMaterialInstance(id, false);
        if (!instance)
            continue;
        // The fresh instance takes its parameter values from the recorded clone before the mesh
        // receives it.
        video::copyPassParameters(*instance, *config.Material);
        mesh->finishBatch(index, config.MeshBuffer, instance);
    }
}

} // namespace zorvex::scene
