// Ribbon trails: the trail node's sampling, the batch's shared arrays and
// single draw, and the manager's two lists.
#include "render/CustomEffectsBatch.h"

#include <algorithm>
#include <cstring>

#include "application/Game.h"
#include "application/GraphicsQuality.h"
#include "render/RaceSceneManager.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CPrimitiveStream.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;

namespace {

constexpr const char* kEffectFile = "CustomEffects.bdae";
constexpr const char* kEffectName = "Unlit Textured Additive Alpha Blend No Depth No Culling";
// "Unlit Textured Blend No Depth".
constexpr u16 kBuiltInTrailRenderer = 7;

// Goes together with Draw, which marks the buffers dirty under the same Intel condition; change
// both or neither.
video::E_BUFFER_USAGE trailBufferUsage() { return g_isIntelGpu ? video::EBU_DYNAMIC : video::EBU_CLIENT; }

void setMaterialTexture(video::CMaterial* material, const boost::intrusive_ptr<video::ITexture>& texture) {
    if (!material) return;
    const u16 id = material->getParameterIDByKey(video::ESPT_TEXTURE, 0);
    if (id != 0xFFFF) material->setParameter(id, 0, texture);
}

} // namespace

// ---------------------------------------------------------------------------
// Trail node

CustomEffectsBatchSceneNode::CustomEffectsBatchSceneNode() = default;

CustomEffectsBatchSceneNode::CustomEffectsBatchSceneNode(float vStep, bool swapU) : m_vStep(vStep), m_swapU(swapU) {}

CustomEffectsBatchSceneNode::~CustomEffectsBatchSceneNode() = default;

// Empties the trail through its counters alone and leaves the arrays as they are. With no active
// indices Draw copies nothing, and m_firstPoint makes the next update write a lone pair, so no
// quad stretches from the old place to the new one.
void CustomEffectsBatchSceneNode::ResetTrail() {
    m_vertexCount = 0;
    m_indexCursor = 0;
    m_activeIndexCount = 0;
    m_firstPoint = true;
}

// Writes the two edge vertices of one cross-section at m_vertexCount and moves the count on by
// two. It does not check for room; UpdateTrail makes room before calling it.
void CustomEffectsBatchSceneNode::writePair(const core::vector3df& point, const core::vector3df& side, float uPlus,
                                            float uMinus, float v) {
    const core::vector3df raised = point + core::vector3df(0.f, 1.f, 0.f);
    CustomEffectsVertex& plus = m_pVertexSlots[m_vertexCount];
    CustomEffectsVertex& minus = m_pVertexSlots[m_vertexCount + 1];
    plus.Position = point + side;
    plus.U = uPlus;
    plus.V = v;
    minus.Position = point - side;
    minus.U = uMinus;
    minus.V = v;
    plus.Normal = minus.Normal = raised;
    plus.Color = minus.Color = m_colour;
    m_vertexCount = u16(m_vertexCount + 2);
}

// Adds at most one pair per call, and a quad joining it to the pair before. Does nothing until the
// node belongs to a batch, since AddNode and RebuildBuffers supply the two arrays.
void CustomEffectsBatchSceneNode::UpdateTrail() {
    if (!m_pVertexSlots || !m_pIndexList) return;
    const core::CMatrix4<f32>& world = getAbsoluteTransformation();
    const core::vector3df p = world.getTranslation();

    // Full: the newest pair moves to slots 0 and 1 and the oldest quad's
    // indices leave the list.
    if (m_vertexCount >= m_vertexCapacity) {
        // With 4 segments a node has 8 vertices and 24 indices, and a full trail is four pairs
        // joined by three quads. Vertices 6 and 7 are copied to 0 and 1, so the next pair goes to
        // 2 and 3 and still joins the newest point.
        m_pVertexSlots[0] = m_pVertexSlots[m_vertexCapacity - 2];
        m_pVertexSlots[1] = m_pVertexSlots[m_vertexCapacity - 1];
        m_vertexCount = 2;
        m_indexCursor = 0;
        // For 4 segments this is 18: two remaining quads and six entries that are still zero from
        // allocation. Three equal indices make a triangle without area, so those entries draw
        // nothing.
        m_activeIndexCount = u16(m_indexCapacity - 6);
        // Removes the quad on vertices 0 to 3, whose first pair was just overwritten. The list now
        // starts with the quad on 2 to 5, which the next quad replaces at cursor 0 just as the
        // next pair replaces vertices 2 and 3. Vertices and indices thus wrap in step.
        std::memmove(m_pIndexList, m_pIndexList + 6, (m_indexCapacity - 6) * sizeof(u16));
    }

    const float h = m_width * 0.5f;
    const float stepSq = m_minimumStep * m_minimumStep;
    // The first three matrix elements are the node's own X axis, so the ribbon lies across the
    // node. The axis is not normalized: a scaled node gets a ribbon scaled in width.
    const core::vector3df side = core::vector3df(-world[0], -world[1], -world[2]) * h;
    const float moved = (p - m_previousPoint).getLengthSQ();
    float u0 = m_uRange.X;
    float u1 = m_uRange.Y;
    if (m_swapU) std::swap(u0, u1);

    if (m_firstPoint) {
        m_currentV = 0.f;
        writePair(p, side, u0, u1, 0.f);
        m_firstPoint = false;
    } else {
        // Compares squared lengths to avoid a root. Written as a negation so that a NaN distance
        // also returns here.
        if (!(moved >= stepSq)) return;
        m_currentV += m_vStep;
        const u16 c = m_vertexCount;
        const u16 base = m_baseVertex;
        u16* out = m_pIndexList + m_indexCursor;
        // Two triangles between the previous pair (c - 2, c - 1) and the pair about to be written
        // at c and c + 1. With base 8 and c = 2 they are 10, 9, 8 and 10, 11, 9. This must come
        // before writePair, which advances m_vertexCount.
        out[0] = u16(base + c);
        out[1] = u16(base + c - 1);
        out[2] = u16(base + c - 2);
        out[3] = u16(base + c);
        out[4] = u16(base + c + 1);
        out[5] = u16(base + c - 1);
        m_indexCursor = u16(m_indexCursor + 6);
        writePair(p, side, u1, u0, m_currentV);
        // The count stops at the capacity; after a wrap, new quads overwrite old entries and add
        // none.
        if (m_activeIndexCount < m_indexCapacity) m_activeIndexCount = u16(m_activeIndexCount + 6);
    }
    // Reached only when a pair was written, so slow movement adds up. With a minimum step of 2 and
    // 0.8 units per update in a straight line, the distances are 0.8, 1.6 and 2.4, and the third
    // update adds a pair.
    m_previousPoint = p;
}

// ---------------------------------------------------------------------------
// Batch

CustomEffectsBatch::CustomEffectsBatch(std::int32_t segments, const boost::intrusive_ptr<video::ITexture>& texture,
                                       float width, float minimumStep, bool useEffectFile)
    : m_segments(segments), m_width(width), m_minimumStep(minimumStep) {
    video::IVideoDriver* driver = GetVideoDriver();
    if (useEffectFile) {
        collada::CColladaDatabase effects(kEffectFile, nullptr);
        if (effects && driver) {
            boost::intrusive_ptr<video::CMaterialRenderer> renderer = effects.constructEffect(driver, kEffectName);
            if (renderer) m_material = video::CMaterial::allocate(renderer, nullptr, 0);
        }
    } else if (video::CMaterialRendererManager* renderers = GetMaterialRendererManager()) {
        m_material = renderers->createMaterialInstance(kBuiltInTrailRenderer);
    }
    // Without a material the batch still exists and samples its trails; only the texture and the
    // pass setup are skipped.
    if (!m_material) return;
    setMaterialTexture(m_material.get(), texture);
    // No face culling for the trails: this changes the renderer's pass, so
    // every material of the renderer and technique draws both faces.
    video::CMaterialRenderer* renderer = m_material->getRenderer().get();
    const u8 technique = m_material->getTechnique();
    if (renderer && technique < renderer->getTechniqueCount() && renderer->getTechnique(technique).PassCount > 0) {
        video::CMaterialRenderer::SRenderPass& pass = renderer->getPass(technique, 0);
        if (pass.RenderState.bit(21)) {
            pass.RenderState.setBit(21, false);
            pass.RenderStateChanged = 1;
        }
    }
}

CustomEffectsBatch::~CustomEffectsBatch() {
    m_streams = nullptr;
    m_material = nullptr;
    // The members keep everything but their index lists: their owners
    // remove them before the batch goes.
    for (CustomEffectsBatchSceneNode* node : m_members) {
        delete[] node->m_pIndexList;
        node->m_pIndexList = nullptr;
    }
    m_members.clear();
    delete[] m_pVertices;
    delete[] m_pIndices;
    m_indexBuffer = nullptr;
    m_vertexBuffer = nullptr;
}

// Gives the node an index list that the batch owns and frees in RemoveNode or its destructor. The
// rebuild at the end moves the vertex slots, so adding one node restarts the trails of all
// members.
void CustomEffectsBatch::AddNode(CustomEffectsBatchSceneNode* node) {
    node->m_firstPoint = true;
    node->m_previousPoint = core::vector3df(0.f, 0.f, 0.f);
    node->m_width = m_width;
    node->m_minimumStep = m_minimumStep;
    node->m_indexCapacity = u16(m_segments * 6);
    node->m_activeIndexCount = 0;
    // Zero-filled on purpose: UpdateTrail counts the unused last six entries as active after a
    // wrap.
    node->m_pIndexList = new u16[node->m_indexCapacity]();
    node->m_pBatch = this;
    m_members.push_back(node);
    RebuildBuffers();
}

// Removing a member does not rebuild: the others keep their slots and base vertices, and their
// trails go on undisturbed. The freed slots stay unused until the next rebuild. A node that is not
// a member triggers a rebuild instead, which restarts the trails.
void CustomEffectsBatch::RemoveNode(CustomEffectsBatchSceneNode* node) {
    auto it = std::find(m_members.begin(), m_members.end(), node);
    if (it == m_members.end()) {
        RebuildBuffers();
        return;
    }
    delete[] node->m_pIndexList;
    node->m_pIndexList = nullptr;
    node->m_pVertexSlots = nullptr;
    node->m_pBatch = nullptr;
    m_members.erase(it);
}

// Sizes the shared arrays at two vertices and six indices per segment and member: 3 members of 20
// segments need 120 vertices and 360 indices. With no members it returns early and the old arrays
// stay.
void CustomEffectsBatch::RebuildBuffers() {
    const std::int32_t total = m_segments * std::int32_t(m_members.size());
    if (total == 0) return;
    m_vertexCount = 2 * total;
    m_indexCount = 6 * total;
    delete[] m_pVertices;
    delete[] m_pIndices;
    m_pVertices = new CustomEffectsVertex[std::size_t(m_vertexCount)]();
    m_pIndices = new u16[std::size_t(m_indexCount)]();
    const u32 vertexBytes = u32(sizeof(CustomEffectsVertex)) * u32(m_vertexCount);
    const u32 indexBytes = u32(sizeof(u16)) * u32(m_indexCount);

    if (!m_streams) {
        if (video::IVideoDriver* driver = GetVideoDriver()) {
            m_streams = video::CVertexStreams::allocateWithTexCoords(
                1, (1u << video::EVA_NORMAL) | (1u << video::EVA_COLOR0));
            m_vertexBuffer = driver->createBuffer(video::EBT_VERTEX, trailBufferUsage(), vertexBytes, m_pVertices, false);
            m_indexBuffer = driver->createBuffer(video::EBT_INDEX, trailBufferUsage(), indexBytes, m_pIndices, false);
        }
    } else {
        // The arrays were just reallocated, so existing buffers must be handed the new addresses
        // and sizes.
        if (m_vertexBuffer) m_vertexBuffer->reset(vertexBytes, m_pVertices, false);
        if (m_indexBuffer) m_indexBuffer->reset(indexBytes, m_pIndices, false);
    }
    if (m_streams && m_vertexBuffer) {
        m_streams->setupInterleaved(m_vertexBuffer, m_streams->getAttributeMask());
        m_streams->setVertexCount(u32(m_vertexCount));
    }

    // Members get consecutive ranges: with 20 segments each takes 40 vertices, and the third
    // starts at vertex 80. Indices are 16 bits wide, so segments times members times two must not
    // exceed 65536.
    const u16 slotsPerMember = u16(2 * m_segments);
    for (std::size_t k = 0; k < m_members.size(); ++k) {
        CustomEffectsBatchSceneNode* node = m_members[k];
        node->m_pVertexSlots = m_pVertices + k * slotsPerMember;
        node->m_baseVertex = u16(k * slotsPerMember);
        node->m_vertexCapacity = slotsPerMember;
        node->m_vertexCount = 0;
        node->m_indexCursor = 0;
        node->m_activeIndexCount = 0;
        node->m_firstPoint = true;
    }
}

// Samples the nodes' absolute transformations as they stand, so these must be current before the
// call. Hidden members are sampled too.
void CustomEffectsBatch::Update() {
    for (CustomEffectsBatchSceneNode* node : m_members) node->UpdateTrail();
}

void CustomEffectsBatch::ResetTrails() {
    for (CustomEffectsBatchSceneNode* node : m_members) node->ResetTrail();
}

void CustomEffectsBatch::SetTexture(const boost::intrusive_ptr<video::ITexture>& texture) {
    setMaterialTexture(m_material.get(), texture);
}

// Packs the active indices of the visible members one after another and draws them in a single
// call. The lists can be joined unchanged because each index already includes its node's base
// vertex.
void CustomEffectsBatch::Draw() {
    if (!m_pIndices) return;
    u32 count = 0;
    for (CustomEffectsBatchSceneNode* node : m_members) {
        if (!node->isVisible() || !node->m_pIndexList) continue;
        const u32 active = node->m_activeIndexCount;
        // Keeps the copy inside the shared array; a list that would not fit ends the packing.
        if (count + active > u32(m_indexCount)) break;
        std::memcpy(m_pIndices + count, node->m_pIndexList, active * sizeof(u16));
        count += active;
    }
    if (count == 0) return;

    video::IVideoDriver* driver = GetVideoDriver();
    Game* game = Game::GetInstance();
    auto* scene = game ? dynamic_cast<scene::CSceneManager*>(game->GetSceneManager()) : nullptr;
    if (!driver || !scene || !scene->getActiveCamera() || !m_streams || !m_indexBuffer) return;

    // Identity, because the trail vertices are already stored as world positions.
    driver->setTransform(1, core::CMatrix4<f32>());
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : u8(255), nullptr);
    if (g_isIntelGpu) {
        // Both buffers were rewritten in client memory: the vertices by the
        // trails' updates, the indices just now.
        m_vertexBuffer->markDirty();
        m_indexBuffer->markDirty();
    }
    driver->draw(m_streams, video::CPrimitiveStream(video::EPT_TRIANGLES, m_indexBuffer, 0, video::EIT_16BIT, count, 0,
                                                    u32(m_vertexCount)));
}

// ---------------------------------------------------------------------------
// Manager

CustomEffectsBatchManager::~CustomEffectsBatchManager() {
    for (std::vector<CustomEffectsBatch*>& list : m_lists) {
        while (!list.empty()) {
            CustomEffectsBatch* batch = list.back();
            list.pop_back();
            delete batch;
        }
    }
}

// The manager owns the returned batch, which is to be released through DestroyBatch or with the
// manager. List 0 selects the first list and any other value the second.
CustomEffectsBatch* CustomEffectsBatchManager::CreateBatch(std::int32_t segments,
                                                           const boost::intrusive_ptr<video::ITexture>& texture,
                                                           float width, float minimumStep, std::int32_t list,
                                                           bool useEffectFile) {
    auto* batch = new CustomEffectsBatch(segments, texture, width, minimumStep, useEffectFile);
    m_lists[list == 0 ? 0 : 1].push_back(batch);
    return batch;
}

// Deletes only a batch found in one of the lists, so a pointer the manager does not hold is left
// alone.
void CustomEffectsBatchManager::DestroyBatch(CustomEffectsBatch* batch) {
    if (!batch) return;
    for (std::vector<CustomEffectsBatch*>& list : m_lists) {
        auto it = std::find(list.begin(), list.end(), batch);
        if (it != list.end()) {
            list.erase(it);
            delete batch;
            return;
        }
    }
}

void CustomEffectsBatchManager::Update() {
    for (std::vector<CustomEffectsBatch*>& list : m_lists)
        for (CustomEffectsBatch* batch : list) batch->Update();
}

void CustomEffectsBatchManager::Draw(std::int32_t list) {
    for (CustomEffectsBatch* batch : m_lists[list == 0 ? 0 : 1]) batch->Draw();
}

void CustomEffectsBatchManager::ResetTrails() {
    for (std::vector<CustomEffectsBatch*>& list : m_lists)
        for (CustomEffectsBatch* batch : list) batch->ResetTrails();
}

// Reaches the first list only; batches in the second keep the texture they have.
void CustomEffectsBatchManager::SetTexture(const boost::intrusive_ptr<video::ITexture>& texture) {
    for (CustomEffectsBatch* batch : m_lists[0]) batch->SetTexture(texture);
}
