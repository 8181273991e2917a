#pragma once
// What the batch-recording driver reports while a scene is compiled into a
// batch mesh, and the scene manager's default handling: every cut segment
// joins the open batch of the node's batch mesh, every flushed append buffer
// becomes one batch with a material renderer of its own.
#include <map>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/opengl/SRenderState.h"

namespace zorvex::video {
class IVideoDriver;
}

namespace zorvex::scene {

class CAppendMeshBuffer;
class CBatchMesh;
class CBatchSceneNode;
class CSceneManager;

// What the recording driver reports of one draw or segment.
struct SCompileInfo
{
    boost::intrusive_ptr<const video::CVertexStreams> VertexStreams;
    const video::CPrimitiveStream* PrimitiveStream = nullptr;
    // For the scene's mesh draws, the mesh buffer being drawn.
    boost::intrusive_ptr<IReferenceCounted> Extra;
    CSceneManager* SceneManager = nullptr;
};

class ISegmentCompileCallback
{
public:
    virtual ~ISegmentCompileCallback() = default;
    virtual bool operator()(CBatchMesh* mesh, void* renderData, const SCompileInfo& info) = 0;
};

class IEndOfBatchCallback
{
public:
    virtual ~IEndOfBatchCallback() = default;
    virtual void operator()(const CAppendMeshBuffer& buffer, const boost::intrusive_ptr<video::CMaterial>& material) = 0;
};

struct SDefaultSegmentCompileCallback : ISegmentCompileCallback
{
    SDefaultSegmentCompileCallback(CBatchSceneNode* node, CSceneManager* manager, ISegmentCompileCallback* user,
                                   s32 currentBatch = -1)
        : Node(node), SceneManager(manager), UserCallback(user), CurrentBatch(currentBatch)
    {
    }
    bool operator()(CBatchMesh* mesh, void* renderData, const SCompileInfo& info) override;

    CBatchSceneNode* Node;
    CSceneManager* SceneManager;
    ISegmentCompileCallback* UserCallback;
    s32 CurrentBatch;
};

struct SBatchConfig
{
    boost::intrusive_ptr<video::CMaterial> Material;
    video::detail::renderpass::SRenderState RenderState;
    boost::intrusive_ptr<CMeshBuffer> MeshBuffer;
};

struct SDefaultEndOfBatchCallback : IEndOfBatchCallback
{
    SDefaultEndOfBatchCallback(CBatchSceneNode* node, SDefaultSegmentCompileCallback* segmentCallback,
                               video::IVideoDriver* driver, u32 bufferUsage = 4)
        : Node(node), SegmentCallback(segmentCallback), Driver(driver), BufferUsage(bufferUsage)
    {
    }
    void operator()(const CAppendMeshBuffer& buffer, const boost::intrusive_ptr<video::CMaterial>& material) override;
    // Gives every kept batch a material renderer of its own and stores it
    // into the batch mesh.
    void finalize();

    CBatchSceneNode* Node;
    SDefaultSegmentCompileCallback* SegmentCallback;
    video::IVideoDriver* Driver;
    u32 BufferUsage;
    std::map<u32, SBatchConfig> BatchConfigs;
};

} // namespace zorvex::scene
