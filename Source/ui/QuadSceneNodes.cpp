/*
 * Builds quads in memory that the CPU writes and the driver draws from, and puts them into the
 * scene's render passes. QuadGeometry holds the arrays, buffers and material; the two node types
 * add a bounding box, a colour and a place in the render order. Setting or adding a quad writes
 * straight into the vertex array, registration queues the node for its pass, and render hands the
 * geometry to the driver. Without a video driver the arrays still exist and can be written, but
 * nothing is drawn.
 */
#include "ui/QuadSceneNodes.h"

#include <cstring>

#include "ui/UiHost.h"
#include "zorvex/core/memory.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CPrimitiveStream.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;

namespace {

constexpr u16 kUnlitTexturedBlend = 6;
constexpr u16 kTextureKey = 2;
constexpr u32 kMenuPass = 17;
constexpr u32 kSortedPass = 3;
// Two triangles that share the diagonal from corner 0 to corner 2, in the corner order WriteQuad
// uses.
constexpr u16 kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

} // namespace

// ---- shared geometry --------------------------------------------------------------------

QuadGeometry::QuadGeometry(int quadCount, bool createMaterial) {
    // A negative count is treated as an empty batch.
    if (quadCount < 0) quadCount = 0;
    // An empty batch still keeps one quad's arrays, so that its colour reads.
    const std::size_t vertexCount = 4 * static_cast<std::size_t>(quadCount > 0 ? quadCount : 1);
    const std::size_t indexCount = 6 * static_cast<std::size_t>(quadCount > 0 ? quadCount : 1);
    vertices = static_cast<QuadVertex*>(memory::allocate(vertexCount * sizeof(QuadVertex)));
    indices = static_cast<u16*>(memory::allocate(indexCount * sizeof(u16)));
    for (std::size_t v = 0; v < vertexCount; ++v)
        vertices[v] = QuadVertex{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, video::SColor(255, 255, 255, 255)};
    // The index pattern never changes, so it is written once here: for k = 8 the quad is 1 and the
    // corner 2, which gives 4 + 2 = 6. Indices have 16 bits, so 16384 quads (last index 65535) is
    // the most they can address.
    for (std::size_t k = 0; k < indexCount; ++k) indices[k] = static_cast<u16>(4 * (k / 6) + kQuadIndices[k % 6]);

    video::IVideoDriver* driver = uihost::VideoDriver();
    // The arrays stay owned by this object in this case, and streams stays null, which makes Draw
    // return at once.
    if (!driver) return;
    if (createMaterial && driver->getMaterialRendererManager())
        material = driver->getMaterialRendererManager()->createMaterialInstance(kUnlitTexturedBlend);
    const auto usage = uihost::IsIntelGpu() ? video::EBU_DYNAMIC : video::EBU_CLIENT;
    vertexBuffer = driver->createBuffer(video::EBT_VERTEX, usage, 0, nullptr, true);
    indexBuffer = driver->createBuffer(video::EBT_INDEX, usage, 0, nullptr, true);
    if (vertexBuffer) {
        vertexBuffer->reset(static_cast<u32>(vertexCount * sizeof(QuadVertex)), vertices, true);
        // Later writes go through this pointer, so it is read back from the buffer to be sure it
        // points at the memory the buffer uses.
        vertices = static_cast<QuadVertex*>(vertexBuffer->getData());
    }
    if (indexBuffer) {
        indexBuffer->reset(static_cast<u32>(indexCount * sizeof(u16)), indices, true);
        indices = static_cast<u16*>(indexBuffer->getData());
    }
    streams = video::CVertexStreams::allocateForMask(0x40002);
    if (streams && vertexBuffer) {
        // The offsets follow QuadVertex: three position floats fill bytes 0 to 11, two texture
        // floats 12 to 19, and the colour 20 to 23. A change to that struct has to be repeated
        // here.
        streams->setStream(0, video::SVertexStream(vertexBuffer, 0, video::EVAVT_FLOAT, 3, 24), false);
        streams->setStream(1, video::SVertexStream(vertexBuffer, 12, video::EVAVT_FLOAT, 2, 24), false);
        streams->setStream(2, video::SVertexStream(vertexBuffer, 20, video::EVAVT_UBYTE, 4, 24), false);
        streams->setVertexCount(static_cast<u32>(vertexCount));
    }
}

QuadGeometry::~QuadGeometry() {
    // The buffers own the arrays once they were handed over.
    if (!vertexBuffer) memory::release(vertices);
    if (!indexBuffer) memory::release(indices);
}

// Positions come with Y pointing down and are turned to Y up by subtracting them from offset.Y. A
// rectangle from (0, 0) to (10, 4) with offset (1, 2, 5) puts corner 0 at (1, -2, 5) and corner 2
// at (11, 2, 5). Corners run lower left, lower right, upper right, upper left. Colours are left
// alone, and the quad index is not checked, so callers must keep it within the allocated count.
void QuadGeometry::WriteQuad(int quad, const core::rect<float>& position, const core::rect<float>& texCoords,
                             const core::vector3df& offset) {
    const float x1 = position.UpperLeftCorner.X, y1 = position.UpperLeftCorner.Y;
    const float x2 = position.LowerRightCorner.X, y2 = position.LowerRightCorner.Y;
    const float s1 = texCoords.UpperLeftCorner.X, t1 = texCoords.UpperLeftCorner.Y;
    const float s2 = texCoords.LowerRightCorner.X, t2 = texCoords.LowerRightCorner.Y;
    QuadVertex* v = vertices + 4 * quad;
    auto set = [&](QuadVertex& vertex, float x, float y, float u, float t) {
        vertex.x = x;
        vertex.y = y;
        vertex.z = offset.Z;
        vertex.u = u;
        vertex.v = t;
    };
    set(v[0], x1 + offset.X, offset.Y - y2, s1, t2);
    set(v[1], x2 + offset.X, offset.Y - y2, s2, t2);
    set(v[2], x2 + offset.X, offset.Y - y1, s2, t1);
    set(v[3], x1 + offset.X, offset.Y - y1, s1, t1);
}

void QuadGeometry::SetTexture(const boost::intrusive_ptr<video::ITexture>& texture) {
    if (!material) return;
    const u16 id = material->getParameterIDByKey(kTextureKey, 0);
    // 0xFFFF means that the material has no such parameter; the texture is then not set.
    if (id != 0xFFFF) material->setParameter(id, 0, texture);
}

void QuadGeometry::Draw(scene::ISceneNode& node, video::IVideoDriver* driver, int vertexCount, int indexCount,
                        bool depthTest) {
    if (!driver || !streams) return;
    driver->setTransform(1, node.getAbsoluteTransformation());
    if (material) driver->setMaterial(material, material->getTechnique());
    // The driver's depth test is shared by everything it draws, so the setting found here is put
    // back after the draw.
    const bool previousDepthTest = driver->getDepthTestEnable();
    driver->setDepthTestEnable(depthTest);
    // Quads and colours are written directly into the array without telling the buffer, so on
    // these GPUs, where the buffers are created as dynamic, it is marked as changed before each
    // draw.
    if (uihost::IsIntelGpu()) {
        for (u8 s = 0; s < streams->getStreamCount(); ++s)
            if (streams->getStream(s).Buffer) streams->getStream(s).Buffer->markDirty();
    }
    driver->draw(streams, video::CPrimitiveStream(video::EPT_TRIANGLES, indexBuffer, 0, video::EIT_16BIT,
                                                  static_cast<u32>(indexCount), 0, static_cast<u32>(vertexCount)));
    driver->setDepthTestEnable(previousDepthTest);
}

// ---- MenuQuadSceneNode ----------------------------------------------------------------------

MenuQuadSceneNode::MenuQuadSceneNode(scene::ISceneNode* parent)
    : ISceneNode(-1, core::vector3df(0.0f, 0.0f, 0.0f), core::quaternion(0.0f, 0.0f, 0.0f, 1.0f),
                 core::vector3df(1.0f, 1.0f, 1.0f)) {
    if (parent) parent->addChild(this);
    setAutomaticCulling(scene::EAC_OFF);
    // Starting texture coordinates only; SetQuad replaces them. Until then all four corners lie at
    // the origin and the quad covers no area.
    const float u[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float v[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int k = 0; k < 4; ++k) {
        m_geometry.vertices[k].u = u[k];
        m_geometry.vertices[k].v = v[k];
    }
}

// The node leaves its parent before its buffers go.
MenuQuadSceneNode::~MenuQuadSceneNode() { remove(); }

bool MenuQuadSceneNode::onRegisterSceneNode() {
    // A hidden node is not queued itself, but the base class is still called below.
    if (isVisible() && getSceneManager())
        getSceneManager()->registerNodeForRendering(this, m_geometry.material, reinterpret_cast<void*>(1), kMenuPass,
                                                    nullptr, 0x7fffffff);
    return ISceneNode::onRegisterSceneNode();
}

void MenuQuadSceneNode::onAnimate(u32 timeMs) { ISceneNode::onAnimate(timeMs); }

void MenuQuadSceneNode::render(void*) {
    video::IVideoDriver* driver = getSceneManager() ? getSceneManager()->getVideoDriver() : nullptr;
    // One quad is always drawn: 4 vertices and 6 indices. Draw copes with a null driver.
    m_geometry.Draw(*this, driver, 4, 6, m_depthTest);
}

boost::intrusive_ptr<video::CMaterial> MenuQuadSceneNode::getMaterial(u32) { return m_geometry.material; }

void MenuQuadSceneNode::SetQuad(const boost::intrusive_ptr<video::ITexture>& texture,
                                const core::rect<float>& position, const core::rect<float>& texCoords,
                                const core::vector3df& offset) {
    m_geometry.SetTexture(texture);
    m_offset = offset;
    m_geometry.WriteQuad(0, position, texCoords, offset);
    const QuadVertex* v = m_geometry.vertices;
    // The box restarts from a corner of the new quad; otherwise it would also enclose the previous
    // position.
    m_box.reset(core::vector3df(v[0].x, v[0].y, v[0].z));
    for (int k = 0; k < 4; ++k) m_box.addInternalPoint(core::vector3df(v[k].x, v[k].y, v[k].z));
    setFlag(scene::ESNF_BOX_STALE, true);
}

void MenuQuadSceneNode::SetColor(video::SColor colour) {
    for (int k = 0; k < 4; ++k) m_geometry.vertices[k].colour = colour;
    m_colour = colour;
}

// ---- QuadBatchSceneNode ------------------------------------------------------------------------

QuadBatchSceneNode::QuadBatchSceneNode(scene::ISceneNode* parent, int quadCount, bool createMaterial)
    : ISceneNode(-1, core::vector3df(0.0f, 0.0f, 0.0f), core::quaternion(0.0f, 0.0f, 0.0f, 1.0f),
                 core::vector3df(1.0f, 1.0f, 1.0f)),
      m_capacity(4 * (quadCount > 0 ? quadCount : 0)), m_indexCapacity(6 * (quadCount > 0 ? quadCount : 0)),
      m_geometry(quadCount, createMaterial) {
    // With a parent, the node gives up a reference once it has been attached, leaving the parent
    // to keep it alive. MenuQuadSceneNode attaches without this drop, so the two types can't be
    // created and released in the same way.
    if (parent) {
        parent->addChild(this);
        drop();
    }
    // Culling tests the box, so AddQuad has to keep it around all the quads, or visible ones would
    // vanish at the screen edge.
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
}

QuadBatchSceneNode::~QuadBatchSceneNode() { remove(); }

bool QuadBatchSceneNode::onRegisterSceneNode() {
    // Empty batches are queued as well; render skips them.
    if (scene::CSceneManager* scene = uihost::SceneManager())
        scene->registerNodeForRendering(this, m_geometry.material, reinterpret_cast<void*>(1), kSortedPass, nullptr,
                                        0x7fffffff);
    return ISceneNode::onRegisterSceneNode();
}

void QuadBatchSceneNode::onAnimate(u32 timeMs) { ISceneNode::onAnimate(timeMs); }

void QuadBatchSceneNode::render(void*) {
    video::IVideoDriver* driver = getSceneManager() ? getSceneManager()->getVideoDriver() : nullptr;
    if (m_vertexCount == 0) return;
    // Only the filled part is drawn: 8 vertices are two quads and need 8 / 4 * 6 = 12 indices.
    m_geometry.Draw(*this, driver, m_vertexCount, m_vertexCount / 4 * 6, m_depthTest);
}

boost::intrusive_ptr<video::CMaterial> QuadBatchSceneNode::getMaterial(u32) { return m_geometry.material; }

void QuadBatchSceneNode::SetTexture(const boost::intrusive_ptr<video::ITexture>& texture) {
    m_geometry.SetTexture(texture);
    m_hasTexture = true;
}

void QuadBatchSceneNode::AddQuad(const core::rect<float>& position, const core::rect<float>& texCoords,
                                 const core::vector3df& offset) {
    // The capacity counts vertices, not quads: a batch made for 3 quads holds 12, so a fourth quad
    // would need 16 and is ignored. A batch made for none takes none, although its arrays have
    // room for one.
    if (m_vertexCount + 4 > m_capacity) return;
    m_geometry.WriteQuad(m_vertexCount / 4, position, texCoords, offset);
    const QuadVertex* v = m_geometry.vertices + m_vertexCount;
    // The first quad replaces the box left by Clear, which would otherwise stretch the new one to
    // the origin.
    if (m_vertexCount == 0) m_box.reset(core::vector3df(v[0].x, v[0].y, v[0].z));
    for (int k = 0; k < 4; ++k) m_box.addInternalPoint(core::vector3df(v[k].x, v[k].y, v[k].z));
    setFlag(scene::ESNF_BOX_STALE, true);
    m_vertexCount += 4;
}

// Vertex data and colours stay in the array; new quads overwrite the positions from the first slot
// on and take the colour already there.
void QuadBatchSceneNode::Clear() {
    m_box.reset(core::vector3df(0.0f, 0.0f, 0.0f));
    m_vertexCount = 0;
}

void QuadBatchSceneNode::SetColor(video::SColor colour) {
    // Covers unused slots too, because AddQuad writes no colour: quads added later appear in the
    // colour set here.
    for (int k = 0; k < m_capacity; ++k) m_geometry.vertices[k].colour = colour;
}
