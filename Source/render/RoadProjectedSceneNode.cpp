/*
 * Projects the car's light pool onto the road by writing a texture matrix and a specular offset
 * into road materials before each registration. A source shared by all these nodes supplies the
 * car pose, screen and sun. From them UpdateProjection builds a projector view just ahead of the
 * car, multiplies it by the matrix the constructor prepared, and walks the node's subtree to store
 * the results. Registration then goes to the near band, so the parameters must be written first.
 */
#include "render/RoadProjectedSceneNode.h"

#include "application/Game.h"
#include "application/StateManager.h"
#include "cars/RaceCar.h"
#include "render/RaceSceneManager.h"
#include "world/GameScene.h"
#include "world/RaceWorld.h"
#include "zorvex/core/CMatrix4.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CMaterial.h"

using namespace zorvex;

// The matrix is handed to setParameterArray by address together with this size, so a change in the
// type's layout has to stop the build here.
static_assert(sizeof(core::CMatrix4<f32>) == 68, "a material matrix array element is sixteen floats and a flag");

namespace {

// Without a scene the sun falls back to the origin. Without a car the pose fields are left
// untouched and HasCar is false, which makes UpdateProjection return before reading them.
void defaultSource(RoadProjectedSceneNode::ProjectorInputs& in) {
    in.StateId = GetCurrentStateId();
    Game* game = Game::GetInstance();
    GameScene* scene = game ? game->GetScene() : nullptr;
    in.SunPosition = scene ? scene->GetSunPosition() : core::vector3df(0.f, 0.f, 0.f);
    RaceCar* car = GetRacer(-1);
    in.HasCar = car != nullptr;
    if (car) {
        in.CarPosition = car->GetPosition();
        // The rotation the car's body is drawn with: the projector turns it
        // back (conjugate) into the engine's row-vector matrix, so that its
        // forward is the nose's. The dynamics' Euler angles turn the other
        // way round and would aim the pool at the mirrored heading.
        in.CarRotation = car->GetBodyRotation();
    }
}

// The function-local static is built on first use, so a source can be set before any node exists.
// All nodes share it.
RoadProjectedSceneNode::ProjectorSource& source() {
    static RoadProjectedSceneNode::ProjectorSource s = defaultSource;
    return s;
}

core::vector3df flat(core::vector3df v) {
    v.Y = 0.f;
    return v.normalize();
}

} // namespace

RoadProjectedSceneNode::RoadProjectedSceneNode(u32 gridWidth, u32 gridHeight, u32 upAxis, s32 id,
                                               const boost::intrusive_ptr<scene::CBatchMesh>& mesh)
    : RoadGridSceneNode(gridWidth, gridHeight, upAxis, id, mesh) {
    // Mode 8 tests segments against the left, right and far planes only.
    setSegmentCullingMode(8);
    // Scales and shifts the projected coordinates around the texture's centre. After the divide, x
    // from -1 to 1 becomes 0.37 to 0.63 (0.5 ± 0.13) and y becomes 0.2 to 0.8 (0.5 ± 0.3). The
    // field of view is 0.9599311 radians, or 55 degrees, with aspect 1. Elements not set here rely
    // on the matrix starting as identity.
    core::CMatrix4<f32> bias;
    bias[0] = 0.13f;
    bias[5] = 0.3f;
    bias[10] = 0.5f;
    bias[12] = 0.5f;
    bias[13] = 0.5f;
    bias[14] = 0.5f;
    m_projectionMatrix = bias * core::buildProjectionMatrixPerspectiveFov(0.9599311f, 1.f, 1.000001f, 1000.f);
}

void RoadProjectedSceneNode::SetProjectorSource(ProjectorSource s) {
    // Calling an empty std::function throws, so an empty source is replaced by the default and
    // UpdateProjection can call it unchecked.
    source() = s ? std::move(s) : ProjectorSource(defaultSource);
}

// On the listed screens UpdateProjection returns early. An id that is not listed counts as a
// projection screen.
bool RoadProjectedSceneNode::IsProjectionScreen(int stateId) {
    switch (stateId) {
    case 64:
    case 66:
    case 67:
    case 68:
    case 73:
    case 74:
    case 77:
        return false;
    default:
        return true;
    }
}

core::CMatrix4<f32> RoadProjectedSceneNode::ComputeTextureMatrix(const core::vector3df& carPosition,
                                                                 const core::quaternion& carRotation) const {
    // The inverse (conjugate) of the car's rotation as a matrix.
    const f32 x = -carRotation.X, y = -carRotation.Y, z = -carRotation.Z, w = carRotation.W;
    // Only the nine rotation elements are written; the rest rely on the identity start. For a
    // rotation of (0, 0.7071, 0, 0.7071), y becomes -0.7071, so r[8] is -1 and r[10] is 0, and
    // forward turns into (-1, 0, 0). Without the negated signs it would be (1, 0, 0).
    core::CMatrix4<f32> r;
    r[0] = 1.f - 2.f * (y * y + z * z);
    r[1] = 2.f * (x * y + w * z);
    r[2] = 2.f * (x * z - w * y);
    r[4] = 2.f * (x * y - w * z);
    r[5] = 1.f - 2.f * (x * x + z * z);
    r[6] = 2.f * (y * z + w * x);
    r[8] = 2.f * (x * z + w * y);
    r[9] = 2.f * (y * z - w * x);
    r[10] = 1.f - 2.f * (x * x + y * y);
    core::vector3df forward(0.f, 0.f, 1.f), up(0.f, 1.f, 0.f);
    r.transformVect(forward);
    forward.normalize();
    r.transformVect(up);

    // The projector sits 1.0 above and 2.3 ahead of the car and aims at a point 4.51 ahead at the
    // car's own height. For an unrotated car at the origin, p is (0, 1, 2.3), t is (0, 0, 4.51),
    // and the view looks down by about 24 degrees. The offsets follow the car's own axes, so d is
    // never parallel to up and the cross product below does not vanish.
    const core::vector3df p = carPosition + up * 1.0f + forward * 2.3f;
    const core::vector3df t = carPosition + forward * 4.51f;
    const core::vector3df d = (t - p).normalize();
    const core::vector3df right = up.crossProduct(d).normalize();
    const core::vector3df up2 = d.crossProduct(right).normalize();
    // The axes fill the matrix so that each output coordinate is a dot product with one axis. The
    // last elements subtract the projector's position, which puts p at the origin.
    core::CMatrix4<f32> view;
    view[0] = right.X;
    view[4] = right.Y;
    view[8] = right.Z;
    view[1] = up2.X;
    view[5] = up2.Y;
    view[9] = up2.Z;
    view[2] = d.X;
    view[6] = d.Y;
    view[10] = d.Z;
    view[12] = -right.dotProduct(p);
    view[13] = -up2.dotProduct(p);
    view[14] = -d.dotProduct(p);
    // The view applies first, then the prepared projection with its texture bias.
    return m_projectionMatrix * view;
}

// The size of the offset runs from 0, with the camera directly opposite the sun as seen from the
// car, to 0.5, with both in the same direction. The sign tells the side. With the sun along +Z, i
// is (1, 0, 0), so a camera along +X gives -0.25 and one along -X gives 0.25. Heights are dropped,
// so only horizontal directions count.
f32 RoadProjectedSceneNode::ComputeSpecularOffset(const core::vector3df& carPosition, const core::vector3df& camera,
                                                  const core::vector3df& sun) {
    const core::vector3df g = (sun - carPosition).normalize();
    const core::vector3df i = flat(core::vector3df(0.f, 1.f, 0.f).crossProduct(g));
    const core::vector3df dh = flat((camera - carPosition).normalize());
    const core::vector3df gh = flat(g);
    f32 offset = -0.25f * (dh.dotProduct(gh) + 1.f);
    if (i.dotProduct(dh) < 0.f) offset = -offset;
    return offset;
}

void RoadProjectedSceneNode::UpdateProjection() {
    ProjectorInputs in;
    source()(in);
    if (!in.HasCar || !IsProjectionScreen(in.StateId)) return;
    const core::CMatrix4<f32> matrix = ComputeTextureMatrix(in.CarPosition, in.CarRotation);
    core::vector3df camera;
    if (SceneManager)
        if (scene::ICameraSceneNode* active = SceneManager->getActiveCamera()) camera = active->getAbsolutePosition();
    // The walk starts at this node, so its own materials and those of its subtree receive the same
    // matrix and offset.
    ApplyProjectionParameters(this, matrix, ComputeSpecularOffset(in.CarPosition, camera, in.SunPosition));
}

void RoadProjectedSceneNode::ApplyProjectionParameters(scene::ISceneNode* node, const core::CMatrix4<f32>& matrix,
                                                       f32 offset) {
    if (!node) return;
    const u32 type = node->getType();
    if (type == scene::ESNT_BATCH || type == TYPE) {
        // The type code does not prove the class, so the cast decides. If it fails, the mesh is
        // null and the loop is skipped.
        const boost::intrusive_ptr<scene::IMesh> mesh = dynamic_cast<scene::CBatchSceneNode*>(node) ? dynamic_cast<scene::CBatchSceneNode*>(node)->getMesh() : nullptr;
        for (u32 m = 0; mesh && m < mesh->getMeshBufferCount(); ++m) {
            const boost::intrusive_ptr<video::CMaterial> material = mesh->getMaterial(m);
            if (!material) continue;
            const video::CMaterialRenderer& renderer = *material->getRenderer();
            // One matrix and one float are supplied: an array parameter
            // takes them as its first element only.
            const u16 matrixId = material->getParameterID("ProjectiveTextureMatrix");
            // A material whose renderer does not define the parameter is passed over, and the two
            // parameters are checked independently.
            if (const video::SShaderParameterDef* def = renderer.getParameterDef(matrixId)) {
                if (def->ArraySize <= 1)
                    material->setParameterArray(matrixId, &matrix, sizeof(core::CMatrix4<f32>));
                else
                    material->setParameter(matrixId, 0, matrix);
            }
            const u16 offsetId = material->getParameterID("specOffset");
            if (const video::SShaderParameterDef* def = renderer.getParameterDef(offsetId)) {
                if (def->ArraySize <= 1)
                    material->setParameterArray(offsetId, &offset, 0);
                else
                    material->setParameter(offsetId, 0, offset);
            }
        }
    }
    // Children are visited whatever the parent's type, so batch nodes below a plain node are
    // reached too.
    for (scene::ISceneNode* child : node->getChildren()) ApplyProjectionParameters(child, matrix, offset);
}

bool RoadProjectedSceneNode::onRegisterSceneNode() {
    UpdateProjection();
    // The same pass is given for both solid forms, so solid batches land in the road pass
    // whichever form is used. The result is ignored, and the method returns true even if the node
    // was left out.
    RegisterInBand(1, RaceSceneManager::PASS_ROAD_SOLID, RaceSceneManager::PASS_ROAD_SOLID,
                   RaceSceneManager::PASS_ROAD_TRANSPARENT);
    return true;
}
