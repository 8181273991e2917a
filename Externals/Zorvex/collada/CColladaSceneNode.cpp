// Collada scene nodes: the grouping node of node records, the billboard,
// and the camera and light of camera and light records.
#include "zorvex/collada/CColladaSceneNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ColladaSceneMath.h"
#include "zorvex/scene/CSceneManager.h"

namespace zorvex::collada {

namespace {

using Matrix = core::CMatrix4<f32>;
using Vector = core::vector3df;

using detail::normalized;

// a x b: first b, then a (elements 4 * column + row).
Matrix compose(const Matrix& a, const Matrix& b) {
    // The constructor leaves the elements unset, which is fine because the loops write all
    // sixteen.
    Matrix r(Matrix::EM4CONST_NOTHING);
    for (u32 j = 0; j < 4; ++j)
        for (u32 i = 0; i < 4; ++i)
            r[4 * j + i] = a[i] * b[4 * j] + a[4 + i] * b[4 * j + 1] + a[8 + i] * b[4 * j + 2] + a[12 + i] * b[4 * j + 3];
    // The matrix carries a cached identity flag that writes through the elements don't maintain.
    // It is cleared by hand wherever elements are filled directly, or code that trusts the flag
    // could skip a real transform.
    r.setDefinitelyIdentityMatrix(false);
    return r;
}

// Elements 12 to 14 are left out, so this turns and scales directions but does not move them.
Vector rotate(const Matrix& m, const Vector& v) {
    return Vector(v.X * m[0] + v.Y * m[4] + v.Z * m[8], v.X * m[1] + v.Y * m[5] + v.Z * m[9],
                  v.X * m[2] + v.Y * m[6] + v.Z * m[10]);
}

// The frame whose element groups 0-2, 4-6, 8-10 are a, b, c.
Matrix frame(const Vector& a, const Vector& b, const Vector& c) {
    Matrix m;
    const Vector rows[3] = {a, b, c};
    for (u32 k = 0; k < 3; ++k) {
        m[4 * k] = rows[k].X;
        m[4 * k + 1] = rows[k].Y;
        m[4 * k + 2] = rows[k].Z;
    }
    m.setDefinitelyIdentityMatrix(false);
    return m;
}

// Each result axis: translation plus the smaller and larger of element times
// minimum and maximum.
core::aabbox3d<f32> transformBox(const core::aabbox3d<f32>& box, const Matrix& m) {
    core::aabbox3d<f32> result;
    for (u32 i = 0; i < 3; ++i) {
        // Taking the smaller and larger product per element keeps the box ordered under negative
        // factors. With translation 5, one element of -2 and an extent from -1 to 3, the products
        // are 2 and -6, giving lo = -1 and hi = 7.
        f32 lo = m[12 + i], hi = m[12 + i];
        for (u32 j = 0; j < 3; ++j) {
            const f32 p = m[4 * j + i] * box.MinEdge[j];
            const f32 q = m[4 * j + i] * box.MaxEdge[j];
            lo += std::min(p, q);
            hi += std::max(p, q);
        }
        result.MinEdge[i] = lo;
        result.MaxEdge[i] = hi;
    }
    return result;
}

// Children of other types, such as cameras and lights, are left out of a group's box.
bool contributes(u32 type) {
    return type == ESNT_COLLADA_NODE || type == ESNT_COLLADA_MESH || type == ESNT_COLLADA_SKINNED_MESH ||
           type == ESNT_COLLADA_MODULAR_SKINNED_MESH;
}

// Whether the cube of half size 1 around o lies outside the frustum.
bool outsideFrustum(const scene::SViewFrustum& frustum, const Vector& o) {
    // Tests the cheap axis-aligned bounds first and the planes second. The cube has a fixed size
    // and does not depend on what hangs below the node.
    const core::aabbox3d<f32> box(o - Vector(1.f, 1.f, 1.f), o + Vector(1.f, 1.f, 1.f));
    const core::aabbox3d<f32>& bounds = frustum.boundingBox;
    for (u32 i = 0; i < 3; ++i)
        if (box.MaxEdge[i] < bounds.MinEdge[i] || box.MinEdge[i] > bounds.MaxEdge[i]) return true;
    for (const core::plane3df& plane : frustum.planes) {
        Vector q;
        // Picks the cube corner that reaches least far along the plane normal. If even that corner
        // has a positive distance, the whole cube is on the outer side. For normal (1,0,0) and D =
        // -10, a centre at x = 12 gives corner 11 and distance 1, so it is outside; a centre at
        // 10.5 gives -0.5 and passes.
        for (u32 i = 0; i < 3; ++i) q[i] = plane.Normal[i] > 0.f ? box.MinEdge[i] : box.MaxEdge[i];
        if (plane.Normal.dotProduct(q) + plane.D > 0.f) return true;
    }
    return false;
}

} // namespace

// ---- collada scene node ----------------------------------------------------------------

CSceneNode::CSceneNode(const CColladaDatabase& database, const RecordView<SNode>& node)
    : CEmptySceneNode(-1), IObject(database), m_node(node) {
    // A node without a record keeps the name and transform the base class gave it.
    if (!m_node) return;
    if (const char* name = m_node.text(&SNode::name)) setName(name);
    setTransformFromRecord();
}

void CSceneNode::setTransformFromRecord() {
    // Needs a valid record; both callers check m_node before they come here.
    const SNode& n = *m_node;
    setPosition(Vector(n.position[0], n.position[1], n.position[2]));
    setRotation(core::quaternion(n.rotation[0], n.rotation[1], n.rotation[2], n.rotation[3]));
    setScale(Vector(n.scale[0], n.scale[1], n.scale[2]));
}

const char* CSceneNode::getUID() const {
    // Answers an empty string for a missing record or id, so callers can compare the result
    // without a null test.
    const char* id = m_node ? m_node.text(&SNode::id) : nullptr;
    return id ? id : "";
}

const char* CSceneNode::getSID() const {
    const char* sid = m_node ? m_node.text(&SNode::sid) : nullptr;
    return sid ? sid : "";
}

const void* CSceneNode::getExtraData() const {
    // The extra slot has no type of its own. This method, getExtraDataValue and getExtraDataText
    // read the same slot as raw bytes, as an integer and as text, and the caller has to know which
    // one fits.
    return m_node ? RecordView<std::uint8_t>(followSlot(m_node.field(&SNode::extra))).get() : nullptr;
}

s32 CSceneNode::getExtraDataValue() const {
    const RecordView<s32> value =
        m_node ? RecordView<s32>(followSlot(m_node.field(&SNode::extra))) : RecordView<s32>();
    // A missing value and a stored 0 give the same answer.
    return value ? *value : 0;
}

const char* CSceneNode::getExtraDataText() const {
    // Unlike getUID and getSID, a node without a record answers null here, not an empty string.
    return m_node ? textAt(followSlot(m_node.field(&SNode::extra))) : nullptr;
}

void CSceneNode::resetToInitialTransformation(bool recursive) {
    // A node without a record keeps its current transform, but the recursion still goes on to its
    // children.
    if (m_node) setTransformFromRecord();
    if (recursive)
        for (scene::ISceneNode* child : Children) child->resetToInitialTransformation(true);
}

// Works from the leaves up: nested grouping nodes are recalculated before their box is read, while
// mesh children are taken with the box they report. Each child box is moved by the child's
// relative transform, so the result lies in this node's own space.
void CSceneNode::recalculateBoundingBox() {
    bool first = true;
    core::aabbox3d<f32> box;
    for (scene::ISceneNode* child : Children) {
        const u32 type = child->getType();
        if (!contributes(type)) continue;
        if (type == ESNT_COLLADA_NODE)
            if (auto* node = dynamic_cast<CSceneNode*>(child)) node->recalculateBoundingBox();
        const core::aabbox3d<f32> childBox = transformBox(child->getBoundingBox(), child->getRelativeTransformation());
        // The first child's box replaces the default one instead of being merged with it;
        // otherwise the default box's extent would leak into the result.
        if (first) box = childBox;
        else box.addInternalBox(childBox);
        first = false;
    }
    // With no contributing child the previous Box stays as it was.
    if (!first) Box = box;
}

// ---- billboard ----------------------------------------------------------------------------

void CBillboardSceneNode::updateAbsolutePosition(bool recursive) {
    // Computes the absolute transform so that the node's front turns towards the camera, pivoting
    // about the parent's origin. Without an active camera, a parent or a billboard record it
    // behaves like an ordinary node.
    scene::ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    const RecordView<SBillboard> billboard = m_node ? m_node.follow(&SNode::billboard) : RecordView<SBillboard>();
    if (!camera || !Parent || !billboard) {
        // Passes false because the loop at the end visits the children; passing the flag on would
        // update them twice.
        ISceneNode::updateAbsolutePosition(false);
    } else {
        const Matrix& parent = Parent->getAbsoluteTransformation();
        Matrix P = parent;
        // P is the parent's turn and scale without its position. The position comes back through T
        // after the billboard turn, so the turn pivots about the parent's origin and not the
        // world's.
        P[12] = P[13] = P[14] = 0.f;
        P.setDefinitelyIdentityMatrix(false);
        const Vector o = parent.getTranslation();
        const Vector c = camera->getAbsolutePosition();
        // Outside the frustum the update ends before anything is written: the last absolute
        // transform and the change flags stay, and the children are not visited.
        if (const scene::SViewFrustum* frustum = camera->getViewFrustum())
            if (outsideFrustum(*frustum, o)) return;

        const SBillboard& b = *billboard;
        // U is the record's front direction and W its axis, both carried through the parent's
        // turn; C is the side direction perpendicular to them.
        const Vector U = normalized(rotate(P, Vector(b.front[0], b.front[1], b.front[2])));
        const Vector W = normalized(rotate(P, Vector(b.axis[0], b.axis[1], b.axis[2])));
        const Vector C = normalized(W.crossProduct(U));
        const Matrix& V = camera->getViewMatrix();
        const Vector forward(V[2], V[6], V[10]);
        // With facing 2 the direction comes from the view matrix alone, so all such billboards
        // stand parallel. Otherwise it points from the pivot to the camera's position and differs
        // from node to node.
        const Vector d = b.facing == 2 ? -forward : normalized(c - o);

        Matrix R;
        if (b.kind == 2) {
            // Kind 2 turns about W and nothing else. G and F are the parts of the front and of the
            // wanted direction that are perpendicular to W, so the angle between them is the turn
            // needed.
            const Vector G = normalized(C.crossProduct(W));
            const Vector F = normalized(W.crossProduct(d).crossProduct(W));
            // Rounding can push the dot product of two unit vectors slightly past 1, for which
            // acos gives NaN.
            const f32 cosine = std::clamp(G.dotProduct(F), -1.f, 1.f);
            const f32 theta = std::acos(cosine);
            // acos yields 0 to pi without a direction, and the cross product against W supplies
            // the sign. With W = (0,1,0) and G = (0,0,1), F = (1,0,0) gives plus a quarter turn
            // and F = (-1,0,0) minus a quarter turn.
            const f32 phi = G.crossProduct(F).dotProduct(W) >= 0.f ? theta : -theta;
            detail::writeAxisRotation(&R[0], W, phi);
            R.setDefinitelyIdentityMatrix(false);
        } else {
            Vector right, up;
            if (b.facing == 2) {
                // These elements are the camera's own right and up directions, so the billboard
                // lines up with the screen.
                right = Vector(V[0], V[4], V[8]);
                up = Vector(V[1], V[5], V[9]);
            } else {
                // The camera's up direction is generally not perpendicular to d. It serves to find
                // the sideways direction first, and up is then rebuilt from that and d, which
                // makes the three axes perpendicular.
                const Vector r = normalized(d.crossProduct(Vector(V[1], V[5], V[9])));
                right = -r;
                up = normalized(r.crossProduct(d));
            }
            const Matrix target = frame(right, up, d);
            const Vector B = normalized(U.crossProduct(C));
            // The inverse takes C, B and U to the X, Y and Z axes, and target takes those to
            // right, up and d. Together R turns the node's front U onto d. For a proper
            // perpendicular unit frame the determinant is 1.
            const f32 determinant = C.dotProduct(B.crossProduct(U));
            Matrix inverse(Matrix::EM4CONST_NOTHING);
            // Clears the uninitialised elements first. If the determinant is close to zero the
            // division is skipped and the 3x3 part stays zero.
            std::memset(&inverse[0], 0, 16 * sizeof(f32));
            inverse[15] = 1.f;
            if (std::fabs(determinant) > 1e-6f) {
                // The inverse of the frame with columns C, B, U: rows of the adjugate over the determinant.
                const Vector rows[3] = {B.crossProduct(U), U.crossProduct(C), C.crossProduct(B)};
                for (u32 k = 0; k < 3; ++k) {
                    inverse[k] = rows[k].X / determinant;
                    inverse[4 + k] = rows[k].Y / determinant;
                    inverse[8 + k] = rows[k].Z / determinant;
                }
            }
            inverse.setDefinitelyIdentityMatrix(false);
            R = compose(target, inverse);
        }
        Matrix T;
        T.setTranslation(o);
        T.setDefinitelyIdentityMatrix(false);
        // Read from right to left: the node's relative transform, the parent's turn and scale, the
        // billboard turn, and last the move to the parent's position.
        AbsoluteTransformation = compose(compose(compose(T, R), P), getRelativeTransformation());
        // This branch bypasses the base class update, so it has to do the bookkeeping itself:
        // announce the new transform, mark the cached box stale and clear the pending change
        // flags.
        Flags = (Flags | scene::ESNF_ABSOLUTE_CHANGED | scene::ESNF_BOX_STALE) &
                ~u32(scene::ESNF_RELATIVE_CHANGED | scene::ESNF_PARENT_CHANGED);
    }
    if (recursive)
        for (scene::ISceneNode* child : Children) child->updateAbsolutePosition(true);
}

const core::aabbox3d<f32>& CBillboardSceneNode::getTransformedBoundingBox() {
    // The transformed box is cached, and updateAbsolutePosition sets the stale flag that forces a
    // new one.
    if (!(Flags & scene::ESNF_BOX_STALE)) return TransformedBoundingBox;
    // Uses the parent's transform, so the billboard turn does not enter the box.
    TransformedBoundingBox = transformBox(Box, Parent ? Parent->getAbsoluteTransformation() : AbsoluteTransformation);
    Flags &= ~u32(scene::ESNF_BOX_STALE);
    return TransformedBoundingBox;
}

void CBillboardSceneNode::recalculateBoundingBox() {
    CSceneNode::recalculateBoundingBox();
    // The box becomes a cube around the origin, which does not depend on the current turn. Edges
    // (-1,0,0) and (3,4,0) have lengths 1 and 5, so it reaches from -5 to 5 on each axis.
    const f32 f = std::max(Box.MinEdge.getLength(), Box.MaxEdge.getLength());
    core::aabbox3d<f32> box(-f, -f, -f, f, f, f);
    const RecordView<SBillboard> billboard = m_node ? m_node.follow(&SNode::billboard) : RecordView<SBillboard>();
    if (billboard && billboard->kind == 2) {
        const f32* axis = billboard->axis;
        for (u32 k = 0; k < 3; ++k) {
            // A turn about a coordinate axis leaves coordinates along that axis unchanged, so the
            // tighter extent of the children can be kept there. The comparison is exact; any other
            // axis keeps the full cube.
            if (axis[k] == 1.f && axis[(k + 1) % 3] == 0.f && axis[(k + 2) % 3] == 0.f) {
                box.MinEdge[k] = Box.MinEdge[k];
                box.MaxEdge[k] = Box.MaxEdge[k];
            }
        }
    }
    Box = box;
}

// ---- camera ---------------------------------------------------------------------------------

CCameraSceneNode::CCameraSceneNode(const CColladaDatabase& database, const RecordView<SCamera>& camera)
    : scene::CCameraSceneNode(-1, Vector(0.f, 0.f, 0.f), Vector(0.f, 0.f, 100.f)), IObject(database),
      m_camera(camera) {
    // Without a record the camera keeps the position, target and lens values of the base class.
    if (!m_camera) return;
    setId(m_camera.text(&SCamera::id));
    if (const RecordView<SCollada> root = database.getRoot()) {
        switch (root->upAxis) {
        case 0: setUpVector(Vector(1.f, 0.f, 0.f)); break;
        case 1: setUpVector(Vector(0.f, 1.f, 0.f)); break;
        case 2: setUpVector(Vector(0.f, 0.f, 1.f)); break;
        default: break;
        }
    }
    const SCamera& c = *m_camera;
    if (c.projection != 0) {
        IsOrthogonal = true;
        setAspect(c.value2);
        // value1 is half the width and value2 the aspect ratio: 8 and 2 give a half height of 4.
        setOrthoHalfHeight(c.value1 / c.value2);
    } else {
        // value1 is a horizontal angle in degrees, while setFovy takes the vertical one in
        // radians. The conversion goes through the tangent of the half angle: 90 degrees with
        // value2 = 2 gives 2 * atan(0.5), about 0.927 radians or 53 degrees.
        setFovy(2.f * std::atan(std::tan(c.value1 * 0.017453292f * 0.5f) / c.value2));
    }
    setZNear(c.nearPlane);
    setZFar(c.farPlane);
}

// Gives back the reference held on the target node.
CCameraSceneNode::~CCameraSceneNode() { setTargetNode(nullptr); }

void CCameraSceneNode::setTargetNode(scene::ISceneNode* target) {
    // Grabs the new target before dropping the old one, so setting the same node again cannot
    // release its last reference in between.
    if (target) target->grab();
    if (m_target) m_target->drop();
    m_target = target;
}

bool CCameraSceneNode::onRegisterSceneNode() {
    if (m_target) {
        // The target is read anew on each registration, so the camera follows a moving node.
        setTarget(m_target->getAbsolutePosition());
        updateAbsolutePosition(false);
        const Vector angles = getTarget() - getAbsolutePosition();
        RelativeRotation.setFromEulerAngles(angles.X, angles.Y, angles.Z);
        RelativeRotation.normalize();
    } else {
        // Without a target node the camera looks along its own negative Z axis. The point 100
        // units ahead is carried to world space and set before the base class registers the
        // camera.
        Vector ahead(0.f, 0.f, -100.f);
        AbsoluteTransformation.transformVect(ahead);
        setTarget(ahead);
    }
    return scene::CCameraSceneNode::onRegisterSceneNode();
}

// ---- light ------------------------------------------------------------------------------------

CLightSceneNode::CLightSceneNode(const CColladaDatabase& database, const RecordView<SLight>& light)
    : scene::CLightSceneNode(), IObject(database), m_light(light) {
    if (!m_light) return;
    video::CLight& data = *getLight();
    const SLight& l = *m_light;
    // Brings colour components on a 0 to 255 scale to 0 to 1 and applies the intensity in the same
    // step: 255 with intensity 2 gives 2.0. Nothing is clamped here.
    const f32 factor = l.intensity / 255.f;
    const video::SColorf colour(l.color[0] * factor, l.color[1] * factor, l.color[2] * factor, l.color[3] * factor);
    data.SpecularColor = colour;
    // A spot light's block has two more values than the others. The sizes are checked before use,
    // so a missing block leaves the light's default attenuation and cone.
    const ListView<float> block = m_light.array(&SLight::parameters, l.kind == 2 ? 5 : 3);
    auto attenuation = [&] {
        if (block.size() >= 3)
            for (u32 k = 0; k < 3; ++k) data.Attenuation[k] = *block[k];
    };
    switch (l.kind) {
    case 0:
        data.Type = video::ELT_AMBIENT;
        data.AmbientColor = colour;
        // Also clears the specular colour that was set before the switch, so an ambient light adds
        // neither diffuse nor specular light.
        data.DiffuseColor = data.SpecularColor = video::SColorf(0.f, 0.f, 0.f, 0.f);
        break;
    case 1:
        data.Type = video::ELT_POINT;
        data.DiffuseColor = colour;
        attenuation();
        break;
    case 2:
        data.Type = video::ELT_SPOT;
        data.DiffuseColor = colour;
        attenuation();
        if (block.size() == 5) {
            // The cone values follow the three attenuation factors in the same block.
            data.OuterConeAngle = *block[3];
            data.Falloff = *block[4];
        }
        break;
    case 3:
        data.Type = video::ELT_DIRECTIONAL;
        data.DiffuseColor = colour;
        break;
    default:
        break;
    }
    getBoundingBox(); // the box and culling of the final type
}

const char* CLightSceneNode::getUID() const {
    const char* id = m_light ? m_light.text(&SLight::id) : nullptr;
    return id ? id : "";
}

} // namespace zorvex::collada
