/*
 * Keeps one placed object's node, animator, box and parameters together, from Attach to the
 * destructor. Both play calls store the clip index and loop flag in the record and pass the
 * playing on to AnimatedObject. Bounds are gathered on request by walking the node tree with the
 * member stack. The typed parameter getters all go through GetParam, so its range check covers
 * them too.
 */
#include "objects/LevelObjectInstance.h"

#include <limits>

#include "objects/LevelObjectParam.h"
#include "world/AnimationEvents.h"
#include "zorvex/collada/ISceneNodeAnimator.h"
#include "zorvex/scene/ITimelineController.h"
#include "zorvex/scene/ISceneNode.h"

namespace {

// The corners are inverted so that the first box added replaces both: adding 2 to 5 on an axis
// gives min(big, 2) = 2 and max(-big, 5) = 5.
void MakeEmpty(zorvex::core::aabbox3d<float>& box) {
    const float big = std::numeric_limits<float>::max();
    box.MinEdge.set(big, big, big);
    box.MaxEdge.set(-big, -big, -big);
}

void AddBox(zorvex::core::aabbox3d<float>& box, const zorvex::core::aabbox3d<float>& other) {
    box.MinEdge.set(std::min(box.MinEdge.X, other.MinEdge.X), std::min(box.MinEdge.Y, other.MinEdge.Y),
                    std::min(box.MinEdge.Z, other.MinEdge.Z));
    box.MaxEdge.set(std::max(box.MaxEdge.X, other.MaxEdge.X), std::max(box.MaxEdge.Y, other.MaxEdge.Y),
                    std::max(box.MaxEdge.Z, other.MaxEdge.Z));
}

} // namespace

LevelObjectInstance::LevelObjectInstance()
    : m_vScale(0.0f, 0.0f, 0.0f), m_box(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f) {
    MakeEmpty(m_box);
}

LevelObjectInstance::~LevelObjectInstance() {
    for (auto it = m_params.rbegin(); it != m_params.rend(); ++it) delete *it;
    m_params.clear();
    m_sModel.clear();
    if (m_pNode) {
        if (m_pAnim) {
            // The node still holds its own reference until it lets it go.
            m_pAnim->drop();
            m_pNode->removeAnimator(m_pAnim);
            m_pAnim = nullptr;
        }
        m_pNode->remove();
        m_pNode = nullptr;
    }
}

// The old pointers are overwritten without being released, so this expects a record that holds no
// node or animator yet.
void LevelObjectInstance::Attach(zorvex::scene::ISceneNode* node, zorvex::collada::ISceneNodeAnimator* animation,
                                 int respawnDelay, int sound, bool hasNode) {
    m_pNode = node;
    m_pAnim = animation;
    m_nRespawnDelay = respawnDelay;
    m_nSoundId = sound;
    m_bNodeBacked = hasNode ? 1 : 0;
    if (node) node->setVisible(false);
}

void LevelObjectInstance::SetVisible(bool value) {
    m_bCulled = value ? 0 : 1;
    m_bShown = value ? 1 : 0;
    if (m_pNode) m_pNode->setVisible(value);
}

bool LevelObjectInstance::PlayAnimation(const char* name, bool loop) {
    if (!m_pAnim) return false;
    // A null name leaves the stored index, loop flag and end mark as they were, but is still
    // passed on below.
    if (name) {
        m_bAnimEndSeen = 0;
        zorvex::scene::ITimelineController* controller = m_pAnim->getTimeController();
        // Without a time controller the index becomes -1, while the clip is still asked for by
        // name.
        m_nAnimIndex = controller ? controller->getClipIndex(name) : -1;
        m_bLoop = loop ? 1 : 0;
    }
    return AnimatedObject::PlayAnimation(m_pAnim, name, loop);
}

bool LevelObjectInstance::PlayAnimationIndex(int index, bool loop) {
    m_bAnimEndSeen = 0;
    m_nAnimIndex = index;
    m_bLoop = loop ? 1 : 0;
    return m_pAnim && AnimatedObject::PlayAnimationByIndex(m_pAnim, index, loop);
}

bool LevelObjectInstance::IsAnimationFinished() const {
    return !m_pAnim || AnimatedObject::IsAnimationFinished(m_pAnim);
}

void LevelObjectInstance::ComputeBounds() {
    MakeEmpty(m_box);
    // The stack is a member reused between calls, so it is emptied before the root goes in.
    m_nodeStack.Empty();
    if (m_pNode) m_nodeStack.Append(m_pNode);
    while (m_nodeStack.GetCount() > 0) {
        zorvex::scene::ISceneNode* node = m_nodeStack.StackTop();
        m_nodeStack.StackPop();
        // Only nodes without children add their box; an inner node's own box is ignored. The order
        // of the walk does not matter to a union.
        if (node->getChildren().empty())
            AddBox(m_box, node->getTransformedBoundingBox());
        else
            for (zorvex::scene::ISceneNode* child : node->getChildren()) m_nodeStack.Append(child);
    }
    // Valid means computed, not filled: without a node the box is still inverted, with its minimum
    // above its maximum.
    m_bBoxValid = 1;
}

const LevelObjectParam* LevelObjectInstance::GetParam(int k) const {
    // Object types answer -1 for a setting they do not have, and that lands here as null. With
    // three parameters, 0 to 2 are accepted.
    if (k < 0 || k >= static_cast<int>(m_params.size())) return nullptr;
    return m_params[static_cast<std::size_t>(k)];
}

bool LevelObjectInstance::GetParamFlag(int k) const {
    const LevelObjectParam* param = GetParam(k);
    return param && param->AsFlag();
}

int LevelObjectInstance::GetParamInt(int k) const {
    const LevelObjectParam* param = GetParam(k);
    // A result of -1 can mean an absent parameter, a text, or a stored -1; callers cannot tell
    // them apart.
    return param ? param->AsInt() : -1;
}

const char* LevelObjectInstance::GetParamText(int k) const {
    const LevelObjectParam* param = GetParam(k);
    return param ? param->AsText() : nullptr;
}
