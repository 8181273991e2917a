/*
 * Draws a sun flare from camera-facing quads and steers a separate rainbow model by the angle
 * between the view and the sun. The constructor fills what stays fixed, the texture coordinates
 * and indices, and loads the materials, buffers and model. After onRegisterSceneNode has queued
 * the node and the model's mesh, render rewrites the quads in m_vertices, chooses how many indices
 * to draw and calls updateRainbow. That method runs a small state machine over m_rainbowState and
 * m_rainbowCounter. Visibility is read at registration but changed in render, so a change counts
 * from the next registration on.
 */
#include "render/RainbowSceneNode.h"

#include <algorithm>
#include <cmath>

#include "application/GameUtils.h"
#include "application/GraphicsQuality.h"
#include "world/SceneUtils.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CColladaSceneNode.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/core/vector2d.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/SViewFrustum.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CPrimitiveStream.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;

namespace {

constexpr const char* kEffectFile = "SimpleAdditive.bdae";
constexpr const char* kEffectName = "SimpleAdditive-fx";
constexpr const char* kAtlas = "rainbow_01.tga";
constexpr const char* kRainbowFile = "Objects/rainbow.bdae";
constexpr const char* kColorMultiplier = "VtxColorMultiplier";
constexpr f32 kDegreesToRadians = 0.017453292519943295f;

// Atlas corners of each quad, in vertex order.
constexpr f32 kTexCoords[RainbowSceneNode::kQuadCount][4][2] = {
    {{0.7734f, 0.456f}, {0.7734f, 0.7314f}, {0.2695f, 0.7314f}, {0.2695f, 0.456f}},
    {{0.8613f, 0.0008f}, {0.8613f, 0.041f}, {0.0683f, 0.041f}, {0.0683f, 0.0008f}},
    {{0.1035f, 0.083f}, {0.1035f, 0.1601f}, {0.0283f, 0.1601f}, {0.0283f, 0.083f}},
    {{0.1035f, 0.083f}, {0.1035f, 0.1601f}, {0.0283f, 0.1601f}, {0.0283f, 0.083f}},
    {{0.1035f, 0.083f}, {0.1035f, 0.1601f}, {0.0283f, 0.1601f}, {0.0283f, 0.083f}},
    {{0.676757f, 0.029296f}, {0.676757f, 0.125976f}, {0.40039f, 0.125976f}, {0.40039f, 0.029296f}},
};

struct Flare {
    f32 width, height;
    u32 alpha;
    f32 ghostDistance; // 0: centred on the sun
};
constexpr Flare kFlares[5] = {
    {17.f, 17.f, 255, 0.f}, {26.f, 1.3f, 255, 0.f}, {1.5f, 1.5f, 155, 1.75f}, {1.f, 1.f, 155, 0.99f}, {1.3f, 1.3f, 155, 1.5f},
};

// Goes with the markDirty call in render, which is made under the same g_isIntelGpu test; change
// both together.
video::E_BUFFER_USAGE bufferUsage() { return g_isIntelGpu ? video::EBU_DYNAMIC : video::EBU_CLIENT; }

// Takes a copy because normalize works in place, so the caller's vector stays as it was.
core::vector3df normalised(core::vector3df v) { return v.normalize(); }

// Hamilton product a × b.
core::quaternion hamilton(const core::quaternion& a, const core::quaternion& b) {
    // The order of the factors matters: with the rotation formula used in BuildFacingQuad, the
    // product turns by b first and then by a.
    core::quaternion r;
    r.W = a.W * b.W - a.X * b.X - a.Y * b.Y - a.Z * b.Z;
    r.X = a.W * b.X + a.X * b.W + a.Y * b.Z - a.Z * b.Y;
    r.Y = a.W * b.Y - a.X * b.Z + a.Y * b.W + a.Z * b.X;
    r.Z = a.W * b.Z + a.X * b.Y - a.Y * b.X + a.Z * b.W;
    return r;
}

// The axis must have unit length, or the result is no unit quaternion. Half the angle goes into
// both terms, so a quarter turn about Y gives Y = 0.7071 and W = 0.7071.
core::quaternion aboutAxis(f32 radians, const core::vector3df& axis) {
    const f32 s = std::sin(radians / 2.f);
    return core::quaternion(axis.X * s, axis.Y * s, axis.Z * s, std::cos(radians / 2.f));
}

// The result is in degrees; updateRainbow converts it before calling aboutAxis.
f32 angleOf(f32 x, f32 y) { return f32(core::vector2df(x, y).getAngle()); }

} // namespace

RainbowSceneNode::RainbowSceneNode(video::IVideoDriver* driver, const core::vector3df& sunPosition)
    : m_sunPosition(sunPosition) {
    if (driver) {
        collada::CColladaDatabase effects(kEffectFile, nullptr);
        if (effects) {
            boost::intrusive_ptr<video::CMaterialRenderer> renderer = effects.constructEffect(driver, kEffectName);
            if (renderer) m_material = video::CMaterial::allocate(renderer, nullptr, 0);
        }
    }
    if (m_material) {
        m_material->setTechnique(1);
        boost::intrusive_ptr<video::ITexture> atlas = LoadTexture(kAtlas, false, 1, 1);
        if (atlas) {
            // 0xFFFF is treated as "no such parameter", so an effect without a texture parameter
            // gets no atlas.
            const u16 id = m_material->getParameterIDByKey(video::ESPT_TEXTURE, 0);
            if (id != 0xFFFF) m_material->setParameter(id, 0, atlas);
        }
    }
    // m_box is a single point at the origin, so culling by it would drop the flare whenever that
    // point left the view.
    setAutomaticCulling(scene::EAC_OFF);

    // Each quad is two triangles sharing the diagonal from corner 0 to corner 2: quad 1 starts at
    // vertex 4 and gets 4, 5, 6, 4, 6, 7. BuildFacingQuad must write its corners in this same
    // order, since the texture coordinates are not set again.
    for (int k = 0; k < kQuadCount; ++k) {
        const u16 base = u16(4 * k);
        const u16 quad[6] = {base, u16(base + 1), u16(base + 2), base, u16(base + 2), u16(base + 3)};
        std::copy(quad, quad + 6, m_indices + 6 * k);
        for (int corner = 0; corner < 4; ++corner) {
            m_vertices[4 * k + corner].U = kTexCoords[k][corner][0];
            m_vertices[4 * k + corner].V = kTexCoords[k][corner][1];
        }
    }
    if (driver) {
        m_streams = video::CVertexStreams::allocateWithTexCoords(1, (1u << video::EVA_NORMAL) | (1u << video::EVA_COLOR0));
        m_vertexBuffer = driver->createBuffer(video::EBT_VERTEX, bufferUsage(), u32(sizeof m_vertices), m_vertices, false);
        m_indexBuffer = driver->createBuffer(video::EBT_INDEX, bufferUsage(), u32(sizeof m_indices), m_indices, false);
        if (m_streams && m_vertexBuffer) {
            m_streams->setupInterleaved(m_vertexBuffer, m_streams->getAttributeMask());
            m_streams->setVertexCount(4 * kQuadCount);
        }
    }

    // The rainbow model; without it (or its mesh) only the flare draws.
    m_rainbowNode = collada::CColladaDatabase::constructSceneFromFile(kRainbowFile, driver, false);
    if (m_rainbowNode) {
        addChild(m_rainbowNode);
        m_rainbowNode->drop();  // the child list keeps it
        if (scene::ISceneNode* mesh = scene::FindMeshChildNode(m_rainbowNode); mesh && mesh->getMaterialCount() > 0)
            m_rainbowMaterial = mesh->getMaterial(0);
        if (m_rainbowMaterial) {
            m_colorMultiplierId = m_rainbowMaterial->getParameterID(kColorMultiplier, 0);
            setColorMultiplier(1.f);
        }
    }
    m_rainbowState = RAINBOW_HIDDEN;
}

// The streams are released before the vertex buffer set up in them; implicit destruction, in
// reverse order of declaration, would release the buffers first. The model needs nothing here, as
// the child list holds its reference.
RainbowSceneNode::~RainbowSceneNode() {
    m_material = nullptr;
    m_streams = nullptr;
    m_indexBuffer = nullptr;
    m_vertexBuffer = nullptr;
    m_rainbowMaterial = nullptr;
}

// The value is stored even when no material or parameter can take it, so GetColorMultiplier still
// reports the last one requested.
void RainbowSceneNode::setColorMultiplier(f32 value) {
    m_colorMultiplier = value;
    if (m_rainbowMaterial && m_colorMultiplierId != 0xFFFF)
        m_rainbowMaterial->setParameterFromFloat(m_colorMultiplierId, 0, value);
}

bool RainbowSceneNode::onRegisterSceneNode() {
    scene::CSceneManager* manager = getSceneManager();
    if (!manager) return true;
    if (isVisible())
        manager->registerNodeForRendering(this, nullptr, nullptr, 14, nullptr, 0x7fffffff);
    if (isVisible() && m_rainbowNode && m_rainbowNode->isVisible())
        if (scene::ISceneNode* mesh = m_rainbowNode->getSceneNodeFromType(collada::ESNT_COLLADA_MESH)) {
            manager->registerNodeForRendering(mesh, nullptr, reinterpret_cast<void*>(1), 15, nullptr, 0x7fffffff);
            // The model is drawn in that pass only: the scene walk does not go
            // on into it, where its mesh would register (and draw) once more.
            return false;
        }
    return true;
}

// Rewrites position, normal and colour of one quad's four vertices, in world space. A quad number
// out of range or a null camera leaves them untouched.
void RainbowSceneNode::BuildFacingQuad(int quad, const core::vector3df& centre, f32 width, f32 height,
                                       video::SColor colour, scene::ICameraSceneNode* camera) {
    if (quad < 0 || quad >= kQuadCount || !camera) return;
    const core::vector3df eye = camera->getAbsolutePosition();
    const core::vector3df view = normalised(camera->getTarget() - eye);
    const f32 distance = (eye - centre).getLength();
    // The table's size, then kept on screen by the distance.
    width = width * 0.05f * distance;
    // A width of 17 becomes 17 × 0.05 × 100 = 85 units at distance 100 and 170 at distance 200, so
    // the angle it covers stays the same.
    height = height * 0.05f * distance;
    const core::vector3df& up = camera->getUpVector();
    core::vector3df horizontal = up.crossProduct(view);
    // Looking along the up vector makes the cross product zero, with no direction to normalise.
    // Swapping X and Y of up gives a sideways one instead: (0, 1, 0) becomes (1, 0, 0).
    if (horizontal.getLength() == 0.f) horizontal = core::vector3df(up.Y, up.X, up.Z);
    horizontal = normalised(horizontal) * (0.5f * width);
    const core::vector3df vertical = normalised(horizontal.crossProduct(view)) * (0.5f * height);
    const core::vector3df corners[4] = {centre + horizontal + vertical, centre + horizontal - vertical,
                                        centre - horizontal - vertical, centre - horizontal + vertical};
    // Turns the corners about the centre by the node's own rotation, as e + 2W(n × e) + 2n × (n ×
    // e), with n the quaternion's vector part. This holds for a unit quaternion; the identity has
    // n = 0 and leaves e unchanged.
    const core::quaternion& r = getRotation();
    const core::vector3df n(r.X, r.Y, r.Z);
    for (int k = 0; k < 4; ++k) {
        CustomEffectsVertex& vertex = m_vertices[4 * quad + k];
        const core::vector3df e = corners[k] - centre;
        const core::vector3df ne = n.crossProduct(e);
        vertex.Position = centre + (e + ne * (2.f * r.W) + n.crossProduct(ne) * 2.f);
        vertex.Normal = -view;
        vertex.Color = colour;
    }
}

// The model is updated before the check for streams and index buffer, so it is still placed when
// the flare cannot be drawn.
void RainbowSceneNode::render(void*) {
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : nullptr;
    scene::ICameraSceneNode* camera = manager ? manager->getActiveCamera() : nullptr;
    if (!driver || !camera) return;

    const core::vector3df c = camera->getPosition();
    const core::vector3df t = camera->getTarget();
    const core::vector3df s = m_sunPosition;
    const f32 q0 = (c - s).getLength();
    const core::vector3df v = normalised(t - c);
    const f32 cosSun = v.dotProduct(s - c) / q0;
    // Half the field of view plus 0.1 radians, loosened below by the factor 0.75. A field of view
    // of 1 radian gives 0.75 × cos 0.6 = 0.62, so the sun counts as near the centre up to about 52
    // degrees off the axis.
    const f32 cosLimit = std::cos(0.1f + 0.5f * camera->getFovy());
    const bool nearCentre = cosSun >= 0.75f * cosLimit;

    // a lies on the view axis at the sun's distance, so g points from the sun through the middle
    // of the view, and a ghost ends up at s + (a - s) × ghostDistance.
    const core::vector3df a = c + v * q0;
    const f32 q = (a - s).getLength();
    const core::vector3df g = normalised(a - s);

    const int placed = nearCentre ? 5 : 2;
    for (int k = 0; k < placed; ++k) {
        const Flare& flare = kFlares[k];
        // Integer arithmetic: a table alpha of 255 gives 155 × 255 / 200 = 197, and 155 gives 120.
        const video::SColor colour((155u * flare.alpha) / 200u, 255, 255, 255);
        const core::vector3df centre = flare.ghostDistance == 0.f ? s : s + g * flare.ghostDistance * q;
        BuildFacingQuad(k, centre, flare.width, flare.height, colour, camera);
    }
    // At six indices a quad, 12 covers just the glow and the streak. The ghosts then keep their
    // old vertices but stay out of the draw.
    m_indexCount = nearCentre ? 36u : 12u;

    updateRainbow(camera, c, s, nearCentre);

    if (!m_streams || !m_indexBuffer) return;
    // The vertices are already world positions with the node's rotation worked in, hence the
    // identity matrix.
    driver->setTransform(1, core::CMatrix4<f32>());
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : u8(255), nullptr);
    if (g_isIntelGpu && m_vertexBuffer) m_vertexBuffer->markDirty();
    driver->draw(m_streams, video::CPrimitiveStream(video::EPT_TRIANGLES, m_indexBuffer, 0, video::EIT_16BIT,
                                                    m_indexCount, 0, 4 * kQuadCount));
}

void RainbowSceneNode::updateRainbow(scene::ICameraSceneNode* camera, const core::vector3df& c,
                                     const core::vector3df& s, bool nearCentre) {
    const scene::SViewFrustum* frustum = camera->getViewFrustum();
    const core::CMatrix4<f32> view = frustum ? frustum->Matrices[scene::SViewFrustum::ETS_VIEW] : camera->getViewMatrix();
    // The camera's axes in world space, taken from the rotation part of the view matrix.
    const core::vector3df forward(view[2], view[6], view[10]);
    const core::vector3df right(view[0], view[4], view[8]);
    const core::vector3df up(view[1], view[5], view[9]);
    const core::vector3df m = normalised(s - c);
    const f32 k = m.dotProduct(forward);

    // Set before the check for a model, so the multiplier follows the view even without one.
    setColorMultiplier(InterpolateInRange(0.f, 1.f, 0.6f, k, 1.f));
    // The model's resting scale: 180 when looking straight at the sun (k = 1), and 0.1 × 7800 +
    // 180 = 960 at k = 0.9.
    const f32 b = (1.f - k) * 7800.f + 180.f;
    const core::vector3df position = c + m * 4800.f;
    if (!m_rainbowNode) return;
    auto place = [&](f32 scale) {
        m_rainbowNode->setScale(core::vector3df(scale, scale, scale));
        m_rainbowNode->setPosition(position);
        m_rainbowNode->updateAbsolutePosition(false);
    };

    if (nearCentre) {
        m_rainbowNode->setVisible(true);
        // The counter runs from 10 down to 0, so with k = 1 the scale falls from 1980 to 180 over
        // eleven frames before the state becomes RAINBOW_SHOWN.
        if (m_rainbowState == RAINBOW_HIDDEN) {
            m_rainbowState = RAINBOW_ENTERING;
            m_rainbowCounter = 10;
        }
        // The dot product is the sine of the sun's sideways offset, so the model tilts with it:
        // 0.2 gives 0.26 radians, about 15 degrees.
        const f32 roll = right.dotProduct(m) * 1.3f;
        // Yaw depends on the heading of the right axis alone, so its Y is dropped and the rest
        // brought back to unit length.
        core::vector2df across(right.X, right.Z);
        across.normalize();
        const f32 yaw = (360.f - angleOf(across.X, across.Y)) * kDegreesToRadians;
        const f32 pitch = angleOf(up.Y, up.Z) * kDegreesToRadians;
        core::quaternion turn = aboutAxis(roll, core::vector3df(0.f, 0.f, 1.f));
        turn = hamilton(aboutAxis(yaw, core::vector3df(0.f, 1.f, 0.f)), turn);
        turn = hamilton(aboutAxis(pitch, core::vector3df(1.f, 0.f, 0.f)), turn);
        // This matrix holds rotation only, so place must come afterwards to set scale and
        // position.
        m_rainbowNode->setRelativeTransformation(turn.getMatrix());
        if (m_rainbowState == RAINBOW_ENTERING) {
            place(f32(m_rainbowCounter) * 180.f + b);
            if (--m_rainbowCounter < 0) m_rainbowState = RAINBOW_SHOWN;
        } else {
            place(b);
        }
        m_rainbowNode->updateAbsolutePosition(false);
        return;
    }

    // A model still entering is hidden at once, with no growing out. This branch also hides one
    // whose leaving has just finished, since the last leaving frame changes the state but keeps
    // the model visible.
    if (m_rainbowState == RAINBOW_HIDDEN || m_rainbowState == RAINBOW_ENTERING) {
        m_rainbowNode->setVisible(false);
        m_rainbowState = RAINBOW_HIDDEN;
    } else if (m_rainbowState == RAINBOW_SHOWN) {
        m_rainbowState = RAINBOW_LEAVING;
        m_rainbowCounter = 0;
    }
    // Ten frames with the counter from 0 to 9, the last at b + 1620. The rotation is not updated
    // here and stays as last set near the centre.
    if (m_rainbowState == RAINBOW_LEAVING) {
        m_rainbowNode->setVisible(true);
        place(f32(m_rainbowCounter) * 180.f + b);
        if (++m_rainbowCounter >= 10) m_rainbowState = RAINBOW_HIDDEN;
    }
}
