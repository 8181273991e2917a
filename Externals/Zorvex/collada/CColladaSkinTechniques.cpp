// The skin techniques: joint resolution, skinning matrices, the skeleton
// box, output buffers over the influences, and the four ways of handing the
// skeleton to the draws (bone texture, matrix palette, dual quaternions,
// CPU skinning).
#include "zorvex/collada/CColladaSkinTechniques.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "zorvex/collada/CResFileManager.h"
#include "zorvex/core/log.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CDriverBinding.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IShader.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::collada::detail {

namespace {

constexpr std::uint32_t kPositionAndNormal = (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL);
constexpr std::uint32_t kSkinAttributes = (1u << video::EVA_SKIN_WEIGHTS) | (1u << video::EVA_SKIN_INDICES);
// Pins the bit positions, because prepareOutputBuffer uses the literal 0xcfffffff as the
// complement of the skin attributes. If the attribute numbering changes, the build stops here
// instead of mixing up streams.
static_assert(kPositionAndNormal == 0x20001 && kSkinAttributes == 0x30000000);

// The address of this record field is the key under which the influence buffer is attached to the
// file, so all meshes made from one skin record find the same buffer.
SRecordAddress influenceWord(const SSkinData& skin) { return skin.record.field(&SSkin::runtimeInfluenceBuffer); }

video::IBuffer* influenceBuffer(const SSkinData& skin) {
    // Without a file there is nowhere to share the buffer, and prepareOutputBuffer then creates
    // one whenever it is called.
    if (!skin.file) return nullptr;
    return skin.file->getAttachedBuffer(influenceWord(skin));
}

const video::IShader* firstShader(const video::CMaterialRenderer::STechnique& technique) {
    return technique.PassCount && technique.Passes ? technique.Passes[0].Shader.get() : nullptr;
}

// The sort key of the material's current technique, brought up to date.
std::uint32_t materialKey(video::CMaterial& material) { return material.getHashCode(); }

// The parameter ids a technique sets, looked up in the renderer once per key.
template <class Ids, class Lookup>
const Ids& cachedParameterIds(std::map<std::uint32_t, Ids>& cache, std::uint32_t key, Lookup lookup) {
    // The lookup runs on a miss only. Returning a reference is fine because inserting into a
    // std::map does not move its existing entries.
    auto found = cache.find(key);
    if (found == cache.end()) found = cache.emplace(key, lookup()).first;
    return found->second;
}

// The floats of a stream over a vertex range, checked against its buffer.
struct SStreamAccess {
    // Stays null until the buffer is mapped; skinBuffer relies on that to know what it has to
    // unmap.
    std::uint8_t* base = nullptr;
    std::uint32_t start = 0; // byte of the first vertex of the range
    std::uint32_t stride = 0;
};

// Computes where a vertex range starts and its stride, and answers whether its last element still
// fits in the buffer. The last vertex counts with elementBytes, not a full stride. With offset 0,
// stride 32, first 10, end 20 and 12 bytes, start is 320 and the range ends at 320 + 9 * 32 + 12 =
// 620.
bool checkRange(const video::CVertexStreams::SStream& stream, std::uint32_t first, std::uint32_t end,
                std::uint32_t elementBytes, std::uint32_t& start, std::uint32_t& stride) {
    if (!stream.Buffer || end <= first) return false;
    // A stride of 0 means tightly packed elements.
    stride = stream.Stride ? stream.Stride : elementBytes;
    // The unsigned sum wraps, which is what makes a negative shift work: an offset of -320 with
    // first 10 and stride 32 starts at byte 0.
    start = stream.Offset + first * stride; // offsets may hold a negative shift
    // Widened to 64 bits so that a huge range cannot wrap around and pass the size test.
    const std::uint64_t last = std::uint64_t(start) + std::uint64_t(end - first - 1) * stride + elementBytes;
    return last <= stream.Buffer->getSize();
}

// Four components pass as well; the skinning loop reads the first three.
bool isFloat3(const video::CVertexStreams::SStream& stream) {
    return stream.ValueType == video::EVAVT_FLOAT && stream.ComponentCount >= 3;
}

// One CPU-skinning pass over a vertex range: the mapped streams at their
// first vertex with their strides, and the skinning matrices.
struct SSkinRun {
    // The matrices are borrowed from the shared skinning state, so that state must not be resized
    // while a run is in progress.
    const core::CMatrix4<f32>* matrices = nullptr;
    std::uint32_t joints = 0;
    const std::uint8_t* src = nullptr;
    // Per vertex this holds four joint index bytes, followed by one float weight per influence.
    const std::uint8_t* weights = nullptr;
    std::uint8_t* dst = nullptr;
    // srcN and dstN stay null when the run has no normals, and the variant without normals does
    // not touch them.
    const std::uint8_t* srcN = nullptr;
    std::uint8_t* dstN = nullptr;
    std::uint32_t srcStride = 0, weightStride = 0, dstStride = 0, srcNStride = 0, dstNStride = 0;
    std::uint32_t count = 0;
};

// The blend of up to N influences per vertex, the influence count and the
// presence of normals fixed at compile time so the inner loop has no tests
// but the weight's own.
template <std::uint32_t N, bool Normals>
void skinVerticesWith(const SSkinRun& r) {
    const core::CMatrix4<f32>* matrices = r.matrices;
    const std::uint32_t joints = r.joints;
    const std::uint8_t* src = r.src;
    const std::uint8_t* weights = r.weights;
    std::uint8_t* dst = r.dst;
    const std::uint8_t* srcN = r.srcN;
    std::uint8_t* dstN = r.dstN;
    for (std::uint32_t v = 0; v < r.count; ++v) {
        f32 position[3], normal[3] = {0.f, 0.f, 0.f};
        // Copied bytewise because nothing guarantees that an offset or stride keeps the floats
        // aligned.
        std::memcpy(position, src, 12);
        if constexpr (Normals) std::memcpy(normal, srcN, 12);
        const f32 x = position[0], y = position[1], z = position[2];
        const f32 nx = normal[0], ny = normal[1], nz = normal[2];
        f32 px = 0.f, py = 0.f, pz = 0.f, qx = 0.f, qy = 0.f, qz = 0.f;
#pragma GCC unroll 4
        for (std::uint32_t j = 0; j < N; ++j) {
            f32 s;
            // Weights begin after the four index bytes, so weight j lies at byte 4 + 4 * j.
            std::memcpy(&s, weights + 4 + 4 * j, 4);
            const std::uint32_t k = weights[j];
            // The first zero weight ends the vertex, so influences must be stored with the used
            // ones in front. An index beyond the matrices, in contrast, skips just that influence,
            // and the remaining weights are not scaled up to make good for it.
            if (s == 0.f) break;
            if (k >= joints) continue; // an influence of no joint weighs nothing
            const f32* a = matrices[k].pointer();
            px += s * (a[0] * x + a[4] * y + a[8] * z + a[12]);
            py += s * (a[1] * x + a[5] * y + a[9] * z + a[13]);
            pz += s * (a[2] * x + a[6] * y + a[10] * z + a[14]);
            if constexpr (Normals) {
                // Normals use the 3x3 part without the translation. They are not normalised
                // afterwards, so blending or scale can change their length.
                qx += s * (a[0] * nx + a[4] * ny + a[8] * nz);
                qy += s * (a[1] * nx + a[5] * ny + a[9] * nz);
                qz += s * (a[2] * nx + a[6] * ny + a[10] * nz);
            }
        }
        // A vertex for which no influence counted ends at the origin, since the sums start at
        // zero.
        const f32 P[3] = {px, py, pz};
        std::memcpy(dst, P, 12);
        src += r.srcStride;
        weights += r.weightStride;
        dst += r.dstStride;
        if constexpr (Normals) {
            const f32 Q[3] = {qx, qy, qz};
            std::memcpy(dstN, Q, 12);
            srcN += r.srcNStride;
            dstN += r.dstNStride;
        }
    }
}

// Turns the run-time flag into a template argument, so the test is made once per run and not once
// per vertex.
template <std::uint32_t N>
void skinVerticesFor(const SSkinRun& r, bool normals) {
    if (normals)
        skinVerticesWith<N, true>(r);
    else
        skinVerticesWith<N, false>(r);
}

void skinVertices(const SSkinRun& run, std::uint32_t influencesPerVertex, bool normals) {
    // Maps the record's influence count to one of the compiled loops; four influences take the
    // default branch.
    switch (influencesPerVertex) {
    case 1: skinVerticesFor<1>(run, normals); break;
    case 2: skinVerticesFor<2>(run, normals); break;
    case 3: skinVerticesFor<3>(run, normals); break;
    default: skinVerticesFor<4>(run, normals); break;
    }
}

} // namespace

// Multiplies two affine matrices, b applied first. The bottom rows are taken as 0, 0, 0, 1 without
// being read, so a projection matrix must not be passed. Translations add up through the c == 3
// term: for pure moves of 5 and 2 along X, r[12] is 1 * 2 + 5 = 7.
core::CMatrix4<f32> affineProduct(const core::CMatrix4<f32>& a, const core::CMatrix4<f32>& b) {
    // Skips the product when the left factor is flagged as identity, so a wrongly set flag would
    // lose a real transform.
    if (a.getDefinitelyIdentityMatrix()) return b;
    core::CMatrix4<f32> r(core::CMatrix4<f32>::EM4CONST_NOTHING);
    for (std::uint32_t c = 0; c < 4; ++c)
        for (std::uint32_t row = 0; row < 3; ++row)
            r[4 * c + row] = a[row] * b[4 * c] + a[4 + row] * b[4 * c + 1] + a[8 + row] * b[4 * c + 2] +
                             (c == 3 ? a[12 + row] : 0.f);
    // The loops leave the bottom row unset, and the constructor did not initialise it.
    r[3] = r[7] = r[11] = 0.f;
    r[15] = 1.f;
    r.setDefinitelyIdentityMatrix(false);
    return r;
}

std::uint32_t coveredVertices(const scene::CMeshBuffer& buffer) {
    // The buffer's vertex range can end past the count the streams report, or before it. The
    // larger number is used so that the influences cover both.
    const std::uint32_t streams = buffer.getVertexStreams() ? buffer.getVertexStreams()->getVertexCount() : 0;
    return std::max(streams, buffer.getVertexEnd());
}

void detachPositionAndNormal(video::CVertexStreams& streams) {
    for (u16 attribute : {u16(video::EVA_POSITION), u16(video::EVA_NORMAL)}) {
        video::CVertexStreams::SStream* stream = streams.findStream(attribute);
        if (stream == streams.getStreamsEnd()) continue;
        // Forgets the buffer and resets the layout to tightly packed float triples. CPU skinning
        // writes through these streams, so they must not go on pointing at the source mesh's
        // vertices.
        stream->Buffer.reset();
        stream->Offset = 0;
        stream->ValueType = video::EVAVT_FLOAT;
        stream->ComponentCount = 3;
        stream->Stride = 0;
        streams.updateSingleBufferFlag(false);
    }
}

// Answers which of position and normal the first pass's shader reads, so that CPU skinning need
// not ask for storage for unused normals. While the material, renderer, technique or shader is
// missing, both are requested.
std::uint32_t positionAndNormalMask(const video::CMaterial* material) {
    if (!material || !material->getRenderer()) return kPositionAndNormal;
    const video::CMaterialRenderer& renderer = *material->getRenderer();
    const u8 technique = material->getTechnique();
    if (technique >= renderer.getTechniqueCount()) return kPositionAndNormal;
    const video::IShader* shader = firstShader(renderer.getTechnique(technique));
    return shader ? shader->getVertexAttributeMask() & kPositionAndNormal : kPositionAndNormal;
}

// ---- shared steps -------------------------------------------------------------------------

void IColladaSkinTechnique::resolveJoints() {
    // Looks the joints up by their SIDs once and keeps pointers to the nodes' absolute transforms,
    // not copies. Animation therefore shows through without a new lookup, but the pointers are
    // valid only while those nodes live; a changed skeleton needs ESD_JOINTS set again.
    if (!(m_state->dirtyFlags & SSkinningState::ESD_JOINTS)) return;
    // Starts with null for each joint; those not found stay null and count as identity in
    // jointTransform.
    m_state->jointMatrices.assign(m_skin->jointCount, nullptr);
    for (std::uint32_t i = 0; i < m_skin->jointCount; ++i) {
        scene::ISceneNode* node = m_root ? m_root->getSceneNodeFromSID(m_skin->jointSids[i]) : nullptr;
        if (node) m_state->jointMatrices[i] = &node->getAbsoluteTransformation();
        else if (m_root) {
            core::logText("Skin joint not found", ELL_WARNING);
            core::logText(m_skin->jointSids[i], ELL_WARNING);
        }
    }
    // Cleared even when joints were missing, so the warning is not repeated each frame.
    m_state->dirtyFlags &= ~std::uint32_t(SSkinningState::ESD_JOINTS);
}

const core::CMatrix4<f32>& IColladaSkinTechnique::jointTransform(std::uint32_t joint) const {
    // Static because a reference is returned for joints that are missing or out of range.
    static const core::CMatrix4<f32> identity;
    const auto& joints = m_state->jointMatrices;
    return joint < joints.size() && joints[joint] ? *joints[joint] : identity;
}

core::CMatrix4<f32> IColladaSkinTechnique::skinningMatrix(std::uint32_t joint) const {
    core::CMatrix4<f32> inverseBind(core::CMatrix4<f32>::EM4CONST_NOTHING);
    // The record stores sixteen plain floats. The identity flag is cleared afterwards because
    // affineProduct tests it on its left factor, and this matrix becomes that factor when the
    // joint's own transform is identity.
    std::memcpy(inverseBind.pointer(), m_skin->inverseBindMatrices[joint].m, sizeof(f32) * 16);
    inverseBind.setDefinitelyIdentityMatrix(false);
    // Applied to a vertex from right to left: the bind shape, then the inverse bind matrix into
    // the joint's space, then the joint's current transform.
    core::CMatrix4<f32> m = affineProduct(affineProduct(jointTransform(joint), inverseBind), m_skin->bindShape);
    m.setDefinitelyIdentityMatrix(false);
    return m;
}

core::vector4d<f32> IColladaSkinTechnique::weightMask() const {
    const std::uint32_t n = m_skin->influencesPerVertex;
    // One component per influence in use; two influences give (1, 1, 0, 0).
    return core::vector4d<f32>(n >= 1 ? 1.f : 0.f, n >= 2 ? 1.f : 0.f, n >= 3 ? 1.f : 0.f, n >= 4 ? 1.f : 0.f);
}

void IColladaSkinTechnique::setWeightMask(video::CMaterial& material, std::uint16_t id) const {
    // 0xffff means that the renderer has no such parameter.
    if (id != 0xffff) material.setParameter(id, 0, weightMask());
}

void IColladaSkinTechnique::updateSkinMatrices() {
    // The matrices, the dual quaternions and the bone texture each have their own dirty flag in
    // the shared state, so bringing one form up to date does not hide that another is still stale.
    if (!(m_state->dirtyFlags & SSkinningState::ESD_SKIN_MATRICES)) return;
    // Has to come first, because skinningMatrix reads the joint pointers.
    resolveJoints();
    m_state->skinMatrices.resize(m_skin->jointCount);
    for (std::uint32_t i = 0; i < m_skin->jointCount; ++i) m_state->skinMatrices[i] = skinningMatrix(i);
    m_state->dirtyFlags &= ~std::uint32_t(SSkinningState::ESD_SKIN_MATRICES);
}

// Merges all joints into one box in the space of the joints' absolute transforms. It is computed
// anew on every call; the dirty flag is cleared here but not tested.
core::aabbox3d<f32> IColladaSkinTechnique::getBoundingBox() {
    resolveJoints();
    constexpr f32 big = std::numeric_limits<f32>::max();
    // Starts inverted, so the first point sets both edges. A skin without joints returns this
    // inverted box.
    core::aabbox3d<f32> box(big, big, big, -big, -big, -big);
    auto add = [&box](const core::vector3df& p) {
        box.MinEdge.X = std::min(box.MinEdge.X, p.X);
        box.MinEdge.Y = std::min(box.MinEdge.Y, p.Y);
        box.MinEdge.Z = std::min(box.MinEdge.Z, p.Z);
        box.MaxEdge.X = std::max(box.MaxEdge.X, p.X);
        box.MaxEdge.Y = std::max(box.MaxEdge.Y, p.Y);
        box.MaxEdge.Z = std::max(box.MaxEdge.Z, p.Z);
    };
    for (std::uint32_t i = 0; i < m_skin->jointCount; ++i) {
        const core::CMatrix4<f32>& w = jointTransform(i);
        if (!m_skin->jointBoxes) {
            // Without joint boxes the joint's origin is the only point it contributes.
            add(core::vector3df(w[12], w[13], w[14]));
            continue;
        }
        const SJointBox& joint = m_skin->jointBoxes[i];
        core::vector3df a(joint.minimum[0], joint.minimum[1], joint.minimum[2]);
        core::vector3df b(joint.maximum[0], joint.maximum[1], joint.maximum[2]);
        w.transformVect(a);
        w.transformVect(b);
        // A turn can swap which corner is smaller, so the two transformed corners are sorted per
        // axis before they are added: half a turn about Z takes (1,2,0) to (-1,-2,0).
        add(core::vector3df(std::min(a.X, b.X), std::min(a.Y, b.Y), std::min(a.Z, b.Z)));
        add(core::vector3df(std::max(a.X, b.X), std::max(a.Y, b.Y), std::max(a.Z, b.Z)));
    }
    m_state->dirtyFlags &= ~std::uint32_t(SSkinningState::ESD_BOUNDING_BOX);
    return box;
}

bool IColladaSkinTechnique::prepareOutputBuffer(SSkinBuffer& entry, scene::CMeshBuffer& source,
                                                video::IVideoDriver* driver) {
    // Builds or refreshes the mesh buffer that gets drawn in place of the source. The buffer is
    // allocated once per entry; the stream table is filled again on each call. False means that
    // the streams, the driver or sufficient influences are missing.
    const boost::intrusive_ptr<video::CVertexStreams>& from = source.getVertexStreams();
    if (!from || !driver) return false;
    if (!entry.meshBuffer) {
        // The output has the source's attributes plus a colour and the two skin attributes,
        // whether or not the source has them.
        const std::uint32_t mask = from->getAttributeMask() | (1u << video::EVA_COLOR0) | kSkinAttributes;
        const boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocateForMask(mask);
        if (!streams) return false;
        entry.meshBuffer = new scene::CMeshBuffer(streams, source.getPrimitiveStream(), 1);
        const video::CVertexStreams::SStream* indices = streams->findStream(video::EVA_SKIN_INDICES);
        // Remembers the table position of the joint indices. The weights are expected directly in
        // front of it, which is why they are set at skinIndexStream - 1 below.
        entry.skinIndexStream = std::uint8_t(indices - streams->getStreams());
    }
    video::CVertexStreams& out = *entry.meshBuffer->getVertexStreams();

    // Dequantisation of the texture coordinates.
    u16 flags = out.getFlags();
    // Limited to what both tables hold. The loop starts at 1, so record 0 is not touched here.
    const std::uint32_t records = std::min(from->getTexCoordDequantCount(), out.getTexCoordDequantCount());
    for (std::uint32_t r = 1; r <= records; ++r) {
        const u16 bit = video::CVertexStreams::dequantFlag(r);
        if (from->getFlags() & bit) {
            out.getDequantParams()[r] = from->getDequantParams()[r];
            flags |= bit;
        } else {
            // Clears the bit when the source does not have it, since a reused entry may still
            // carry it from an earlier call.
            flags &= u16(~bit);
        }
    }
    out.setFlags(flags);

    out.setVertexCount(from->getVertexCount());
    // The mask removes the skin weights and indices, so streams of that kind in the source cannot
    // take the place of the record's influences set below.
    out.setStreams(from, 0xcfffffffu & from->getAttributeMask(), 0, false);

    // The influences, one buffer over the image for every mesh of the record.
    const std::uint32_t stride = m_skin->influenceStride();
    // Calculated in 64 bits so that a large vertex count cannot wrap and pass the check on the
    // next line.
    const std::uint64_t bytes = std::uint64_t(coveredVertices(source)) * stride;
    // The record must hold influences for all covered vertices. On this failure the output buffer
    // already exists with its other streams, but the influence streams are not set.
    if (bytes > std::uint64_t(m_skin->influenceVertexCount) * stride || !m_skin->influences) return false;
    boost::intrusive_ptr<video::IBuffer> influences = influenceBuffer(*m_skin);
    // An attached buffer is reused if it is long enough. A mesh of the same record that covers
    // more vertices replaces it with a longer one.
    if (!influences || influences->getSize() < bytes) {
        influences = driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, std::uint32_t(bytes),
                                          const_cast<std::uint8_t*>(m_skin->influences), false);
        if (!influences) return false;
        // Attached under the record's key so that the next mesh of this record finds it.
        if (m_skin->file) m_skin->file->attachBuffer(influenceWord(*m_skin), influences, CResFile::EBR_SKIN);
    }
    // Both streams run over the same interleaved buffer with the same stride: four index bytes at
    // offset 0 and the float weights from offset 4.
    out.setStream(entry.skinIndexStream,
                  video::SVertexStream(influences, 0, video::EVAVT_UBYTE, 4, u16(stride)), false);
    out.setStream(u8(entry.skinIndexStream - 1),
                  video::SVertexStream(influences, 4, video::EVAVT_FLOAT, u16(m_skin->influencesPerVertex), u16(stride)),
                  false);
    out.updateSingleBufferFlag(false);
    return true;
}

void IColladaSkinTechnique::applyUploadSwitch() {
    // Switches the shared influence buffer from client memory to static usage, for the techniques
    // whose shader reads it. Later calls return at once because the usage is already static.
    video::IBuffer* buffer = influenceBuffer(*m_skin);
    if (!buffer || buffer->getUsage() == video::EBU_STATIC) return;
    // Unbound before the usage changes, so that the binding made for the old usage is not carried
    // over.
    if (buffer->hasFlag(video::IBuffer::FLAG_BOUND)) buffer->unbindImpl();
    buffer->changeUsage(video::EBU_STATIC);
    // The contents still have to reach the buffer in its new usage, hence the dirty mark.
    if (buffer->getData()) buffer->markDirty();
}

bool IColladaSkinTechnique::prepareForShader(SSkinBuffer& entry, scene::CMeshBuffer& source,
                                             video::IVideoDriver* driver) {
    // The result is not passed on: the shader techniques answer false in any case, and CPU
    // skinning is the one that can answer true.
    prepareOutputBuffer(entry, source, driver);
    applyUploadSwitch();
    return false;
}

std::uint32_t IColladaSkinTechnique::bindBeforeDrawing(std::uint32_t phase, SSkinBuffer& entry,
                                                       scene::CMeshBuffer& source) {
    // Parameters are set in phase 1, shortly before the draw. In phase 0, at registration, there
    // is nothing to do and the buffer can be drawn.
    if (phase == 1) skinBuffer(entry, source);
    return EBP_DRAW;
}

bool IColladaSkinTechnique::hasSkinAttributes(const video::CMaterialRenderer::STechnique& technique) const {
    // Collects the attributes over all passes, so weights and indices may be read by different
    // passes. A technique without passes gives 0 and is refused.
    std::uint32_t mask = 0;
    for (u8 p = 0; p < technique.PassCount && technique.Passes; ++p)
        if (const video::IShader* shader = technique.Passes[p].Shader.get()) mask |= shader->getVertexAttributeMask();
    return (mask & kSkinAttributes) == kSkinAttributes;
}

bool IColladaSkinTechnique::accepts(const video::CMaterialRenderer::STechnique& technique, std::uint16_t semantic) {
    // Looks at the first pass only, in contrast to hasSkinAttributes.
    const video::IShader* shader = firstShader(technique);
    return shader && shader->findParameterBySemantic(semantic, 0) != 0xffff;
}

// ---- matrix palette -----------------------------------------------------------------------

bool CColladaHardwareMatrixSkinTechnique::prepareBuffer(SSkinBuffer& entry, scene::CMeshBuffer& source,
                                                        video::IVideoDriver* driver, bool) {
    return prepareForShader(entry, source, driver);
}

void CColladaHardwareMatrixSkinTechnique::skinBuffer(SSkinBuffer& entry, scene::CMeshBuffer&) {
    // Called before the material test, so the skinning state is brought up to date even for an
    // entry without a material.
    update();
    video::CMaterial* material = entry.material.get();
    if (!material) return;
    // Parameter ids belong to the renderer, so materials that share a renderer share one cache
    // entry.
    const SHardwareData& ids = cachedParameterIds(m_parameterIds, material->getRendererId(), [&] {
        const video::CMaterialRenderer& renderer = *material->getRenderer();
        return SHardwareData{renderer.getParameterID(video::ESPT_BONE_MATRICES, 0),
                             renderer.getParameterID(video::ESPT_WEIGHT_MASK, 0)};
    });
    // Before the first update (no skeleton bound, no animation step) there is no palette yet.
    const std::size_t joints = std::min<std::size_t>(m_skin->jointCount, m_state->skinMatrices.size());
    // The joint index is also the element index in the shader's matrix array.
    for (std::uint32_t i = 0; i < joints; ++i)
        material->setParameter(ids.boneMatricesId, i, m_state->skinMatrices[i]);
    setWeightMask(*material, ids.weightMaskId);
}

bool CColladaHardwareMatrixSkinTechnique::acceptsTechnique(const video::CMaterialRenderer::STechnique& technique) {
    if (!hasSkinAttributes(technique) || !accepts(technique, video::ESPT_BONE_MATRICES)) return false;
    // Done after the tests, so a refused technique leaves the influence buffer's usage alone.
    applyUploadSwitch();
    return true;
}

std::uint32_t CColladaHardwareMatrixSkinTechnique::onPrepareBufferForRendering(std::uint32_t phase,
                                                                                video::IVideoDriver*,
                                                                                SSkinBuffer& entry,
                                                                                scene::CMeshBuffer& source) {
    return bindBeforeDrawing(phase, entry, source);
}

// ---- CPU skinning -------------------------------------------------------------------------

std::uint32_t CColladaSoftwareSkinTechnique::requestStorage(std::uint32_t mode, video::IVideoDriver* driver,
                                                            SSkinBuffer& entry, bool rebuild) {
    // Asks for storage for the vertex range of this buffer and for the attributes its material
    // reads. The entry's mesh buffer must exist, which means prepareOutputBuffer has to have run
    // before.
    scene::CMeshBuffer& buffer = *entry.meshBuffer;
    return video::bindVertexStreams(*driver, mode, buffer.getVertexStart(), buffer.getVertexEnd(),
                                    positionAndNormalMask(entry.material.get()), buffer.getVertexStreams(),
                                    buffer.getAttachmentSlot(), rebuild);
}

bool CColladaSoftwareSkinTechnique::prepareBuffer(SSkinBuffer& entry, scene::CMeshBuffer& source,
                                                  video::IVideoDriver* driver, bool keepInClientMemory) {
    if (!prepareOutputBuffer(entry, source, driver)) return false;
    // Must follow prepareOutputBuffer, which points position and normal at the source's buffers
    // again on each call.
    detachPositionAndNormal(*entry.meshBuffer->getVertexStreams());
    // No storage is requested now; onPrepareBufferForRendering asks for it when the buffer is
    // about to be drawn.
    if (keepInClientMemory) return false;
    requestStorage(1, driver, entry, true);
    return true;
}

std::uint32_t CColladaSoftwareSkinTechnique::onPrepareBufferForRendering(std::uint32_t phase,
                                                                          video::IVideoDriver* driver,
                                                                          SSkinBuffer& entry,
                                                                          scene::CMeshBuffer& source) {
    if (!driver) return EBP_DRAW;
    // Registration (phase 0) asks with mode 1 and the call before the draw with mode 0. Neither
    // forces a rebuild, unlike the request in prepareBuffer.
    const std::uint32_t answer = requestStorage(phase == 0 ? 1 : 0, driver, entry, false);
    // Vertices are written only when the answer reports the storage as done. The same answer goes
    // back to the caller, who decides from it whether to draw.
    if (answer & video::EBS_DONE) skinBuffer(entry, source);
    return answer;
}

void CColladaSoftwareSkinTechnique::skinBuffer(SSkinBuffer& entry, scene::CMeshBuffer& source) {
    // Brings the skinning state up to date before the matrices are read below.
    update();
    if (!entry.meshBuffer || !source.getVertexStreams() || !entry.meshBuffer->getVertexStreams()) return;
    const video::CVertexStreams& from = *source.getVertexStreams();
    video::CVertexStreams& out = *entry.meshBuffer->getVertexStreams();
    // Source, influences and output are all addressed with the source's vertex numbers.
    const std::uint32_t first = source.getVertexStart(), end = source.getVertexEnd();
    // findStream answers the end of the table for a missing stream.
    auto stream = [](const video::CVertexStreams& streams, u16 attribute) -> const video::CVertexStreams::SStream* {
        const video::CVertexStreams::SStream* s = streams.findStream(attribute);
        return s == streams.getStreamsEnd() ? nullptr : s;
    };
    const video::CVertexStreams::SStream* srcPosition = stream(from, video::EVA_POSITION);
    const video::CVertexStreams::SStream* outPosition = stream(out, video::EVA_POSITION);
    // The index comes from an earlier preparation, so it is checked against the table before it is
    // used.
    if (entry.skinIndexStream >= out.getStreamCount()) return;
    const video::CVertexStreams::SStream& influences = out.getStream(entry.skinIndexStream);
    const std::uint32_t n = m_skin->influencesPerVertex;
    SStreamAccess p, q, w;
    // All position and influence checks come before the first mapping, so this return has nothing
    // to undo. An influence element takes 4 + 4 * n bytes, for example 20 with four influences.
    if (!srcPosition || !outPosition || !isFloat3(*srcPosition) || outPosition->ValueType != video::EVAVT_FLOAT ||
        outPosition->ComponentCount < 3 || !checkRange(*srcPosition, first, end, 12, p.start, p.stride) ||
        !checkRange(*outPosition, first, end, 12, q.start, q.stride) ||
        !checkRange(influences, first, end, 4 + 4 * n, w.start, w.stride))
        return;
    const video::CVertexStreams::SStream* srcNormal = stream(from, video::EVA_NORMAL);
    const video::CVertexStreams::SStream* outNormal = stream(out, video::EVA_NORMAL);
    SStreamAccess m, o;
    // Normals are optional: if any of these tests fails, positions are still skinned and the
    // normals are left alone. This is the normal case for an output stream that got no normal
    // storage.
    const bool normals = srcNormal && outNormal && srcNormal->Buffer && outNormal->Buffer && isFloat3(*srcNormal) &&
                         outNormal->ValueType == video::EVAVT_FLOAT && outNormal->ComponentCount >= 3 &&
                         checkRange(*srcNormal, first, end, 12, m.start, m.stride) &&
                         checkRange(*outNormal, first, end, 12, o.start, o.stride);

    // The const is cast away because SStreamAccess serves for reading and writing; this mapping is
    // only read.
    p.base = static_cast<std::uint8_t*>(const_cast<void*>(srcPosition->Buffer->mapRead(0)));
    w.base = static_cast<std::uint8_t*>(const_cast<void*>(influences.Buffer->mapRead(0)));
    q.base = static_cast<std::uint8_t*>(outPosition->Buffer->mapWrite(2));
    if (normals) {
        m.base = static_cast<std::uint8_t*>(const_cast<void*>(srcNormal->Buffer->mapRead(0)));
        o.base = static_cast<std::uint8_t*>(outNormal->Buffer->mapWrite(2));
    }
    // The run needs all mappings. If one fails the vertices are left as they are, and the mappings
    // that did succeed are still released below.
    const bool mapped = p.base && w.base && q.base && (!normals || (m.base && o.base));
    if (mapped) {
        SSkinRun run;
        run.matrices = m_state->skinMatrices.data();
        // Taken from the matrices that exist, not from the record's joint count, so an index
        // beyond them is skipped in the loop.
        run.joints = std::uint32_t(m_state->skinMatrices.size());
        run.src = p.base + p.start;
        run.weights = w.base + w.start;
        run.dst = q.base + q.start;
        run.srcN = normals ? m.base + m.start : nullptr;
        run.dstN = normals ? o.base + o.start : nullptr;
        run.srcStride = p.stride, run.weightStride = w.stride, run.dstStride = q.stride;
        run.srcNStride = m.stride, run.dstNStride = o.stride;
        run.count = end - first;
        skinVertices(run, n, normals);
    }
    // A mapping is released only if it succeeded, which a non-null base shows.
    if (p.base) srcPosition->Buffer->unmap();
    if (w.base) influences.Buffer->unmap();
    if (q.base) outPosition->Buffer->unmap();
    if (m.base) srcNormal->Buffer->unmap();
    if (o.base) outNormal->Buffer->unmap();
}

// ---- dual quaternions ---------------------------------------------------------------------

core::dual_quaternion CColladaHardwareQuatSkinTechnique::toDualQuaternion(const core::CMatrix4<f32>& M) {
    // Turns the rotation and translation of M into a dual quaternion with a unit real part. A
    // scale in M has no place in this form and is not carried over.
    f32 x, y, z, w;
    // The branch follows the trace or the largest diagonal element, which keeps the square root
    // away from zero and the division by s stable. With M[0] = M[5] = 0, M[10] = 1, M[1] = 1 and
    // M[4] = -1, t is 1, w is 0.7071 and z is -0.7071.
    const f32 t = M[0] + M[5] + M[10];
    if (t > 0.f) {
        const f32 s = std::sqrt(t + 1.f), k = 0.5f / s;
        w = s * 0.5f;
        x = (M[9] - M[6]) * k;
        y = (M[2] - M[8]) * k;
        z = (M[4] - M[1]) * k;
    } else if (M[0] > M[5] && M[0] > M[10]) {
        const f32 s = std::sqrt(1.f + M[0] - M[5] - M[10]), k = 0.5f / s;
        x = s * 0.5f;
        y = (M[1] + M[4]) * k;
        z = (M[8] + M[2]) * k;
        w = (M[9] - M[6]) * k;
    } else if (M[5] > M[10]) {
        const f32 s = std::sqrt(1.f + M[5] - M[0] - M[10]), k = 0.5f / s;
        y = s * 0.5f;
        x = (M[1] + M[4]) * k;
        z = (M[6] + M[9]) * k;
        w = (M[2] - M[8]) * k;
    } else {
        const f32 s = std::sqrt(1.f + M[10] - M[0] - M[5]), k = 0.5f / s;
        z = s * 0.5f;
        x = (M[2] + M[8]) * k;
        y = (M[6] + M[9]) * k;
        w = (M[4] - M[1]) * k;
    }
    // Removes rounding errors and what a scale left behind. It has to happen before the dual part,
    // which is computed from the unit values.
    const f32 lengthSquared = x * x + y * y + z * z + w * w;
    if (lengthSquared != 1.f) {
        const f32 length = std::sqrt(lengthSquared);
        x /= length, y /= length, z /= length, w /= length;
    }
    const f32 tx = M[12], ty = M[13], tz = M[14];
    core::dual_quaternion q;
    q.real[0] = x, q.real[1] = y, q.real[2] = z, q.real[3] = w;
    // The dual part is half the product of the translation, taken as a quaternion with w = 0, and
    // the real part. Without rotation, a move by (2,4,6) gives (1,2,3,0).
    q.dual[0] = 0.5f * (tx * w + ty * z - tz * y);
    q.dual[1] = 0.5f * (ty * w - tx * z + tz * x);
    q.dual[2] = 0.5f * (tx * y - ty * x + tz * w);
    q.dual[3] = -0.5f * (tx * x + ty * y + tz * z);
    return q;
}

void CColladaHardwareQuatSkinTechnique::update() {
    if (!(m_state->dirtyFlags & SSkinningState::ESD_DUAL_QUATERNIONS)) return;
    // The joint pointers must be current before skinningMatrix reads them.
    resolveJoints();
    m_state->dualQuaternions.resize(m_skin->jointCount);
    for (std::uint32_t i = 0; i < m_skin->jointCount; ++i)
        m_state->dualQuaternions[i] = toDualQuaternion(skinningMatrix(i));
    m_state->dirtyFlags &= ~std::uint32_t(SSkinningState::ESD_DUAL_QUATERNIONS);
}

bool CColladaHardwareQuatSkinTechnique::prepareBuffer(SSkinBuffer& entry, scene::CMeshBuffer& source,
                                                      video::IVideoDriver* driver, bool) {
    return prepareForShader(entry, source, driver);
}

void CColladaHardwareQuatSkinTechnique::skinBuffer(SSkinBuffer& entry, scene::CMeshBuffer&) {
    update();
    video::CMaterial* material = entry.material.get();
    if (!material) return;
    const SHardwareData& ids = cachedParameterIds(m_parameterIds, materialKey(*material), [&] {
        const video::CMaterialRenderer& renderer = *material->getRenderer();
        SHardwareData found;
        const u16 first = renderer.getParameterID(video::ESPT_BONE_QUATERNIONS, 0);
        // The search goes on behind the first match, because both parts share one semantic.
        // Without a first match there is no second search.
        const u16 second = first == 0xffff ? u16(0xffff) : renderer.getParameterID(video::ESPT_BONE_QUATERNIONS, first + 1);
        for (u16 id : {first, second}) {
            const video::SShaderParameterDef* def = renderer.getParameterDef(id);
            // SubID decides which parameter takes the real and which the dual part, so the order
            // of declaration in the shader does not matter.
            if (def && def->SubID < 2) found.boneQuaternionIds[def->SubID] = id;
        }
        found.weightMaskId = renderer.getParameterID(video::ESPT_WEIGHT_MASK, 0);
        return found;
    });
    // Before the first update there are no dual quaternions yet.
    const std::size_t joints = std::min<std::size_t>(m_skin->jointCount, m_state->dualQuaternions.size());
    for (std::uint32_t i = 0; i < joints; ++i) {
        const core::dual_quaternion& q = m_state->dualQuaternions[i];
        // Slot 0 receives the real part and slot 1 the dual part, with the joint index as the
        // array element.
        material->setParameter(ids.boneQuaternionIds[0], i,
                               core::vector4d<f32>(q.real[0], q.real[1], q.real[2], q.real[3]));
        material->setParameter(ids.boneQuaternionIds[1], i,
                               core::vector4d<f32>(q.dual[0], q.dual[1], q.dual[2], q.dual[3]));
    }
    setWeightMask(*material, ids.weightMaskId);
}

bool CColladaHardwareQuatSkinTechnique::acceptsTechnique(const video::CMaterialRenderer::STechnique& technique) {
    if (!hasSkinAttributes(technique)) return false;
    const video::IShader* shader = firstShader(technique);
    if (!shader) return false;
    const u16 first = shader->findParameterBySemantic(video::ESPT_BONE_QUATERNIONS, 0);
    if (first == 0xffff) return false;
    const u16 second = shader->findParameterBySemantic(video::ESPT_BONE_QUATERNIONS, 0, first + 1);
    if (second == 0xffff) return false;
    const video::IShader::SParameterGroup& group = shader->getParameterGroup(0);
    // The shader must declare two different parts: SubIDs 0 and 1 are accepted in either order,
    // while 0 and 0 or 0 and 2 are refused.
    const u8 a = group.Definitions[first].SubID, b = group.Definitions[second].SubID;
    // The two parts go to slots 0 (real) and 1 (dual).
    if (a == b || a > 1 || b > 1) return false;
    applyUploadSwitch();
    return true;
}

std::uint32_t CColladaHardwareQuatSkinTechnique::onPrepareBufferForRendering(std::uint32_t phase,
                                                                              video::IVideoDriver*,
                                                                              SSkinBuffer& entry,
                                                                              scene::CMeshBuffer& source) {
    return bindBeforeDrawing(phase, entry, source);
}

// ---- bone texture -------------------------------------------------------------------------

std::uint32_t CColladaHardwareTextureSkinTechnique::textureWidth(std::uint32_t joints, bool anySize) {
    // Each joint takes four texels, one per matrix row, and at least one texel is kept for a skin
    // without joints. 30 joints need 120 texels: the width is 120 if any size is allowed and 128
    // otherwise.
    const std::uint32_t texels = std::max<std::uint32_t>(4 * joints, 1);
    if (anySize) return texels;
    std::uint32_t width = 1;
    while (width < texels) width <<= 1;
    return width;
}

bool CColladaHardwareTextureSkinTechnique::ensureTexture() {
    // A failure is remembered, so creation is not tried again with each update.
    if (m_textureFailed) return false;
    const std::uint32_t texels = 4 * m_skin->jointCount;
    boost::intrusive_ptr<video::ITexture>& texture = m_state->boneTexture;
    // The texture lies in the shared state; one that is wide enough for the joints is kept.
    if (texture && texture->getSize().Width >= texels) return true;
    video::CTextureManager* manager = m_driver ? m_driver->getTextureManager() : nullptr;
    if (!manager) return false;
    releaseTexture();
    // The manager's creation flag is switched off for this one texture and restored right after
    // it, whether or not the texture was created, because later textures depend on the same
    // setting.
    const bool flag16 = manager->getTextureCreationFlag(16);
    if (flag16) manager->setTextureCreationFlag(16, false);
    const std::uint32_t width =
        textureWidth(m_skin->jointCount, (m_driver->getCapabilityFlags() & video::EVCF_NON_POWER_OF_TWO_TEXTURES) != 0);
    texture = manager->addTexture(core::dimension2d<u32>(width, 1), "TextureSkin", video::EPF_RGBA32F, false);
    if (flag16) manager->setTextureCreationFlag(16, true);
    // Mapped once as a trial, to find out now and not during drawing whether the texture can be
    // written.
    void* texelsMemory = texture ? texture->map(4, 0, 0) : nullptr;
    if (!texelsMemory) {
        // Without a writable bone texture the next technique serves.
        core::logText("Bone texture not available", ELL_WARNING);
        releaseTexture();
        m_textureFailed = true;
        return false;
    }
    texture->unmap();
    // The texels are matrix rows, not colours. Linear filtering would blend neighbouring rows and
    // spoil the matrices.
    if (texture->getMinFilter() != video::ETF_NEAREST) texture->setMinFilter(video::ETF_NEAREST);
    if (texture->getMagFilter() != video::ETF_NEAREST) texture->setMagFilter(video::ETF_NEAREST);
    // The width of one texel in texture coordinates, passed to the shader by skinBuffer; a width
    // of 128 gives 0.0078125.
    m_texelSize = 1.f / f32(width);
    // The new texture has no matrices yet, so the next update() must fill it.
    m_state->dirtyFlags |= SSkinningState::ESD_BONE_TEXTURE;
    return true;
}

void CColladaHardwareTextureSkinTechnique::releaseTexture() {
    if (!m_state->boneTexture) return;
    // The state's reference goes; the texture leaves the manager's list and
    // the manager itself, unless something else (a material it was bound
    // to) still holds it.
    boost::intrusive_ptr<video::ITexture> texture;
    // After the swap the state is empty while the local pointer keeps the texture alive until the
    // manager has been dealt with.
    texture.swap(m_state->boneTexture);
    video::CTextureManager* manager = m_driver ? m_driver->getTextureManager() : nullptr;
    // Removed only if the manager still lists this very texture under its id, so another texture
    // with that id is left alone.
    if (manager && manager->getTexture(texture->getId()) == texture) manager->removeTexture(texture);
}

void CColladaHardwareTextureSkinTechnique::update() {
    if (!(m_state->dirtyFlags & SSkinningState::ESD_BONE_TEXTURE)) return;
    resolveJoints();
    // On failure here or at the mapping below the dirty flag stays set, so a later update() tries
    // again.
    if (!ensureTexture()) return;
    auto* texels = static_cast<f32*>(m_state->boneTexture->map(4, 0, 0));
    if (!texels) return;
    for (std::uint32_t i = 0; i < m_skin->jointCount; ++i) {
        const core::CMatrix4<f32> m = skinningMatrix(i);
        for (std::uint32_t r = 0; r < 4; ++r) {
            // Texel 4 * i + r holds row r of joint i, and a texel has four floats. Row 1 of joint
            // 2 is texel 9 and begins at float 36.
            f32* texel = texels + 4 * (4 * i + r);
            // The matrix elements are numbered by column, so a row is gathered in steps of four;
            // its last value is the translation for rows 0 to 2.
            texel[0] = m[r], texel[1] = m[4 + r], texel[2] = m[8 + r], texel[3] = m[12 + r];
        }
    }
    m_state->dirtyFlags &= ~std::uint32_t(SSkinningState::ESD_BONE_TEXTURE);
    m_state->boneTexture->unmap();
}

bool CColladaHardwareTextureSkinTechnique::prepareBuffer(SSkinBuffer& entry, scene::CMeshBuffer& source,
                                                         video::IVideoDriver* driver, bool) {
    // Remembered for ensureTexture and releaseTexture, which take no driver of their own.
    m_driver = driver;
    return prepareForShader(entry, source, driver);
}

void CColladaHardwareTextureSkinTechnique::skinBuffer(SSkinBuffer& entry, scene::CMeshBuffer&) {
    // Has to come before the parameters are set, since it can replace the texture and the texel
    // size that are handed over below.
    update();
    video::CMaterial* material = entry.material.get();
    if (!material) return;
    const SHardwareData& ids = cachedParameterIds(m_parameterIds, materialKey(*material), [&] {
        const video::CMaterialRenderer& renderer = *material->getRenderer();
        return SHardwareData{renderer.getParameterID(video::ESPT_BONE_TEXTURE, 0),
                             renderer.getParameterID(video::ESPT_BONE_TEXTURE_PARAMS, 0),
                             renderer.getParameterID(video::ESPT_WEIGHT_MASK, 0)};
    });
    material->setParameter(ids.boneTextureId, 0, m_state->boneTexture);
    material->setParameter(ids.boneTextureParamsId, 0, m_texelSize);
    setWeightMask(*material, ids.weightMaskId);
}

bool CColladaHardwareTextureSkinTechnique::acceptsTechnique(const video::CMaterialRenderer::STechnique& technique) {
    // ensureTexture comes last in the chain, so a texture is created only for a shader that can
    // use it. If it cannot be provided the technique is refused.
    if (!hasSkinAttributes(technique) || !accepts(technique, video::ESPT_BONE_TEXTURE) ||
        !accepts(technique, video::ESPT_BONE_TEXTURE_PARAMS) || !ensureTexture())
        return false;
    applyUploadSwitch();
    return true;
}

std::uint32_t CColladaHardwareTextureSkinTechnique::onPrepareBufferForRendering(std::uint32_t phase,
                                                                                 video::IVideoDriver*,
                                                                                 SSkinBuffer& entry,
                                                                                 scene::CMeshBuffer& source) {
    return bindBeforeDrawing(phase, entry, source);
}

} // namespace zorvex::collada::detail
