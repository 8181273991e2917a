/*
 * Turns a BdaeFile description into the bytes of a .bdae resource image. WriteRecords() lays the
 * root record and everything below it into an Arena, where a pointer is a noted slot and target,
 * not yet a stored value. Finish() hands the arena to a ResourceImageWriter, works out the
 * addresses that depend on the final layout, and turns the named places into file offsets that
 * tests can patch. WriteBdae() joins these steps, gathers the streamed tail and can wrap the image
 * in a zip; WriteBdaeCompanion() lays out a file of texts at its own base.
 */
#include "support/BdaeWriter.h"

#include <cstring>
#include <stdexcept>

#include "support/ResourceImageWriter.h"
#include "support/ZipWriter.h"

namespace testsupport {

namespace {

constexpr std::uint32_t kHeaderSize = 60;
constexpr std::uint32_t kRootSlot = 0x20;
// Images that name a text of the companion file add its offset to this base, and
// WriteBdaeCompanion() lays its file out at the same base, so the two have to stay equal.
constexpr std::uint32_t kCompanionBase = 0x80000000u;

// Resident data with the pointer slots in it.
class Arena {
public:
    // A Data target is an arena offset that Finish() relocates, a Block target is the index of a
    // chunk, and a Raw target goes into the slot unchanged.
    struct Pointer {
        enum Kind { Data, Block, Raw } kind;
        std::uint32_t slot;
        std::uint32_t target; // data offset, block index or raw value
    };

    // Sizes are rounded up to four, so each allocation starts on a word: alloc(5) adds 8 bytes.
    // The new bytes are zero, which is why fields and pointers that nobody writes read as zero or
    // null. Growing can move the storage, so callers keep offsets and never addresses.
    std::uint32_t alloc(std::size_t size) {
        const std::uint32_t at = static_cast<std::uint32_t>(m_data.size());
        m_data.resize(m_data.size() + ((size + 3) & ~std::size_t(3)));
        return at;
    }
    // Words are stored low byte first whatever the host's order; at() throws when a write passes
    // the end of the arena.
    void u32(std::uint32_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) m_data.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void i32(std::uint32_t at, std::int32_t v) { u32(at, static_cast<std::uint32_t>(v)); }
    void f32(std::uint32_t at, float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(at, bits);
    }
    void u8(std::uint32_t at, std::uint8_t v) { m_data.at(at) = v; }
    void u16(std::uint32_t at, std::uint16_t v) {
        m_data.at(at) = static_cast<std::uint8_t>(v);
        m_data.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
    }
    // The terminating NUL comes from the zeroed allocation, and `tail` follows it directly. Equal
    // texts are not shared: each call stores another copy, while the place "text:..." keeps naming
    // the first one.
    std::uint32_t text(const std::string& s, const std::vector<std::uint8_t>& tail = {}) {
        const std::uint32_t at = alloc(s.size() + 1 + tail.size());
        std::memcpy(m_data.data() + at, s.data(), s.size());
        if (!tail.empty()) std::memcpy(m_data.data() + at + s.size() + 1, tail.data(), tail.size());
        place("text:" + s, at);
        return at;
    }
    std::uint32_t bytes(const std::vector<std::uint8_t>& b) {
        const std::uint32_t at = alloc(b.size());
        if (!b.empty()) std::memcpy(m_data.data() + at, b.data(), b.size());
        return at;
    }
    // Notes the pointer and leaves the slot's word at zero; the value comes from the image writer
    // in Finish().
    void ptr(std::uint32_t slot, std::uint32_t target) { m_pointers.push_back({Pointer::Data, slot, target}); }
    void textPtr(std::uint32_t slot, const std::string& s) { ptr(slot, text(s)); }
    // A text pointer, or a null word for an empty text.
    void optionalText(std::uint32_t slot, const std::string& s) {
        if (!s.empty()) textPtr(slot, s);
    }
    void blockPtr(std::uint32_t slot, std::uint32_t block) { m_pointers.push_back({Pointer::Block, slot, block}); }
    void rawPtr(std::uint32_t slot, std::uint32_t value) { m_pointers.push_back({Pointer::Raw, slot, value}); }
    // A list word pair at `at`: count, then a pointer to count x size zeroed bytes.
    std::uint32_t list(std::uint32_t at, std::size_t count, std::size_t size) {
        // The count is written even when it is zero. The pointer then stays null and the returned
        // 0 is no usable offset, which does no harm as long as callers loop over the same count.
        i32(at, static_cast<std::int32_t>(count));
        if (count == 0) return 0;
        const std::uint32_t first = alloc(count * size);
        ptr(at + 4, first);
        return first;
    }
    // emplace() keeps the first entry, so with duplicate names or ids the place stays at the
    // record written first.
    void place(const std::string& name, std::uint32_t at) { m_places.emplace(name, at); }

    std::vector<std::uint8_t> m_data;
    std::vector<Pointer> m_pointers;
    std::map<std::string, std::uint32_t> m_places; // data offsets
    // These words need offsets from the start of the file, which are not known until Finish() has
    // the image's full length.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_tailWords; // data offset, position in the tail
};

// Writes records of 24 bytes. The list is allocated whole before any text or value, so the records
// stay back to back and their contents land behind them.
void WriteParameters(Arena& a, std::uint32_t listAt, const std::vector<BdaeParameter>& parameters) {
    const std::uint32_t first = a.list(listAt, parameters.size(), 24);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const BdaeParameter& p = parameters[i];
        const std::uint32_t at = first + static_cast<std::uint32_t>(24 * i);
        a.textPtr(at, p.name);
        a.i32(at + 4, p.word04);
        a.i32(at + 8, p.word08);
        a.i32(at + 12, p.dimension);
        // The value count sits in a word of its own that the record points to.
        const std::uint32_t block = a.alloc(4);
        a.i32(block, p.valueCount);
        a.ptr(at + 16, block);
        // One kind of value is written: sampler images win over texts, and texts over raw bytes.
        // With none of them the pointer at +20 stays null.
        if (!p.samplerImages.empty()) {
            const std::uint32_t values = a.alloc(4 * p.samplerImages.size());
            // A sampler value takes two steps: a table of pointers, each leading to a word with
            // the image index.
            for (std::size_t k = 0; k < p.samplerImages.size(); ++k) {
                const std::uint32_t slot = a.alloc(4);
                a.i32(slot, p.samplerImages[k]);
                a.ptr(values + static_cast<std::uint32_t>(4 * k), slot);
            }
            a.ptr(at + 20, values);
        } else if (!p.texts.empty()) {
            const std::uint32_t values = a.alloc(4 * p.texts.size());
            for (std::size_t k = 0; k < p.texts.size(); ++k) a.textPtr(values + static_cast<std::uint32_t>(4 * k), p.texts[k]);
            a.ptr(at + 20, values);
        } else if (!p.values.empty()) {
            a.ptr(at + 20, a.bytes(p.values));
        }
    }
}

// Both pass layouts share this block, which spans 0x3c bytes from `at`; the words skipped here
// stay zero.
void WriteRenderStates(Arena& a, std::uint32_t at, const BdaeRenderStates& r) {
    a.u32(at + 0x00, r.blendFactors);
    a.u32(at + 0x08, r.blendWord);
    a.u32(at + 0x0c, r.stateWord);
    a.u32(at + 0x14, r.blendColor);
    a.f32(at + 0x28, r.lineWidth);
    a.f32(at + 0x2c, r.pointSize);
    a.f32(at + 0x30, r.polygonOffsetFactor);
    a.f32(at + 0x34, r.polygonOffsetUnits);
    a.f32(at + 0x38, r.sampleCoverageValue);
}

void WriteTechniques(Arena& a, std::uint32_t listAt, const std::vector<BdaeTechnique>& techniques, bool gles2) {
    const std::uint32_t first = a.list(listAt, techniques.size(), 12);
    // The two profiles differ in pass size and field offsets. In both, the bind list is the last 8
    // bytes of the pass: 0x6c + 8 is 116 and 0xd8 + 8 is 224.
    const std::size_t passSize = gles2 ? 116 : 224;
    for (std::size_t t = 0; t < techniques.size(); ++t) {
        const std::uint32_t at = first + static_cast<std::uint32_t>(12 * t);
        a.textPtr(at, techniques[t].name);
        const auto& passes = techniques[t].passes;
        const std::uint32_t passesAt = a.list(at + 4, passes.size(), passSize);
        for (std::size_t p = 0; p < passes.size(); ++p) {
            const BdaePass& pass = passes[p];
            const std::uint32_t pa = passesAt + static_cast<std::uint32_t>(passSize * p);
            const std::uint32_t statesAt = pa + (gles2 ? 0x1c : 0x8c);
            const std::uint32_t bindsAt = pa + (gles2 ? 0x6c : 0xd8);
            // Shader texts have slots in the GLES2 layout alone; for the other profile the pass's
            // shader names are ignored.
            if (gles2) {
                a.optionalText(pa + 0x04, pass.vertexShader);
                a.optionalText(pa + 0x0c, pass.vertexShaderExtra);
                a.optionalText(pa + 0x10, pass.fragmentShader);
                a.optionalText(pa + 0x18, pass.fragmentShaderExtra);
            }
            WriteRenderStates(a, statesAt, pass.renderStates);
            const std::uint32_t bindFirst = a.list(bindsAt, pass.binds.size(), 12);
            for (std::size_t b = 0; b < pass.binds.size(); ++b) {
                const BdaeBind& bind = pass.binds[b];
                const std::uint32_t ba = bindFirst + static_cast<std::uint32_t>(12 * b);
                // A GLES2 bind starts with a pointer to its symbol, so kind and stage sit at +4
                // and +5. The other layout starts with a u16 semantic, which puts them at +2 and
                // +3. Both are 12 bytes with the target at +8.
                if (gles2) {
                    a.textPtr(ba, bind.symbol);
                    a.u8(ba + 4, bind.kind);
                    a.u8(ba + 5, bind.stage);
                } else {
                    a.u16(ba, bind.semantic);
                    a.u8(ba + 2, bind.kind);
                    a.u8(ba + 3, bind.stage);
                }
                // The kind decides how the word at +8 is meant: a pointer to a text for kind 1, a
                // plain number for the rest.
                if (bind.kind == 1) a.textPtr(ba + 8, bind.targetText);
                else a.i32(ba + 8, bind.target);
            }
        }
    }
}

// Declared ahead because a modular skin writes its options as instance records.
std::uint32_t WriteInstanceRecord(Arena& a, const BdaeInstance& instance);

// A modular skin's record: the category count, the categories, the count of
// extra modules.
std::uint32_t WriteModularSkin(Arena& a, const BdaeModularSkin& m) {
    // Three words: the two of the category list, then the count of extra modules at +8.
    const std::uint32_t record = a.alloc(12);
    a.place("modular", record);
    const std::uint32_t categories = a.list(record, m.categories.size(), 16);
    a.i32(record + 8, m.extraModules);
    for (std::size_t i = 0; i < m.categories.size(); ++i) {
        const BdaeModularCategory& c = m.categories[i];
        const std::uint32_t ca = categories + static_cast<std::uint32_t>(16 * i);
        a.textPtr(ca, c.name);
        a.optionalText(ca + 4, c.defaultOption);
        // An option takes 8 bytes, of which just the pointer at +4 is filled. It goes straight to
        // WriteInstanceRecord(), so the option's own kind and modular skin are not written.
        const std::uint32_t options = a.list(ca + 8, c.options.size(), 8);
        for (std::size_t k = 0; k < c.options.size(); ++k)
            a.ptr(options + static_cast<std::uint32_t>(8 * k) + 4, WriteInstanceRecord(a, c.options[k]));
    }
    return record;
}

// An instance is its kind and a pointer to a record. A modular skin replaces the plain record, so
// file, url and bindings are then left out.
void WriteInstance(Arena& a, std::uint32_t at, const BdaeInstance& instance) {
    a.i32(at, instance.kind);
    a.ptr(at + 4, instance.modular ? WriteModularSkin(a, *instance.modular) : WriteInstanceRecord(a, instance));
}

std::uint32_t WriteInstanceRecord(Arena& a, const BdaeInstance& instance) {
    // The two words for forced references exist when the option is set. Set but empty gives a
    // 32-byte record with count 0, which differs from the 24-byte record without them.
    const std::uint32_t record = a.alloc(instance.forceReferences ? 32 : 24);
    if (instance.forceReferences) {
        const std::vector<std::string>& names = *instance.forceReferences;
        a.i32(record + 0x18, static_cast<std::int32_t>(names.size()));
        if (!names.empty()) {
            const std::uint32_t texts = a.alloc(4 * names.size());
            for (std::size_t k = 0; k < names.size(); ++k) a.textPtr(texts + static_cast<std::uint32_t>(4 * k), names[k]);
            a.ptr(record + 0x1c, texts);
        }
    }
    a.optionalText(record, instance.file);
    a.textPtr(record + 4, instance.url);
    a.i32(record + 0x14, instance.renderingLayer);
    const std::uint32_t bindings = a.list(record + 0x0c, instance.bindings.size(), 60);
    for (std::size_t i = 0; i < instance.bindings.size(); ++i) {
        const BdaeMaterialBinding& b = instance.bindings[i];
        const std::uint32_t ba = bindings + static_cast<std::uint32_t>(60 * i);
        a.optionalText(ba, b.file);
        a.textPtr(ba + 4, b.url);
        a.i32(ba + 8, b.index);
        // The four table lists start at 0x14, 0x1c, 0x24 and 0x2c of the binding, each a count and
        // a pointer.
        for (std::uint32_t family = 0; family < 4; ++family) {
            const auto& tables = b.tables[family];
            const std::uint32_t first = a.list(ba + 0x14 + 8 * family, tables.size(), 12);
            for (std::size_t t = 0; t < tables.size(); ++t) {
                const std::uint32_t ta = first + static_cast<std::uint32_t>(12 * t);
                a.textPtr(ta, tables[t].technique);
                const std::uint32_t passes = a.list(ta + 4, tables[t].passes.size(), 12);
                for (std::size_t p = 0; p < tables[t].passes.size(); ++p) {
                    const auto& pairs = tables[t].passes[p];
                    const std::uint32_t pa = passes + static_cast<std::uint32_t>(12 * p);
                    // The pairs are packed as two bytes each and padded as one run: three pairs
                    // take 6 bytes and occupy 8.
                    const std::uint32_t pairsAt = a.list(pa + 4, pairs.size(), 2);
                    for (std::size_t k = 0; k < pairs.size(); ++k) {
                        a.u8(pairsAt + static_cast<std::uint32_t>(2 * k), pairs[k].first);
                        a.u8(pairsAt + static_cast<std::uint32_t>(2 * k + 1), pairs[k].second);
                    }
                }
            }
        }
    }
    return record;
}

// An empty input allocates nothing and returns the offset of whatever is written next, so callers
// test for empty before they point at the result.
std::uint32_t WriteWords(Arena& a, const std::vector<std::uint32_t>& words) {
    const std::uint32_t at = a.alloc(4 * words.size());
    for (std::size_t i = 0; i < words.size(); ++i) a.u32(at + static_cast<std::uint32_t>(4 * i), words[i]);
    return at;
}

std::uint32_t WriteFloats(Arena& a, const float* values, std::size_t count) {
    const std::uint32_t at = a.alloc(4 * count);
    for (std::size_t i = 0; i < count; ++i) a.f32(at + static_cast<std::uint32_t>(4 * i), values[i]);
    return at;
}

// A skin controller's data record (0x9c bytes) with its arrays.
std::uint32_t WriteSkin(Arena& a, const BdaeSkin& s) {
    const std::uint32_t record = a.alloc(0x9c);
    if (!s.inverseBindMatrices.empty())
        a.ptr(record + 0x04, WriteFloats(a, s.inverseBindMatrices.front().data(), 16 * s.inverseBindMatrices.size()));
    for (std::uint32_t k = 0; k < 16; ++k) a.f32(record + 0x10 + 4 * k, s.bindShape[k]);
    a.u8(record + 0x50, s.bindShapeIdentity);
    a.optionalText(record + 0x70, s.source);
    a.i32(record + 0x74, static_cast<std::int32_t>(s.joints.size()));
    if (!s.joints.empty()) {
        const std::uint32_t sids = a.alloc(4 * s.joints.size());
        for (std::size_t k = 0; k < s.joints.size(); ++k) a.textPtr(sids + static_cast<std::uint32_t>(4 * k), s.joints[k]);
        a.ptr(record + 0x78, sids);
    }
    if (!s.influences.empty()) {
        // A vertex is four bytes followed by one float per influence: 3 influences give a stride
        // of 16. The four bytes are there whatever the influence count.
        const std::uint32_t stride = 4 + 4u * s.influencesPerVertex;
        const std::uint32_t data = a.alloc(stride * s.influences.size());
        for (std::size_t v = 0; v < s.influences.size(); ++v) {
            const std::uint32_t at = data + static_cast<std::uint32_t>(stride * v);
            for (std::uint32_t k = 0; k < 4; ++k) a.u8(at + k, s.influences[v].first[k]);
            // A vertex with fewer weights than influencesPerVertex keeps zeros for the rest, and
            // surplus weights are dropped so they cannot run into the next vertex.
            for (std::uint32_t k = 0; k < s.influencesPerVertex && k < s.influences[v].second.size(); ++k)
                a.f32(at + 4 + 4 * k, s.influences[v].second[k]);
        }
        a.ptr(record + 0x80, data);
    }
    if (!s.jointBoxes.empty()) {
        // This word is 1 just when joint boxes are present; each box is six floats.
        a.u32(record + 0x8c, 1);
        a.ptr(record + 0x90, WriteFloats(a, s.jointBoxes.front().data(), 6 * s.jointBoxes.size()));
    }
    a.u8(record + 0x98, s.influencesPerVertex);
    return record;
}

// The word at 0 tells what the pointer at +8 leads to: one interleaved vertex record for 1, an
// array of 20-byte streams for 0. A mesh that is not interleaved and has no streams keeps that
// pointer null.
std::uint32_t WriteMesh(Arena& a, const BdaeMesh& m) {
    const std::uint32_t mesh = a.alloc(0x2c);
    a.u32(mesh, m.interleaved ? 1 : 0);
    a.u32(mesh + 4, m.vertexCount);
    for (int k = 0; k < 6; ++k) a.f32(mesh + 0x14 + 4 * k, m.box[k]);
    if (m.interleaved) {
        const std::uint32_t v = a.alloc(0x2c);
        a.u32(v, m.stride);
        if (!m.offsets.empty()) a.ptr(v + 0x08, WriteWords(a, m.offsets));
        if (!m.valueTypes.empty()) a.ptr(v + 0x10, WriteWords(a, m.valueTypes));
        if (!m.componentCounts.empty()) a.ptr(v + 0x18, WriteWords(a, m.componentCounts));
        // A table with one pointer per entry. Entries without a value still take their slot as
        // null, so the positions keep matching the other per-attribute arrays.
        if (!m.dequantisation.empty()) {
            const std::uint32_t table = a.alloc(4 * m.dequantisation.size());
            for (std::size_t k = 0; k < m.dequantisation.size(); ++k) {
                if (!m.dequantisation[k]) continue;
                const std::uint32_t d = a.alloc(24);
                for (int c = 0; c < 6; ++c) a.f32(d + 4 * c, (*m.dequantisation[k])[c]);
                a.ptr(table + static_cast<std::uint32_t>(4 * k), d);
            }
            a.ptr(v + 0x20, table);
        }
        if (!m.vertexData.empty()) a.ptr(v + 0x24, a.bytes(m.vertexData));
        a.ptr(mesh + 8, v);
    } else if (!m.streams.empty()) {
        const std::uint32_t streams = a.alloc(20 * m.streams.size());
        for (std::size_t k = 0; k < m.streams.size(); ++k) {
            const BdaeSourceStream& s = m.streams[k];
            const std::uint32_t sa = streams + static_cast<std::uint32_t>(20 * k);
            a.u32(sa, s.valueType);
            a.u32(sa + 4, s.componentCount);
            a.u32(sa + 8, s.valueCount);
            if (!s.data.empty()) a.ptr(sa + 12, a.bytes(s.data));
        }
        a.ptr(mesh + 8, streams);
    }
    const std::uint32_t groups = a.list(mesh + 0x0c, m.groups.size(), 56);
    for (std::size_t k = 0; k < m.groups.size(); ++k) {
        const BdaePrimitiveGroup& g = m.groups[k];
        const std::uint32_t ga = groups + static_cast<std::uint32_t>(56 * k);
        a.u32(ga, g.primitive);
        // One byte per stream, with room for twenty between 0x0c and the first vertex at 0x20.
        for (std::uint32_t i = 0; i < g.streams.size(); ++i) a.u8(ga + 0x0c + i, static_cast<std::uint8_t>(g.streams[i]));
        a.u32(ga + 0x20, g.firstVertex);
        a.u32(ga + 0x24, g.lastVertex);
        a.u32(ga + 0x28, g.indexCount);
        if (!g.indices.empty()) a.ptr(ga + 0x2c, a.bytes(g.indices));
    }
    return mesh;
}

// Siblings lie back to back in 80-byte records, and each node's children, instances and extras
// follow behind them. The recursion may grow the arena, which is harmless because `at` is an
// offset.
void WriteNodes(Arena& a, std::uint32_t listAt, const std::vector<BdaeNode>& nodes) {
    const std::uint32_t first = a.list(listAt, nodes.size(), 80);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const BdaeNode& n = nodes[i];
        const std::uint32_t at = first + static_cast<std::uint32_t>(80 * i);
        a.place("node:" + n.id, at);
        a.textPtr(at, n.id);
        a.textPtr(at + 4, n.name);
        a.textPtr(at + 8, n.sid);
        for (int k = 0; k < 3; ++k) a.f32(at + 0x0c + 4 * k, n.position[k]);
        for (int k = 0; k < 4; ++k) a.f32(at + 0x18 + 4 * k, n.rotation[k]);
        for (int k = 0; k < 3; ++k) a.f32(at + 0x28 + 4 * k, n.scale[k]);
        a.i32(at + 0x34, n.visible);
        // The child list uses the same layout as the top-level one, so the recursion ends at a
        // node without children, where just a zero count is written.
        WriteNodes(a, at + 0x38, n.children);
        const std::uint32_t instances = a.list(at + 0x40, n.instances.size(), 8);
        for (std::size_t k = 0; k < n.instances.size(); ++k)
            WriteInstance(a, instances + static_cast<std::uint32_t>(8 * k), n.instances[k]);
        if (!n.extra.empty()) a.ptr(at + 0x48, a.bytes(n.extra));
        // The billboard is a separate 32-byte record; without one the node's last word stays null.
        if (n.billboard) {
            const std::uint32_t b = a.alloc(32);
            a.i32(b, n.billboard->kind);
            a.i32(b + 4, n.billboard->facing);
            for (int k = 0; k < 3; ++k) a.f32(b + 8 + 4 * k, n.billboard->front[k]);
            for (int k = 0; k < 3; ++k) a.f32(b + 0x14 + 4 * k, n.billboard->axis[k]);
            a.ptr(at + 0x4c, b);
        }
    }
}

// A clip takes 12 bytes: name pointer, start, end. The root holds its default clip inline in the
// same form, from 0x18 up to the animation list at 0x24.
void WriteClip(Arena& a, std::uint32_t at, const BdaeClip& clip) {
    a.optionalText(at, clip.name);
    a.i32(at + 4, clip.start);
    a.i32(at + 8, clip.end);
}

// Allocates the whole list, then calls `write` with the offset of each record. The callback fills
// one record and may allocate more behind the list.
template <class T, class F>
void WriteList(Arena& a, std::uint32_t listAt, const std::vector<T>& items, std::size_t size, const char* kind, F write) {
    const std::uint32_t first = a.list(listAt, items.size(), size);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::uint32_t at = first + static_cast<std::uint32_t>(size * i);
        write(at, items[i]);
        // Checked at compile time: items with an id get a place such as "camera:" plus the id, and
        // types without one are simply not named. It runs after `write`, so a callback that
        // returns early still has its record named.
        if constexpr (requires { items[i].id; }) a.place(std::string(kind) + ":" + items[i].id, at);
    }
}

void WriteRecords(Arena& a, const BdaeFile& f, std::uint32_t& tailSize) {
    // The root has to be the first allocation: Finish() points the header's root word at the start
    // of the data. Its size ends with the last list, 0xb4 + 8 = 0xbc.
    const std::uint32_t root = a.alloc(0xbc);
    a.place("root", root);
    a.ptr(root, a.text(f.version, f.versionTail));
    a.i32(root + 0x0c, f.upAxis);
    a.u32(root + 0x10, f.processed);
    a.u32(root + 0x14, f.animatorFlag);
    WriteClip(a, root + 0x18, f.defaultClip);

    // Each place names the count word of a list, and the pointer follows 4 bytes later. The
    // offsets repeat those used in the writes below and have to change together with them.
    const std::pair<const char*, std::uint32_t> lists[] = {
        {"animations", 0x24}, {"clips", 0x34},  {"cameras", 0x3c},     {"lights", 0x44},          {"images", 0x4c},
        {"effects", 0x54},    {"materials", 0x5c}, {"geometries", 0x64}, {"controllers", 0x6c},  {"emitters", 0x74},
        {"particleSystems", 0x7c}, {"forces", 0x84}, {"coronas", 0x8c}, {"visualScenes", 0x94}, {"sceneInstances", 0xb4}};
    for (const auto& [name, offset] : lists) a.place(std::string("root.") + name, root + offset);

    WriteList(a, root + 0x24, f.animations, 32, "animation", [&](std::uint32_t at, const BdaeAnimation& an) {
        a.textPtr(at, an.id);
        if (!an.samplers.empty()) {
            const std::uint32_t s = a.alloc(28 * an.samplers.size());
            for (std::size_t k = 0; k < an.samplers.size(); ++k) {
                const std::uint32_t sa = s + static_cast<std::uint32_t>(28 * k);
                a.i32(sa, an.samplers[k].interpolation);
                a.i32(sa + 4, an.samplers[k].keyTimeFormat);
                a.i32(sa + 0x0c, an.samplers[k].keyArrayIndex);
                a.i32(sa + 0x10, an.samplers[k].valueClass);
                a.i32(sa + 0x14, an.samplers[k].componentCount);
                a.i32(sa + 0x18, an.samplers[k].valueArrayIndex);
            }
            a.ptr(at + 8, s);
        }
        // The animation's own target fields form channel 0, so there is at least one channel;
        // moreChannels[k - 1] becomes channel k.
        const std::uint32_t channels = 1 + static_cast<std::uint32_t>(an.moreChannels.size());
        a.u32(at + 0x0c, channels);
        const std::uint32_t channel = a.alloc(16 * channels);
        a.textPtr(channel + 4, an.targetId);
        a.i32(channel + 8, an.targetType);
        // The last word of the first channel is either a pointer to a text or a number, and a
        // non-empty text wins. Further channels take numbers.
        if (!an.subTargetText.empty()) a.textPtr(channel + 12, an.subTargetText);
        else a.u32(channel + 12, an.subTarget);
        for (std::uint32_t k = 1; k < channels; ++k) {
            const BdaeChannel& c = an.moreChannels[k - 1];
            a.textPtr(channel + 16 * k + 4, c.targetId);
            a.i32(channel + 16 * k + 8, c.targetType);
            a.u32(channel + 16 * k + 12, c.subTarget);
        }
        a.ptr(at + 0x10, channel);
        // The default record is written on its flag, not on its value, so a test can have a mask
        // and count with a null value pointer.
        if (an.defaultRecord) {
            const std::uint32_t components = a.alloc(12);
            a.u32(components, an.componentMask);
            a.i32(components + 4, an.componentCount);
            if (!an.defaultValue.empty()) a.ptr(components + 8, a.bytes(an.defaultValue));
            a.ptr(at + 0x18, components);
        }
        // Scale and offset are optional by themselves: an empty vector leaves its pointer null
        // while the format word is still written.
        if (an.keyValueFormat) {
            const std::uint32_t keys = a.alloc(12);
            a.i32(keys, *an.keyValueFormat);
            auto floats = [&](std::uint32_t slot, const std::vector<float>& v) {
                if (v.empty()) return;
                const std::uint32_t arr = a.alloc(4 * v.size());
                for (std::size_t k = 0; k < v.size(); ++k) a.f32(arr + static_cast<std::uint32_t>(4 * k), v[k]);
                a.ptr(slot, arr);
            };
            floats(keys + 4, an.keyScale);
            floats(keys + 8, an.keyOffset);
            a.ptr(at + 0x1c, keys);
        }
    });

    if (f.events) {
        const BdaeEventTrack& e = *f.events;
        const std::uint32_t track = a.alloc(24);
        a.place("events", track);
        a.i32(track, e.keyTimeFormat);
        a.i32(track + 8, static_cast<std::int32_t>(e.keyTimes.size()));
        // The format sets the key width: 1 byte for format 1, 2 for format 3, otherwise 4. Keys
        // are cut to that width, so 300 in format 1 is stored as 44.
        const std::uint32_t width = e.keyTimeFormat == 1 ? 1 : e.keyTimeFormat == 3 ? 2 : 4;
        if (!e.keyTimes.empty()) {
            const std::uint32_t keys = a.alloc(width * e.keyTimes.size());
            for (std::size_t k = 0; k < e.keyTimes.size(); ++k) {
                const std::uint32_t ka = keys + static_cast<std::uint32_t>(width * k);
                if (width == 1) a.u8(ka, static_cast<std::uint8_t>(e.keyTimes[k]));
                else if (width == 2) a.u16(ka, static_cast<std::uint16_t>(e.keyTimes[k]));
                else a.u32(ka, e.keyTimes[k]);
            }
            a.ptr(track + 12, keys);
        }
        // The event count comes from the names and the key count from the key times; nothing here
        // makes them agree.
        const std::uint32_t events = a.list(track + 16, e.names.size(), 8);
        for (std::size_t k = 0; k < e.names.size(); ++k) {
            const std::uint32_t ea = events + static_cast<std::uint32_t>(8 * k);
            a.i32(ea, static_cast<std::int32_t>(e.names[k].size()));
            if (e.names[k].empty()) continue;
            const std::uint32_t names = a.alloc(4 * e.names[k].size());
            for (std::size_t n = 0; n < e.names[k].size(); ++n) a.textPtr(names + static_cast<std::uint32_t>(4 * n), e.names[k][n]);
            a.ptr(ea + 4, names);
        }
        a.ptr(root + 0x2c, track);
    }

    if (f.segments) {
        const std::uint32_t table = a.alloc(8);
        a.place("segments", table);
        const std::uint32_t first = a.list(table, f.segments->size(), 24);
        for (std::size_t k = 0; k < f.segments->size(); ++k) {
            const BdaeSegment& s = (*f.segments)[k];
            const std::uint32_t sa = first + static_cast<std::uint32_t>(24 * k);
            a.place("segment:" + std::to_string(k), sa);
            a.i32(sa, s.start);
            a.i32(sa + 4, s.end);
            a.u32(sa + 16, static_cast<std::uint32_t>(s.data.size()));
            // A streamed segment puts its bytes in the file's tail and keeps a file offset at +12
            // in place of a pointer. Two streamed segments of 10 and 6 bytes get tail positions 0
            // and 10 and leave tailSize at 16. WriteBdae() has to gather the bytes in this same
            // order and without padding.
            if (s.streamed) {
                a.m_tailWords.emplace_back(sa + 12, tailSize);
                tailSize += static_cast<std::uint32_t>(s.data.size());
            } else {
                // The word at +8 is 1 for data held in the image and stays 0 for a streamed
                // segment.
                a.i32(sa + 8, 1);
                if (!s.data.empty()) a.ptr(sa + 20, a.bytes(s.data));
            }
        }
        a.ptr(root + 0x30, table);
    }

    WriteList(a, root + 0x34, f.clips, 12, "clip", [&](std::uint32_t at, const BdaeClip& c) { WriteClip(a, at, c); });
    WriteList(a, root + 0x3c, f.cameras, 28, "camera", [&](std::uint32_t at, const BdaeCamera& c) {
        a.textPtr(at, c.id);
        a.i32(at + 4, c.projection);
        a.f32(at + 8, c.value1);
        a.f32(at + 12, c.value2);
        a.f32(at + 16, c.nearPlane);
        a.f32(at + 20, c.farPlane);
        a.textPtr(at + 24, c.target);
    });
    WriteList(a, root + 0x44, f.lights, 24, "light", [&](std::uint32_t at, const BdaeLight& l) {
        a.textPtr(at, l.id);
        a.i32(at + 8, l.kind);
        for (int k = 0; k < 4; ++k) a.u8(at + 12 + k, l.color[k]);
        a.f32(at + 16, l.intensity);
        if (!l.parameters.empty()) {
            const std::uint32_t p = a.alloc(4 * l.parameters.size());
            for (std::size_t k = 0; k < l.parameters.size(); ++k) a.f32(p + static_cast<std::uint32_t>(4 * k), l.parameters[k]);
            a.ptr(at + 20, p);
        }
    });
    WriteList(a, root + 0x4c, f.images, 20, "image", [&](std::uint32_t at, const BdaeImage& im) {
        a.textPtr(at, im.id);
        // A non-zero companionFileName becomes an address in the companion's range, stored raw
        // since it lies outside this image. Zero means that the name is a text of this file.
        if (im.companionFileName) a.rawPtr(at + 8, kCompanionBase + im.companionFileName);
        else a.textPtr(at + 8, im.fileName);
        a.i32(at + 12, im.notLoaded);
    });
    WriteList(a, root + 0x54, f.effects, 116, "effect", [&](std::uint32_t at, const BdaeEffect& e) {
        a.textPtr(at, e.id);
        WriteTechniques(a, at + 0x08, e.nullTechniques, false);
        WriteTechniques(a, at + 0x20, e.gles2Techniques, true);
        // parameters[k] goes to the k-th offset here, so the order of this table fixes which list
        // is which.
        const std::uint32_t parameterLists[] = {0x10, 0x28, 0x44, 0x60};
        for (int k = 0; k < 4; ++k) WriteParameters(a, at + parameterLists[k], e.parameters[k]);
    });
    WriteList(a, root + 0x5c, f.materials, 36, "material", [&](std::uint32_t at, const BdaeMaterial& m) {
        a.textPtr(at, m.id);
        a.optionalText(at + 8, m.effectFile);
        a.optionalText(at + 12, m.effectUrl);
        WriteParameters(a, at + 0x10, m.settings);
        a.i32(at + 0x18, m.effectIndex);
    });
    WriteList(a, root + 0x64, f.geometries, 16, "geometry", [&](std::uint32_t at, const BdaeGeometry& g) {
        a.textPtr(at, g.id);
        a.i32(at + 8, g.kind);
        // A block index of 0 or more wins over a mesh and points to the separate chunk added in
        // Finish(). With neither, the pointer stays null.
        if (g.block >= 0) a.blockPtr(at + 12, static_cast<std::uint32_t>(g.block));
        else if (g.mesh) a.ptr(at + 12, WriteMesh(a, *g.mesh));
    });
    WriteList(a, root + 0x6c, f.controllers, 12, "controller", [&](std::uint32_t at, const BdaeController& c) {
        a.i32(at, c.kind);
        a.textPtr(at + 4, c.id);
        // Kind 1 is written as a morph and every other kind as a skin. A controller without its
        // skin keeps a null data pointer.
        if (c.kind != 1) {
            if (!c.skin) return;
            const std::uint32_t skin = WriteSkin(a, *c.skin);
            a.place("skin:" + c.id, skin);
            a.ptr(at + 8, skin);
            return;
        }
        const std::uint32_t morph = a.alloc(32);
        a.optionalText(morph, c.morphBase);
        a.u32(morph + 4, c.morphMethod);
        const std::uint32_t targets = a.list(morph + 0x10, c.morphTargets.size(), 4);
        for (std::size_t k = 0; k < c.morphTargets.size(); ++k) a.i32(targets + static_cast<std::uint32_t>(4 * k), c.morphTargets[k]);
        if (!c.morphWeights.empty()) a.ptr(morph + 0x1c, WriteFloats(a, c.morphWeights.data(), c.morphWeights.size()));
        a.ptr(at + 8, morph);
    });
    WriteList(a, root + 0x74, f.emitters, 144, "emitter", [&](std::uint32_t at, const BdaeEmitter& e) {
        a.textPtr(at, e.id);
        a.i32(at + 8, e.emitterType);
        if (!e.dimensions.empty()) a.ptr(at + 12, WriteFloats(a, e.dimensions.data(), e.dimensions.size()));
        a.i32(at + 24, e.maxParticles);
        a.f32(at + 32, e.birthRate);
        // Consecutive floats from +40 to +71; the order of the array is the order in the record.
        const float middle[] = {e.life, e.lifeVariation, e.targetSize, e.sizeVariation, e.sizeGrowthTime,
                                e.sizeFadeTime, e.speed, e.speedVariation};
        for (std::uint32_t k = 0; k < 8; ++k) a.f32(at + 40 + 4 * k, middle[k]);
        a.i32(at + 72, e.directionKind);
        if (!e.direction.empty()) a.ptr(at + 76, WriteFloats(a, e.direction.data(), e.direction.size()));
        a.f32(at + 92, e.animOffset);
        a.f32(at + 96, e.animOffsetVariation);
        a.i32(at + 100, e.animKeyMappingType);
        const float tail[] = {e.animLength, e.animLengthVariation, e.animScaleMultiplier, e.animScaleMultiplierVariation,
                              e.spinTime, e.spinVariation, e.spinPhase, e.spinPhaseVariation};
        for (std::uint32_t k = 0; k < 8; ++k) a.f32(at + 104 + 4 * k, tail[k]);
        a.i32(at + 136, e.spinAxisType);
        if (!e.spinAxis.empty()) a.ptr(at + 140, WriteFloats(a, e.spinAxis.data(), e.spinAxis.size()));
        // 0x50 and 0x54 are 80 and 84, so the shape words fill the gap between the direction
        // pointer at 76 and animOffset at 92.
        a.i32(at + 0x50, e.shapeKind);
        // A shape given in full wins, and the return keeps the node url from adding a second
        // pointer to the same slot.
        if (e.shape) {
            const std::uint32_t shape = a.alloc(36);
            a.u32(shape, e.shape->code);
            a.u32(shape + 4, e.shape->flags);
            a.i32(shape + 8, e.shape->subKind);
            for (std::uint32_t k = 0; k < 3; ++k) {
                a.f32(shape + 12 + 4 * k, e.shape->first[k]);
                a.f32(shape + 24 + 4 * k, e.shape->second[k]);
            }
            a.ptr(at + 0x54, shape);
            return;
        }
        if (e.shapeNodeUrl.empty()) return;
        const std::uint32_t shape = a.alloc(8);
        a.textPtr(shape, e.shapeNodeUrl);
        a.ptr(at + 0x54, shape);
    });
    WriteList(a, root + 0x7c, f.particleSystems, 252, "particleSystem", [&](std::uint32_t at, const BdaeParticleSystem& p) {
        a.textPtr(at, p.id);
        a.i32(at + 8, p.emitterType);
        if (!p.dimensions.empty()) a.ptr(at + 12, WriteFloats(a, p.dimensions.data(), p.dimensions.size()));
        a.f32(at + 16, p.birthRate);
        a.f32(at + 20, p.birthRateVariation);
        a.i32(at + 24, p.maxParticles);
        a.i32(at + 28, p.maxParticlesVariation);
        a.f32(at + 32, p.life);
        a.f32(at + 36, p.lifeVariation);
        auto vec3 = [&](std::uint32_t to, const std::array<float, 3>& v) {
            for (std::uint32_t k = 0; k < 3; ++k) a.f32(to + 4 * k, v[k]);
        };
        vec3(at + 48, p.targetSize);
        vec3(at + 60, p.sizeVariation);
        vec3(at + 72, p.sizeScale);
        a.u8(at + 84, p.sizeScaleOverLife);
        a.f32(at + 88, p.speed);
        a.f32(at + 92, p.speedVariation);
        a.f32(at + 96, p.speedScale);
        a.u8(at + 100, p.speedScaleOverLife);
        vec3(at + 104, p.direction);
        vec3(at + 116, p.directionVariation);
        a.u8(at + 128, p.startAngleType);
        a.u8(at + 129, p.spinKeepAlignedToMotion);
        const float spin[5] = {p.spinPhase, p.spinPhaseVariation, p.spinTime, p.spinVariation, p.spinScale};
        for (std::uint32_t k = 0; k < 5; ++k) a.f32(at + 132 + 4 * k, spin[k]);
        a.u8(at + 152, p.spinScaleOverLife);
        a.u8(at + 156, p.spinAxisType);
        a.u8(at + 157, p.spinAxisInLocalSpace);
        vec3(at + 160, p.spinAxis);
        vec3(at + 172, p.spinAxisVariation);
        vec3(at + 184, p.spinPivotPoint);
        a.f32(at + 200, p.motionRandom);
        a.f32(at + 204, p.motionRandomVariation);
        a.f32(at + 208, p.motionRandomScale);
        a.u8(at + 212, p.motionRandomScaleOverLife);
        a.u8(at + 216, p.textureSubDiviseH);
        a.u8(at + 217, p.textureSubDiviseV);
        a.u8(at + 218, p.textureSubDiviseRandomPick);
        // 0x28 is byte 40 of the record, between lifeVariation and targetSize; the shape pointer
        // follows at 44.
        a.u8(at + 0x28, p.shapeKind);
        // Both forms of shape record take 0x3c bytes but are laid out differently: this one has
        // five flag bytes and two vectors, the one below starts with a pointer to the node url.
        // Just one of them is written.
        if (p.shape) {
            const std::uint32_t shape = a.alloc(0x3c);
            const std::uint8_t bytes[5] = {p.shape->enabled, p.shape->selector, p.shape->flag, p.shape->hasFirst,
                                           p.shape->hasSecond};
            for (std::uint32_t k = 0; k < 5; ++k) a.u8(shape + k, bytes[k]);
            for (std::uint32_t k = 0; k < 3; ++k) {
                a.f32(shape + 8 + 4 * k, p.shape->first[k]);
                a.f32(shape + 20 + 4 * k, p.shape->second[k]);
            }
            a.ptr(at + 0x2c, shape);
            return;
        }
        if (p.shapeNodeUrl.empty()) return;
        const std::uint32_t shape = a.alloc(0x3c);
        a.textPtr(shape, p.shapeNodeUrl);
        vec3(shape + 4, p.meshOptions.upVector);
        a.u8(shape + 52, p.meshOptions.alignUpToVelocity);
        a.u8(shape + 53, p.meshOptions.keepAlignUpToVelocity);
        a.ptr(at + 0x2c, shape);
    });
    WriteList(a, root + 0x84, f.forces, 16, "force", [&](std::uint32_t at, const BdaeForce& fo) {
        a.textPtr(at, fo.id);
        a.i32(at + 8, fo.kind);
        if (fo.parameters.empty()) return;
        const std::uint32_t p = a.alloc(4 * fo.parameters.size());
        // The parameters are raw words, so a float has to be passed as its bit pattern. The record
        // holds no count of them.
        for (std::size_t k = 0; k < fo.parameters.size(); ++k) a.u32(p + static_cast<std::uint32_t>(4 * k), fo.parameters[k]);
        a.ptr(at + 12, p);
    });
    WriteList(a, root + 0x8c, f.coronas, 36, "corona", [&](std::uint32_t at, const BdaeCorona& c) {
        a.textPtr(at, c.id);
        a.optionalText(at + 4, c.name);
        a.f32(at + 8, c.width);
        a.f32(at + 0x0c, c.height);
        a.f32(at + 0x10, c.rotationFactor);
        a.f32(at + 0x14, c.rotationOffset);
        a.u32(at + 0x18, c.word18);
        a.u32(at + 0x1c, c.word1c);
        a.u8(at + 0x20, c.flag);
    });
    WriteList(a, root + 0x94, f.visualScenes, 16, "visualScene", [&](std::uint32_t at, const BdaeVisualScene& v) {
        a.textPtr(at, v.id);
        a.textPtr(at + 4, v.name);
        WriteNodes(a, at + 8, v.nodes);
    });
    // Scene instances are kind and pointer pairs, as in a node, so they go through WriteInstance()
    // and get no places of their own.
    const std::uint32_t instances = a.list(root + 0xb4, f.sceneInstances.size(), 8);
    for (std::size_t k = 0; k < f.sceneInstances.size(); ++k)
        WriteInstance(a, instances + static_cast<std::uint32_t>(8 * k), f.sceneInstances[k]);
}

// Lays the arena out as a resource image.
BdaeWritten Finish(Arena& a, std::uint32_t base, const std::string& companion, const std::vector<BdaeBlock>& blocks,
                   bool oneByOne, std::uint32_t tailSize, const std::vector<std::uint8_t>& tailData, bool rootPointer,
                   const std::map<int, std::uint32_t>& overrides) {
    // Takes the arena's data as it stands; the pointers are added below, and the trailing bytes
    // are just reserved here until the tail is copied in.
    ResourceImageWriter w;
    w.setData(a.m_data).setVirtualBase(base).setDependency(companion).setOwnChunkBuffers(oneByOne).setTrailing(tailSize);
    for (const BdaeBlock& b : blocks) {
        // Each chunk begins with its kind as a little-endian word, followed by the block's own
        // bytes.
        std::vector<std::uint8_t> bytes(4);
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(b.kind >> (8 * i));
        bytes.insert(bytes.end(), b.bytes.begin(), b.bytes.end());
        w.addChunk(bytes);
    }
    // Raw entries are counted in this pass and added later. Their addresses depend on where the
    // data starts, and that depends on the number of all entries, the root pointer's included.
    std::size_t raw = rootPointer ? 1 : 0;
    for (const Arena::Pointer& p : a.m_pointers) {
        if (p.kind == Arena::Pointer::Data) w.addPointer(p.slot, p.target);
        else if (p.kind == Arena::Pointer::Block) w.addChunkPointer(p.slot, p.target);
        else ++raw;
    }
    // The data follows the header and one word per entry: 10 pointers plus the root pointer make
    // 11 entries, so it starts at 60 + 44 = 104.
    const std::uint32_t dataStart = kHeaderSize + 4 * (w.entryCount() + static_cast<std::uint32_t>(raw));
    // The root pointer lies in the header and not in the data, so it needs an entry for its own
    // address and a value written over header word 0x20 / 4 = 8.
    if (rootPointer) {
        w.addRawEntry(base + kRootSlot);
        w.overrideHeaderWord(kRootSlot / 4, base + dataStart);
    }
    for (const Arena::Pointer& p : a.m_pointers)
        if (p.kind == Arena::Pointer::Raw) {
            w.addRawEntry(base + dataStart + p.slot);
            w.setRawValue(p.slot, p.target);
        }
    // The length is taken once all entries and chunks are in, since each of them moves the tail.
    // With a total of 1000, a tail of 16 and position 10, the word becomes 994.
    const std::uint32_t total = static_cast<std::uint32_t>(w.bytes().size());
    for (const auto& [word, position] : a.m_tailWords) w.setRawValue(word, total - tailSize + position);
    // Applied last, so a test's value also replaces the root word set above.
    for (const auto& [index, value] : overrides) w.overrideHeaderWord(index, value);

    BdaeWritten out;
    out.bytes = w.bytes();
    // The tail is the last tailSize bytes of the image; tailData must not be longer than that.
    std::copy(tailData.begin(), tailData.end(), out.bytes.end() - tailSize);
    for (const auto& [name, offset] : a.m_places) out.places.emplace(name, w.fileOffset(offset));
    // The place just behind the arena's data, given directly as a file offset.
    out.places["companion"] = dataStart + static_cast<std::uint32_t>(a.m_data.size());
    return out;
}

} // namespace

// An unknown name throws instead of giving offset 0, so a misspelt place cannot make a test patch
// the header.
std::uint32_t BdaeWritten::at(const std::string& place) const {
    auto found = places.find(place);
    if (found == places.end()) throw std::out_of_range("no place " + place);
    return found->second;
}

// The arena is filled first because that also yields the tail positions of the streamed segments.
// The main image is laid out at base 0.
BdaeWritten WriteBdae(const BdaeFile& file, const BdaeOptions& options) {
    Arena arena;
    std::uint32_t tailSize = 0;
    WriteRecords(arena, file, tailSize);
    std::vector<std::uint8_t> tail;
    if (file.segments)
        for (const BdaeSegment& s : *file.segments)
            if (s.streamed) tail.insert(tail.end(), s.data.begin(), s.data.end());
    // extraTail adds zero bytes behind the streamed data, so the segments' positions in the tail
    // stay the same, while their file offsets allow for the longer tail.
    tail.resize(tail.size() + file.extraTail);
    BdaeWritten written = Finish(arena, 0, file.companion, file.blocks, file.blocksOneByOne,
                                 static_cast<std::uint32_t>(tail.size()), tail, !options.noRootPointer,
                                 options.headerOverrides);
    if (options.zip != BdaeOptions::Wrapper::None) {
        ZipWriter zip;
        // The other members come first, so the image is the last member of the zip.
        for (const auto& [name, bytes] : options.otherMembers) zip.addStored(name, bytes);
        if (options.zip == BdaeOptions::Wrapper::Stored) zip.addStored(options.zipMember, written.bytes);
        else zip.addDeflated(options.zipMember, written.bytes);
        // The places keep counting from the start of the unwrapped image; they are no offsets into
        // these zip bytes.
        written.bytes = zip.bytes();
    }
    return written;
}

std::vector<std::uint8_t> BdaeBytes(const BdaeFile& file, const BdaeOptions& options) {
    return WriteBdae(file, options).bytes;
}

// Holds nothing but texts and has no root pointer. A text's offset is found through the place
// "text:" plus the text.
BdaeWritten WriteBdaeCompanion(const std::vector<std::string>& texts) {
    Arena arena;
    for (const std::string& text : texts) arena.text(text);
    return Finish(arena, kCompanionBase, "", {}, false, 0, {}, false, {});
}

// Replaces the file's default clip, clips, animations and segments with a single track whose keys
// are 0 at time 0 and 1 at lengthMs.
void SetOneFloatClip(BdaeFile& file, const std::string& clip, std::int32_t lengthMs, const std::string& trackId,
                     const std::string& targetId) {
    file.defaultClip = {"", 0, lengthMs};
    file.clips = {{clip, 0, lengthMs}};
    BdaeAnimation track;
    track.id = trackId;
    track.targetId = targetId;
    track.targetType = 28;
    track.samplers = {BdaeSampler{}};
    file.animations = {track};
    // The one segment ends at 1000000 whatever the clip's length. It is made of two key vectors,
    // the times first and the values second.
    file.segments = std::vector<BdaeSegment>{
        {0, 1000000,
         BdaeKeyData({KeyVector(std::vector<std::int32_t>{0, lengthMs}), KeyVector(std::vector<float>{0, 1})})}};
}

// Packs a count, a table of count and offset pairs, and then the vectors' bytes. The table's size
// is known beforehand, so it is reserved first and filled in as each vector is appended.
std::vector<std::uint8_t> BdaeKeyData(const std::vector<BdaeKeyVector>& vectors) {
    std::vector<std::uint8_t> out(4 + 8 * vectors.size());
    auto word = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    word(0, static_cast<std::uint32_t>(vectors.size()));
    for (std::size_t k = 0; k < vectors.size(); ++k) {
        const std::size_t start = out.size();
        word(4 + 8 * k, static_cast<std::uint32_t>(vectors[k].count));
        // The offset counts from its own word, not from the start. With two vectors of 8 bytes the
        // data begins at 20 and 28 and the offset words lie at 8 and 16, so both hold 12.
        word(8 + 8 * k, static_cast<std::uint32_t>(start - (8 + 8 * k)));
        out.insert(out.end(), vectors[k].bytes.begin(), vectors[k].bytes.end());
        // Padding keeps the next vector on a multiple of four; the count in the table still gives
        // the real number of keys.
        out.resize((out.size() + 3) & ~std::size_t(3));
    }
    return out;
}

// Overwrites four bytes, low byte first, and throws when one of them lies past the end. Offsets
// from BdaeWritten::at() fit the image as long as it is not wrapped in a zip.
void PatchWord(std::vector<std::uint8_t>& bytes, std::uint32_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace testsupport
