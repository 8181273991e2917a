// The coronas node: a camera-facing glow quad drawn over everything else.
#include "zorvex/collada/CCoronasSceneNode.h"

#include <cmath>
#include <cstdio>

#include "ColladaSceneMath.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/core/log.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::collada {

namespace {

using Matrix = core::CMatrix4<f32>;
using Vector = core::vector3df;

// The bits match the members of SVertex: position, texture coordinate, normal and colour.
constexpr u32 kQuadAttributes = (1u << video::EVA_POSITION) | (1u << video::EVA_TEXCOORD0) |
                                (1u << video::EVA_NORMAL) | (1u << video::EVA_COLOR0);
constexpr f32 kPi = 3.1415927f;

// The inverse; the identity for an identity-flagged or degenerate matrix.
Matrix inverseOf(const Matrix& m) {
    Matrix inverse;
    // An identity-flagged matrix skips the inversion and returns the default-constructed value. A
    // failed inversion is reset explicitly, so callers get a usable matrix in either case.
    if (!m.getDefinitelyIdentityMatrix() && !m.getInverse(inverse)) inverse.makeIdentity();
    return inverse;
}

// m applied to a point, without division by w.
Vector affine(const Matrix& m, const Vector& p) {
    // Elements are stored by column, with the translation in 12 to 14. The fourth row is ignored,
    // so a projective matrix gives an undivided result.
    return Vector(m[0] * p.X + m[4] * p.Y + m[8] * p.Z + m[12], m[1] * p.X + m[5] * p.Y + m[9] * p.Z + m[13],
                  m[2] * p.X + m[6] * p.Y + m[10] * p.Z + m[14]);
}

using detail::normalized;

} // namespace

CCoronasSceneNode::CCoronasSceneNode(const CColladaDatabase& database, video::IVideoDriver* driver,
                                     const RecordView<SCorona>& corona, CRootSceneNode* /*root*/)
    : ISceneNode(-1), m_database(database) {
    if (corona) {
        if (const char* name = corona.text(&SCorona::name)) setName(name);
        m_rotationFactor = corona->rotationFactor;
        m_rotationOffset = corona->rotationOffset;
        m_word18 = corona->word18;
        m_word1c = corona->word1c;
        m_flag = corona->flag != 0;
        m_size = core::dimension2d<f32>(corona->width, corona->height);
    }
    setUp(driver, video::SColor(255, 255, 255, 255));
}

CCoronasSceneNode::CCoronasSceneNode(video::IVideoDriver* driver, const boost::intrusive_ptr<video::CMaterial>& material,
                                     const core::dimension2d<f32>& size, video::SColor color)
    : ISceneNode(-1), m_size(size), m_material(material) {
    setUp(driver, color);
}

// Shared by both constructors. Colour and texture coordinates are fixed here, while positions and
// normals stay zero until render() fills them in.
void CCoronasSceneNode::setUp(video::IVideoDriver* driver, video::SColor color) {
    static const f32 texCoords[4][2] = {{1.f, 1.f}, {1.f, 0.f}, {0.f, 1.f}, {0.f, 0.f}};
    for (u32 v = 0; v < 4; ++v) {
        m_vertices[v] = SVertex{{0.f, 0.f, 0.f}, {texCoords[v][0], texCoords[v][1]}, {0.f, 0.f, 0.f}, color};
    }
    // Three floats, two floats, three floats and a four-byte colour make 12 + 8 + 12 + 4 = 36.
    // Padding would break the interleaved layout, which is described by the attribute mask alone.
    static_assert(sizeof(SVertex) == 36);
    if (!driver) return;
    // render() rewrites m_vertices and draws m_streams with no upload in between, so new corners
    // reach the draw only through this client buffer's view of the member array.
    boost::intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, sizeof(m_vertices), m_vertices, false);
    m_streams = video::CVertexStreams::allocateForMask(kQuadAttributes);
    if (!buffer || !m_streams) {
        // A non-null m_streams means ready to draw; render() tests nothing else about the buffer.
        m_streams.reset();
        return;
    }
    m_streams->setupInterleaved(buffer, kQuadAttributes);
    m_streams->setVertexCount(4);
}

void CCoronasSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
    out->addFloat("Width", m_size.Width);
    out->addFloat("Height", m_size.Height);
    // All four vertices carry the same colour, so the first stands for the quad.
    out->addColor("VColor", m_vertices[0].color);
}

void CCoronasSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
    const core::dimension2d<f32> size(in->getFloat("Width"), in->getFloat("Height"));
    const video::SColor color = in->getColor("VColor");
    for (SVertex& v : m_vertices) v.color = color;
    setSize(size);
}

void CCoronasSceneNode::setSize(const core::dimension2d<f32>& size) {
    // Each dimension is replaced on its own: 0 by 5 becomes 1 by 5. Negative values pass
    // unchanged.
    m_size.Width = size.Width == 0.f ? 1.f : size.Width;
    m_size.Height = size.Height == 0.f ? 1.f : size.Height;
}

bool CCoronasSceneNode::onRegisterSceneNode() {
    if (!SceneManager) return true;
    if (m_occlusionTest) {
        scene::ICameraSceneNode* camera = SceneManager->getActiveCamera();
        const Vector to = camera ? camera->getAbsolutePosition() : Vector(0.f, 0.f, 0.f);
        // A true result means the line to the camera is blocked: the node is not queued, yet the
        // method still reports true.
        if (m_occlusionTest(core::line3d<f32>(getAbsolutePosition(), to))) return true;
    }
    // No position of its own and the sort value that lets the manager derive the key.
    SceneManager->registerNodeForRendering(this, m_material, reinterpret_cast<void*>(std::uintptr_t(1)),
                                           scene::ESNRP_AUTOMATIC, nullptr, 0x7fffffff);
    return true;
}

void CCoronasSceneNode::render(void* renderData) {
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    scene::ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    if (!driver || !camera) return;
    const Matrix& V = driver->getTransform(0);
    const Matrix& P = driver->getTransform(2);
    const Matrix inverseV = inverseOf(V), inverseP = inverseOf(P);
    auto unproject = [&](const Vector& p) { return affine(inverseV, affine(inverseP, p)); };

    const Vector n = getAbsolutePosition();
    const Vector c = camera->getAbsolutePosition();
    // Points from the target back to the camera. It serves as the normal of every vertex and as
    // the rotation axis.
    const Vector d = normalized(c - camera->getTarget());
    for (SVertex& v : m_vertices) {
        v.normal[0] = d.X;
        v.normal[1] = d.Y;
        v.normal[2] = d.Z;
    }
    // Subtracting the unprojected origin cancels the translation, leaving R and U as the camera's
    // right and up directions in world space.
    const Vector O = unproject(Vector(0.f, 0.f, 0.f));
    const Vector R = normalized(unproject(Vector(1.f, 0.f, 0.f)) - O);
    const Vector U = normalized(unproject(Vector(0.f, 1.f, 0.f)) - O);

    // The spin grows with camera distance: at distance 100 with factor 0.5 and offset 0 it is 100
    // / 50 * pi * 0.5 = pi.
    const f32 angle = (n - c).getLength() / 50.f * kPi * m_rotationFactor + m_rotationOffset;
    m_lastAngle = angle;
    const Vector axis = angle >= 0.f ? d : -d;
    char text[64];
    std::snprintf(text, sizeof(text), "%f\n", double(angle));
    core::logText(text, ELL_INFORMATION);

    const Vector q = affine(V, n);
    // This is the third row of the projection, and it divides x and y below. A projected x of 3
    // with z of 6 gives sx = 1.
    const f32 z = P[2] * q.X + P[6] * q.Y + P[10] * q.Z + P[14];
    const f32 sx = 2.f * (P[0] * q.X + P[4] * q.Y + P[8] * q.Z + P[12]) / z;
    const f32 sy = 2.f * (P[1] * q.X + P[5] * q.Y + P[9] * q.Z + P[13]) / z;
    // Subtracting d moves the centre one unit along the viewing direction.
    const Vector C = unproject(Vector(sx, sy, 0.f)) - d;

    // W and H reach from the centre to the edges, so a width of 3 gives a W of length 6 and a quad
    // 12 across.
    const Vector W = R * (2.f * m_size.Width);
    const Vector H = U * (2.f * m_size.Height);
    f32 Q[12];
    detail::writeAxisRotation(Q, axis, angle);
    auto turn = [&](const Vector& v) {
        return Vector(Q[0] * v.X + Q[4] * v.Y + Q[8] * v.Z, Q[1] * v.X + Q[5] * v.Y + Q[9] * v.Z,
                      Q[2] * v.X + Q[6] * v.Y + Q[10] * v.Z);
    };
    const Vector W2 = turn(W), H2 = turn(H);
    // The order must match the texture coordinates in setUp(): corner 0 (+W, -H) takes (1, 1) and
    // corner 3 (-W, +H) takes (0, 0). It also suits the triangle strip.
    const Vector corners[4] = {C + W2 - H2, C + W2 + H2, C - W2 - H2, C - W2 + H2};
    for (u32 k = 0; k < 4; ++k) {
        m_vertices[k].position[0] = corners[k].X;
        m_vertices[k].position[1] = corners[k].Y;
        m_vertices[k].position[2] = corners[k].Z;
    }

    // onRegisterSceneNode() passes 1 as the render data. With null, the vertices and m_lastAngle
    // are still updated but nothing is drawn.
    if (reinterpret_cast<std::uintptr_t>(renderData) == 0 || !m_streams) return;
    const video::E_COMPARE_FUNC depth = driver->getDepthFunc();
    // The corners are already in world space, so the node's own transform must not be applied
    // again.
    driver->setTransform(1, Matrix());
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : u8(255), nullptr);
    // Lets the glow pass over whatever is in the depth buffer. The earlier function is put back
    // after the draw so later nodes keep their depth test.
    driver->setDepthFunc(video::ECF_ALWAYS);
    driver->draw(m_streams, video::CPrimitiveStream(video::EPT_TRIANGLE_STRIP, nullptr, 0, video::EIT_NONE, 4, 0, 4));
    driver->setDepthFunc(depth);
}

} // namespace zorvex::collada
