// Ray picking of the menu pages' quads (and collada meshes) and the
// projection of scene points onto the screen.
#include <cmath>

#include "application/Game.h"
#include "menus/MenuManager.h"
#include "ui/QuadSceneNodes.h"
#include "ui/UiHost.h"
#include "zorvex/collada/CColladaMesh.h"
#include "zorvex/collada/CColladaSceneNode.h"
#include "zorvex/core/triangle3d.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/IMesh.h"
#include "zorvex/scene/SViewFrustum.h"
#include "zorvex/video/CVertexStreams.h"
#include "zorvex/video/IVideoDriver.h"

using zorvex::core::line3d;
using zorvex::core::vector3df;

namespace {

// The largest float, used as the starting distance so that a real hit is nearer.
constexpr float kNoHit = 3.4028235e38f;

zorvex::scene::ICameraSceneNode* CameraOrActive(zorvex::scene::ICameraSceneNode* camera) {
    if (camera) return camera;
    zorvex::scene::CSceneManager* scene = uihost::SceneManager();
    return scene ? scene->getActiveCamera() : nullptr;
}

// The triangles (three 16-bit indices each) that face the ray and that the
// segment crosses; `best` keeps the nearest distance from `worldStart`. A
// triangle faces the ray on the side the renderer draws: its corners run
// counter-clockwise on screen there, which with the engine's look-at (a
// camera looking down +z sees +x on its left) is the side the normal of
// (i0, i1, i2) points to. Taking the corners in reverse would only ever hit
// quads seen from behind, where their back faces are culled.
void TestTriangles(const zorvex::u16* indices, std::size_t indexCount, const unsigned char* positions,
                   std::size_t stride, std::size_t vertexCount, const line3d<float>& localRay,
                   const zorvex::core::CMatrix4<float>& toWorld, const vector3df& worldStart, float& best,
                   vector3df* outHit, vector3df* outLocalHit) {
    const vector3df direction = localRay.getVector();
    auto position = [&](zorvex::u16 index) {
        // The position is taken from the first three floats of each vertex; the stride skips
        // whatever follows them.
        const float* p = reinterpret_cast<const float*>(positions + stride * index);
        return vector3df(p[0], p[1], p[2]);
    };
    // Indices left over after the last full triangle are ignored.
    for (std::size_t i = 0; i + 2 < indexCount; i += 3) {
        const zorvex::u16 i0 = indices[i], i1 = indices[i + 1], i2 = indices[i + 2];
        // An index beyond the vertex count would read past the vertex data, so its triangle is
        // skipped.
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
        const zorvex::core::triangle3d<float> triangle(position(i0), position(i1), position(i2));
        // Only the sign matters, so neither vector needs unit length. A ray along (0, 0, 1)
        // against a normal of (0, 0, -1) gives -1 and goes on to the crossing test.
        if (triangle.getNormal().dotProduct(direction) > 0.0f) continue;
        vector3df hit;
        if (!triangle.getIntersectionWithLimitedLine(localRay, hit)) continue;
        if (outLocalHit) *outLocalHit = hit;
        // The distance is measured after the move to world space, so hits on nodes with different
        // scales can be compared.
        toWorld.transformVect(hit);
        if (outHit) *outHit = hit;
        const float distance = worldStart.getDistanceFrom(hit);
        if (distance < best) best = distance;
    }
}

bool IsColladaMesh(zorvex::u32 type) {
    return type == zorvex::collada::ESNT_COLLADA_MESH || type == zorvex::collada::ESNT_COLLADA_SKINNED_MESH ||
           type == zorvex::collada::ESNT_COLLADA_MODULAR_SKINNED_MESH;
}

} // namespace

// Builds the segment from the camera to the point on the far plane that lies under the screen
// point. Without a scene manager, driver or frustum it returns a segment of zero length at the
// origin.
line3d<float> MenuManager::GetRayFromScreenPoint(const zorvex::core::position2d<zorvex::s32>& point,
                                                 zorvex::scene::ICameraSceneNode* camera) const {
    line3d<float> ray(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    if (!uihost::SceneManager() || !driver) return ray;
    camera = CameraOrActive(camera);
    const zorvex::scene::SViewFrustum* frustum = camera ? camera->getViewFrustum() : nullptr;
    if (!frustum) return ray;
    const vector3df farLeftUp = frustum->getFarLeftUp();
    const vector3df leftToRight = frustum->getFarRightUp() - farLeftUp;
    const vector3df upToDown = frustum->getFarLeftDown() - farLeftUp;
    const auto& size = driver->getCurrentRenderTargetSize();
    // The point is in UI units, so the target size is brought to the same units: 960 pixels at a
    // UI scale of 1.5 make 640, and an X of 320 then gives a dx of 0.5.
    const float w = static_cast<float>(size.Width) / uihost::UiScale();
    const float h = static_cast<float>(size.Height) / uihost::UiScale();
    const float dx = w != 0.0f ? static_cast<float>(point.X) / w : 0.0f;
    const float dy = h != 0.0f ? static_cast<float>(point.Y) / h : 0.0f;
    ray.start = frustum->cameraPosition;
    // In an orthogonal view the rays run parallel, so the start shifts along with the end. The
    // centre, 0.5, means no shift; a dx of 0.75 moves the start a quarter of the width to the
    // right.
    if (camera->isOrthogonal()) ray.start += leftToRight * (dx - 0.5f) + upToDown * (dy - 0.5f);
    ray.end = farLeftUp + leftToRight * dx + upToDown * dy;
    return ray;
}

// Tests a node and then its children. bestDistance is both input and output: the caller sets the
// limit, and only a nearer hit lowers it and returns true, so one value can be carried over
// several calls. The hit points are filled in for the given node alone, because children are
// called with null for both.
bool MenuManager::PickNode(zorvex::scene::ISceneNode* node, const line3d<float>& ray, float& bestDistance,
                           vector3df* outHit, vector3df* outLocalHit) const {
    if (!node) return false;
    auto* quad = dynamic_cast<MenuQuadSceneNode*>(node);
    // Quads are tested even while invisible; any other invisible node is left out together with
    // its children.
    if (!node->isVisible() && !quad) return false;
    bool hit = false;
    const zorvex::u32 type = node->getType();
    if (quad || IsColladaMesh(type)) {
        const zorvex::core::CMatrix4<float>& toWorld = node->getAbsoluteTransformation();
        line3d<float> local = ray;
        bool localOn = true;
        auto* meshNode = quad ? nullptr : dynamic_cast<zorvex::scene::IMeshSceneNode*>(node);
        boost::intrusive_ptr<zorvex::scene::IMesh> mesh = meshNode ? meshNode->getMesh() : nullptr;
        if (mesh) {
            auto* collada = dynamic_cast<zorvex::collada::IMesh*>(mesh.get());
            const std::uint32_t kind = collada ? collada->getMeshKind() : 0;
            // For these kinds the ray stays in world space, and the box alone decides the hit
            // further down.
            if (kind >= 1 && kind <= 3) localOn = false;
        }
        if (localOn) {
            zorvex::core::CMatrix4<float> inverse;
            // A transform without an inverse cannot take the ray into the node's space, which ends
            // the search of this branch.
            if (!toWorld.getInverse(inverse)) return false;
            inverse.transformVect(local.start);
            inverse.transformVect(local.end);
        }
        const zorvex::core::aabbox3d<float>& box = quad ? quad->getBoundingBox()
                                                  : mesh  ? mesh->getBoundingBox()
                                                          : node->getBoundingBox();
        // The box test spares the triangle work for rays that miss the whole shape.
        if ((quad || mesh) && box.intersectsWithLine(local)) {
            float best = kNoHit;
            if (quad) {
                TestTriangles(quad->GetIndices(), 6, reinterpret_cast<const unsigned char*>(quad->GetVertices()),
                              sizeof(QuadVertex), 4, local, toWorld, ray.start, best, outHit, outLocalHit);
            } else if (localOn) {
                for (zorvex::u32 b = 0; b < mesh->getMeshBufferCount(); ++b) {
                    boost::intrusive_ptr<zorvex::scene::CMeshBuffer> buffer = mesh->getMeshBuffer(b);
                    if (!buffer || !buffer->getVertexStreams()) continue;
                    const zorvex::video::CPrimitiveStream& primitives = buffer->getPrimitiveStream();
                    // TestTriangles reads plain indexed triangle lists, so buffers of other kinds
                    // are passed over.
                    if (primitives.PrimitiveType != zorvex::video::EPT_TRIANGLES || !primitives.IndexBuffer) continue;
                    const zorvex::video::CVertexStreams& streams = *buffer->getVertexStreams();
                    if (streams.getStreamCount() == 0) continue;
                    const auto& stream = streams.getStream(0);
                    if (!stream.Buffer || !stream.Buffer->getData()) continue;
                    // The offset is in bytes, so it is added before the cast to 16-bit indices.
                    const auto* indices = reinterpret_cast<const zorvex::u16*>(
                        static_cast<const unsigned char*>(primitives.IndexBuffer->getData()) + primitives.Offset);
                    const auto* positions = static_cast<const unsigned char*>(stream.Buffer->getData()) + stream.Offset;
                    TestTriangles(indices, primitives.IndexCount, positions, stream.Stride, streams.getVertexCount(),
                                  local, toWorld, ray.start, best, outHit, outLocalHit);
                }
            } else {
                vector3df corners[8];
                box.getEdges(corners);
                // No triangles are tested here. The distance is that of the box corner nearest to
                // the ray's start, an estimate good enough to rank nodes, and the hit points are
                // not written.
                for (const vector3df& corner : corners) best = std::min(best, corner.getDistanceFrom(local.start));
            }
            // At equal distance the earlier hit is kept.
            if (best < kNoHit && bestDistance > best) {
                bestDistance = best;
                hit = true;
            }
        }
    }
    for (zorvex::scene::ISceneNode* child : node->getChildren()) {
        // The first hit ends the walk: children are not tried once the node itself is hit, nor
        // further siblings once a child is.
        if (hit) break;
        hit = PickNode(child, ray, bestDistance, nullptr, nullptr);
    }
    return hit;
}

// Both results are -1 when it returns false: without a camera or driver, or for a point behind the
// camera when allowBehind is off. Otherwise they are in UI units, the ones GetRayFromScreenPoint
// takes, and may lie outside the screen.
bool MenuManager::ProjectToScreen(const vector3df& point, int& outX, int& outY,
                                  zorvex::scene::ICameraSceneNode* camera, bool allowBehind) const {
    outX = -1;
    outY = -1;
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    camera = uihost::SceneManager() ? CameraOrActive(camera) : nullptr;
    if (!camera || !driver) return false;
    const auto& size = driver->getCurrentRenderTargetSize();
    const int hw = static_cast<int>(0.5 * static_cast<double>(size.Width));
    const int hh = static_cast<int>(0.5 * static_cast<double>(size.Height));
    zorvex::core::CMatrix4<float> m = camera->getProjectionMatrix();
    m *= camera->getViewMatrix();
    float v[4];
    for (int i = 0; i < 4; ++i) v[i] = point.X * m[i] + point.Y * m[i + 4] + point.Z * m[i + 8] + m[i + 12];
    // A negative fourth component means that the point is behind the camera.
    if (v[3] < 0.0f && !allowBehind) return false;
    if (v[3] < 0.0f) {
        for (float& c : v) c = -c;
        const float z = v[3] == 0.0f ? 1.0f : 1.0f / v[3];
        // Subtracting undoes the sign change above, so a point off to one side stays on that side
        // instead of being mirrored.
        outX = hw - static_cast<int>(std::floor(v[0] * static_cast<float>(hw) * z));
        // The bottom edge is at 2 * hh, so a point behind the camera lands at least hh below it:
        // with a height of 640, at 960 or more.
        outY = 3 * hh + static_cast<int>(std::floor(std::fabs(v[1]) * z * static_cast<float>(hh)));
    } else {
        // Close to zero the division is replaced by a factor of 1, which avoids dividing by zero.
        const float z = std::fabs(v[3]) <= 1e-6f ? 1.0f : 1.0f / v[3];
        // On a 960 x 640 target, v of (2, 1, ..., 4) gives 480 + 240 = 720 across and 320 - 80 =
        // 240 down; a UI scale of 1.5 then makes that 480 and 160.
        outX = hw + static_cast<int>(std::floor(v[0] * static_cast<float>(hw) * z));
        outY = hh - static_cast<int>(std::floor(v[1] * z * static_cast<float>(hh)));
    }
    outX = static_cast<int>(static_cast<float>(outX) / uihost::UiScale());
    outY = static_cast<int>(static_cast<float>(outY) / uihost::UiScale());
    return true;
}
