// The collada animator base: binding tracks to their targets below the root,
// the overlap of target types, matching queries and the timing glue.
#include "zorvex/collada/ISceneNodeAnimator.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "zorvex/collada/CColladaSceneNode.h"
#include "zorvex/collada/CMorphingMesh.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/collada/CTimelineController.h"
#include "zorvex/collada/IAnimationTrackEx.h"
#include "zorvex/collada/IEventsManager.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CMaterial.h"

namespace zorvex::collada {

// The closing null ends the list, so a reader can walk it without knowing its length.
const char* const animationInterpolationNames[] = {"Default", "Step", "Linear", nullptr};

namespace {

// Types run from 0 to 109. A group range that reached further would index past the table, which a
// constant expression turns into a compile error.
constexpr std::int32_t kTypeCount = 110;

// Group of each target type whose members all drive one target (0: none).
constexpr std::array<std::uint8_t, kTypeCount> makeOverlapGroups() {
    // Types outside the ranges keep 0. Both ends of a range belong to it and groups count from 1:
    // type 7 lies in the second range and gets 2, type 14 lies in none and stays 0.
    std::array<std::uint8_t, kTypeCount> g{};
    const std::int32_t groups[][2] = {{1, 4},    {5, 9},     {10, 13},   {21, 25},
                                      {89, 93},  {94, 98},   {99, 103},  {105, 109}};
    std::uint8_t n = 0;
    for (const auto& range : groups) {
        ++n;
        for (std::int32_t t = range[0]; t <= range[1]; ++t) g[static_cast<std::size_t>(t)] = n;
    }
    return g;
}
constexpr std::array<std::uint8_t, kTypeCount> kOverlapGroups = makeOverlapGroups();

// A row gives the name a particle system is asked for and the lock that can keep the track off it,
// or kNoLock.
struct SParticleParameter {
    const char* name;
    int lock;
};

constexpr int kNoLock = -1;
constexpr int kSize = IParticleSystemParameters::EPL_SIZE_SCALE;
constexpr int kSpeed = IParticleSystemParameters::EPL_SPEED_SCALE;
constexpr int kSpin = IParticleSystemParameters::EPL_SPIN_SCALE;
constexpr int kMotion = IParticleSystemParameters::EPL_MOTION_RANDOM_SCALE;

// Types 28 to 88 in order.
constexpr SParticleParameter kParticleParameters[] = {
    {"BirthRate", kNoLock},          {"TargetSize", kNoLock},
    {"SizeVariation", kNoLock},      {"Speed", kNoLock},
    {"SpeedVariation", kNoLock},     {"Direction", kNoLock},
    {"DirectionVariation", kNoLock}, {"SpinTime", kNoLock},
    {"SpinVariation", kNoLock},      {"SpinPhase", kNoLock},
    {"SpinPhaseVariation", kNoLock}, {"SpinAxis", kNoLock},
    {"SpinAxisVariation", kNoLock},  {"AnimOffset", kNoLock},
    {"AnimOffsetVariation", kNoLock}, {"AnimLength", kNoLock},
    {"AnimLengthVariation", kNoLock}, {"AnimScaleMultiplier", kNoLock},
    {"AnimScaleMultiplierVariation", kNoLock}, // 46
    {"BirthRate", kNoLock},          {"BirthRateVariation", kNoLock},
    {"Life", kNoLock},               {"LifeVariation", kNoLock}, // 50
    {"TargetSize", kNoLock},         {"TargetSize", kNoLock},
    {"TargetSize", kNoLock},         {"TargetSize", kNoLock}, // 54
    {"SizeVariation", kNoLock},      {"SizeVariation", kNoLock},
    {"SizeVariation", kNoLock},      {"SizeVariation", kNoLock}, // 58
    {"SizeScale", kSize},            {"SizeScale", kSize},
    {"SizeScale", kSize},            {"SizeScale", kSize}, // 62
    {"Speed", kNoLock},              {"SpeedVariation", kNoLock},
    {"SpeedScale", kSpeed}, // 65
    {"Direction", kNoLock},          {"Direction", kNoLock},
    {"Direction", kNoLock},          {"Direction", kNoLock}, // 69
    {"DirectionVariation", kNoLock}, {"DirectionVariation", kNoLock},
    {"DirectionVariation", kNoLock}, {"DirectionVariation", kNoLock}, // 73
    {"RadiusLength", kNoLock},       {"Width", kNoLock},
    {"Height", kNoLock},             {"SpinPhase", kNoLock},
    {"SpinPhaseVariation", kNoLock}, {"SpinTime", kNoLock},
    {"SpinVariation", kNoLock},      {"SpinScale", kSpin}, // 81
    {"SpinPivotPoint", kNoLock},     {"SpinPivotPoint", kNoLock},
    {"SpinPivotPoint", kNoLock},     {"SpinPivotPoint", kNoLock}, // 85
    {"MotionRandom", kNoLock},       {"MotionRandomVariation", kNoLock},
    {"MotionRandomScale", kMotion}, // 88
};
// Rows are found by position alone, so a missing or extra one would shift those after it. This
// checks their number but not their order.
static_assert(std::size(kParticleParameters) == EATT_LAST_PARTICLE_PARAMETER - EATT_FIRST_PARTICLE_PARAMETER + 1);

const SParticleParameter* particleParameter(std::int32_t type) {
    if (type < EATT_FIRST_PARTICLE_PARAMETER || type > EATT_LAST_PARTICLE_PARAMETER) return nullptr;
    // Type 59 gives row 59 - 28 = 31, the first "SizeScale" row, with the lock kSize.
    return &kParticleParameters[type - EATT_FIRST_PARTICLE_PARAMETER];
}

// The weight of a morphing mesh's target, null beyond its targets.
f32* morphTargetWeight(IRootMorphingMesh& registered, u32 target) {
    // The cast goes through a pointer so that another kind of mesh gives null instead of an
    // exception. The result points into the mesh's own target and must not outlive it.
    auto* mesh = dynamic_cast<CMorphingMesh*>(&registered);
    if (!mesh || target >= mesh->getTargetCount()) return nullptr;
    return &const_cast<f32&>(mesh->getTarget(target).weight);
}

// bindTracks uses this to choose a scene node as the target, and onUnbind to know that the bound
// pointer is one. Both must agree, or a node's address would be compared with that of another kind
// of object.
bool isNodeTransformType(std::int32_t type) {
    return (type >= 1 && type <= 5) || (type >= 9 && type <= 13) || type == EATT_VISIBILITY;
}

} // namespace

bool animationTargetTypesOverlap(std::int32_t trackType, std::int32_t queryType) {
    // The range check comes first because both types index the group table.
    if (trackType < 0 || trackType >= kTypeCount || queryType < 0 || queryType >= kTypeCount) return false;
    if (trackType == queryType) return true;
    const std::uint8_t group = kOverlapGroups[static_cast<std::size_t>(trackType)];
    // Group 0 means no group, so two ungrouped types must not match through it. Types 22 and 25
    // share group 4 and overlap; 14 and 15 both have 0 and do not.
    return group != 0 && group == kOverlapGroups[static_cast<std::size_t>(queryType)];
}

const char* getParticleParameterName(std::int32_t targetType) {
    const SParticleParameter* p = particleParameter(targetType);
    return p ? p->name : nullptr;
}

int getParticleParameterLock(std::int32_t targetType) {
    const SParticleParameter* p = particleParameter(targetType);
    // The result is kNoLock both for a parameter without a lock and for a type that is no particle
    // parameter; getParticleParameterName tells the two apart.
    return p ? p->lock : kNoLock;
}

// ---- lifecycle -----------------------------------------------------------------------------

ISceneNodeAnimator::ISceneNodeAnimator() { core::emptyConstructionHook(this); }

ISceneNodeAnimator::~ISceneNodeAnimator() {
    core::emptyDestructionHook(this);
    // Gives back the reference that setEventsManager took.
    if (m_eventsManager) m_eventsManager->drop();
}

void ISceneNodeAnimator::setEventsManager(IEventsManager* manager) {
    // The new manager is grabbed before the old one is dropped. When both are the same object, the
    // other order could release its last reference before it is stored again.
    if (manager) manager->grab();
    if (m_eventsManager) m_eventsManager->drop();
    m_eventsManager = manager;
}

void ISceneNodeAnimator::setEventsCallback(AnimationEventCallback callback, void* userData) {
    // The pair is kept even without a manager; one that is set at this moment receives it at once.
    m_eventsCallback = callback;
    m_eventsCallbackData = userData;
    if (m_eventsManager) m_eventsManager->setEventsCallback(callback, userData);
}

// ---- timing --------------------------------------------------------------------------------

void ISceneNodeAnimator::updateTimeController(u32 timeMs) {
    scene::ITimelineController* timeline = getTimeController();
    if (!timeline) return;
    // The time is read on both sides of the update so that the events manager gets the interval
    // just played. The timeline moves on even when there is no manager to tell.
    const s32 before = timeline->getCurrentTime();
    timeline->update(static_cast<s32>(timeMs));
    const s32 after = timeline->getCurrentTime();
    if (!m_eventsManager) return;
    // A collada timeline reports its playing range; another controller its clip's.
    if (const auto* collada = dynamic_cast<const CTimelineController*>(timeline))
        m_eventsManager->onUpdate(before, after, collada->getRangeStart(), collada->getRangeEnd());
    else
        m_eventsManager->onUpdate(before, after, timeline->getCurrentClipStart(), timeline->getCurrentClipEnd());
}

// ---- binding -------------------------------------------------------------------------------

bool ISceneNodeAnimator::trackNamed(s32 index, const char* text) const {
    const char* name = getTrackTargetName(index);
    // A null on either side is no match, so a track without a name is never found by name.
    return name && text && std::strcmp(name, text) == 0;
}

// Looks up each track's target by name below the root, in a way chosen by the channel's type, and
// passes the pointer to bindTrack. A failed lookup passes null, so the track does not keep an
// earlier target.
void ISceneNodeAnimator::bindTracks() {
    if (!m_rootNode) return;
    const s32 count = getTrackCount();
    if (count <= 0) return;
    // This is null when the root is of another class. Node and root tracks can still bind then,
    // while light, morph, material and particle tracks get null.
    CRootSceneNode* root = dynamic_cast<CRootSceneNode*>(m_rootNode);
    for (s32 i = 0; i < count; ++i) {
        const char* name = getTrackTargetName(i);
        const SAnimationChannel* channel = getTrackChannel(i);
        const std::int32_t type = channel ? channel->targetType : 0;
        if (isNodeTransformType(type)) {
            scene::ISceneNode* node = m_rootNode->getSceneNodeFromUID(name);
            bindTrack(i, node, nullptr);
            // Only a node that was found gets the attachment; onUnbindAll takes it off again.
            if (node) node->addAttachment(this);
        } else if (type == EATT_ROOT) {
            bindTrack(i, m_rootNode, nullptr);
        } else if (type == EATT_LIGHT_COLOR) {
            CLightSceneNode* light = root ? root->findLight(name) : nullptr;
            // The track gets the light, not its scene node. onUnbind therefore cannot recognise it
            // by the node's address and has to go by name.
            bindTrack(i, light && light->getLight() ? light->getLight().get() : nullptr, nullptr);
        } else if (type == EATT_MORPH_WEIGHT) {
            // The channel's morph index k names the weight of target k + 1
            // (target 0 is the base).
            IRootMorphingMesh* mesh = root ? root->getMorphingMesh(name) : nullptr;
            // Only the low byte of subTarget counts: 0x0102 gives k = 2 and so target 3.
            bindTrack(i, mesh ? morphTargetWeight(*mesh, (channel->subTarget & 0xffu) + 1) : nullptr, nullptr);
        } else if (type == EATT_MATERIAL) {
            const boost::intrusive_ptr<video::CMaterial> material = root ? root->findMaterial(name) : nullptr;
            bindTrack(i, material.get(), nullptr);
        } else if (type >= EATT_MATERIAL_PARAMETER && type <= EATT_LAST_TEXTURE_TRANSFORM) {
            const boost::intrusive_ptr<video::CMaterial> material = root ? root->findMaterial(name) : nullptr;
            if (!material) {
                bindTrack(i, nullptr, nullptr);
                continue;
            }
            const char* parameter = getTrackParameterName(i);
            // Without a renderer there is nothing to look the parameter up in, and 0xffff stands
            // in for its ID. The info is a local that lives only until this branch ends.
            const animation_track::CMaterialApplicatorInfo info(
                parameter, material->getRenderer() ? material->getParameterID(parameter, 0) : 0xffffu);
            bindTrack(i, material.get(), &info);
        } else if (const char* parameter = getParticleParameterName(type)) {
            IRootParticleSystem* system = root ? root->findParticleSystem(name) : nullptr;
            // Casting a null system gives null again, so a missing system and one without
            // parameters take the same path.
            auto* parameters = dynamic_cast<IParticleSystemParameters*>(system);
            if (!parameters) {
                bindTrack(i, nullptr, nullptr);
                continue;
            }
            const int lock = getParticleParameterLock(type);
            // A locked parameter skips bindTrack altogether, so the track's current target stays
            // as it was.
            if (lock >= 0 && parameters->isParameterLocked(static_cast<IParticleSystemParameters::E_PARAMETER_LOCK>(lock)))
                continue;
            bindTrack(i, parameters->getParticleSystemParameter(parameter), nullptr);
        } else {
            bindTrack(i, nullptr, nullptr);
        }
    }
}

void ISceneNodeAnimator::onBind(scene::ISceneNode* node) {
    // Binding to the same root again does nothing, so repeated calls do not repeat the lookups.
    // The new root has to be stored before bindTracks, which reads it.
    if (node == m_rootNode) return;
    m_rootNode = node;
    if (getTrackCount() != 0) bindTracks();
}

// Clears the tracks that point at the node and those that carry its UID as their name, unless they
// are bound to a different scene node.
void ISceneNodeAnimator::onUnbind(scene::ISceneNode* node) {
    if (!node) return;
    const char* uid = node->getUID();
    const s32 count = getTrackCount();
    for (s32 i = 0; i < count; ++i) {
        // The node may be freed: nothing stays bound to it. A track bound to
        // another scene node is not this node's to unbind.
        const void* bound = getTrackTarget(i);
        const SAnimationChannel* channel = getTrackChannel(i);
        // Comparing addresses tells nodes apart only where the target is a scene node. A light or
        // material track holds some other object's address, and an unbound one holds null, so for
        // these the name decides.
        const bool onOtherNode = bound && bound != static_cast<const void*>(node) && channel &&
                                 (isNodeTransformType(channel->targetType) || channel->targetType == EATT_ROOT);
        if (bound == static_cast<const void*>(node) || (!onOtherNode && trackNamed(i, uid)))
            bindTrack(i, nullptr, nullptr);
    }
    // A root that no longer holds the animator is forgotten: it may be
    // freed, and a later root at its address must bind afresh.
    if (node == m_rootNode) {
        // While the node still lists this animator it remains the root, although its tracks were
        // just unbound.
        const scene::ISceneNode::AnimatorList& held = node->getAnimators();
        if (std::find(held.begin(), held.end(), this) == held.end()) m_rootNode = nullptr;
    }
}

void ISceneNodeAnimator::onUnbindAll() {
    if (!m_rootNode) return;
    const s32 count = getTrackCount();
    for (s32 i = 0; i < count; ++i) {
        // The name is looked up whatever the track's type, and where it belongs to no node there
        // is just no attachment to remove. The lookup goes through the root, so the root must
        // still be alive here.
        if (scene::ISceneNode* node = m_rootNode->getSceneNodeFromUID(getTrackTargetName(i)))
            node->removeAttachment(this);
        bindTrack(i, nullptr, nullptr);
    }
    // Cleared last because the loop needs it. Once it is null, onBind with the same root binds
    // afresh.
    m_rootNode = nullptr;
}

// Unbinds every track of that name, unlike bindTrackByTargetName, which stops at the first. A null
// name matches none.
void ISceneNodeAnimator::unbindTracksByTargetName(const char* name) {
    const s32 count = getTrackCount();
    for (s32 i = 0; i < count; ++i)
        if (trackNamed(i, name)) bindTrack(i, nullptr, nullptr);
}

void ISceneNodeAnimator::bindTrackByTargetName(const char* name, void* target) {
    const s32 count = getTrackCount();
    for (s32 i = 0; i < count; ++i) {
        if (!trackNamed(i, name)) continue;
        bindTrack(i, target, nullptr);
        return;
    }
}

// ---- matching ------------------------------------------------------------------------------

bool ISceneNodeAnimator::matches(s32 index, const SAnimationTarget& query) const {
    if (!trackNamed(index, query.targetName)) return false;
    const SAnimationChannel* channel = getTrackChannel(index);
    if (!channel) return false;
    // The name alone does not separate the weights of one mesh, so the low byte of the index does:
    // subTarget 0x0102 matches index 2.
    if (query.targetType == EATT_MORPH_WEIGHT) return (channel->subTarget & 0xff) == (query.targetIndex & 0xff);
    // A query need not name the exact type: one for type 1 also finds a track of type 4, as both
    // drive the same target.
    return animationTargetTypesOverlap(channel->targetType, query.targetType);
}

bool ISceneNodeAnimator::isAnimating(const SAnimationTarget& query) const {
    const s32 count = getTrackCount();
    for (s32 i = 0; i < count; ++i)
        if (matches(i, query)) return true;
    return false;
}

// Binds only the first match. The result tells that a track was found, not that the target was
// non-null; a null target unbinds that track.
bool ISceneNodeAnimator::bindMatchingTrack(const SAnimationTarget& query, void* target) {
    const s32 count = getTrackCount();
    for (s32 i = 0; i < count; ++i) {
        if (!matches(i, query)) continue;
        bindTrack(i, target, nullptr);
        return true;
    }
    return false;
}

} // namespace zorvex::collada
