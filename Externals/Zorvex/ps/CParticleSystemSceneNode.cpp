// The collada particle-system node of the older description: description to
// parameters, shared billboard quad and indices, mesh indices, tracks, forces,
// animation in seconds and drawing through the process buffer heap.
#include "zorvex/collada/CParticleSystemSceneNode.h"
#include "zorvex/collada/CZorvexNewParticleSystemSceneNode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "zorvex/collada/CAnimationStreamingManager.h"
#include "zorvex/collada/CForceSceneNode.h"
#include "zorvex/collada/SAnimationAccessor.h"
#include "zorvex/collada/IAnimationTrackEx.h"
#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/core/memory.h"
#include "zorvex/ps/PSManager.h"
#include "zorvex/ps/ZNPSSystems.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::collada {

namespace {

using Particle = ps::SParticle;

// The quad and index buffer every billboard node draws with.
struct SSharedBillboards {
    // Null until a billboard node is set up with a driver. Holds four vertices and six indices and
    // serves as the template mesh that setUpBillboards hands out as the node's render mesh.
    boost::intrusive_ptr<scene::CMeshBuffer> quad;
    // One buffer object that is refilled in place when it grows, so a node that already holds it
    // sees the longer index list too.
    boost::intrusive_ptr<video::IBuffer> indexBuffer;
    // Number of quads the index buffer has been filled for, not bytes or indices. It must go back
    // to 0 together with the buffer, or the next setup would take the missing buffer for a full
    // one.
    s32 capacity = 0;
};
template <class P>
SSharedBillboards& shared() {
    // A static inside a template exists once per particle record, so the older and the newer node
    // class each have their own set and never mix layouts.
    static SSharedBillboards buffers;
    return buffers;
}

// Two triangles that share the diagonal from corner 0 to corner 2. Copy i of the quad adds 4 * i
// to each entry, so copy 2 uses 8, 9, 10, 8, 10, 11.
const u16 kQuadIndices[6] = {0, 1, 2, 0, 2, 3};
// The most indices a mesh node's index buffer holds.
constexpr u64 kMaxMeshIndices = u64(1) << 22;

// min(maximum, limit), a maximum of 0 or below meaning the limit.
s32 capacityFor(s32 maximum, s32 limit) { return maximum <= 0 ? limit : std::min(maximum, limit); }

// Gives an index buffer room for `bytes` bytes of zeros when it has less.
void reserveIndices(video::IBuffer& buffer, u32 bytes) {
    // Only grows: a buffer that is already large enough keeps its contents. The block is handed
    // over with true and not freed here, unlike the one render() lends with false and frees
    // itself.
    if (buffer.getSize() < bytes) buffer.reset(bytes, memory::allocate(bytes), true);
}

// An animation of the file evaluated for the particle models, against the
// key data block the system's "AnimationDatabase" names.
class CParticleAnimationTrack final : public ps::IParticleTrack {
public:
    // Keeps the bare pointer, and getValue follows its track without a test. makeTrack therefore
    // checks both the animation and its track before it builds one of these.
    explicit CParticleAnimationTrack(const SResolvedAnimation* animation) : m_animation(animation) {}
    void getValue(const void* database, s32 timeMs, void* out, s32& keyHint, bool interpolate) const override {
        // Without key data the output is left untouched, so whatever the caller put there
        // beforehand stands.
        if (!database) return;
        // The accessor is built afresh for each call, so the track object ties itself to no data
        // block and can read whichever one is passed in.
        SAnimationAccessor accessor;
        accessor.animation = m_animation;
        accessor.data = static_cast<const std::uint8_t*>(database);
        m_animation->track->getValue(accessor, timeMs, out, keyHint, interpolate);
    }
    // The newer models read tracks at a fraction of this.
    s32 getDuration(const void* database) const override {
        // A length of 0 tells the caller that there is no key data; code that divides by the
        // duration has to expect it.
        if (!database) return 0;
        SAnimationAccessor accessor;
        accessor.animation = m_animation;
        accessor.data = static_cast<const std::uint8_t*>(database);
        return accessor.getDuration(0);
    }

private:
    // Not owned; it has to outlive this track.
    const SResolvedAnimation* m_animation;
};

// A force that only names a parameter record, for removePForce.
template <class P>
class CForceKey final : public ps::PForce<P> {
public:
    using ParticleItt = typename ps::PForce<P>::ParticleItt;
    // Only the record pointer matters for a key; it lives just long enough to be passed to
    // removePForce in withdrawForce.
    explicit CForceKey(const void* record) : ps::PForce<P>(record, 0) {}
    // The base class asks for this method, but a key is never added to a system by this code, so
    // there is nothing to do.
    void apply(ParticleItt, ParticleItt, ps::IParticleContext<P>*) override {}
};

core::vector3df vectorOf(const float (&v)[3]) { return core::vector3df(v[0], v[1], v[2]); }

// "EmitterType", then the emitter's dimensions (when given) as the names of
// that type: 0 radius, width and height; 1 radius; 2 radius and height.
template <class P>
void writeEmitterShape(ps::IParticleSystem<P>& s, s32 type, const f32* d) {
    // The type is written even when the dimensions are missing; the size parameters then keep the
    // values the system already has.
    s.template setParameter<s32>("EmitterType", type);
    if (!d) return;
    // The same slot changes meaning with the type: the height is d[2] for type 0 but d[1] for type
    // 2. Dimensions of 5, 8, 3 give type 0 a height of 3 and type 2 a height of 8.
    switch (type) {
    case 0:
        s.template setParameter<f32>("RadiusLength", d[0]);
        s.template setParameter<f32>("Width", d[1]);
        s.template setParameter<f32>("Height", d[2]);
        break;
    case 1: s.template setParameter<f32>("RadiusLength", d[0]); break;
    case 2:
        s.template setParameter<f32>("RadiusLength", d[0]);
        s.template setParameter<f32>("Height", d[1]);
        break;
    default: break;
    }
}

// The view matrix of the scene's active camera; the identity without one.
template <class Manager>
core::CMatrix4<f32> activeCameraView(Manager* manager) {
    // Each step may yield null: no scene manager, no active camera, or a camera without a frustum.
    // Any of these ends in the default matrix instead of a failed read.
    const scene::ICameraSceneNode* camera = manager ? manager->getActiveCamera() : nullptr;
    const scene::SViewFrustum* frustum = camera ? camera->getViewFrustum() : nullptr;
    return frustum ? frustum->Matrices[scene::SViewFrustum::ETS_VIEW] : core::CMatrix4<f32>();
}

} // namespace

// The node class over a particle record.
template <class P>
using NodeOf = std::conditional_t<std::is_same_v<P, ps::SParticle>, CParticleSystemSceneNode,
                                  CZorvexNewParticleSystemSceneNode>;

// ---- base --------------------------------------------------------------------------

CParticleSystemSceneNodeBase::CParticleSystemSceneNodeBase(const CColladaDatabase& database,
                                                           const SRecordAddress& references, CRootSceneNode* root)
    : ISceneNode(-1), IObject(database), forceReferences(references), rootNode(root) {
    // The root learns of the node while it is still being constructed, so registerParticleSystem
    // must not rely on anything the derived classes set up later. A null root is allowed and skips
    // this.
    if (rootNode) rootNode->registerParticleSystem(this);
    // Culling goes by the node's box, which makes the box methods further down decide whether the
    // particles are seen at all.
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
}

CParticleSystemSceneNodeBase::~CParticleSystemSceneNodeBase() {
    // Pairs with the registration in the constructor, so that the root is not left with a pointer
    // to a destroyed node.
    if (rootNode) rootNode->unregisterParticleSystem(this);
}

boost::intrusive_ptr<video::CMaterial> CParticleSystemSceneNodeBase::getMaterial(u32 index) {
    // An index past the end gives a null pointer and not an error, so callers have to test the
    // result.
    return index < materials.size() ? materials[index] : nullptr;
}

void CParticleSystemSceneNodeBase::addMaterial(const boost::intrusive_ptr<video::CMaterial>& material) {
    // Order matters, since the first material is the one the node is registered and drawn with.
    // Null entries are stored as they come; the users of the list test for them.
    materials.push_back(material);
}

std::vector<const char*> CParticleSystemSceneNodeBase::getForceReferences() const {
    std::vector<const char*> texts;
    // The list is read from the database again on each call. The returned pointers are the texts
    // as textAt gives them, not copies, and bindForces tests them for null.
    const ListView<Text32> list = ListView<Text32>::at(forceReferences);
    for (std::uint32_t i = 0; i < list.size(); ++i) texts.push_back(textAt(list.addressOf(i)));
    return texts;
}

// ---- the node --------------------------------------------------------------------------

template <class P>
CParticleSystemSceneNodeImpl<P>::CParticleSystemSceneNodeImpl(const CColladaDatabase& database,
                                                              const SRecordAddress& references, CRootSceneNode* root)
    : CParticleSystemSceneNodeBase(database, references, root) {}

template <class P>
CParticleSystemSceneNodeImpl<P>::~CParticleSystemSceneNodeImpl() {
    // The force nodes were bound to this node and may live longer than it does, so each is told to
    // forget it before anything is torn down.
    for (particle_system::CForceSceneNode* force : boundForceNodes) force->forgetParticleNode(this);
    boundForceNodes.clear();
    // The system holds bare pointers to the tracks and to the key data, so it goes first, while
    // both still exist.
    particleSystem.reset();
    // Gives back the reference taken through holdKeyData. Without a streaming manager no block was
    // ever taken and the pointer is null.
    if (animationBlock) animationBlock->drop();
}

CParticleSystemSceneNode::CParticleSystemSceneNode(const CColladaDatabase& database,
                                                   const RecordView<SEmitter>& emitter,
                                                   const SRecordAddress& references, CRootSceneNode* root)
    : CParticleSystemSceneNodeImpl(database, references, root), description(emitter) {
    // A missing description still makes a valid node, only one with a null id; copyDescription
    // then leaves the system's own defaults in place.
    setId(emitter ? emitter.text(&SEmitter::id) : nullptr);
}

void CParticleSystemSceneNode::initParticleSystem(video::IVideoDriver* videoDriver, bool billboardMode) {
    ps::PSManager* manager = ps::PSManager::getInstance();
    // Replaces any earlier system. The parameter pointers kept by the node belong to the old one,
    // which is why they are looked up again at the end of this method.
    particleSystem.reset(billboardMode ? manager->createBillboardParticleSystem()
                                       : manager->createMeshParticleSystem());
    copyDescription();
    billboard = billboardMode;
    // Has to be stored before setUpBillboards, which creates its buffers through this member and
    // not through an argument.
    driver = videoDriver;
    if (billboard) setUpBillboards();
    // For billboards this is the shared quad set just above. For a mesh node it is whatever
    // setRenderMeshBuffer stored before, possibly null, and a later call there writes it again.
    particleSystem->template setParameter<scene::CMeshBuffer*>("RenderMesh", renderMeshBuffer.get());
    // Kept as a pointer so that render() can write the camera's matrix straight into the system
    // each time without a lookup by name.
    viewMatrixParameter = parameter<core::CMatrix4<f32>>("ViewMatrix");
    boundingBoxParameter = parameter<core::aabbox3d<f32>>("BBox");
}

void CParticleSystemSceneNode::copyDescription() {
    const SEmitter* d = description.get();
    if (!d) return;
    ps::IParticleSystem<Particle>& s = *particleSystem;
    auto setFloat = [&](const char* name, f32 value) { s.setParameter<f32>(name, value); };

    // The dimensions count only as a complete set of three. Otherwise the shape is written with
    // its type alone, so no half-read sizes reach the emitter.
    const ListView<float> dimensions = description.array(&SEmitter::dimensions, 3);
    if (dimensions.size() == 3) {
        const f32 values[3] = {*dimensions[0], *dimensions[1], *dimensions[2]};
        writeEmitterShape(s, d->emitterType, values);
    } else {
        writeEmitterShape(s, d->emitterType, nullptr);
    }
    s.setParameter<s32>("MaxParticles", d->maxParticles);
    const std::pair<const char*, f32> middle[] = {
        {"BirthRate", d->birthRate},   {"Life", d->life},
        {"LifeVariation", d->lifeVariation}, {"TargetSize", d->targetSize},
        {"SizeVariation", d->sizeVariation}, {"SizeGrowthTime", d->sizeGrowthTime},
        {"SizeFadeTime", d->sizeFadeTime},   {"Speed", d->speed},
        {"SpeedVariation", d->speedVariation}};
    for (const auto& [name, value] : middle) setFloat(name, value);

    const ListView<float> direction = description.array(&SEmitter::direction, 4);
    // The four floats are read by kind. Kind 0 clears the direction. Kind 1 takes three as the
    // vector and the fourth as variation, so 0, 1, 0, 0.5 gives (0, 1, 0) varied by 0.5. Kind 2
    // takes only the second value as variation and leaves "Direction" alone. A list that is not
    // four long sets nothing for kinds 1 and 2.
    if (d->directionKind == 0) {
        s.setParameter("Direction", core::vector3df(0.f, 0.f, 0.f));
    } else if (d->directionKind == 1 && direction.size() == 4) {
        s.setParameter("Direction", core::vector3df(*direction[0], *direction[1], *direction[2]));
        setFloat("DirectionVariation", *direction[3]);
    } else if (d->directionKind == 2 && direction.size() == 4) {
        setFloat("DirectionVariation", *direction[1]);
    }

    s.setParameter<s32>("AnimKeyMappingType", d->animKeyMappingType);
    setFloat("AnimOffset", d->animOffset);
    setFloat("AnimOffsetVariation", d->animOffsetVariation);
    setFloat("AnimLength", d->animLength);
    setFloat("AnimLengthVariation", d->animLengthVariation);
    // A stored 0 is passed on as 1, so an unset multiplier leaves the scale as it is; a stored 0.5
    // goes through unchanged.
    setFloat("AnimScaleMultiplier", d->animScaleMultiplier == 0.f ? 1.f : d->animScaleMultiplier);
    const std::pair<const char*, f32> tail[] = {{"AnimScaleMultiplierVariation", d->animScaleMultiplierVariation},
                                                {"SpinTime", d->spinTime},
                                                {"SpinVariation", d->spinVariation},
                                                {"SpinPhase", d->spinPhase},
                                                {"SpinPhaseVariation", d->spinPhaseVariation}};
    for (const auto& [name, value] : tail) setFloat(name, value);

    s.setParameter<s32>("SpinAxisType", d->spinAxisType);
    const ListView<float> axis = description.array(&SEmitter::spinAxis, 4);
    // Three floats of axis and one of variation, used only for type 1 with a full list. Other
    // cases write zeros explicitly, so no earlier axis stays behind in the system.
    if (d->spinAxisType == 1 && axis.size() == 4) {
        s.setParameter("SpinAxis", core::vector3df(*axis[0], *axis[1], *axis[2]));
        setFloat("SpinAxisVariation", *axis[3]);
    } else {
        s.setParameter("SpinAxis", core::vector3df(0.f, 0.f, 0.f));
        setFloat("SpinAxisVariation", 0.f);
    }
}

template <class P>
void CParticleSystemSceneNodeImpl<P>::setUpBillboards() {
    SSharedBillboards& s = shared<P>();
    // Built by the first node that comes with a driver and then reused. If one of the parts cannot
    // be created the quad stays null, render() draws nothing, and the next node set up tries
    // again.
    if (!s.quad && driver) {
        boost::intrusive_ptr<video::IBuffer> indices =
            driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT, sizeof(kQuadIndices),
                                 const_cast<u16*>(kQuadIndices), false);
        // Created empty, because the size of a vertex is known only after setupInterleaved has
        // laid out the attributes; the reset below then gives it room for four.
        boost::intrusive_ptr<video::IBuffer> vertices =
            driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, 0, nullptr, true);
        boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocateForMask(kBillboardAttributes);
        if (indices && vertices && streams) {
            const u32 stride = streams->setupInterleaved(vertices, kBillboardAttributes);
            vertices->reset(4 * stride, memory::allocate(4 * stride), true);
            const video::CVertexStreams::SStream* texCoord = streams->findStream(u16(video::EVA_TEXCOORD0));
            // Only the texture coordinates are filled in here; if the buffer cannot be mapped the
            // quad is still made, without them.
            if (auto* bytes = static_cast<u8*>(vertices->mapWrite(2))) {
                // The corners run round the quad in order, which kQuadIndices relies on: corners 0
                // and 2 are opposite each other and form the shared diagonal.
                static const f32 corners[4][2] = {{0.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}};
                // Steps through the interleaved vertices and copies the 8 bytes of one u, v pair
                // each. With an offset of 16 and a stride of 24, corner 2 lands at byte 64.
                for (u32 i = 0; texCoord && i < 4; ++i)
                    std::memcpy(bytes + texCoord->Offset + i * texCoord->Stride, corners[i], 8);
                vertices->unmap();
            }
            streams->setVertexCount(4);
            s.quad = new scene::CMeshBuffer(
                streams, video::CPrimitiveStream(video::EPT_TRIANGLES, indices, 0, video::EIT_16BIT, 6, 0, 4));
        }
    }
    // Taken whether or not the quad was built just now; it is null when no quad could be made.
    renderMeshBuffer = s.quad;

    // A maximum of 0 or below asks for the full limit. The indices are 16 bits wide and a quad
    // uses four vertices, so the limit must not exceed 16384 quads: the last index is then 4 *
    // 16383 + 3 = 65535.
    const s32 wanted = capacityFor(getIndexCapacity(), kMaxBillboardParticles);
    // The buffer is refilled only when this node needs more quads than any before it. Quad i has
    // the same indices at any capacity, so nodes with smaller needs can use the front part.
    if (wanted > s.capacity && driver) {
        if (!s.indexBuffer) s.indexBuffer = driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT, 0, nullptr, true);
        if (s.indexBuffer) {
            s.capacity = wanted;
            // Six indices of two bytes per quad: 100 particles need 1200 bytes.
            reserveIndices(*s.indexBuffer, u32(6 * 2 * wanted));
            if (auto* out = static_cast<u16*>(s.indexBuffer->mapWrite(2))) {
                // The loop rewrites the list from the start, since a reset for more room does not
                // keep the old entries.
                for (s32 i = 0; i < wanted; ++i)
                    for (int k = 0; k < 6; ++k) out[6 * i + k] = u16(kQuadIndices[k] + 4 * i);
                s.indexBuffer->unmap();
            }
        }
    }
    // Uses the node's own need even when the shared buffer is larger: wanting 50 with 200
    // available gives 50. With no index buffer it is 0, and render() stops there.
    drawCapacity = s.indexBuffer ? std::min(wanted, s.capacity) : 0;
    particleSystem->setParameter("OutIndexBuffer", s.indexBuffer);
    vertexAttributeMask = kBillboardAttributes;
}

template <class P>
void CParticleSystemSceneNodeImpl<P>::setRenderMeshBuffer(const boost::intrusive_ptr<scene::CMeshBuffer>& meshBuffer) {
    // Stored even before there is a system, so that initParticleSystem can pass it on. The index
    // list below needs the system and the driver, so a mesh node should be initialised before it
    // gets its mesh.
    renderMeshBuffer = meshBuffer;
    if (!particleSystem) return;
    // Billboard nodes skip this part and keep drawing with the shared index buffer.
    if (!billboard && meshBuffer && meshBuffer->getVertexStreams() && driver) {
        // Each mesh node gets its own buffer, since the repeated indices depend on the mesh and
        // cannot be shared as the quads are.
        meshIndexBuffer = driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT, 0, nullptr, true);
        const video::CPrimitiveStream& primitives = meshBuffer->getPrimitiveStream();
        const u32 k = primitives.IndexCount;
        const u32 v = meshBuffer->getVertexStreams()->getVertexCount();
        // The mesh's own indices; a mesh without an index buffer is drawn in vertex order.
        std::vector<u16> base(k);
        // Starts from vertex order, so the list is usable even if the index buffer below is
        // absent, not 16 bits wide, too short, or cannot be mapped.
        for (u32 j = 0; j < k; ++j) base[j] = u16(primitives.VertexStart + j);
        if (primitives.IndexBuffer && primitives.IndexType == video::EIT_16BIT) {
            // Added up in 64 bits so that a large offset or count cannot wrap round and pass the
            // size test. The offset is in bytes, the count in indices of two bytes.
            const u64 end = u64(primitives.Offset) + u64(k) * 2;
            if (end <= primitives.IndexBuffer->getSize()) {
                if (const auto* in = static_cast<const u8*>(primitives.IndexBuffer->mapRead(0))) {
                    std::memcpy(base.data(), in + primitives.Offset, std::size_t(k) * 2);
                    primitives.IndexBuffer->unmap();
                }
            }
        }
        // Every copy of the mesh reads its own v vertices: an index past them
        // would read another particle's, or past the vertex arrays.
        // Such a mesh is left out without a message.
        if (std::any_of(base.begin(), base.end(), [v](u16 index) { return index >= v; })) {
            // The node and the system are both cleared, so neither keeps a mesh set earlier. With
            // a null render mesh and a capacity of 0, render() returns before it bakes anything.
            renderMeshBuffer = nullptr;
            meshIndexBuffer = nullptr;
            drawCapacity = 0;
            particleSystem->setParameter("OutIndexBuffer", meshIndexBuffer);
            particleSystem->template setParameter<scene::CMeshBuffer*>("RenderMesh", nullptr);
            return;
        }
        // Copy p uses vertices p * v onwards, and 16-bit indices can name 65536 of them. A mesh of
        // 24 vertices allows 65536 / 24 = 2730 copies, the last index being 65519. An empty mesh
        // gets 0, which also avoids dividing by zero.
        s32 n = v && k ? capacityFor(getIndexCapacity(), s32(65536 / v)) : 0;
        // A second limit, on the length of the list: a mesh with 4 vertices and 600 indices could
        // have 16384 copies by vertices, but 4194304 / 600 allows only 6990.
        n = s32(std::min<u64>(u64(n), kMaxMeshIndices / std::max<u32>(k, 1)));
        drawCapacity = n;
        if (meshIndexBuffer) {
            // The limit above keeps this at 8 MiB or less, so the narrowing to 32 bits loses
            // nothing.
            reserveIndices(*meshIndexBuffer, u32(u64(k) * 2 * u64(n)));
            if (auto* out = static_cast<u16*>(meshIndexBuffer->mapWrite(2))) {
                // Writes the mesh's index list n times, each shifted by one mesh's worth of
                // vertices. With 24 vertices, index 5 becomes 53 in copy 2.
                for (s32 p = 0; p < n; ++p)
                    for (u32 j = 0; j < k; ++j) out[std::size_t(p) * k + j] = u16(base[j] + u32(p) * v);
                meshIndexBuffer->unmap();
            }
        } else {
            // No buffer means no indices to draw with, so the count worked out above is withdrawn.
            drawCapacity = 0;
        }
        particleSystem->setParameter("OutIndexBuffer", meshIndexBuffer);
        vertexAttributeMask = kMeshAttributes;
    }
    // Also reached by billboard nodes and by a null mesh, so the system always gets the pointer
    // the node now holds.
    particleSystem->template setParameter<scene::CMeshBuffer*>("RenderMesh", renderMeshBuffer.get());
}

template <class P>
void CParticleSystemSceneNodeImpl<P>::applyShapeContext() {
    if (!particleSystem) return;
    ps::IParticleSystem<P>& s = *particleSystem;
    // An axis is copied only when the context carries one. The two "fixed" switches are written
    // either way, so a context without an axis turns its use off and leaves the old vector in
    // place.
    if (shapeContext.hasFirst) s.rightAxis = vectorOf(shapeContext.first);
    if (shapeContext.hasSecond) s.upAxis = vectorOf(shapeContext.second);
    s.useFixedRightAxis = shapeContext.hasFirst;
    s.useFixedUpAxis = shapeContext.hasSecond;
    s.alignUpToVelocity = shapeContext.firstFlag != 0;
    s.fixedAxesInWorldSpace = shapeContext.secondFlag != 0;
}

template <class P>
s32 CParticleSystemSceneNodeImpl<P>::getParticleCount() const {
    // Counts the live particles, which can exceed what the index buffer covers; render() therefore
    // limits the number again.
    return particleSystem ? s32(particleSystem->particles.size()) : 0;
}

template <class P>
void* CParticleSystemSceneNodeImpl<P>::getParticleSystemParameter(const char* name) {
    // Points into the particle system, so the result is valid only until initParticleSystem
    // replaces it or the node goes away.
    return particleSystem ? particleSystem->getParameter(name) : nullptr;
}

// ---- tracks ----------------------------------------------------------------------------

template <class P>
const void* CParticleSystemSceneNodeImpl<P>::holdKeyData(const RecordView<SAnimationClip>& clip, s32 time) {
    // The node holds the block through animationBlock, and the returned pointer reaches into it.
    // The next call may release that block, so the result has to be written to the system again
    // after each call.
    if (CAnimationStreamingManager* streaming = CAnimationStreamingManager::getInstance()) {
        SAnimationBlockKey key;
        key.database = &m_database;
        key.clip = clip;
        key.time = time;
        // Replaces (and releases) the block held before.
        streaming->getAnimationBlock(key, animationBlock);
        return animationBlock ? animationBlock->getKeyData() : nullptr;
    }
    // Without a streaming manager only the loaded image's segments are at hand.
    return inImageKeyData(m_database.getAnimationSegment(time)).data;
}

template <class P>
const ps::IParticleTrack* CParticleSystemSceneNodeImpl<P>::makeTrack(const RecordView<SAnimation>& record,
                                                                     int valueSize) {
    CResFile* file = m_database.getResFile();
    // A missing file or an empty record gives no track; callers can therefore pass on the result
    // of a failed search without testing it.
    const SResolvedAnimation* resolved = file && record ? getResolvedAnimation(*file, record) : nullptr;
    // The track writes its value into memory the reader supplies for a known type. A size other
    // than the expected one would write past that memory or fill only part of it, so such an
    // animation is refused.
    if (!resolved || !resolved->track || resolved->track->getValueSize() != valueSize) return nullptr;
    // The system keeps the bare pointer returned here. Holding each track by unique_ptr keeps its
    // address the same when the vector grows.
    tracks.push_back(std::make_unique<CParticleAnimationTrack>(resolved));
    return tracks.back().get();
}

template <class P>
void CParticleSystemSceneNodeImpl<P>::bindMaterials() {
    // Fills in parameters only. The system is started by finishBinding, which leaves the newer
    // node room to add its scale tracks in between.
    if (!particleSystem) return;
    const RecordView<SCollada> root = m_database.getRoot();
    // When the root names a run-time file, no tracks or key data are bound here; the material and
    // init() in finishBinding still apply.
    const bool separateAnimations = root && followSlot(root.field(&SCollada::runtimeFileName));
    auto track = [&](const RecordView<SAnimation>& record, int valueSize) { return makeTrack(record, valueSize); };
    if (root && !separateAnimations) {
        // Each material writes the same parameter names, so with several materials the results of
        // the last one stand.
        for (const boost::intrusive_ptr<video::CMaterial>& material : materials) {
            if (!material) continue;
            // The key data of the time the tracks start at: the first clip's
            // start, else the file's default range.
            const RecordView<SAnimationClip> clip = m_database.getAnimationClip(0);
            const SAnimationClip& range = clip ? *clip : root->defaultClip;
            // Raised to 0 first and then held to the end: a range of -5 to 100 gives 0, and one of
            // 120 to 100 gives 100. With a negative end, the end wins.
            const s32 time = std::min(std::max(range.start, 0), range.end);
            if (const void* data = holdKeyData(clip, time))
                particleSystem->template setParameter<const void*>("AnimationDatabase", data);

            const char* name = material->getName().c_str();
            RecordView<SAnimation> colour;
            // 0xFFFF means that the material has no such parameter. In that case, or without a
            // renderer, the search by the shader's own parameter name is skipped.
            const u16 id = material->getParameterIDByKey(6);
            const video::SShaderParameterDef* definition =
                id != 0xFFFF && material->getRenderer() ? material->getRenderer()->getParameterDef(id) : nullptr;
            // Three searches in order, from the name the shader uses to a fixed fallback name; a
            // later one runs only if the earlier ones found nothing.
            if (definition) colour = m_database.findAnimation(name, 104, definition->Name.c_str());
            if (!colour) colour = m_database.findAnimation(name, 25, 0xFFu);
            if (!colour) colour = m_database.findAnimation(name, 104, "__zorvex_Diffuse_color");
            // Written even when no animation was found: the track is then null, which clears one
            // set by an earlier material.
            particleSystem->setParameter("DiffuseColorTrack", track(colour, int(sizeof(video::SColor))));
            const ps::IParticleTrack* transform =
                track(m_database.findAnimation(name, 256, 0u), int(sizeof(ps::STextureTransform)));
            // Remembered by the node because a null and a real track are both written to the
            // system in the same way.
            hasTextureTransformTrack = transform != nullptr;
            particleSystem->setParameter("TextureTransformTrack", transform);
        }
    }
}

template <class P>
void CParticleSystemSceneNodeImpl<P>::finishBinding() {
    if (!particleSystem) return;
    const video::CMaterial* first = materials.empty() ? nullptr : materials.front().get();
    // Taken from the first material, the one render() draws with. 0xFFFF stands for no material or
    // no such parameter, and render() then leaves the colour alone.
    diffuseColorParameterId = first ? first->getParameterIDByKey(6) : 0xFFFF;
    particleSystem->setParameter("RenderMaterial",
                                 materials.empty() ? boost::intrusive_ptr<video::CMaterial>() : materials.front());
    // Comes last on purpose: the tracks, the key data and the material have to be in place before
    // the system starts.
    particleSystem->init();
}

void CParticleSystemSceneNode::bindMaterialTracks() {
    // The older node has no tracks of its own to add, so the two steps follow each other directly.
    bindMaterials();
    finishBinding();
}

// ---- forces ------------------------------------------------------------------------------

template <class P>
void CParticleSystemSceneNodeImpl<P>::bindForces(scene::ISceneNode* root) {
    if (!particleSystem || !root) return;
    for (const char* reference : getForceReferences()) {
        // The text is '#' and a unique id; an empty text names nothing.
        if (!reference || !*reference) continue;
        // Skips the leading '#', so "#wind" looks for the id "wind". The first character is
        // dropped whatever it is, and a reference that finds no node is passed over.
        scene::ISceneNode* named = root->getSceneNodeFromUID(reference + 1);
        if (!named) continue;
        // Forces are sought only among the direct children of the named node, not deeper. The type
        // test comes first, so the dynamic cast runs just for likely nodes.
        for (scene::ISceneNode* child : named->getChildren())
            if (child->getType() == ESNT_COLLADA_FORCE)
                if (auto* force = dynamic_cast<particle_system::CForceSceneNode*>(child))
                    force->bind(static_cast<NodeOf<P>*>(this));
    }
}

template <class P>
void CParticleSystemSceneNodeImpl<P>::noteForceBound(particle_system::CForceSceneNode* forceNode) {
    // Kept so that the destructor can reach each force node. Repeated entries are not filtered: a
    // node noted twice has to be withdrawn twice.
    boundForceNodes.push_back(forceNode);
}

template <class P>
void CParticleSystemSceneNodeImpl<P>::withdrawForce(particle_system::CForceSceneNode* forceNode) {
    // A force node that was never noted is ignored, so a second withdrawal does no harm. Only the
    // first matching entry is erased.
    auto found = std::find(boundForceNodes.begin(), boundForceNodes.end(), forceNode);
    if (found == boundForceNodes.end()) return;
    boundForceNodes.erase(found);
    // The node keeps force nodes, not the force objects inside the system, so a temporary key with
    // the same parameter record stands in for the one to remove.
    CForceKey<P> key(forceNode->getParameterRecord());
    if (particleSystem) particleSystem->removePForce(&key);
}

// ---- frames --------------------------------------------------------------------------------

void CParticleSystemSceneNode::onAnimate(u32 timeMs) {
    ISceneNode::onAnimate(timeMs);
    if (!particleSystem) return;
    // A pointer and not a copy, so the system reads the node's current transformation whenever it
    // needs it. It is set before update() so that the first step already has it.
    particleSystem->worldMatrix = &AbsoluteTransformation;
    lastTimeMs = timeMs;
    // Divided in double and narrowed once at the end: a 32-bit float holds whole milliseconds
    // exactly only up to 16777216, about 4.7 hours. 1500 becomes 1.5 seconds.
    particleSystem->update(f32(f64(timeMs) / 1000.0));
}

template <class P>
bool CParticleSystemSceneNodeImpl<P>::onRegisterSceneNode() {
    // Without live particles or a first material the node stays out of the render list altogether,
    // so render() is not called for an empty system.
    if (particleSystem && SceneManager && !materials.empty() && materials.front() && getParticleCount() > 0)
        SceneManager->registerNodeForRendering(this, materials.front(), nullptr, scene::ESNRP_TRANSPARENT, nullptr,
                                               0x7FFFFFFF);
    // The result does not depend on whether the node itself was registered.
    return true;
}

template <class P>
void CParticleSystemSceneNodeImpl<P>::render(void*) {
    video::IVideoDriver* videoDriver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!videoDriver || !particleSystem || materials.empty() || !materials.front()) return;

    // Refreshed on each render, before the render data is asked for, so that the particles are
    // built for the camera active now.
    if (auto* view = static_cast<core::CMatrix4<f32>*>(viewMatrixParameter)) *view = activeCameraView(SceneManager);
    core::CMatrix4<f32> world;
    // Only the position of the world matrix is applied, not its rotation or scale. A system that
    // is not in local space is drawn with the identity, its particles being in world coordinates
    // already.
    if (particleSystem->localSpace)
        world.setTranslation(ps::worldOrIdentity(particleSystem->getWorldMatrixPtr()).getTranslation());
    videoDriver->setTransform(1, world);

    const boost::intrusive_ptr<video::CVertexStreams> streams = particleSystem->getRenderVertexStreams();
    if (!streams || !renderMeshBuffer || !renderMeshBuffer->getVertexStreams()) return;
    // The index buffer covers drawCapacity copies and no more. With 300 live particles and a
    // capacity of 256, the last 44 are not drawn.
    const u32 count = u32(std::min(getParticleCount(), drawCapacity));
    if (count == 0) return;
    // The buffer object is kept from frame to frame, but its memory is not: each render lends it a
    // block and takes it back.
    if (!bakeBuffer) bakeBuffer = videoDriver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, 0, nullptr, false);
    if (!bakeBuffer) return;
    // The output keeps the template's layout: the bake copies it whole.
    const u32 stride =
        streams->setupInterleaved(bakeBuffer, renderMeshBuffer->getVertexStreams()->getActiveAttributeMask());
    // Widened to 64 bits before multiplying, then checked against what the 32-bit reset can take.
    // 256 billboards of 4 vertices at 24 bytes make 24576 bytes.
    const u64 bytes = u64(count) * renderMeshBuffer->getVertexStreams()->getVertexCount() * stride;
    if (bytes == 0 || bytes > 0xFFFFFFFFu) return;
    // From here on the method must reach the end: an early return would skip the release of the
    // block.
    void* block = core::allocProcessBuffer(std::size_t(bytes));
    if (!block) return;
    // Lent with false, since this method frees the block itself. The memory has to be in place
    // before getRenderData below.
    bakeBuffer->reset(u32(bytes), block, false);

    streams->updateFlags(false);
    ps::SParticleRenderData* data = particleSystem->getRenderData(0);
    const boost::intrusive_ptr<video::CMaterial>& material = materials.front();
    // When a track colours the particles, the material's own diffuse colour is set to opaque
    // white. The change stays in the material after the draw, for other users of it too.
    if (particleSystem->hasColorAnimationTrack() && diffuseColorParameterId != 0xFFFF)
        material->setParameterColor(diffuseColorParameterId, 0, video::SColor(255, 255, 255, 255));
    videoDriver->setMaterial(material, material->getTechnique());
    // With nothing to draw only the call is skipped; the clean-up below still runs.
    if (data && data->vertexStreams && data->primitiveStream.IndexCount)
        videoDriver->draw(data->vertexStreams, data->primitiveStream);

    // The buffer lets go of the block before it is freed, so that it never refers to released
    // memory between frames.
    bakeBuffer->reset(0, nullptr, false);
    core::freeProcessBuffer(block);
}

const core::aabbox3d<f32>& CParticleSystemSceneNode::getBoundingBox() const {
    // One box for the whole class, refilled by each call. Copy the result if it is needed after
    // asking another node.
    static core::aabbox3d<f32> box(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f);
    return boxLessTranslation(box);
}

template <class P>
const core::aabbox3d<f32>& CParticleSystemSceneNodeImpl<P>::boxLessTranslation(core::aabbox3d<f32>& box) const {
    if (const auto* systemBox = static_cast<const core::aabbox3d<f32>*>(boundingBoxParameter)) {
        // The system's box includes the node's position, so it is taken off again; rotation and
        // scale are not undone. A minimum of (9, 0, 4) with the node at (10, 0, 5) becomes (-1, 0,
        // -1).
        const core::vector3df shift = AbsoluteTransformation.getTranslation();
        box.MinEdge = systemBox->MinEdge - shift;
        box.MaxEdge = systemBox->MaxEdge - shift;
    }
    return box;
}

template <class P>
const core::aabbox3d<f32>& CParticleSystemSceneNodeImpl<P>::getTransformedBoundingBox() {
    // Returned as it is, because the system's box is already placed in the world; transforming it
    // again would move it twice.
    if (const auto* systemBox = static_cast<const core::aabbox3d<f32>*>(boundingBoxParameter)) return *systemBox;
    return ISceneNode::getTransformedBoundingBox();
}

// ---- shared buffers ----------------------------------------------------------------------

template <class P>
void CParticleSystemSceneNodeImpl<P>::releaseSharedBuffers() {
    SSharedBillboards& s = shared<P>();
    // Nodes that still hold the quad or the index buffer keep them alive through their own
    // references. Only the shared set is emptied, and the next billboard setup builds a new one.
    s.indexBuffer.reset();
    s.quad.reset();
    s.capacity = 0;
}

template <class P>
const boost::intrusive_ptr<scene::CMeshBuffer>& CParticleSystemSceneNodeImpl<P>::getSharedQuad() {
    // Null until a billboard node of this particle type has been set up, and again after
    // releaseSharedBuffers.
    return shared<P>().quad;
}
template <class P>
const boost::intrusive_ptr<video::IBuffer>& CParticleSystemSceneNodeImpl<P>::getSharedIndexBuffer() {
    return shared<P>().indexBuffer;
}
template <class P>
s32 CParticleSystemSceneNodeImpl<P>::getSharedQuadCapacity() {
    return shared<P>().capacity;
}

// The member bodies stand in this source file only, so each particle record has to be instantiated
// here for other files to link. A further record also needs its node class in NodeOf.
template class CParticleSystemSceneNodeImpl<ps::SParticle>;
template class CParticleSystemSceneNodeImpl<ps::ZNPSParticle>;


// ---- the newer node ----------------------------------------------------------------------

namespace {

// Offsets in the newer description.
enum : u32 {
    // Byte positions in the raw record, read through field(). The gaps show the widths: a vector
    // takes 12 bytes, as kTargetSize at 48 is followed by kSizeVariation at 60, while neighbours
    // such as 128 and 129 are single bytes.
    kDimensions = 12, kBirthRate = 16, kBirthRateVariation = 20, kMaxParticles = 24, kMaxParticlesVariation = 28,
    kLife = 32, kLifeVariation = 36, kRenderOptions = 44, kTargetSize = 48, kSizeVariation = 60, kSizeScale = 72,
    kSizeScaleOverLife = 84, kSpeed = 88, kSpeedVariation = 92, kSpeedScale = 96, kSpeedScaleOverLife = 100,
    kDirection = 104, kDirectionVariation = 116, kStartAngleType = 128, kSpinKeepAligned = 129, kSpinPhase = 132,
    kSpinPhaseVariation = 136, kSpinTime = 140, kSpinVariation = 144, kSpinScale = 148, kSpinScaleOverLife = 152,
    kSpinAxisType = 156, kSpinAxisInLocalSpace = 157, kSpinAxis = 160, kSpinAxisVariation = 172,
    kSpinPivotPoint = 184, kMotionRandom = 200, kMotionRandomVariation = 204, kMotionRandomScale = 208,
    kMotionRandomScaleOverLife = 212, kTextureSubDiviseH = 216, kTextureSubDiviseV = 217,
    kTextureSubDiviseRandomPick = 218
};

} // namespace

CZorvexNewParticleSystemSceneNode::CZorvexNewParticleSystemSceneNode(const CColladaDatabase& database,
                                                                     const RecordView<SParticleSystem>& system,
                                                                     const SRecordAddress& references,
                                                                     CRootSceneNode* root)
    : CParticleSystemSceneNodeImpl(database, references, root), description(system) {
    setId(system ? system.text(&SParticleSystem::id) : nullptr);
    // Has to come before the switches are read, because field() gives null without a description
    // and the loop below reads through it directly.
    if (!system) return;
    const u32 switches[4] = {kSizeScaleOverLife, kSpeedScaleOverLife, kSpinScaleOverLife, kMotionRandomScaleOverLife};
    // Any value other than 0 counts as on and is stored as 1, in the order size, speed, spin,
    // motion.
    for (u32 i = 0; i < 4; ++i) scaleOverLifeFlags[i] = *field(switches[i], 1) != 0 ? 1 : 0;
}

const u8* CZorvexNewParticleSystemSceneNode::field(u32 offset, u32 bytes) const {
    // Gives null for a missing record or a read past its end; the sum is made in 64 bits so that
    // it cannot wrap. Most callers use the result untested, so they check the description first
    // and pass offsets that lie inside the record.
    if (!description || u64(offset) + bytes > sizeof(SParticleSystem)) return nullptr;
    return reinterpret_cast<const u8*>(description.get()) + offset;
}

s32 CZorvexNewParticleSystemSceneNode::getIndexCapacity() const {
    if (!description) return 0;
    // A maximum of 100 with a variation of -20 gives 120, the most particles there can be. The sum
    // is made in 64 bits and then clamped, so extreme values do not overflow. A result of 0 makes
    // capacityFor use its limit.
    s32 maximum = 0, variation = 0;
    std::memcpy(&maximum, field(kMaxParticles, 4), 4);
    std::memcpy(&variation, field(kMaxParticlesVariation, 4), 4);
    // The cap varies by the variation either way, whatever its sign.
    return s32(std::clamp<s64>(s64(maximum) + std::abs(s64(variation)), 0, 0x7FFFFFFF));
}

void CZorvexNewParticleSystemSceneNode::initParticleSystem(video::IVideoDriver* videoDriver, bool billboardMode) {
    particleSystem.reset(billboardMode ? ps::createZNPSBillboardParticleSystem() : ps::createZNPSMeshParticleSystem());
    // Set before copyDescription, which reads it to decide whether the mesh-only alignment options
    // apply.
    billboard = billboardMode;
    driver = videoDriver;
    copyDescription();
    if (billboard) {
        setUpBillboards();
    }
    particleSystem->template setParameter<scene::CMeshBuffer*>("RenderMesh", renderMeshBuffer.get());
    viewMatrixParameter = parameter<core::CMatrix4<f32>>("ViewMatrix");
    viewRotMatrixParameter = parameter<core::CMatrix4<f32>>("ViewRotMatrix");
    boundingBoxParameter = parameter<core::aabbox3d<f32>>("BBox");
    // Set once here and not in each onAnimate as the older node does. It is a pointer, so later
    // moves of the node are still seen.
    particleSystem->worldMatrix = &AbsoluteTransformation;
}

void CZorvexNewParticleSystemSceneNode::copyDescription() {
    // After this test field() has a record to read from, which the helpers below depend on.
    if (!description || !particleSystem) return;
    ps::IParticleSystem<ps::ZNPSParticle>& s = *particleSystem;
    auto f32At = [&](u32 offset) {
        // Copied byte by byte, so the raw record is never read through a pointer of another type.
        f32 value;
        std::memcpy(&value, field(offset, 4), 4);
        return value;
    };
    auto s32At = [&](u32 offset) {
        s32 value;
        std::memcpy(&value, field(offset, 4), 4);
        return value;
    };
    auto vectorAt = [&](const u8* at) {
        f32 v[3];
        std::memcpy(v, at, 12);
        return vectorOf(v);
    };
    auto setFloat = [&](const char* name, u32 offset) { s.setParameter<f32>(name, f32At(offset)); };
    auto setInt = [&](const char* name, u32 offset) { s.setParameter<s32>(name, s32At(offset)); };
    // Byte switches go into the models' 32-bit switches as their value.
    auto setByte = [&](const char* name, u32 offset) { s.setParameter<s32>(name, s32(*field(offset, 1))); };
    auto setVector = [&](const char* name, u32 offset) { s.setParameter(name, vectorAt(field(offset, 12))); };
    // A scale used only while its curve over life is off.
    auto setScale = [&](const char* overLife, u32 switchAt, const char* name, u32 valueAt, bool vector) {
        setByte(overLife, switchAt);
        // With the curve on, the constant is not written. For speed, spin and motion the track
        // later goes under the same parameter name, set in bindMaterialTracks.
        if (*field(switchAt, 1) != 0) return;
        if (vector) setVector(name, valueAt);
        else setFloat(name, valueAt);
    };

    // The dimensions lie elsewhere in the image; the slot at byte 12 leads to them. If 12 bytes
    // cannot be had there, only the emitter type is written.
    const SRecordAddress dimensionsAt = followSlot({description.image(), description.offset() + kDimensions});
    const u8* dimensions = checkedBytes(dimensionsAt, 12, 4);
    f32 d[3];
    if (dimensions) std::memcpy(d, dimensions, 12);
    writeEmitterShape(s, s32At(8), dimensions ? d : nullptr);

    setFloat("BirthRate", kBirthRate);
    setFloat("BirthRateVariation", kBirthRateVariation);
    setInt("MaxParticles", kMaxParticles);
    setInt("MaxParticlesVariation", kMaxParticlesVariation);
    setFloat("Life", kLife);
    setFloat("LifeVariation", kLifeVariation);
    setVector("TargetSize", kTargetSize);
    setVector("SizeVariation", kSizeVariation);
    setScale("SizeScaleOverLife", kSizeScaleOverLife, "SizeScale", kSizeScale, true);

    setFloat("Speed", kSpeed);
    setFloat("SpeedVariation", kSpeedVariation);
    setScale("SpeedScaleOverLife", kSpeedScaleOverLife, "SpeedScale", kSpeedScale, false);

    setVector("Direction", kDirection);
    setVector("DirectionVariation", kDirectionVariation);
    setByte("StartAngleType", kStartAngleType);
    setFloat("SpinPhase", kSpinPhase);
    setFloat("SpinPhaseVariation", kSpinPhaseVariation);
    setByte("SpinKeepAlignedToMotion", kSpinKeepAligned);
    setFloat("SpinTime", kSpinTime);
    setFloat("SpinVariation", kSpinVariation);
    setScale("SpinScaleOverLife", kSpinScaleOverLife, "SpinScale", kSpinScale, false);

    setVector("SpinPivotPoint", kSpinPivotPoint);
    setByte("SpinAxisType", kSpinAxisType);
    setVector("SpinAxis", kSpinAxis);
    setVector("SpinAxisVariation", kSpinAxisVariation);
    setByte("SpinAxisInLocalSpace", kSpinAxisInLocalSpace);

    // Billboards skip these options. The 54 bytes asked for reach just past the last one read: the
    // two switches are at 52 and 53, and the up vector takes bytes 4 to 15.
    if (!billboard) {
        const SRecordAddress optionsAt = followSlot(description.field(&SParticleSystem::shape));
        if (const u8* options = checkedBytes(optionsAt, 54, 4)) {
            s.setParameter<s32>("AlignUpToVelocity", s32(options[52]));
            s.setParameter<s32>("KeepAlignUpToVelocity", s32(options[53]));
            s.setParameter("UpVector", vectorAt(options + 4));
        }
    }

    setFloat("MotionRandom", kMotionRandom);
    setFloat("MotionRandomVariation", kMotionRandomVariation);
    setScale("MotionRandomScaleOverLife", kMotionRandomScaleOverLife, "MotionRandomScale", kMotionRandomScale, false);

    setByte("TextureSubDiviseH", kTextureSubDiviseH);
    setByte("TextureSubDiviseV", kTextureSubDiviseV);
    setByte("TextureSubDiviseRandomPick", kTextureSubDiviseRandomPick);
}

void CZorvexNewParticleSystemSceneNode::bindMaterialTracks() {
    // Runs first, so the key data block is already chosen when the scale tracks are added.
    bindMaterials();
    const char* id = getId();
    if (particleSystem && id) {
        struct SScaleTrack {
            const char* suffix;
            const char* parameter;
            int valueSize;
        };
        // The size curve yields a vector of 12 bytes and the others a single float; makeTrack
        // refuses an animation whose values have another size.
        static const SScaleTrack scales[] = {{"_particle_size_scale", "SizeScaleTrack", 12},
                                             {"_particle_speed_scale", "SpeedScale", 4},
                                             {"_spin_scale", "SpinScale", 4},
                                             {"_motion_random_scale", "MotionRandomScale", 4}};
        for (const SScaleTrack& scale : scales) {
            // The animation is found by the node's id and the suffix: a node "smoke" looks for
            // "smoke_spin_scale".
            const std::string target = std::string(id) + scale.suffix;
            // A missing track leaves the parameter untouched, so a constant scale from
            // copyDescription stays in force.
            if (const ps::IParticleTrack* track = makeTrack(m_database.findAnimationByTarget(target.c_str()),
                                                            scale.valueSize))
                particleSystem->setParameter(scale.parameter, track);
        }
    }
    // Starts the system, so it has to follow the loop; a track added after it would miss init().
    finishBinding();
}

void CZorvexNewParticleSystemSceneNode::onAnimate(u32 timeMs) {
    ISceneNode::onAnimate(timeMs);
    if (!particleSystem) return;
    lastTimeMs = timeMs;
    // Written before update(), so that the step already works with the current camera. The whole
    // view matrix is stored, including its translation.
    if (auto* view = static_cast<core::CMatrix4<f32>*>(viewRotMatrixParameter)) *view = activeCameraView(SceneManager);
    particleSystem->update(f32(f64(timeMs) / 1000.0));
}

const core::aabbox3d<f32>& CZorvexNewParticleSystemSceneNode::getBoundingBox() const {
    // Separate from the older node's static box, with the same rule: the next call on any node of
    // this class overwrites it.
    static core::aabbox3d<f32> box(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f);
    return boxLessTranslation(box);
}

} // namespace zorvex::collada
