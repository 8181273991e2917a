/*
 * Gives access to one loaded resource file through a counted handle: it looks up records by index,
 * id or name, finds animations and default values for a target, and builds scene nodes, materials
 * and images. The constructors end in acquire, which takes a reference to the file, and release
 * gives it back and may unload the file. Lookups start at getRoot, which is an empty view when the
 * handle has no file. The construct methods reduce an index or id to a record and pass that to the
 * handle's factory. A CImage carries a handle of its own, so the file stays counted while the
 * image exists.
 */
#include "zorvex/collada/CColladaDatabase.h"

#include <cstring>
#include <strings.h>

#include "zorvex/collada/CAnimationStreamingManager.h"
#include "zorvex/collada/CColladaFactory.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/core/log.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/EVideoEnums.h"

namespace zorvex::collada {

namespace {

// Per shader value type: bit t set when setting type t may be written to it.
constexpr std::uint32_t kAcceptedSettingTypes[video::ESPVT_COUNT] = {
    0x0,     0x1f,   0xe,    0xc,    0x8,    0xf1,   0xe0,    0xc0,    0x18080, 0x100,
    0x200,   0x400,  0x800,  0x1000, 0x2000, 0x4000, 0x180cc, 0x180cc, 0xa0000};

// The id a url names: the url without its first character ('#').
const char* idOfUrl(const char* url) { return url && *url ? url + 1 : url; }

// Negative indices must be caught before the cast, since -1 would turn into 4294967295. An index
// past the end is left to the list's own operator.
template <class T>
RecordView<T> at(const ListView<T>& list, std::int32_t i) {
    return i < 0 ? RecordView<T>() : list[static_cast<std::uint32_t>(i)];
}

// Whether a channel type belongs to the requested target type's group.
bool channelMatches(std::int32_t wanted, std::int32_t channelType, std::uint32_t channelSub, std::uint32_t subIndex) {
    // Types 1 to 4 stand for one another: a search for 1 also accepts a channel of type 3, and the
    // sub-index is ignored. The same holds for the two groups below.
    if (wanted >= 1 && wanted <= 4) return channelType >= 1 && channelType <= 4;
    // Only 5 and 9 are paired; 6, 7 and 8 fall through to the exact comparison at the end.
    if (wanted == 5 || wanted == 9) return channelType == 5 || channelType == 9;
    // 256 is accepted only as a wanted type and means any of 105 to 109.
    if ((wanted >= 105 && wanted <= 109) || wanted == 256) return channelType >= 105 && channelType <= 109;
    // Only the low byte of the sub-target counts, so 0x0102 and 0x02 are equal here.
    return channelType == wanted && (channelSub & 0xFFu) == (subIndex & 0xFFu);
}

} // namespace

// The position in the table is the type number, and the same number is the bit position in
// kAcceptedSettingTypes, so the order of the two must change together.
const char* getEffectParameterTypeName(std::int32_t type) {
    static const char* const names[21] = {"int",      "int2",     "int3",      "int4",        "float",
                                          "float2",   "float3",   "float4",    "float2x2",    "float3x3",
                                          "float4x4", "sampler2D", "sampler3D", "samplerCube", "samplerRect",
                                          "color",    "colorf",   "light",     "surface",     "url",
                                          "technique"};
    return type >= 0 && type < 21 ? names[type] : "unknown";
}

// Value type 1 has the mask 0x1f, so setting types 0 to 4 pass, while type 5 shifts every set bit
// out and fails. The range test comes first because it guards both the table index and the shift
// count.
bool isEffectParameterTypeCompatible(std::int32_t type, std::uint8_t valueType) {
    if (type < 0 || type > 20 || valueType >= video::ESPVT_COUNT) return false;
    return (kAcceptedSettingTypes[valueType] >> type) & 1u;
}

// ---- handle ------------------------------------------------------------------

// Handles count and unload their file under the loading lock, so that a
// second loading thread never sees a count or the auto-unload flag halfway.
void CColladaDatabase::acquire(CResFile* file, CColladaFactory* factory) {
    // Overwrites m_resFile without dropping it, so this is for constructors only, where no file is
    // held yet. A null factory is replaced by the default one, and a null file gives an empty
    // handle.
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    m_factory = factory ? factory : &getDefaultFactory();
    m_resFile = file;
    if (m_resFile) m_resFile->grab();
}

CColladaDatabase::CColladaDatabase(const char* fileName, CColladaFactory* factory) {
    // The lock covers the lookup and the grab together. Otherwise another thread's release could
    // unload the file after it was found and before it was counted. acquire locks again, which the
    // recursive mutex allows.
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    CResFileManager* manager = CResFileManager::getInstance();
    acquire(manager && fileName ? manager->get(fileName) : nullptr, factory);
}

// The name is looked up relative to the file of the other handle. The factory is not inherited
// from that handle: a null one gives the default.
CColladaDatabase::CColladaDatabase(const CColladaDatabase& other, const char* fileName, CColladaFactory* factory) {
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    CResFileManager* manager = CResFileManager::getInstance();
    acquire(manager && fileName ? manager->getRelative(other.m_resFile, fileName, true) : nullptr, factory);
}

CColladaDatabase::CColladaDatabase(io::IReadFile* file, bool keepInMemory, CColladaFactory* factory) {
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    CResFileManager* manager = CResFileManager::getInstance();
    // A missing manager or a null file leaves the handle empty rather than failing, so callers
    // have to check for a file.
    acquire(manager && file ? manager->get(file, keepInMemory) : nullptr, factory);
}

CColladaDatabase::CColladaDatabase(io::IReadFile* file, CColladaFactory* factory)
    : CColladaDatabase(file, false, factory) {}

// Adds a reference of its own; the caller keeps the one it had.
CColladaDatabase::CColladaDatabase(CResFile* file, CColladaFactory* factory) { acquire(file, factory); }

CColladaDatabase::CColladaDatabase(const CColladaDatabase& other) { acquire(other.m_resFile, other.m_factory); }

CColladaDatabase& CColladaDatabase::operator=(const CColladaDatabase& other) {
    if (this != &other) {
        std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
        CResFile* file = other.m_resFile;
        // The new file is grabbed before the old one is released. If both handles share one file,
        // releasing first could bring its count down to the point where it is unloaded.
        if (file) file->grab();
        release();
        m_resFile = file;
        m_factory = other.m_factory;
    }
    return *this;
}

// Can be called repeatedly: the member is cleared at the start, so a second call finds no file and
// returns. The factory pointer is kept.
void CColladaDatabase::release() {
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    CResFile* file = m_resFile;
    m_resFile = nullptr;
    if (!file || file->getReferenceCount() == 0) return;
    // The name is copied while the file is certain to exist, because drop may destroy the file and
    // unload needs the name afterwards.
    const core::stringc name = file->getName();
    // When drop returns true the file must not be touched again, so nothing below may run.
    if (file->drop()) return;
    CResFileManager* manager = CResFileManager::getInstance();
    // A count of 1 is taken to mean that no handle is left and only the manager still holds the
    // file. With auto-unload off, the file stays loaded for the next handle.
    if (manager && manager->getAutoUnload() && file->getReferenceCount() == 1) {
        // The file goes: its cached animation segments first.
        if (CAnimationStreamingManager* streaming = CAnimationStreamingManager::getInstance())
            streaming->removeDatabase(file);
        manager->unload(name.c_str(), false);
    }
}

// Every lookup goes through here, which is why most of them need no test of m_resFile.
RecordView<SCollada> CColladaDatabase::getRoot() const { return m_resFile ? m_resFile->getRoot() : RecordView<SCollada>(); }
const char* CColladaDatabase::getFileName() const { return m_resFile ? m_resFile->getName().c_str() : nullptr; }
const char* CColladaDatabase::getVersion() const { return getRoot().text(&SCollada::version); }

// One use defines a pair of lookups over one list of the root record: by index through at, and by
// id through findById. The uses give both the same name, so the argument type selects the
// overload.
#define ZORVEX_DATABASE_LOOKUPS(Type, byIndex, byId, member)                                                        \
    RecordView<Type> CColladaDatabase::byIndex(std::int32_t i) const { return at(getRoot().list(&SCollada::member), i); } \
    RecordView<Type> CColladaDatabase::byId(const char* id) const { return findById(getRoot().list(&SCollada::member), id); }

ZORVEX_DATABASE_LOOKUPS(SAnimation, getAnimation, getAnimation, animations)
ZORVEX_DATABASE_LOOKUPS(SCamera, getCamera, getCamera, cameras)
ZORVEX_DATABASE_LOOKUPS(SLight, getLight, getLight, lights)
ZORVEX_DATABASE_LOOKUPS(SImage, getImage, getImage, images)
ZORVEX_DATABASE_LOOKUPS(SEffect, getEffect, getEffect, effects)
ZORVEX_DATABASE_LOOKUPS(SMaterial, getMaterial, getMaterial, materials)
ZORVEX_DATABASE_LOOKUPS(SGeometry, getGeometry, getGeometry, geometries)
ZORVEX_DATABASE_LOOKUPS(SController, getController, getController, controllers)
ZORVEX_DATABASE_LOOKUPS(SEmitter, getEmitter, getEmitter, emitters)
ZORVEX_DATABASE_LOOKUPS(SParticleSystem, getParticleSystem, getParticleSystem, particleSystems)
ZORVEX_DATABASE_LOOKUPS(SForce, getForce, getForce, forces)
ZORVEX_DATABASE_LOOKUPS(SCorona, getCorona, getCorona, coronas)
ZORVEX_DATABASE_LOOKUPS(SVisualScene, getVisualScene, getVisualScene, visualScenes)
#undef ZORVEX_DATABASE_LOOKUPS

RecordView<SAnimationClip> CColladaDatabase::getAnimationClip(std::int32_t i) const {
    return at(getRoot().list(&SCollada::clips), i);
}

// Clips are matched by name, with case, and the first match wins. Clips without a name are passed
// over.
RecordView<SAnimationClip> CColladaDatabase::getAnimationClipByName(const char* name) const {
    const ListView<SAnimationClip> clips = getRoot().list(&SCollada::clips);
    if (!name) return {};
    for (RecordView<SAnimationClip> clip : clips) {
        const char* clipName = clip.text(&SAnimationClip::name);
        if (clipName && std::strcmp(clipName, name) == 0) return clip;
    }
    return {};
}

// The literal 0 is an int and so selects the index overload, not the one that takes an id.
RecordView<SVisualScene> CColladaDatabase::getVisualScene() const { return getVisualScene(0); }

ListView<SAnimationClip> CColladaDatabase::getAnimationClips() const { return getRoot().list(&SCollada::clips); }
ListView<SInstance> CColladaDatabase::getSceneInstances() const { return getRoot().list(&SCollada::sceneInstances); }

// The ranges include their start and exclude their end. With segments 0 to 1000 and 1000 to 2000,
// time 1000 gives the second one. A time that no segment covers gives the last one, whether it
// lies after the end, before the start or in a gap. Only a file without segments gives an empty
// view.
RecordView<SAnimationSegment> CColladaDatabase::getAnimationSegment(std::int32_t timeMs) const {
    const ListView<SAnimationSegment> segments =
        ListView<SAnimationSegment>::at(getRoot().follow(&SCollada::segments).address());
    if (segments.empty()) return {};
    for (RecordView<SAnimationSegment> segment : segments)
        if (segment->start <= timeMs && timeMs < segment->end) return segment;
    return segments[segments.size() - 1];
}

// Puts the binding at the head of a linked list whose links are kept by the file, so all handles
// of that file see the same list, and this method can be const. A binding may be added only once:
// adding the current head again would make it its own successor, and a walk would not end.
void CColladaDatabase::addMaterialBinding(const RecordView<SMaterialBinding>& binding) const {
    const RecordView<SCollada> root = getRoot();
    if (!root || !binding) return;
    const SRecordAddress head = root.field(&SCollada::runtimeBindings);
    // The new binding must take over the old head before the head is replaced, or the rest of the
    // list would be lost.
    m_resFile->setLink(binding.field(&SMaterialBinding::runtimeNext), m_resFile->getLink(head));
    m_resFile->setLink(head, binding.address());
}

// Starts the walk that getNextMaterialBinding continues. The binding added last comes first.
RecordView<SMaterialBinding> CColladaDatabase::getFirstMaterialBinding() const {
    const RecordView<SCollada> root = getRoot();
    return root ? m_resFile->getLinked<SMaterialBinding>(root.field(&SCollada::runtimeBindings))
                : RecordView<SMaterialBinding>();
}

// An empty binding gives an empty view, so a loop may pass in its last result without a test.
RecordView<SMaterialBinding> CColladaDatabase::getNextMaterialBinding(const RecordView<SMaterialBinding>& binding) const {
    return m_resFile && binding ? m_resFile->getLinked<SMaterialBinding>(binding.field(&SMaterialBinding::runtimeNext))
                                : RecordView<SMaterialBinding>();
}

// ---- searches ------------------------------------------------------------------

SRecordAddress CColladaDatabase::findRecord(const char* id, std::uint32_t& mask) const {
    // The mask works both ways. On entry its bits say which lists to search; on success it is
    // reduced to the bit of the list that held the record, which tells the caller the record's
    // type. Without a match it stays as it was.
    const RecordView<SCollada> root = getRoot();
    if (!root || !id) return {};
    const char* wanted = id;
    // Generic because each list has its own record type. Only the address is returned, the one
    // form common to them all, and the member says which field is compared, which for clips is the
    // name.
    auto byId = [&](const auto& list, auto member) -> SRecordAddress {
        for (const auto& record : list) {
            const char* recordId = record.text(member);
            if (recordId && std::strcmp(recordId, wanted) == 0) return record.address();
        }
        return {};
    };
    // Walks the lists from the lowest bit up, so an id found in two requested lists resolves to
    // the lower bit. EL_VISUAL_SCENES ends the loop; a list with a higher bit would not be
    // reached.
    for (std::uint32_t bit = 1; bit <= EL_VISUAL_SCENES; bit <<= 1) {
        if (!(mask & bit)) continue;
        SRecordAddress found;
        switch (bit) {
        case EL_ANIMATIONS: found = byId(root.list(&SCollada::animations), &SAnimation::id); break;
        case EL_CLIPS: found = byId(root.list(&SCollada::clips), &SAnimationClip::name); break;
        case EL_IMAGES: found = byId(root.list(&SCollada::images), &SImage::id); break;
        case EL_EFFECTS: found = byId(root.list(&SCollada::effects), &SEffect::id); break;
        case EL_MATERIALS: found = byId(root.list(&SCollada::materials), &SMaterial::id); break;
        case EL_GEOMETRIES: found = byId(root.list(&SCollada::geometries), &SGeometry::id); break;
        case EL_CONTROLLERS: found = byId(root.list(&SCollada::controllers), &SController::id); break;
        case EL_VISUAL_SCENES: found = byId(root.list(&SCollada::visualScenes), &SVisualScene::id); break;
        }
        if (found) {
            mask = bit;
            return found;
        }
    }
    return {};
}

// Searches the first visual scene only, depth first: a node is compared before its children, and
// its whole subtree before the next sibling. With duplicate ids the first in that order wins.
RecordView<SNode> CColladaDatabase::findNode(const char* id) const {
    const RecordView<SVisualScene> scene = getVisualScene(0);
    if (!scene || !id) return {};
    const char* wanted = id;
    // Child lists of a damaged file may lead back up: the walk is bounded by
    // the number of node records the image can hold.
    std::size_t budget = m_resFile->getImage().mainSize / sizeof(SNode) + 1;
    // Chunks add to the bound as well; without them a scene whose nodes lie there could use up the
    // budget before its end.
    for (const res::SResourceChunk& chunk : m_resFile->getImage().chunks) budget += chunk.size / sizeof(SNode);
    // A struct instead of a lambda, so that visit can call itself by name. The budget is a member
    // and is therefore shared by all levels of the recursion, not renewed for each branch.
    struct Walk {
        const char* wanted;
        std::size_t budget;
        RecordView<SNode> visit(const ListView<SNode>& nodes, int depth) {
            // The budget limits the number of nodes but not the depth: a long chain could still
            // exhaust the stack. Nodes more than 1024 levels below the top are not found.
            if (depth > 1024) return {};
            for (RecordView<SNode> node : nodes) {
                // Once the budget is gone, the callers further up stop here too at their next
                // node, so the whole search ends with an empty view.
                if (budget == 0) return {};
                --budget;
                const char* nodeId = node.text(&SNode::id);
                if (nodeId && std::strcmp(nodeId, wanted) == 0) return node;
                // An empty result is false, and the loop goes on with the next sibling.
                if (RecordView<SNode> found = visit(node.list(&SNode::children), depth + 1)) return found;
            }
            return {};
        }
    } walk{wanted, budget};
    return walk.visit(scene.list(&SVisualScene::nodes), 0);
}

RecordView<SAnimation> CColladaDatabase::findAnimation(const char* targetId, std::int32_t targetType,
                                                       std::uint32_t subIndex) const {
    // Only the first channel record of an animation is looked at, and the first animation that
    // fits is returned. The numeric test comes before the string comparison, so most strings need
    // not be read.
    if (!targetId) return {};
    for (RecordView<SAnimation> animation : getRoot().list(&SCollada::animations)) {
        const RecordView<SAnimationChannel> channel = animation.follow(&SAnimation::channel);
        if (!channel || !channelMatches(targetType, channel->targetType, channel->subTarget, subIndex)) continue;
        const char* channelTarget = channel.text(&SAnimationChannel::targetId);
        if (channelTarget && std::strcmp(channelTarget, targetId) == 0) return animation;
    }
    return {};
}

// Only the channel's target id, type and sub-target are used, so the channel may come from another
// file, and the result is this file's animation for the same target.
RecordView<SAnimation> CColladaDatabase::findAnimation(const RecordView<SAnimationChannel>& channel) const {
    if (!channel) return {};
    return findAnimation(channel.text(&SAnimationChannel::targetId), channel->targetType, channel->subTarget);
}

// Finds this file's counterpart of an animation. If given an animation of this same file, it may
// return an earlier one with a matching channel.
RecordView<SAnimation> CColladaDatabase::findAnimation(const RecordView<SAnimation>& animation) const {
    return animation ? findAnimation(animation.follow(&SAnimation::channel)) : RecordView<SAnimation>();
}

// Differs from the numeric overload in two ways: the type must be equal, without the groups of
// channelMatches, and the sub-target field is read as text instead of as a number.
RecordView<SAnimation> CColladaDatabase::findAnimation(const char* targetId, std::int32_t targetType,
                                                       const char* subTarget) const {
    if (!targetId || !subTarget) return {};
    for (RecordView<SAnimation> animation : getRoot().list(&SCollada::animations)) {
        const RecordView<SAnimationChannel> channel = animation.follow(&SAnimation::channel);
        if (!channel || channel->targetType != targetType) continue;
        const char* channelTarget = channel.text(&SAnimationChannel::targetId);
        const char* channelSub = textAt(channel.field(&SAnimationChannel::subTarget));
        // The target id is compared with case, the sub-target without, so "Diffuse" and "diffuse"
        // name the same sub-target.
        if (channelTarget && channelSub && std::strcmp(channelTarget, targetId) == 0 &&
            strcasecmp(channelSub, subTarget) == 0)
            return animation;
    }
    return {};
}

// Ignores the type, so for a target with several animations this gives whichever comes first in
// the file.
RecordView<SAnimation> CColladaDatabase::findAnimationByTarget(const char* target) const {
    if (!target) return {};
    for (RecordView<SAnimation> animation : getRoot().list(&SCollada::animations)) {
        const char* channelTarget = animation.follow(&SAnimation::channel).text(&SAnimationChannel::targetId);
        if (channelTarget && std::strcmp(channelTarget, target) == 0) return animation;
    }
    return {};
}

// ---- default values ---------------------------------------------------------------

const void* CColladaDatabase::getTargetDefaultValue(const char* targetId, std::int32_t targetType,
                                                    std::uint32_t subTarget) const {
    // Returns a pointer into the loaded records and not a copy, so it must not be used once the
    // file is unloaded. It carries no type: the caller has to know from targetType what lies
    // there.
    if (!targetId || !m_resFile) return nullptr;
    // The offsets are bytes from the start of the node record, so they must be changed along with
    // the layout of SNode. An id that is not in the first visual scene gives null.
    auto nodeField = [&](std::uint32_t offset) -> const void* {
        const RecordView<SNode> node = findNode(targetId);
        return node ? reinterpret_cast<const std::uint8_t*>(node.get()) + offset : nullptr;
    };
    // Types 1 to 4 all give the start of the same value. A caller that wants the component of type
    // 3, say, has to step to it itself.
    if (targetType >= 1 && targetType <= 4) return nodeField(0x0c);
    if (targetType >= 5 && targetType <= 9) return nodeField(0x18);
    // Types 11, 12 and 13, unlike 2 to 4, point at their own component, four bytes apart. The
    // whole value and its first component begin at the same address, so 10 and 11 share a line.
    if (targetType == 10 || targetType == 11) return nodeField(0x28);
    if (targetType == 12) return nodeField(0x2c);
    if (targetType == 13) return nodeField(0x30);
    if (targetType == 20) return nodeField(0x34);
    if (targetType == 14) {
        const RecordView<SController> controller = getController(targetId);
        // The controller's data slot is read as a morph record, so the target id has to name a
        // morph controller.
        const RecordView<SMorph> morph = controller ? RecordView<SMorph>(followSlot(controller.field(&SController::data)))
                                                    : RecordView<SMorph>();
        if (!morph) return nullptr;
        // One weight per morph target.
        const std::uint32_t index = subTarget & 0xFFu;
        // The number of morph targets limits the index, since the weights are reached through a
        // bare slot and their list is given its length here.
        if (index >= morph.list(&SMorph::targets).size()) return nullptr;
        // The view is made just long enough to reach the wanted weight: sub-target 0x0103 gives
        // index 3 and a length of 4.
        const ListView<float> weights(followSlot(morph.field(&SMorph::weights)), std::int32_t(index + 1));
        return weights.size() > index ? weights[index].get() : nullptr;
    }
    if (targetType == 16) {
        const RecordView<SLight> light = getLight(targetId);
        return light ? reinterpret_cast<const std::uint8_t*>(light.get()) + 0x0c : nullptr;
    }
    if (targetType == 104) {
        const RecordView<SMaterial> material = getMaterial(targetId);
        if (!material) {
            core::logf(ELL_WARNING, "Material \"%s\" not found.", targetId);
            return nullptr;
        }
        for (RecordView<SParameter> setting : material.list(&SMaterial::settings))
            if (std::uint32_t(setting->word04) == subTarget)
                core::logText("TODO - SetParam Default Values", ELL_INFORMATION);
    }
    return nullptr;
}

// Takes the three search values from the channel, so the lookup is made in this file even if the
// channel belongs to another.
const void* CColladaDatabase::getTargetDefaultValue(const RecordView<SAnimationChannel>& channel) const {
    if (!channel) return nullptr;
    return getTargetDefaultValue(channel.text(&SAnimationChannel::targetId), channel->targetType, channel->subTarget);
}

// Uses the animation's first channel record, the same one the animation searches compare.
const void* CColladaDatabase::getTargetDefaultValue(const RecordView<SAnimation>& animation) const {
    return animation ? getTargetDefaultValue(animation.follow(&SAnimation::channel)) : nullptr;
}

// ---- construction -------------------------------------------------------------------

boost::intrusive_ptr<video::CMaterialRenderer> CColladaDatabase::constructEffect(video::IVideoDriver* driver,
                                                                                 const RecordView<SEffect>& effect,
                                                                                 CRootSceneNode* root) const {
    // An empty effect is not refused here, unlike an empty material: the factory is still called,
    // with an empty id. An unknown id or index given to the overloads below therefore reaches the
    // factory too.
    if (!m_factory) return nullptr;
    const char* id = effect ? effect.text(&SEffect::id) : nullptr;
    return m_factory->getMaterialRenderer(*this, driver, effect, id ? id : "", getFileName(), root);
}

boost::intrusive_ptr<video::CMaterialRenderer> CColladaDatabase::constructEffect(video::IVideoDriver* driver,
                                                                                 std::int32_t i,
                                                                                 CRootSceneNode* root) const {
    return constructEffect(driver, getEffect(i), root);
}

boost::intrusive_ptr<video::CMaterialRenderer> CColladaDatabase::constructEffect(video::IVideoDriver* driver,
                                                                                 const char* id,
                                                                                 CRootSceneNode* root) const {
    return constructEffect(driver, getEffect(id), root);
}

boost::intrusive_ptr<video::CMaterial> CColladaDatabase::constructMaterial(video::IVideoDriver* driver,
                                                                           const RecordView<SMaterial>& material,
                                                                           CRootSceneNode* root) const {
    if (!material || !m_factory) return nullptr;
    // Texture names in the material resolve relative to this file's folder.
    CResFileManager* manager = CResFileManager::getInstance();
    // Without a manager there is no file system; the material is still created, but no folder is
    // added for its textures.
    io::IFileSystem* fileSystem = manager ? manager->getFileSystem() : nullptr;
    core::stringc folder;
    bool mounted = false;
    if (fileSystem && getFileName()) {
        folder = fileSystem->getFileDir(getFileName());
        const char last = folder.size() ? folder.c_str()[folder.size() - 1] : '\0';
        // The path must end in a separator to name a folder, so "data/models" becomes
        // "data/models/". A path that already ends in either kind of slash is left alone.
        if (last != '/' && last != '\\') folder += "/";
        // The result is remembered so that the folder is taken away again only if this call added
        // it.
        mounted = fileSystem->addUnZipFileArchive(folder.c_str(), true, true);
    }
    // Creation has to happen between adding and removing the folder. The result is kept in a
    // local, since returning it directly would skip the removal.
    boost::intrusive_ptr<video::CMaterial> result = m_factory->createMaterial(*this, driver, material, root);
    // Uses the same string the folder was added under; folder must not change in between.
    if (mounted) fileSystem->removeArchive(folder.c_str());
    return result;
}

boost::intrusive_ptr<video::CMaterial> CColladaDatabase::constructMaterial(video::IVideoDriver* driver, const char* id,
                                                                           CRootSceneNode* root) const {
    return constructMaterial(driver, getMaterial(id), root);
}

boost::intrusive_ptr<video::CMaterial> CColladaDatabase::constructMaterial(video::IVideoDriver* driver, std::int32_t i,
                                                                           CRootSceneNode* root) const {
    return constructMaterial(driver, getMaterial(i), root);
}

// Each call makes a new CImage, which the caller takes over. It copies this handle, so it may
// outlive the database object it was made from.
CImage* CColladaDatabase::constructImage(const RecordView<SImage>& image) const {
    return image && m_resFile ? new CImage(*this, image) : nullptr;
}
CImage* CColladaDatabase::constructImage(const char* id) const { return constructImage(getImage(id)); }
CImage* CColladaDatabase::constructImage(std::int32_t i) const { return constructImage(getImage(i)); }

// Null comes back both for an empty record and for a handle without a factory. The id and index
// overloads lean on this, since a failed lookup gives them an empty record.
scene::ISceneNode* CColladaDatabase::constructCamera(const RecordView<SCamera>& camera) const {
    return camera && m_factory ? m_factory->createCameraSceneNode(*this, camera) : nullptr;
}

scene::ISceneNode* CColladaDatabase::constructLight(const RecordView<SLight>& light) const {
    return light && m_factory ? m_factory->createLightSceneNode(*this, light) : nullptr;
}

scene::ISceneNode* CColladaDatabase::constructCamera(const char* id) const { return constructCamera(getCamera(id)); }
scene::ISceneNode* CColladaDatabase::constructCamera(std::int32_t i) const { return constructCamera(getCamera(i)); }
scene::ISceneNode* CColladaDatabase::constructLight(const char* id) const { return constructLight(getLight(id)); }
scene::ISceneNode* CColladaDatabase::constructLight(std::int32_t i) const { return constructLight(getLight(i)); }

scene::ISceneNode* CColladaDatabase::constructCoronas(const RecordView<SCorona>& corona, video::IVideoDriver* driver,
                                                      CRootSceneNode* root) const {
    return corona && m_factory ? m_factory->createCoronasSceneNode(*this, driver, corona, root) : nullptr;
}

scene::ISceneNode* CColladaDatabase::constructCoronas(const char* id, video::IVideoDriver* driver,
                                                      CRootSceneNode* root) const {
    return constructCoronas(getCorona(id), driver, root);
}

// Emitters and particle systems go to different factory methods: this one uses
// createParticleSystemSceneNode, constructParticleSystem uses createNewParticleSystemSceneNode.
scene::ISceneNode* CColladaDatabase::constructEmitter(const RecordView<SEmitter>& emitter, video::IVideoDriver* driver,
                                                      CRootSceneNode* root) const {
    return emitter && m_factory ? m_factory->createParticleSystemSceneNode(*this, driver, emitter, {}, root) : nullptr;
}

scene::ISceneNode* CColladaDatabase::constructEmitter(std::int32_t i, video::IVideoDriver* driver,
                                                      CRootSceneNode* root) const {
    return constructEmitter(getEmitter(i), driver, root);
}

scene::ISceneNode* CColladaDatabase::constructEmitter(const char* id, video::IVideoDriver* driver,
                                                      CRootSceneNode* root) const {
    return constructEmitter(getEmitter(id), driver, root);
}

// Takes a record from the particleSystems list, not from emitters; an id of one list is not found
// through the other.
scene::ISceneNode* CColladaDatabase::constructParticleSystem(const RecordView<SParticleSystem>& system,
                                                             video::IVideoDriver* driver, CRootSceneNode* root) const {
    return system && m_factory ? m_factory->createNewParticleSystemSceneNode(*this, driver, system, {}, root)
                               : nullptr;
}

scene::ISceneNode* CColladaDatabase::constructParticleSystem(std::int32_t i, video::IVideoDriver* driver,
                                                             CRootSceneNode* root) const {
    return constructParticleSystem(getParticleSystem(i), driver, root);
}

scene::ISceneNode* CColladaDatabase::constructParticleSystem(const char* id, video::IVideoDriver* driver,
                                                             CRootSceneNode* root) const {
    return constructParticleSystem(getParticleSystem(id), driver, root);
}

scene::ISceneNode* CColladaDatabase::constructForce(std::int32_t i) const { return constructForce(getForce(i)); }
scene::ISceneNode* CColladaDatabase::constructForce(const char* id) const { return constructForce(getForce(id)); }

// Resolves the instance's url within this file: "#wind1" becomes "wind1" and is looked up as an
// id. The first character is cut off without being compared, so the url must begin with '#'.
scene::ISceneNode* CColladaDatabase::constructForce(const RecordView<SInstanceGeometry>& instance) const {
    if (!instance) return nullptr;
    return constructForce(idOfUrl(instance.text(&SInstanceGeometry::url)));
}

scene::ISceneNode* CColladaDatabase::constructForce(const RecordView<SForce>& force) const {
    if (!force || !m_factory) return nullptr;
    // The kind stored in the record selects the factory method. A new kind needs a case here, as
    // any other value gives null.
    switch (force->kind) {
    case 0: return m_factory->createGravityForceSceneNode(*this, force);
    case 1: return m_factory->createWindForceSceneNode(*this, force);
    case 2: return m_factory->createDeflectorForceSceneNode(*this, force);
    default: return nullptr;
    }
}

// ---- images ---------------------------------------------------------------------------

CImage::CImage(const CColladaDatabase& database, const RecordView<SImage>& image)
    : m_id(image.text(&SImage::id)), m_database(database),
      m_texture(database.getResFile() ? database.getResFile()->getTexture(image) : nullptr), m_image(image) {
    // An image without an id gets an empty string, so m_id can be used as text without a null
    // test. Otherwise it points at the text in the record, which is one reason the image keeps its
    // own handle on the file.
    if (!m_id) m_id = "";
}

// The texture goes first, then the handle (which may unload the file).
CImage::~CImage() {
    m_texture.reset();
    // Called by hand to fix the order. A later release of the same handle does nothing, because
    // the file pointer has been cleared.
    m_database.release();
}

} // namespace zorvex::collada
