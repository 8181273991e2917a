// The morphing mesh: output buffers over the base mesh's buffers whose
// positions and normals are blended from the targets by weight.
#include "zorvex/collada/CMorphingMesh.h"

#include <cmath>
#include <cstring>

#include "zorvex/collada/CColladaSkinTechniques.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/video/CDriverBinding.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialVertexAttributeMap.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::collada {

namespace {

constexpr u32 kPositionNormalMask = (1u << video::EVA_POSITION) | (1u << video::EVA_NORMAL);
// Weights at or below this magnitude do not start a blend.
constexpr f32 kNegligibleWeight = 1e-6f;

// One mapped three-float stream over a vertex range: the address of the
// range's first vertex and the stride. File data need not be aligned, so
// values are read and written bytewise.
struct SFloat3Range {
    const video::IBuffer* buffer = nullptr;
    std::uint8_t* first = nullptr;
    u32 stride = 0;

    explicit operator bool() const { return first != nullptr; }
    void load(u32 v, f32 (&value)[3]) const { std::memcpy(value, first + std::size_t(v) * stride, 12); }
    void store(u32 v, const f32 (&value)[3]) const { std::memcpy(first + std::size_t(v) * stride, value, 12); }
};

// Whether the stream holds three floats for `count` vertices from `firstVertex`
// inside its buffer; the byte offset of the first one.
bool float3Range(const video::CVertexStreams::SStream& s, u32 firstVertex, u32 count, std::uint32_t& start) {
    if (!s.Buffer || s.ValueType != video::EVAVT_FLOAT || s.ComponentCount < 3 || s.Stride < 12 || count == 0)
        return false;
    // Offsets of bound streams are shifted so that vertex `firstVertex` lands
    // at the buffer start: the sum wraps back into range.
    start = s.Offset + firstVertex * u32(s.Stride);
    const std::uint64_t end = std::uint64_t(start) + std::uint64_t(count - 1) * s.Stride + 12;
    return end <= s.Buffer->getSize();
}

// Maps an attribute's stream of a buffer for reading (or writing) over the
// vertex range; empty when the stream is missing or too short.
SFloat3Range mapFloat3(const scene::CMeshBuffer* buffer, u32 attribute, u32 firstVertex, u32 count, bool write) {
    SFloat3Range range;
    const video::CVertexStreams* streams = buffer ? buffer->getVertexStreams().get() : nullptr;
    const video::CVertexStreams::SStream* s = streams ? streams->findStream(u16(attribute)) : nullptr;
    std::uint32_t start = 0;
    if (!s || s == streams->getStreamsEnd() || !float3Range(*s, firstVertex, count, start)) return range;
    void* data = write ? s->Buffer->mapWrite(4) : const_cast<void*>(s->Buffer->mapRead(0));
    if (!data) return range;
    range.buffer = s->Buffer.get();
    range.first = static_cast<std::uint8_t*>(data) + start;
    range.stride = s->Stride;
    return range;
}

void unmap(SFloat3Range& range) {
    if (range.buffer) range.buffer->unmap();
    range = SFloat3Range();
}

// One weighted term of a blend.
struct STerm {
    SFloat3Range range;
    f32 weight = 0.f;
};

// Terms mapped at once: a blend with more goes over the output again.
constexpr u32 kTermsPerPass = 8;

// Whether every range holds its floats at 4-byte boundaries (the usual case,
// read through float pointers; file data at odd offsets goes bytewise).
bool aligned(const SFloat3Range& dst, const STerm* terms, u32 termCount) {
    std::uintptr_t bits = reinterpret_cast<std::uintptr_t>(dst.first) | dst.stride;
    for (u32 t = 0; t < termCount; ++t)
        bits |= reinterpret_cast<std::uintptr_t>(terms[t].range.first) | terms[t].range.stride;
    return (bits & 3u) == 0;
}

// dst = the first term scaled (unless `accumulate`), then each further term
// scaled and added, one vertex at a time in the order of the terms: the same
// sums as one pass per term. N terms, fixed so the term loop unrolls.
template <u32 N, bool Aligned, bool Accumulate>
void blendTerms(const SFloat3Range& dst, const STerm* terms, u32 count) {
    const std::uint8_t* from[N];
    u32 stride[N];
    f32 weight[N];
    for (u32 t = 0; t < N; ++t) {
        from[t] = terms[t].range.first;
        stride[t] = terms[t].range.stride;
        weight[t] = terms[t].weight;
    }
    std::uint8_t* out = dst.first;
    for (u32 v = 0; v < count; ++v, out += dst.stride) {
        f32 acc[3], in[3];
        if constexpr (Accumulate) {
            std::memcpy(acc, out, 12);
        } else {
            std::memcpy(acc, from[0], 12);
            acc[0] *= weight[0];
            acc[1] *= weight[0];
            acc[2] *= weight[0];
            from[0] += stride[0];
        }
#pragma GCC unroll 4
        for (u32 t = Accumulate ? 0 : 1; t < N; ++t) {
            const f32 w = weight[t];
            if constexpr (Aligned) {
                const f32* f = reinterpret_cast<const f32*>(from[t]);
                acc[0] += f[0] * w;
                acc[1] += f[1] * w;
                acc[2] += f[2] * w;
            } else {
                std::memcpy(in, from[t], 12);
                acc[0] += in[0] * w;
                acc[1] += in[1] * w;
                acc[2] += in[2] * w;
            }
            from[t] += stride[t];
        }
        if constexpr (Aligned) {
            f32* o = reinterpret_cast<f32*>(out);
            o[0] = acc[0], o[1] = acc[1], o[2] = acc[2];
        } else {
            std::memcpy(out, acc, 12);
        }
    }
}

template <u32 N, bool Aligned>
void blendTerms(const SFloat3Range& dst, const STerm* terms, u32 count, bool accumulate) {
    if (accumulate)
        blendTerms<N, Aligned, true>(dst, terms, count);
    else
        blendTerms<N, Aligned, false>(dst, terms, count);
}

template <bool Aligned>
void blendTerms(const SFloat3Range& dst, const STerm* terms, u32 termCount, u32 count, bool accumulate) {
    // Up to four terms in one pass; more go over the output again.
    while (termCount > 0) {
        const u32 now = termCount < 4 ? termCount : 4;
        switch (now) {
        case 1: blendTerms<1, Aligned>(dst, terms, count, accumulate); break;
        case 2: blendTerms<2, Aligned>(dst, terms, count, accumulate); break;
        case 3: blendTerms<3, Aligned>(dst, terms, count, accumulate); break;
        default: blendTerms<4, Aligned>(dst, terms, count, accumulate); break;
        }
        terms += now, termCount -= now, accumulate = true;
    }
}

// Blends the terms into dst in one pass over the vertices. A lone first term
// of weight 1 over packed floats is copied as it is.
void blend(const SFloat3Range& dst, const STerm* terms, u32 termCount, u32 count, bool accumulate) {
    if (termCount == 0) return;
    if (!accumulate && termCount == 1 && terms[0].weight == 1.f && dst.stride == 12 && terms[0].range.stride == 12) {
        std::memmove(dst.first, terms[0].range.first, std::size_t(count) * 12);
        return;
    }
    if (!accumulate && terms[0].weight == 1.f && dst.stride == 12 && terms[0].range.stride == 12) {
        // Keep the plain copy of the first term, then add the rest.
        std::memmove(dst.first, terms[0].range.first, std::size_t(count) * 12);
        ++terms, --termCount, accumulate = true;
    }
    if (aligned(dst, terms, termCount))
        blendTerms<true>(dst, terms, termCount, count, accumulate);
    else
        blendTerms<false>(dst, terms, termCount, count, accumulate);
}

const char* urlId(const char* url) { return url && *url == '#' ? url + 1 : url; }

} // namespace

CMorphingMesh::CMorphingMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                             const RecordView<SController>& controller, CRootSceneNode* root)
    : IMesh(database), m_root(root) {
    if (!controller) return;
    setId(controller.text(&SController::id));
    const RecordView<SMorph> morph(followSlot(controller.field(&SController::data)));
    if (!morph) return;
    m_relative = morph->method != 0;
    const ListView<std::int32_t> targets = morph.list(&SMorph::targets);
    m_targets.reserve(std::size_t(targets.size()) + 1);

    const char* baseId = urlId(morph.text(&SMorph::base));
    boost::intrusive_ptr<IMesh> base = database.constructGeometry(baseId, driver);
    if (!base) base = database.constructController(baseId, driver, root);
    if (!base) return; // no base, no buffers
    m_targets.push_back({base, 1.f});

    const ListView<float> weights(followSlot(morph.field(&SMorph::weights)), std::int32_t(targets.size()));
    for (std::uint32_t k = 0; k < targets.size(); ++k) {
        // Geometry indices are turned into links when the file loads.
        const RecordView<SGeometry> geometry =
            database.getResFile() ? database.getResFile()->getLinked<SGeometry>(targets.addressOf(k))
                                  : RecordView<SGeometry>();
        const f32 weight = weights.size() == targets.size() ? *weights[k] : 0.f;
        m_targets.push_back({database.constructGeometry(geometry, driver), weight});
    }
    m_buffers.resize(base->getMeshBufferCount());
}

CMorphingMesh::~CMorphingMesh() {
    if (m_root) m_root->unregisterMorphingMesh(this);
    m_buffers.clear();
    while (!m_targets.empty()) m_targets.pop_back(); // the targets, then the base
}

boost::intrusive_ptr<scene::CMeshBuffer> CMorphingMesh::getMeshBuffer(u32 i) const {
    return i < m_buffers.size() ? m_buffers[i].meshBuffer : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CMorphingMesh::getMaterial(u32 i) const {
    return i < m_buffers.size() ? m_buffers[i].material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CMorphingMesh::getMaterialVertexAttributeMap(u32 i) const {
    return i < m_buffers.size() ? m_buffers[i].attributeMap : nullptr;
}

void CMorphingMesh::setMaterial(u32 i, const boost::intrusive_ptr<video::CMaterial>& material,
                                const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) {
    if (i >= m_buffers.size()) return;
    m_targets[0].mesh->setMaterial(i, material, attributeMap);
    m_buffers[i].material = material;
    m_buffers[i].attributeMap = attributeMap;
}

const core::aabbox3d<f32>& CMorphingMesh::getBoundingBox() const {
    static const core::aabbox3d<f32> none(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f);
    return m_targets.empty() ? none : m_targets[0].mesh->getBoundingBox();
}

void CMorphingMesh::setTargetWeight(u32 index, f32 weight) {
    if (index >= m_targets.size() || m_targets[index].weight == weight) return;
    m_targets[index].weight = weight;
    m_pendingMorph = 0xffffffffu;
}

void CMorphingMesh::noticeWeightChanges() {
    bool changed = m_seenWeights.size() != m_targets.size();
    m_seenWeights.resize(m_targets.size());
    for (std::size_t k = 1; k < m_targets.size(); ++k) {
        if (m_seenWeights[k] == m_targets[k].weight) continue;
        m_seenWeights[k] = m_targets[k].weight;
        changed = true;
    }
    if (changed) m_pendingMorph = 0xffffffffu;
}

f32 CMorphingMesh::getTargetWeight(u32 index) const {
    return index < m_targets.size() ? m_targets[index].weight : 0.f;
}

void CMorphingMesh::initBuffers(video::IVideoDriver* driver, bool keepInClientMemory) {
    if (m_targets.empty()) return;
    const boost::intrusive_ptr<IMesh>& base = m_targets[0].mesh;
    base->initBuffers(driver, keepInClientMemory);
    for (u32 i = 0; i < m_buffers.size(); ++i) {
        const boost::intrusive_ptr<scene::CMeshBuffer> b = base->getMeshBuffer(i);
        if (!b || !b->getVertexStreams()) continue;
        const video::CVertexStreams& from = *b->getVertexStreams();
        boost::intrusive_ptr<scene::CMeshBuffer>& out = m_buffers[i].meshBuffer;
        if (!out) {
            boost::intrusive_ptr<video::CVertexStreams> streams =
                video::CVertexStreams::allocateForMask(from.getAttributeMask());
            if (!streams) continue;
            out = new scene::CMeshBuffer(streams, b->getPrimitiveStream(), scene::CMeshBuffer::FLAG_DYNAMIC);
        }
        boost::intrusive_ptr<video::CVertexStreams>& streams = out->getVertexStreams();
        streams->setVertexCount(from.getVertexCount());
        streams->setStreams(b->getVertexStreams(), ~kPositionNormalMask, 0, false);
        // Texture coordinates keep their dequantisation; the blended
        // positions are plain floats.
        if (streams->getTexCoordDequantCount() == from.getTexCoordDequantCount()) {
            std::memcpy(streams->getDequantParams(), from.getDequantParams(),
                        sizeof(video::CVertexStreams::SDequantParams) * (from.getTexCoordDequantCount() + 1u));
            const u16 dequant = u16(from.getFlags() & ~(video::CVertexStreams::FLAG_SINGLE_BUFFER |
                                                        video::CVertexStreams::FLAG_CLIENT_DATA |
                                                        video::CVertexStreams::dequantFlag(0)));
            streams->setFlags(u16((streams->getFlags() & (video::CVertexStreams::FLAG_SINGLE_BUFFER |
                                                          video::CVertexStreams::FLAG_CLIENT_DATA)) |
                                  dequant));
        }
        for (u32 attribute : {u32(video::EVA_POSITION), u32(video::EVA_NORMAL)}) {
            video::CVertexStreams::SStream* s = streams->findStream(u16(attribute));
            if (s == streams->getStreamsEnd()) continue;
            s->Buffer.reset();
            s->Offset = 0;
            s->ValueType = video::EVAVT_FLOAT;
            s->ComponentCount = 3;
            s->Stride = 0;
        }
        streams->updateSingleBufferFlag(false);
        if (keepInClientMemory || !driver) {
            setBufferPrepared(i, false);
        } else {
            video::bindVertexStreams(*driver, 1, out->getVertexStart(), out->getVertexEnd(), kPositionNormalMask,
                                     streams, out->getAttachmentSlot(), true);
            setBufferPrepared(i, true);
        }
    }
}

std::uint32_t CMorphingMesh::onPrepareBufferForRendering(std::uint32_t phase, video::IVideoDriver* driver,
                                                         std::uint32_t i) {
    m_baseRenderPending = m_ownRenderPending = false;
    if (m_targets.empty() || i >= m_buffers.size()) return EBP_DRAW;
    const std::uint32_t r0 = m_targets[0].mesh->onPrepareBufferForRendering(phase, driver, i);
    m_baseRenderPending = phase == 1 && (r0 & EBP_NOTIFY) != 0;
    const boost::intrusive_ptr<scene::CMeshBuffer>& out = m_buffers[i].meshBuffer;
    if (!out || !driver) return r0;
    if (phase == 0 && isBufferPrepared(i)) {
        noticeWeightChanges();
        if (isMorphPending(i)) {
            morphBuffer(i);
            m_pendingMorph &= ~(1u << (i % 32));
        }
        return r0;
    }
    const u32 mask = detail::positionAndNormalMask(m_buffers[i].material.get());
    const std::uint32_t r = video::bindVertexStreams(*driver, phase == 0 ? 1 : 0, out->getVertexStart(),
                                                     out->getVertexEnd(), mask, out->getVertexStreams(),
                                                     out->getAttachmentSlot(), false);
    if (r & EBP_NOTIFY) {
        if (phase != 0) setBufferPrepared(i, true);
        morphBuffer(i);
    }
    m_ownRenderPending = phase == 1 && (r & EBP_NOTIFY) != 0;
    return m_baseRenderPending ? r | EBP_NOTIFY : r;
}

void CMorphingMesh::onBufferRendered(video::IVideoDriver* driver, std::uint32_t i) {
    if (i >= m_buffers.size()) return;
    if (m_baseRenderPending) {
        m_baseRenderPending = false;
        m_targets[0].mesh->onBufferRendered(driver, i);
    }
    if (!m_ownRenderPending) return;
    m_ownRenderPending = false;
    const boost::intrusive_ptr<scene::CMeshBuffer>& out = m_buffers[i].meshBuffer;
    if (out && driver)
        driver->releaseBinding(0, out->getVertexStreams(), out->getVertexStart(),
                               detail::positionAndNormalMask(m_buffers[i].material.get()), nullptr);
    setBufferPrepared(i, false);
}

void CMorphingMesh::morphBuffer(u32 i) {
    if (m_targets.empty() || i >= m_buffers.size()) return;
    const boost::intrusive_ptr<scene::CMeshBuffer> base = m_targets[0].mesh->getMeshBuffer(i);
    const scene::CMeshBuffer* out = m_buffers[i].meshBuffer.get();
    if (!base || !out) return;
    const u32 n = u32(m_targets.size());
    const u32 first = base->getVertexStart();
    const u32 count = base->getVertexEnd() > first ? base->getVertexEnd() - first : 0;
    if (count == 0) return;

    m_targets[0].weight = 1.f;
    if (!m_relative && n > 1) {
        f32 sum = 0.f;
        for (u32 k = 1; k < n; ++k) sum += m_targets[k].weight;
        m_targets[0].weight = 1.f - sum;
    }

    // Target k's buffer i, mapped for reading, when its positions cover the
    // base's vertex range.
    auto targetBuffer = [&](u32 k, SFloat3Range& positions) -> const scene::CMeshBuffer* {
        if (!m_targets[k].mesh) return nullptr;
        const boost::intrusive_ptr<scene::CMeshBuffer> b = m_targets[k].mesh->getMeshBuffer(i);
        positions = mapFloat3(b.get(), video::EVA_POSITION, first, count, false);
        return positions ? b.get() : nullptr; // the target mesh keeps the buffer
    };

    SFloat3Range outPositions = mapFloat3(out, video::EVA_POSITION, first, count, true);
    if (!outPositions) return;
    SFloat3Range src;
    u32 f = 0;
    const scene::CMeshBuffer* from = nullptr;
    for (; f < n; ++f)
        if (std::fabs(m_targets[f].weight) > kNegligibleWeight && (from = targetBuffer(f, src))) break;
    if (f == n) {
        // Nothing to blend: the sum of no terms.
        const f32 zero[3] = {0.f, 0.f, 0.f};
        for (u32 v = 0; v < count; ++v) outPositions.store(v, zero);
        unmap(outPositions);
        return;
    }
    // Normals are blended when the first target has them; later targets
    // without them add to the positions only.
    SFloat3Range outNormals;
    {
        SFloat3Range firstNormals = mapFloat3(from, video::EVA_NORMAL, first, count, false);
        if (firstNormals) outNormals = mapFloat3(out, video::EVA_NORMAL, first, count, true);
        unmap(firstNormals);
    }

    // The terms in target order, a few mapped at a time, each batch blended
    // in one pass over the vertices.
    STerm positions[kTermsPerPass], normals[kTermsPerPass];
    u32 positionCount = 0, normalCount = 0;
    bool positionsStarted = false, normalsStarted = false;
    auto flush = [&] {
        blend(outPositions, positions, positionCount, count, positionsStarted);
        if (outNormals) blend(outNormals, normals, normalCount, count, normalsStarted);
        positionsStarted = positionsStarted || positionCount != 0;
        normalsStarted = normalsStarted || normalCount != 0;
        for (u32 t = 0; t < positionCount; ++t) unmap(positions[t].range);
        for (u32 t = 0; t < normalCount; ++t) unmap(normals[t].range);
        positionCount = normalCount = 0;
    };
    for (u32 k = f; k < n; ++k) {
        const f32 weight = m_targets[k].weight;
        const scene::CMeshBuffer* target = from;
        if (k != f) {
            if (weight == 0.f) continue;
            target = targetBuffer(k, src);
            if (!target) continue;
        }
        positions[positionCount++] = {src, weight};
        src = SFloat3Range();
        if (outNormals) {
            SFloat3Range targetNormals = mapFloat3(target, video::EVA_NORMAL, first, count, false);
            if (targetNormals) normals[normalCount++] = {targetNormals, weight};
        }
        if (positionCount == kTermsPerPass) flush();
    }
    flush();
    unmap(outNormals);
    unmap(outPositions);
}

} // namespace zorvex::collada
