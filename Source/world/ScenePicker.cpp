/*
 * Finds the scene node under a screen point and gives nodes their triangle selectors. A pick runs
 * in three steps: the screen point becomes a world-space ray through the active camera's frustum,
 * the ray is tested against the bounding box of each candidate's collada mesh node, and the
 * candidate with the smallest positive distance wins. Picking works on boxes alone and does not
 * use the selectors. Nothing is kept between calls.
 */
#include "world/ScenePicker.h"

#include <limits>
#include <vector>

#include "application/Game.h"
#include "world/SceneUtils.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/scene/COctTreeTriangleSelector.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/IMesh.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/scene/SViewFrustum.h"
#include "zorvex/video/IVideoDriver.h"

namespace {
constexpr zorvex::u32 kTypeColladaMesh = zorvex::scene::makeSceneNodeTypeCode('d', 'a', 'e', 'm');
} // namespace

void ScenePicker::ClearTriangleSelector(zorvex::scene::ISceneNode* node) {
    if (node) node->setTriangleSelector(nullptr);
}

void ScenePicker::AttachTriangleSelector(zorvex::scene::ISceneNode* node) {
    // A null node also ends here, because FindMeshChildNode returns null for it and the cast
    // passes null on.
    auto* meshNode = dynamic_cast<zorvex::scene::IMeshSceneNode*>(zorvex::scene::FindMeshChildNode(node));
    if (!meshNode) return;
    boost::intrusive_ptr<zorvex::scene::IMesh> mesh = meshNode->getMesh();
    if (!mesh) return;
    // The triangles come from the mesh node that was found, but the selector belongs to the node
    // passed in.
    auto* selector = new zorvex::scene::COctTreeTriangleSelector(mesh, node, 4);
    node->setTriangleSelector(selector);
    // Drops the creating reference, so that the node's own reference alone keeps the selector
    // alive.
    selector->drop();
}

zorvex::core::line3df ScenePicker::GetRayFromScreenCoordinates(int x, int y) {
    zorvex::core::line3df ray;
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    Game* game = Game::GetInstance();
    CameraManager* cameras = game ? game->GetCameraManager() : nullptr;
    zorvex::scene::ICameraSceneNode* camera = cameras ? cameras->GetCameraNode() : nullptr;
    if (!driver || !camera) return ray;
    driver->mapScreenPointToViewport(x, y);
    const zorvex::scene::SViewFrustum* frustum = camera->getViewFrustum();
    if (!frustum) return ray;
    const zorvex::core::vector3df farLeftUp = frustum->getFarLeftUp();
    const zorvex::core::vector3df leftToRight = frustum->getFarRightUp() - farLeftUp;
    const zorvex::core::vector3df upToDown = frustum->getFarLeftDown() - farLeftUp;
    const auto& size = driver->getCurrentRenderTargetSize();
    // The fractions run from the left and top edges: x = 200 on an 800-wide target gives dx =
    // 0.25. A zero-sized target gives 0 instead of a division by zero.
    const float dx = size.Width != 0 ? static_cast<float>(x) / static_cast<float>(size.Width) : 0.0f;
    const float dy = size.Height != 0 ? static_cast<float>(y) / static_cast<float>(size.Height) : 0.0f;
    ray.start = frustum->cameraPosition;
    // An orthogonal camera needs parallel rays, so the start moves off the camera position by the
    // same share of the far plane as the end: dx = 0.25 shifts it a quarter width to the left, dx
    // = 0.5 not at all.
    if (camera->isOrthogonal()) ray.start += leftToRight * (dx - 0.5f) + upToDown * (dy - 0.5f);
    ray.end = farLeftUp + leftToRight * dx + upToDown * dy;
    return ray;
}

float ScenePicker::GetNodeHitDistance(const zorvex::core::line3df& ray, zorvex::scene::ISceneNode* node) {
    if (!node) return 0.0f;
    zorvex::core::CMatrix4<float> inverse;
    // A matrix without an inverse counts as a miss.
    if (!node->getAbsoluteTransformation().getInverse(inverse)) return 0.0f;
    // The box is in the node's local space, so the ray is brought there, and the result is in
    // local units.
    zorvex::core::line3df local = ray;
    inverse.transformVect(local.start);
    inverse.transformVect(local.end);
    const zorvex::core::aabbox3d<float>& box = node->getBoundingBox();
    if (!box.intersectsWithLine(local)) return 0.0f;
    zorvex::core::vector3df corners[8];
    box.getEdges(corners);
    // Measures to the farthest corner, not to the hit point: from (0, 0, -5), a box from -1 to 1
    // on each axis gives sqrt(38), about 6.16.
    float farthest = 0.0f;
    for (const zorvex::core::vector3df& corner : corners) {
        const float distance = local.start.getDistanceFrom(corner);
        if (distance > farthest) farthest = distance;
    }
    return farthest;
}

zorvex::scene::ISceneNode* ScenePicker::PickNode(const zorvex::core::line3df& ray, zorvex::scene::ISceneNode* startNode,
                                                 bool withChildren) {
    std::vector<zorvex::scene::ISceneNode*> candidates;
    if (startNode) {
        candidates.push_back(startNode);
        if (withChildren) {
            for (zorvex::scene::ISceneNode* child : startNode->getChildren()) candidates.push_back(child);
        }
    } else {
        Game* game = Game::GetInstance();
        auto* scene = game ? dynamic_cast<zorvex::scene::CSceneManager*>(game->GetSceneManager()) : nullptr;
        if (!scene) return nullptr;
        zorvex::scene::CSceneManager::NodeList nodes;
        scene->getSceneNodesFromType(zorvex::scene::ESNT_ANY, nodes);
        candidates.assign(nodes.begin(), nodes.end());
    }
    zorvex::scene::ISceneNode* picked = nullptr;
    float nearest = std::numeric_limits<float>::max();
    for (zorvex::scene::ISceneNode* candidate : candidates) {
        // The hit test reads absolute transformations, so they are refreshed first.
        candidate->updateAbsolutePosition(true);
        const float distance = GetNodeHitDistance(ray, candidate->getSceneNodeFromType(kTypeColladaMesh));
        // 0 means a miss, including a candidate for which no collada mesh node is found.
        if (distance > 0.0f && distance < nearest) {
            nearest = distance;
            picked = candidate;
        }
    }
    return picked;
}

bool ScenePicker::IsNodeAtScreenPoint(int x, int y, zorvex::scene::ISceneNode* startNode, bool withChildren) {
    return PickNode(GetRayFromScreenCoordinates(x, y), startNode, withChildren) != nullptr;
}
