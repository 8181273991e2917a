// The skinned mesh of a skin controller, the interface it shares with the
// modular skinned mesh, and its scene node.
#include "zorvex/collada/CSkinnedMesh.h"

#include <algorithm>

#include "zorvex/collada/CColladaSkinTechniques.h"
#include "zorvex/collada/CSkinnedMeshSceneNode.h"
#include "zorvex/core/log.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/video/CDriverBinding.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialVertexAttributeMap.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::collada {

namespace {

// The two streams that setSkinningEnabled takes over from the source when skinning is switched
// off.
constexpr std::uint32_t kPositionAndNormal = (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL);

// Skins whose source is a controller build it while they are built; a file
// whose controllers name each other in a ring would never finish.
constexpr int kMaxSourceDepth = 16;
// Kept per thread, so that meshes built at the same time on different threads do not add to each
// other's depth.
thread_local int g_sourceDepth = 0;

// The vertices a source buffer's streams cover.
std::uint32_t coveredVertices(const scene::CMeshBuffer& buffer) {
    // Takes the larger of the two counts, so the influence data is checked for both: streams of
    // 100 vertices with a vertex end of 120 give 120.
    const std::uint32_t streams = buffer.getVertexStreams() ? buffer.getVertexStreams()->getVertexCount() : 0;
    return std::max(streams, buffer.getVertexEnd());
}

// Leaves the attribute in place but without a buffer, described as three floats. An attribute the
// streams do not have is ignored.
void detachStream(video::CVertexStreams& streams, u16 attribute) {
    video::CVertexStreams::SStream* stream = streams.findStream(attribute);
    if (!stream) return;
    stream->Buffer.reset();
    stream->Offset = 0;
    stream->ValueType = video::EVAVT_FLOAT;
    stream->ComponentCount = 3;
    stream->Stride = 0;
    // The buffers have changed, so the flag about a single shared buffer has to be worked out
    // again.
    streams.updateSingleBufferFlag(false);
}

} // namespace

// ---- the interface ------------------------------------------------------------------------

core::CMatrix4<f32> ISkinnedMesh::getWorldTransform(const core::CMatrix4<f32>& absolute) const {
    // In world space the vertices already include the node's placement; applying the absolute
    // transform as well would move them twice.
    if (drawsInWorldSpace()) return core::CMatrix4<f32>();
    return absolute;
}

void ISkinnedMesh::setWorldTransform(video::IVideoDriver* driver, const core::CMatrix4<f32>& absolute) {
    if (driver) driver->setTransform(1, getWorldTransform(absolute));
}

// Runs with skinning on and puts the former state back at the end. The buffer counts as unprepared
// afterwards, even when there was no driver or buffer to release a binding for.
void ISkinnedMesh::onBufferRendered(video::IVideoDriver* driver, std::uint32_t i) {
    const bool wasEnabled = m_skinningEnabled;
    if (!wasEnabled) setSkinningEnabled(true);
    const boost::intrusive_ptr<scene::CMeshBuffer> buffer = getMeshBuffer(i);
    if (driver && buffer) {
        const boost::intrusive_ptr<video::CMaterial> material = getMaterial(i);
        driver->releaseBinding(0, buffer->getVertexStreams(), buffer->getVertexStart(),
                               detail::positionAndNormalMask(material.get()), nullptr);
    }
    setBufferPrepared(i, false);
    if (!wasEnabled) setSkinningEnabled(false);
}

// ---- the skin's checked data --------------------------------------------------------------

SSkinData readSkinData(const RecordView<SSkin>& skin, std::uint32_t sourceVertexCount) {
    // There are two results: data holds only the record and is returned on every failure, while
    // checked collects the fields. A caller thus never gets a half-filled skin, and valid is set
    // only after the last check.
    SSkinData data;
    data.record = skin;
    // A joint count of zero is accepted and skips the joint lists; the influences per vertex must
    // be 1 to 4.
    if (!skin || skin->jointCount < 0 || skin->influencesPerVertex < 1 || skin->influencesPerVertex > 4)
        return data;
    SSkinData checked = data;
    const std::int32_t joints = skin->jointCount;
    checked.jointCount = std::uint32_t(joints);
    checked.influencesPerVertex = skin->influencesPerVertex;
    for (std::uint32_t k = 0; k < 16; ++k) checked.bindShape[k] = skin->bindShape[k];
    // Whether the matrix is an identity is taken from the record's flag, not tested on the sixteen
    // values.
    checked.bindShape.setDefinitelyIdentityMatrix(skin->bindShapeIdentity != 0);
    if (joints > 0) {
        const ListView<SSkinMatrix> inverse = skin.array(&SSkin::inverseBindMatrices, joints);
        const ListView<Text32> sids = skin.array(&SSkin::jointSids, joints);
        // A list of any other size rejects the skin. Only after this check may the first element
        // stand for a full row of jointCount matrices.
        if (inverse.size() != checked.jointCount || sids.size() != checked.jointCount) return data;
        checked.inverseBindMatrices = inverse[0].get();
        checked.jointSids.reserve(checked.jointCount);
        for (std::uint32_t i = 0; i < checked.jointCount; ++i) {
            // Each slot is followed to its text, and one missing name rejects the whole skin, so
            // jointSids always matches the joints index by index.
            const char* sid = textAtTarget(followSlot(sids.addressOf(i)));
            if (!sid) return data;
            checked.jointSids.push_back(sid);
        }
        // Boxes are optional, but a skin that claims to have them must have one for each joint.
        if (skin->hasJointBoxes) {
            const ListView<SJointBox> boxes = skin.array(&SSkin::jointBoxes, joints);
            if (boxes.size() != checked.jointCount) return data;
            checked.jointBoxes = boxes[0].get();
        }
    }
    // A source without vertices needs no influences and can still give a valid skin.
    if (sourceVertexCount > 0) {
        const ListView<std::uint8_t> influences = skinInfluences(skin, sourceVertexCount);
        if (influences.empty()) return data;
        checked.influences = influences[0].get();
    }
    checked.influenceVertexCount = sourceVertexCount;
    checked.valid = true;
    return checked;
}

// ---- the skinned mesh ---------------------------------------------------------------------

CSkinnedMesh::CSkinnedMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                           const RecordView<SController>& controller, CRootSceneNode* root)
    : ISkinnedMesh(database) {
    // The techniques receive the addresses of m_skin and m_state, so they see the skin data that
    // is filled in further down. They are created before the first early return because the
    // destructor and setSkeletonRoot use them even on an empty mesh.
    m_techniques[ET_TEXTURE] = std::make_unique<detail::CColladaHardwareTextureSkinTechnique>(&m_skin, &m_state);
    m_techniques[ET_MATRIX] = std::make_unique<detail::CColladaHardwareMatrixSkinTechnique>(&m_skin, &m_state);
    m_techniques[ET_QUATERNION] = std::make_unique<detail::CColladaHardwareQuatSkinTechnique>(&m_skin, &m_state);
    m_techniques[ET_SOFTWARE] = std::make_unique<detail::CColladaSoftwareSkinTechnique>(&m_skin, &m_state);
    static_cast<detail::CColladaHardwareTextureSkinTechnique&>(*m_techniques[ET_TEXTURE]).setDriver(driver);
    if (!controller) return;
    setId(controller.text(&SController::id));
    const RecordView<SSkin> skin(followSlot(controller.field(&SController::data)));
    const char* source = skin ? skin.text(&SSkin::source) : nullptr;
    if (!source || !*source) return;
    // The outermost mesh sees depth 0 and the sixteenth sees 15, so sixteen may nest; the
    // seventeenth stops here and stays without a source.
    if (g_sourceDepth >= kMaxSourceDepth) {
        core::logText("Skin sources nest too deeply", ELL_ERROR);
        return;
    }
    ++g_sourceDepth;
    // The first character is skipped, as the # in a reference such as #body. The name is tried as
    // a geometry first and as a controller only if that gives nothing.
    m_source = database.constructGeometry(source + 1, driver);
    if (!m_source) m_source = database.constructController(source + 1, driver, root);
    --g_sourceDepth;
    if (!m_source) return;
    m_box = m_source->getBoundingBox();

    // One influence list serves all buffers, so it must reach the highest vertex of any of them:
    // buffers covering 100 and 250 vertices need 250.
    std::uint32_t vertices = 0;
    const u32 count = m_source->getMeshBufferCount();
    for (u32 i = 0; i < count; ++i)
        if (const boost::intrusive_ptr<scene::CMeshBuffer> buffer = m_source->getMeshBuffer(i))
            vertices = std::max(vertices, coveredVertices(*buffer));
    m_skin = readSkinData(skin, vertices);
    // Must follow the assignment above, which replaces the whole structure.
    m_skin.file = database.getResFile();
    if (!m_skin.valid) {
        core::logText("Skin data out of range", ELL_ERROR);
        core::logText(getId(), ELL_ERROR);
        return;
    }
    // Buffers exist only once the source and the skin are both good. In every other case the count
    // stays 0, so the index checks turn calls away before m_source is used.
    m_buffers.resize(count);
}

CSkinnedMesh::~CSkinnedMesh() {
    // The bone texture would otherwise stay listed in the texture manager.
    static_cast<detail::CColladaHardwareTextureSkinTechnique&>(*m_techniques[ET_TEXTURE]).releaseTexture();
    // The techniques point at m_skin and m_state, so they are released in this body, while those
    // members still exist.
    m_state = SSkinningState();
    m_source.reset();
    m_buffers.clear();
    m_techniques[ET_SOFTWARE].reset();
    m_techniques[ET_QUATERNION].reset();
    m_techniques[ET_MATRIX].reset();
    m_techniques[ET_TEXTURE].reset();
}

u32 CSkinnedMesh::getMeshBufferCount() const { return u32(m_buffers.size()); }

boost::intrusive_ptr<scene::CMeshBuffer> CSkinnedMesh::getMeshBuffer(u32 i) const {
    return i < m_buffers.size() ? m_buffers[i].meshBuffer : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CSkinnedMesh::getMaterial(u32 i) const {
    return i < m_buffers.size() ? m_buffers[i].material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CSkinnedMesh::getMaterialVertexAttributeMap(u32 i) const {
    return i < m_buffers.size() ? m_buffers[i].attributeMap : nullptr;
}

void CSkinnedMesh::setMaterial(u32 i, const boost::intrusive_ptr<video::CMaterial>& material,
                               const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) {
    if (i >= m_buffers.size()) return;
    SSkinBuffer& entry = m_buffers[i];
    entry.material = material;
    entry.attributeMap = attributeMap;
    // 255 marks the entry as neither chosen nor prepared. With a material at technique 2,
    // chooseTechnique sets the seen index to 2 while the prepared one is still 255, so the buffer
    // is prepared again even if the old material also used 2.
    entry.seenTechniqueIndex = entry.preparedTechniqueIndex = 255;
    // The source draws with the same material, so its own preparation has to see the change too.
    m_source->setMaterial(i, material, attributeMap);
}

const core::aabbox3d<f32>& CSkinnedMesh::getBoundingBox() const {
    // The texture technique works out the box for the whole mesh, whichever techniques the buffers
    // use. Without the flag the last box is returned.
    if (m_state.dirtyFlags & SSkinningState::ESD_BOUNDING_BOX) m_box = m_techniques[ET_TEXTURE]->getBoundingBox();
    return m_box;
}

void CSkinnedMesh::onAnimate(std::uint32_t timeMs) {
    if (m_source) m_source->onAnimate(timeMs);
    // Set after the source has moved, so the techniques can tell that results from the previous
    // pose are out of date.
    m_state.dirtyFlags |= SSkinningState::ESD_ANIMATED;
}

// Prefers the driver of the material's renderer and falls back to the last one the mesh was given,
// which may be null. The index must be valid.
video::IVideoDriver* CSkinnedMesh::driverOf(std::uint32_t i) const {
    const video::CMaterial* material = m_buffers[i].material.get();
    video::IVideoDriver* driver = material && material->getRenderer() ? material->getRenderer()->getDriver() : nullptr;
    return driver ? driver : m_driver;
}

// Picks the skinning for a buffer from its material's current technique. Software is the fallback
// when there is no renderer, when the index is out of range, or when no technique accepts the
// shader; a buffer without a material counts as index 0.
void CSkinnedMesh::chooseTechnique(std::uint32_t i) {
    SSkinBuffer& entry = m_buffers[i];
    const video::CMaterial* material = entry.material.get();
    const video::CMaterialRenderer* renderer = material ? material->getRenderer().get() : nullptr;
    const u8 index = material ? material->getTechnique() : 0;
    // The null test matters for a new entry, whose seen index could match by chance while no
    // technique has been chosen yet.
    if (entry.technique && index == entry.seenTechniqueIndex) return;
    entry.seenTechniqueIndex = index;
    entry.technique = m_techniques[ET_SOFTWARE].get();
    if (!renderer || index >= renderer->getTechniqueCount()) return;
    static_cast<detail::CColladaHardwareTextureSkinTechnique&>(*m_techniques[ET_TEXTURE]).setDriver(driverOf(i));
    // The order of the array is the order of preference, as the first technique to accept wins.
    for (const std::unique_ptr<detail::IColladaSkinTechnique>& technique : m_techniques) {
        if (technique->acceptsTechnique(renderer->getTechnique(index))) {
            entry.technique = technique.get();
            return;
        }
    }
}

// Needs chooseTechnique to have run, since it uses entry.technique unchecked. The prepared index
// is recorded even without a source or driver, so the callers' comparison stays equal until the
// technique changes or setMaterial resets it.
void CSkinnedMesh::prepare(std::uint32_t i, video::IVideoDriver* driver) {
    SSkinBuffer& entry = m_buffers[i];
    const boost::intrusive_ptr<scene::CMeshBuffer> source = m_source->getMeshBuffer(i);
    if (source && driver) setBufferPrepared(i, entry.technique->prepareBuffer(entry, *source, driver, m_keepInClientMemory));
    entry.preparedTechniqueIndex = entry.seenTechniqueIndex;
}

void CSkinnedMesh::refreshBuffer(std::uint32_t i) {
    if (i >= m_buffers.size()) return;
    chooseTechnique(i);
    if (m_buffers[i].preparedTechniqueIndex != m_buffers[i].seenTechniqueIndex) prepare(i, driverOf(i));
}

void CSkinnedMesh::initBuffers(video::IVideoDriver* driver, bool keepInClientMemory) {
    if (driver) m_driver = driver;
    if (!m_source) return;
    // The source comes first because prepareBuffer works from the source's mesh buffers. The
    // client memory choice is stored before the loop, as prepare reads it there and again on later
    // changes of technique.
    m_source->initBuffers(driver, false);
    m_keepInClientMemory = keepInClientMemory;
    for (std::uint32_t i = 0; i < m_buffers.size(); ++i) {
        chooseTechnique(i);
        prepare(i, driver);
    }
}

std::uint32_t CSkinnedMesh::onPrepareBufferForRendering(std::uint32_t phase, video::IVideoDriver* driver,
                                                        std::uint32_t i) {
    if (i >= m_buffers.size()) return EBP_DRAW;
    if (driver) m_driver = driver;
    const std::uint32_t result = m_source->onPrepareBufferForRendering(phase, driver, i);
    // Remembers whether the source wants to hear about the end of drawing. There is one flag for
    // the whole mesh, so onBufferRendered for this buffer must come before phase 1 of the next.
    m_pendingSourceRendered = phase == 1 && (result & EBP_NOTIFY) != 0;
    SSkinBuffer& entry = m_buffers[i];
    // With skinning off no technique runs: a slot binding that holds data is used without a
    // temporary one, and otherwise the source's answer stands.
    if (!m_skinningEnabled) {
        const video::CDriverBinding* binding =
            entry.meshBuffer ? video::getSlotBinding(entry.meshBuffer->getAttachmentSlot()) : nullptr;
        return binding && binding->hasData() ? std::uint32_t(video::EBS_NO_TEMPORARY) : result;
    }
    chooseTechnique(i);
    // The material may have switched technique since the last frame, so the buffer is brought up
    // to date before its technique is asked.
    if (entry.preparedTechniqueIndex != entry.seenTechniqueIndex) prepare(i, driverOf(i));
    const boost::intrusive_ptr<scene::CMeshBuffer> source = m_source->getMeshBuffer(i);
    if (!source || !entry.meshBuffer) return result;
    return entry.technique->onPrepareBufferForRendering(phase, driver, entry, *source);
}

void CSkinnedMesh::onBufferRendered(video::IVideoDriver* driver, std::uint32_t i) {
    // The source is told first, and also when skinning is off, because its request was noted
    // regardless of that state.
    if (m_pendingSourceRendered) {
        m_source->onBufferRendered(driver, i);
        m_pendingSourceRendered = false;
    }
    // The base method would switch skinning on for its own duration, so it must not be reached
    // while skinning is off.
    if (!m_skinningEnabled) return;
    ISkinnedMesh::onBufferRendered(driver, i);
}

void CSkinnedMesh::skinBuffer(std::uint32_t i) {
    if (i >= m_buffers.size()) return;
    // Makes sure that a technique is chosen and its buffer prepared before either is used below.
    refreshBuffer(i);
    const boost::intrusive_ptr<scene::CMeshBuffer> source = m_source->getMeshBuffer(i);
    if (source && m_buffers[i].meshBuffer) m_buffers[i].technique->skinBuffer(m_buffers[i], *source);
}

bool CSkinnedMesh::hasCpuSkinning() {
    bool cpu = false;
    for (std::uint32_t i = 0; i < m_buffers.size(); ++i) {
        // Runs for every buffer even after one has answered yes, so all of them have a current
        // technique afterwards.
        chooseTechnique(i);
        cpu = cpu || m_buffers[i].technique->hasCpuSkinning();
    }
    return cpu;
}

void CSkinnedMesh::setSkinningEnabled(bool enable) {
    // Going from off to on counts as a new pose, so that results from before the pause are not
    // drawn again.
    if (!m_skinningEnabled && enable) m_state.dirtyFlags |= SSkinningState::ESD_ANIMATED;
    // Buffer 0 answers for the whole mesh here. For buffers skinned on the CPU, enabling detaches
    // the position and normal streams, so results do not go into the source's data; disabling
    // attaches the source's streams, which shows the mesh unskinned.
    if (!isBufferPrepared(0)) {
        for (std::uint32_t i = 0; i < m_buffers.size(); ++i) {
            chooseTechnique(i);
            SSkinBuffer& entry = m_buffers[i];
            if (!entry.technique->hasCpuSkinning() || !entry.meshBuffer || !entry.meshBuffer->getVertexStreams())
                continue;
            video::CVertexStreams& streams = *entry.meshBuffer->getVertexStreams();
            if (enable) {
                detachStream(streams, video::EVA_POSITION);
                detachStream(streams, video::EVA_NORMAL);
            } else if (const boost::intrusive_ptr<scene::CMeshBuffer> source = m_source->getMeshBuffer(i)) {
                if (source->getVertexStreams())
                    streams.setStreams(source->getVertexStreams(), kPositionAndNormal, 0, false);
            }
        }
    }
    m_skinningEnabled = enable;
}

core::CMatrix4<f32> CSkinnedMesh::getWorldTransform(const core::CMatrix4<f32>& absolute) const {
    if (drawsInWorldSpace()) return core::CMatrix4<f32>();
    // Unlike the base method, this includes the skin's bind shape, which places the source's
    // vertices before the node's transform applies.
    return detail::affineProduct(absolute, m_skin.bindShape);
}

void CSkinnedMesh::setRootSceneNode(CRootSceneNode* root) { setSkeletonRoot(root); }

void CSkinnedMesh::setSkeletonRoot(scene::ISceneNode* root) {
    m_rootSceneNode = root;
    // All techniques get the root, not just those in use, because a buffer may change its
    // technique later. Everything worked out under the old root is stale, hence the full set of
    // flags.
    for (const std::unique_ptr<detail::IColladaSkinTechnique>& technique : m_techniques)
        technique->setRootSceneNode(root);
    m_state.dirtyFlags = SSkinningState::ESD_ALL;
}

// ---- the scene node -----------------------------------------------------------------------

CSkinnedMeshSceneNode::CSkinnedMeshSceneNode(const boost::intrusive_ptr<ISkinnedMesh>& mesh, const void* sourceId,
                                             s32 id, const core::vector3df& position,
                                             const core::quaternion& rotation, const core::vector3df& scale)
    : CMeshSceneNode(mesh, sourceId, id, position, rotation, scale) {
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
}

// Returns the box as it is, with no node transform applied on top.
const core::aabbox3d<f32>& CSkinnedMeshSceneNode::getTransformedBoundingBox() { return getBoundingBox(); }

// The matrix is worked out anew on each call and returned by reference to a member, so a caller
// that needs the old value must copy it. Without a mesh the result is the identity.
const core::CMatrix4<f32>& CSkinnedMeshSceneNode::getAbsoluteTransformation() const {
    const ISkinnedMesh* mesh = getSkinnedMesh();
    if (!mesh || mesh->drawsInWorldSpace()) {
        m_worldTransform.makeIdentity();
        return m_worldTransform;
    }
    m_worldTransform = mesh->getWorldTransform(ISceneNode::getAbsoluteTransformation());
    return m_worldTransform;
}

void CSkinnedMeshSceneNode::setSkinningEnabled(bool enable) {
    if (ISkinnedMesh* mesh = getSkinnedMesh()) mesh->setSkinningEnabled(enable);
}

} // namespace zorvex::collada
