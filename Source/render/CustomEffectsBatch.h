#pragma once
// Ribbon trails (skid marks, nitro streaks). A trail is a scene node hung
// under the node it follows; once per frame it samples its absolute position
// and, when it has moved at least the minimum step, appends a quad to its
// ribbon. Trails never draw themselves: the members of a batch share one
// vertex array, one index array, one material and texture, and are drawn
// with one indexed draw. The batches live in two lists of a manager that the
// race scene manager owns: list 0 is drawn with the scene, list 1 after the
// post effect.
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/vector2d.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CVertexStreams.h"
#include "zorvex/video/IBuffer.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/SColor.h"

class CustomEffectsBatch;

// The interleaved vertex of a batch (36 bytes): position, texture
// coordinate 0, "normal" (the sampled point one unit up) and colour.
struct CustomEffectsVertex {
    zorvex::core::vector3df Position;
    float U = 0.f, V = 0.f;
    zorvex::core::vector3df Normal;
    zorvex::video::SColor Color;
};
static_assert(sizeof(CustomEffectsVertex) == 36, "the batch buffers hold 36-byte vertices");

class CustomEffectsBatchSceneNode : public zorvex::scene::ISceneNode {
public:
    CustomEffectsBatchSceneNode();
    CustomEffectsBatchSceneNode(float vStep, bool swapU);
    // Leaves the batch alone: the owner removes the node from it first.
    ~CustomEffectsBatchSceneNode() override;

    void render(void*) override {}
    const zorvex::core::aabbox3d<float>& getBoundingBox() const override { return m_box; }

    // Samples the node's position and extends the ribbon.
    void UpdateTrail();
    // Starts a new ribbon: nothing is drawn until two samples are kept.
    void ResetTrail();

    void SetColor(zorvex::video::SColor colour) { m_colour = colour; }
    zorvex::video::SColor GetColor() const { return m_colour; }
    void SetURange(const zorvex::core::vector2df& range) { m_uRange = range; }
    CustomEffectsBatch* GetBatch() const { return m_pBatch; }
    std::uint16_t GetVertexCount() const { return m_vertexCount; }
    std::uint16_t GetActiveIndexCount() const { return m_activeIndexCount; }
    std::uint16_t GetBaseVertex() const { return m_baseVertex; }
    const std::uint16_t* GetIndexList() const { return m_pIndexList; }
    const CustomEffectsVertex* GetVertexSlots() const { return m_pVertexSlots; }
    float GetCurrentV() const { return m_currentV; }

private:
    friend class CustomEffectsBatch;
    void writePair(const zorvex::core::vector3df& point, const zorvex::core::vector3df& side, float uPlus,
                   float uMinus, float v);

    CustomEffectsBatch* m_pBatch = nullptr;
    zorvex::video::SColor m_colour{0u};
    float m_currentV = 0.f;
    zorvex::core::vector2df m_uRange{0.f, 1.f};
    zorvex::core::aabbox3d<float> m_box{0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
    bool m_firstPoint = false;
    zorvex::core::vector3df m_previousPoint;
    std::uint16_t m_baseVertex = 0;
    std::uint16_t m_indexCapacity = 0;
    std::uint16_t m_activeIndexCount = 0;
    std::uint16_t* m_pIndexList = nullptr;
    std::uint16_t m_indexCursor = 0;
    CustomEffectsVertex* m_pVertexSlots = nullptr;
    std::uint16_t m_vertexCapacity = 0;
    std::uint16_t m_vertexCount = 0;
    float m_width = 0.f;
    float m_minimumStep = 0.f;
    float m_vStep = 1.f;
    bool m_swapU = false;
};

class CustomEffectsBatch {
public:
    // Segments below 2 count as 2. With `useEffectFile` the material comes
    // from "CustomEffects.bdae", else from the built-in renderer 7.
    CustomEffectsBatch(std::int32_t segments, const boost::intrusive_ptr<zorvex::video::ITexture>& texture,
                       float width, float minimumStep, bool useEffectFile);
    // Clears its members' batch pointers and index lists.
    ~CustomEffectsBatch();
    CustomEffectsBatch(const CustomEffectsBatch&) = delete;
    CustomEffectsBatch& operator=(const CustomEffectsBatch&) = delete;

    // Adds a node and restarts every member. A node joins one batch, once,
    // and the members' slots stay below 65,536 vertices: the callers see to
    // both.
    void AddNode(CustomEffectsBatchSceneNode* node);
    // Takes a member out; its vertex slots stay until the next rebuild. A
    // node that is not a member only rebuilds the arrays.
    void RemoveNode(CustomEffectsBatchSceneNode* node);
    void RebuildBuffers();
    void Update();
    void ResetTrails();
    // One indexed draw of every visible member.
    void Draw();
    boost::intrusive_ptr<zorvex::video::CMaterial> GetMaterial() const { return m_material; }
    void SetTexture(const boost::intrusive_ptr<zorvex::video::ITexture>& texture);

    std::int32_t GetSegments() const { return m_segments; }
    const std::vector<CustomEffectsBatchSceneNode*>& GetMembers() const { return m_members; }
    std::int32_t GetVertexCount() const { return m_vertexCount; }
    std::int32_t GetIndexCount() const { return m_indexCount; }
    const CustomEffectsVertex* GetVertexArray() const { return m_pVertices; }
    const std::uint16_t* GetIndexArray() const { return m_pIndices; }
    const boost::intrusive_ptr<zorvex::video::IBuffer>& GetVertexBuffer() const { return m_vertexBuffer; }
    const boost::intrusive_ptr<zorvex::video::IBuffer>& GetIndexBuffer() const { return m_indexBuffer; }

private:
    std::vector<CustomEffectsBatchSceneNode*> m_members;
    std::int32_t m_segments;
    boost::intrusive_ptr<zorvex::video::CMaterial> m_material;
    float m_width;
    float m_minimumStep;
    CustomEffectsVertex* m_pVertices = nullptr;
    std::uint16_t* m_pIndices = nullptr;
    std::int32_t m_vertexCount = 0;
    std::int32_t m_indexCount = 0;
    boost::intrusive_ptr<zorvex::video::CVertexStreams> m_streams;
    boost::intrusive_ptr<zorvex::video::IBuffer> m_vertexBuffer;
    boost::intrusive_ptr<zorvex::video::IBuffer> m_indexBuffer;
};

class CustomEffectsBatchManager {
public:
    CustomEffectsBatchManager() = default;
    ~CustomEffectsBatchManager();
    CustomEffectsBatchManager(const CustomEffectsBatchManager&) = delete;
    CustomEffectsBatchManager& operator=(const CustomEffectsBatchManager&) = delete;

    // A batch in list 0 or 1 (any other value: list 1), owned by the manager.
    CustomEffectsBatch* CreateBatch(std::int32_t segments, const boost::intrusive_ptr<zorvex::video::ITexture>& texture,
                                    float width, float minimumStep, std::int32_t list, bool useEffectFile);
    // Null or a batch in neither list changes nothing.
    void DestroyBatch(CustomEffectsBatch* batch);
    void Update();
    void Draw(std::int32_t list);
    void ResetTrails();
    // The texture of every list-0 batch.
    void SetTexture(const boost::intrusive_ptr<zorvex::video::ITexture>& texture);
    const std::vector<CustomEffectsBatch*>& GetList(std::int32_t list) const { return list == 0 ? m_lists[0] : m_lists[1]; }

private:
    std::vector<CustomEffectsBatch*> m_lists[2];
};
