// Drawing of the particle emitter: its material and buffers, registration,
// and the quads and triangles each particle becomes.
#include <cmath>

#include "application/Game.h"
#include "application/GraphicsQuality.h"
#include "render/particles/ParticleAffectors.h"
#include "render/particles/ParticleEffectSceneNode.h"
#include "world/RewindManager.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CPrimitiveStream.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;
using core::vector3df;

namespace {

constexpr u16 kUnlitTexturedBlend = 6;
constexpr u32 kRenderPass = 3;

// The same g_isIntelGpu flag decides the markDirty calls in EnsureBufferCapacity and render, so
// the usage and those calls have to change together.
video::E_BUFFER_USAGE ParticleBufferUsage() { return g_isIntelGpu ? video::EBU_DYNAMIC : video::EBU_CLIENT; }

// Turns both vectors by `radians` about the unit `axis` through the matrix
// of the engine's angle-axis quaternion.
void RotateAbout(vector3df& r, vector3df& u, const vector3df& axis, float radians) {
    if (radians == 0.f) return;
    core::quaternion turn;
    turn.fromAngleAxis(radians, axis);
    const core::CMatrix4<f32> m = turn.getMatrix();
    m.rotateVect(r);
    m.rotateVect(u);
}

vector3df Normalised(vector3df v) { return v.normalize(); }

} // namespace

// Without a driver this still sets up the streams and the CPU arrays, but no GPU buffers. The
// streams must exist before EnsureBufferCapacity runs, because that call attaches the buffers to
// them.
void ParticleEffectSceneNode::CreateRenderData() {
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : GetVideoDriver();
    if (driver) {
        if (video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager())
            m_material = renderers->createMaterialInstance(kUnlitTexturedBlend);
    }
    m_streams = video::CVertexStreams::allocateWithTexCoords(1, 1u << video::EVA_COLOR0);
    m_capacity = 0;
    EnsureBufferCapacity(1, false);
}

// Grows the arrays in whole blocks of kBlockParticles and returns early when the live particles
// fit, no extra block is asked for and force is off. With force alone the capacity stays as it is,
// but the arrays are rebuilt and uploaded again.
void ParticleEffectSceneNode::EnsureBufferCapacity(std::uint32_t extraBlocks, bool force) {
    const u32 live = u32(m_count);
    if (!(m_capacity < live || extraBlocks != 0 || force)) return;
    m_capacity += kBlockParticles * extraBlocks;
    while (m_capacity < live) m_capacity += kBlockParticles;
    // The first particle speaks for the whole pool, which holds because render gives each live
    // particle the same mode before calling here. An empty pool counts as quads.
    m_verticesPerParticle = m_count > 0 && (m_pool[0].quadMode == 2 || m_pool[0].quadMode == 3) ? 3 : 4;

    // Room for four vertices and six indices per particle whatever the
    // shape, so a later change of quad mode never writes past the buffers.
    m_vertices.reset(new ParticleVertex[m_capacity * 4]());
    m_indices.reset(new u16[m_capacity * 6]);
    // Each quad becomes two triangles sharing the diagonal from corner 0 to corner 2. Particle 1
    // has b = 4 and gets 4, 6, 5 and 4, 7, 6. A 16-bit index ends at 65535, so this layout reaches
    // at most 16384 particles (4 * 16383 + 3 = 65535).
    for (u32 k = 0; k < m_capacity; ++k) {
        const u16 b = u16(4 * k);
        u16* i = &m_indices[6 * k];
        i[0] = b;
        i[1] = u16(b + 2);
        i[2] = u16(b + 1);
        i[3] = b;
        i[4] = u16(b + 3);
        i[5] = u16(b + 2);
    }
    const u32 vertexBytes = m_capacity * 4 * u32(sizeof(ParticleVertex));
    const u32 indexBytes = m_capacity * 6 * u32(sizeof(u16));
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : GetVideoDriver();
    // The first call that finds a driver creates both buffers; later calls keep the buffer objects
    // and only replace their contents.
    if (!m_vertexBuffer && driver) {
        m_vertexBuffer = driver->createBuffer(video::EBT_VERTEX, ParticleBufferUsage(), vertexBytes, m_vertices.get(),
                                              false);
        m_indexBuffer = driver->createBuffer(video::EBT_INDEX, ParticleBufferUsage(), indexBytes, m_indices.get(),
                                             false);
    } else if (m_vertexBuffer) {
        m_vertexBuffer->reset(vertexBytes, m_vertices.get(), false);
        if (m_indexBuffer) m_indexBuffer->reset(indexBytes, m_indices.get(), false);
    }
    if (m_streams && m_vertexBuffer) {
        const u16 stride = u16(sizeof(ParticleVertex));
        u16 colourType = 0, colourCount = 0;
        video::CVertexStreams::getDefaultFormat(video::EVA_COLOR0, colourType, colourCount);
        // The byte offsets mirror ParticleVertex: three position floats at 0, the colour at 12 and
        // two texture floats at 16. A change to that struct must be repeated here.
        m_streams->setStream(0, video::SVertexStream(m_vertexBuffer, 0, video::EVAVT_FLOAT, 3, stride), false);
        m_streams->setStream(1, video::SVertexStream(m_vertexBuffer, 16, video::EVAVT_FLOAT, 2, stride), false);
        m_streams->setStream(2, video::SVertexStream(m_vertexBuffer, 12, colourType, colourCount, stride), false);
        m_streams->setVertexCount(m_capacity * m_verticesPerParticle);
    }
    if (g_isIntelGpu && m_indexBuffer) m_indexBuffer->markDirty();
}

bool ParticleEffectSceneNode::onRegisterSceneNode() {
    if (!isVisible() || m_count == 0) return false;
    // The pointer made from 1 refers to no object. The render method only tests its argument for
    // null and never dereferences it.
    SceneManager->registerNodeForRendering(this, m_material, reinterpret_cast<void*>(std::uintptr_t(1)), kRenderPass,
                                           nullptr, 0x7fffffff);
    return ISceneNode::onRegisterSceneNode();
}

// Projects a world point to pixels with the matrix and half sizes that render stores when
// m_alignToScreenMotion is set. A point with x/w = 0 and y/w = 0 lands on (m_halfWidth,
// m_halfHeight), and y is flipped so that it grows downwards.
bool ParticleEffectSceneNode::ProjectToScreen(const vector3df& point, core::vector2df& out) const {
    const f32* m = &m_screenMatrix[0];
    const float x = point.X * m[0] + point.Y * m[4] + point.Z * m[8] + m[12];
    const float y = point.X * m[1] + point.Y * m[5] + point.Z * m[9] + m[13];
    const float w = point.X * m[3] + point.Y * m[7] + point.Z * m[11] + m[15];
    // Written as a negation so that a NaN w is refused too. On failure the output is left
    // untouched.
    if (!(w >= 0.01f)) return false;
    out.X = (1.f + x / w) * float(m_halfWidth);
    out.Y = (1.f - y / w) * float(m_halfHeight);
    return true;
}

// Writes three vertices for modes 2 and 3 and four for any other mode. The caller advances its
// write position by the same numbers, so the two must agree.
void ParticleEffectSceneNode::WriteVertices(const Particle& p, ParticleVertex* out) const {
    const f32* m = &m_view[0];
    // Elements 0, 4, 8 and 1, 5, 9 of the view matrix are the camera's right and up axes. The
    // height factor is negative, so adding u moves towards the bottom edge.
    vector3df r = vector3df(m[0], m[4], m[8]) * (0.5f * p.width);
    vector3df u = vector3df(m[1], m[5], m[9]) * (-0.5f * p.height);
    // Mode 0 does not face the camera: its quad is stretched along the path from the previous
    // position, with its width across that path and level with the ground plane.
    if (p.quadMode == 0) {
        const vector3df d = Normalised(p.previousPosition - p.position);
        const vector3df s = Normalised(d.crossProduct(vector3df(0.f, 1.f, 0.f)));
        r = s * (0.5f * p.width);
        u = d * (-0.5f * p.height);
    }
    // The angle is held in degrees and converted here, while spin below is passed on as radians.
    // Both turn about the same axis, so they add up.
    if (p.angle != 0.f) RotateAbout(r, u, m_viewDirection, p.angle * 0.017453292f);
    // A rotation affector takes precedence: with one present, alignment to the screen motion is
    // skipped.
    if (m_hasRotationAffector) {
        RotateAbout(r, u, m_viewDirection, p.spin);
    } else if (m_alignToScreenMotion && p.quadMode >= 1 && p.quadMode <= 3) {
        vector3df here = p.position, before = p.previousPosition;
        if (!m_worldSpace) {
            getAbsoluteTransformation().transformVect(here);
            getAbsoluteTransformation().transformVect(before);
        }
        core::vector2df s(0.f, 0.f), t(0.f, 0.f);
        if (!ProjectToScreen(here, s)) s = core::vector2df(0.f, 0.f);
        if (!ProjectToScreen(before, t)) t = core::vector2df(0.f, 0.f);
        // The angle is measured from the screen's y axis, so motion of (10, 0) pixels gives a
        // quarter turn. During rewind the previous position lies ahead on the forward path, and
        // swapping the points keeps the heading the particle had when running forwards.
        const float a = g_bRewindBackwards ? std::atan2(t.X - s.X, t.Y - s.Y) : std::atan2(s.X - t.X, s.Y - t.Y);
        RotateAbout(r, u, m_viewDirection, a);
    }
    // Only the centre goes through the node's transform. The node's scale therefore spreads the
    // particles out without enlarging them.
    vector3df c = p.position;
    if (!m_worldSpace) getAbsoluteTransformation().transformVect(c);
    const float* tc = m_texCoords;
    auto put = [&](ParticleVertex& v, const vector3df& at, float tu, float tv) {
        v.x = at.X;
        v.y = at.Y;
        v.z = at.Z;
        v.color = p.color;
        v.u = tu;
        v.v = tv;
    };
    switch (p.quadMode) {
    case 0:
    case 1:
        // In these modes the first four texture values are left, top, right and bottom. Corners
        // run bottom left, top left, top right, bottom right, the order the index pattern expects.
        put(out[0], c - r + u, tc[0], tc[3]);
        put(out[1], c - r - u, tc[0], tc[1]);
        put(out[2], c + r - u, tc[2], tc[1]);
        put(out[3], c + r + u, tc[2], tc[3]);
        break;
    case 2:
    case 3:
        // A triangle uses all six values as three separate texture points: two corners on the left
        // edge and a tip at the middle of the right one.
        put(out[0], c - r + u, tc[0], tc[1]);
        put(out[1], c - r - u, tc[2], tc[3]);
        put(out[2], c + r, tc[4], tc[5]);
        break;
    default:
        // Any other mode collapses on the centre: nothing shows.
        for (int k = 0; k < 4; ++k) put(out[k], c, tc[0], tc[1]);
        break;
    }
}

void ParticleEffectSceneNode::render(void* renderData) {
    m_writtenVertices = 0;
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    scene::ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    if (!driver || !camera) return;
    if (m_alignToScreenMotion) {
        const core::dimension2d<s32>& size = driver->getCurrentRenderTargetSize();
        m_halfWidth = size.Width / 2;
        m_halfHeight = size.Height / 2;
        m_screenMatrix = camera->getProjectionMatrix() * camera->getViewMatrix();
    }
    m_hasRotationAffector = false;
    for (ParticleAffector* affector : m_affectors)
        if (affector->GetKind() == ParticleAffector::kRotation) m_hasRotationAffector = true;
    m_view = camera->getViewMatrix();
    m_viewDirection = -vector3df(m_view[2], m_view[6], m_view[10]);

    // This must come before EnsureBufferCapacity, which reads the mode of the first particle, and
    // before WriteVertices, whose vertex count per particle has to match perParticle.
    for (s32 i = 0; i < m_count; ++i) m_pool[i].quadMode = m_quadMode;
    EnsureBufferCapacity(0, false);
    if (!m_vertices) return;
    const bool triangles = m_quadMode == 2 || m_quadMode == 3;
    const u32 perParticle = triangles ? 3 : 4;
    {
        ParticleVertex* target = m_vertices.get();
        // The mapper lives only in this block, so it is destroyed before the buffer is marked
        // dirty and drawn. If mapping yields no data, the vertices go to the CPU array.
        std::unique_ptr<video::CBufferMapper> mapper;
        if (m_vertexBuffer) {
            mapper = std::make_unique<video::CBufferMapper>(m_vertexBuffer, 4);
            if (mapper->getData()) target = static_cast<ParticleVertex*>(mapper->getData());
        }
        u32 index = 0;
        // The pool is written from its end, so entry 0 comes last in the draw order.
        for (s32 i = m_count - 1; i >= 0; --i) {
            WriteVertices(m_pool[i], target + index);
            index += perParticle;
        }
        m_writtenVertices = index;
    }
    if (!renderData || !m_streams || !m_vertexBuffer) return;
    if (g_isIntelGpu) m_vertexBuffer->markDirty();
    // WriteVertices has already produced world positions, so the node's own transform is not
    // passed here.
    driver->setTransform(1, core::CMatrix4<f32>());
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : u8(255), nullptr);
    const u32 count = u32(m_count);
    // Triangles are drawn straight from the vertices, quads through the indices. Ten particles
    // take 30 vertices as triangles, or 60 indices over 40 vertices as quads.
    if (triangles) {
        driver->draw(m_streams, video::CPrimitiveStream(video::EPT_TRIANGLES, 0, count * 3));
    } else if (m_indexBuffer) {
        driver->draw(m_streams, video::CPrimitiveStream(video::EPT_TRIANGLES, m_indexBuffer, 0, video::EIT_16BIT,
                                                        count * 6, 0, count * 4));
    }
}
