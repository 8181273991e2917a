// Batch compilation through the scene manager: the nodes are drawn once into
// the batch-recording driver and what it records becomes a batch scene node.
#include "zorvex/scene/BatchCompileCallbacks.h"
#include "zorvex/scene/CBatchSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/IDevice.h"
#include "zorvex/video/CBatchDriver.h"

namespace zorvex::scene {

video::CBatchDriver* createBatchDriver(video::IVideoDriver* driver)
{
    // A driver made without a device records into buffers of the sizes a
    // default creation record gives.
    SDeviceCreationParameters params;
    // With no driver, or a driver without a device, params keeps its defaults, so the two buffer
    // sizes below are valid either way.
    if (driver && driver->getDevice())
        params = driver->getDevice()->getCreationParameters();
    // The caller owns the reference that new creates and gives it back through releaseBatchDriver,
    // which accepts null.
    return new video::CBatchDriver(params.BatchCompileVertexBytes, params.BatchCompileIndexBytes, driver);
}

void releaseBatchDriver(video::CBatchDriver* driver)
{
    if (driver)
        driver->drop();
}

// Shared body of the four compileBatch overloads. Start is either a node list or a single node and
// only selects the matching preRegisterSceneNodes overload.
template <class Start>
CBatchSceneNode* CSceneManager::compileBatchFrom(const Start& start, CBatchSceneNode* node, bool skipStateSetup,
                                                 ISegmentCompileCallback* extra, ISegmentCompileCallback* filter)
{
    video::CBatchDriver* recorder = BatchDriver;
    if (!node) {
        node = new CBatchSceneNode(-1);
        node->setSceneManager(this);
    }
    // Without a recorder the caller still gets a node: the one passed in, untouched, or a new one
    // with nothing recorded into it.
    if (!recorder)
        return node;
    SDefaultSegmentCompileCallback segments(node, this, extra, -1);
    SDefaultEndOfBatchCallback batches(node, &segments, Driver, 4);
    recorder->setCallbacks(&batches, &segments, filter);
    // Made on the first compile only; later compiles find the buffer already set on the recorder.
    if (!recorder->getAppendBuffer())
        recorder->setAppendBuffer(new CAppendMeshBuffer(recorder->getVertexCapacity(), recorder->getIndexCapacity(),
                                                        recorder, video::EBU_CLIENT, 0x3FFFFFFFu));
    // Makes the recorder the current driver until CurrentDriver is set back to Driver below.
    beginDraw(recorder);
    // Kept on while the lists are drawn too: mesh nodes then draw every
    // buffer in the one pass they were put in.
    const bool wasCompiling = CompilingBatch;
    // While this is set, registerNodeForRendering puts transparent entries into the solid list, so
    // they are sorted by material and not by distance.
    CompilingBatch = true;
    // This walk does not cull, so nodes outside the camera's view are recorded as well.
    preRegisterSceneNodes(start);
    renderAll(recorder);
    // Has to come before finalize, while both callbacks are still attached to the recorder.
    recorder->flushBatch();
    CompilingBatch = wasCompiling;
    batches.finalize();
    node->prepareBatches(skipStateSetup, Driver);
    CurrentDriver = Driver;
    recorder->resetBatchState();
    // The segment and batch callbacks are locals of this function, so the recorder must let go of
    // them before it returns.
    recorder->setCallbacks(nullptr, nullptr, nullptr);
    return node;
}

// Each listed node is walked with its subtree, so a node listed together with its ancestor can be
// recorded twice.
CBatchSceneNode* CSceneManager::compileBatch(const NodeList& nodes, CBatchSceneNode* node, bool skipStateSetup,
                                             ISegmentCompileCallback* extra, ISegmentCompileCallback* filter,
                                             const core::vector3df& segmentCell)
{
    if (video::CBatchDriver* recorder = getBatchDriver())
        recorder->setCellSize(segmentCell);
    return compileBatchFrom(nodes, node, skipStateSetup, extra, filter);
}

CBatchSceneNode* CSceneManager::compileBatch(const NodeList& nodes, CBatchSceneNode* node, bool skipStateSetup,
                                             ISegmentCompileCallback* extra, ISegmentCompileCallback* filter,
                                             u32 segmentBudget)
{
    if (video::CBatchDriver* recorder = getBatchDriver())
        recorder->setSegmentBudget(segmentBudget);
    return compileBatchFrom(nodes, node, skipStateSetup, extra, filter);
}

// A null start compiles the whole scene, because the walk then begins at Root.
CBatchSceneNode* CSceneManager::compileBatch(ISceneNode* start, CBatchSceneNode* node, bool skipStateSetup,
                                             ISegmentCompileCallback* extra, ISegmentCompileCallback* filter,
                                             const core::vector3df& segmentCell)
{
    if (video::CBatchDriver* recorder = getBatchDriver())
        recorder->setCellSize(segmentCell);
    return compileBatchFrom(start, node, skipStateSetup, extra, filter);
}

CBatchSceneNode* CSceneManager::compileBatch(ISceneNode* start, CBatchSceneNode* node, bool skipStateSetup,
                                             ISegmentCompileCallback* extra, ISegmentCompileCallback* filter,
                                             u32 segmentBudget)
{
    if (video::CBatchDriver* recorder = getBatchDriver())
        recorder->setSegmentBudget(segmentBudget);
    return compileBatchFrom(start, node, skipStateSetup, extra, filter);
}

} // namespace zorvex::scene
