/*
 * Assembles a relocatable binary image in memory and can save it to disk. The setters only record
 * data, chunks and pointer requests, and return the writer so that calls can be chained. bytes()
 * then does the work on copies: it resolves each request to a file offset, patches the slots and
 * writes the sections in order. Offsets depend on how many relocation entries, chunks and
 * dependency bytes there are, so an offset asked for early goes stale when more are added.
 */
#include "support/ResourceImageWriter.h"

#include "support/TestSupport.h"

namespace testsupport {

namespace {
constexpr std::uint32_t kHeaderSize = 60;

// A length word, then the name with its terminating zero rounded up to a multiple of four. "abc"
// takes 4 + 4 = 8 bytes, "abcd" 4 + 8 = 12; an empty name leaves just the zero length word.
std::uint32_t DependencyRecordSize(const std::string& name) {
    if (name.empty()) return 4;
    return 4 + ((static_cast<std::uint32_t>(name.size()) + 1 + 3) & ~3u);
}
} // namespace

ResourceImageWriter& ResourceImageWriter::setData(const std::vector<std::uint8_t>& data) {
    m_data = data;
    return *this;
}

ResourceImageWriter& ResourceImageWriter::addPointer(std::uint32_t dataOffset, std::uint32_t targetOffset) {
    m_pointers.push_back({Pointer::Data, dataOffset, targetOffset, 0});
    return *this;
}

ResourceImageWriter& ResourceImageWriter::addChunkPointer(std::uint32_t dataOffset, std::uint32_t chunk) {
    m_pointers.push_back({Pointer::ToChunk, dataOffset, chunk, 0});
    return *this;
}

ResourceImageWriter& ResourceImageWriter::addPointerInChunk(std::uint32_t chunk, std::uint32_t offset,
                                                            std::uint32_t targetOffset) {
    m_pointers.push_back({Pointer::InChunk, offset, targetOffset, chunk});
    return *this;
}

ResourceImageWriter& ResourceImageWriter::addRawEntry(std::uint32_t entry) {
    // A raw entry keeps its value in the slot field and leaves target and chunk unused.
    m_pointers.push_back({Pointer::Raw, entry, 0, 0});
    return *this;
}

ResourceImageWriter& ResourceImageWriter::setRawValue(std::uint32_t dataOffset, std::uint32_t value) {
    m_rawValues[dataOffset] = value;
    return *this;
}

ResourceImageWriter& ResourceImageWriter::addChunk(const std::vector<std::uint8_t>& bytes) {
    m_chunks.push_back(bytes);
    return *this;
}

// The extra one is the header slot that bytes() lists first; both must change together, or all
// later offsets shift.
std::uint32_t ResourceImageWriter::entryCount() const { return 1 + static_cast<std::uint32_t>(m_pointers.size()); }

// With two pointers the table has three entries, so the data starts at 60 + 4 * 3 = 72.
std::uint32_t ResourceImageWriter::dataStart() const { return kHeaderSize + 4 * entryCount(); }

std::uint32_t ResourceImageWriter::fileOffset(std::uint32_t dataOffset) const { return dataStart() + dataOffset; }

std::uint32_t ResourceImageWriter::mainEnd() const {
    return dataStart() + static_cast<std::uint32_t>(m_data.size()) + DependencyRecordSize(m_dependency);
}

// Chunks follow their table of 8 bytes per chunk without padding. An index past the last chunk
// gives the end of the chunk data.
std::uint32_t ResourceImageWriter::chunkFileOffset(std::uint32_t chunk) const {
    std::uint32_t offset = mainEnd() + 8 * static_cast<std::uint32_t>(m_chunks.size());
    for (std::uint32_t i = 0; i < chunk && i < m_chunks.size(); ++i) offset += static_cast<std::uint32_t>(m_chunks[i].size());
    return offset;
}

std::vector<std::uint8_t> ResourceImageWriter::bytes() const {
    std::vector<std::uint8_t> data = m_data;
    std::vector<std::vector<std::uint8_t>> chunks = m_chunks;
    // Stores the low byte first. In 10 bytes of data a slot at 8 is skipped, since 12 > 10, but
    // its relocation entry stays in the table.
    auto put = [](std::vector<std::uint8_t>& into, std::uint32_t at, std::uint32_t value) {
        if (at + 4 > into.size()) return;
        for (int i = 0; i < 4; ++i) into[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    std::vector<std::uint32_t> entries;
    entries.push_back(m_base + 24); // the slot of H6
    for (const Pointer& p : m_pointers) {
        switch (p.kind) {
        case Pointer::Data:
            entries.push_back(m_base + fileOffset(p.slot));
            put(data, p.slot, m_base + fileOffset(p.target));
            break;
        case Pointer::ToChunk:
            entries.push_back(m_base + fileOffset(p.slot));
            put(data, p.slot, m_base + chunkFileOffset(p.target));
            break;
        case Pointer::InChunk:
            entries.push_back(m_base + chunkFileOffset(p.chunk) + p.slot);
            if (p.chunk < chunks.size()) put(chunks[p.chunk], p.slot, m_base + fileOffset(p.target));
            break;
        case Pointer::Raw:
            entries.push_back(p.slot);
            break;
        }
    }
    // Runs after the pointers are resolved, so a raw value wins over a pointer in the same slot.
    for (const auto& [offset, value] : m_rawValues) put(data, offset, value);

    std::uint32_t chunkArea = 0;
    if (!chunks.empty()) {
        chunkArea = 8 * static_cast<std::uint32_t>(chunks.size());
        for (const auto& c : chunks) chunkArea += static_cast<std::uint32_t>(c.size());
    }
    const std::uint32_t dependencyAt = dataStart() + static_cast<std::uint32_t>(data.size());
    const std::uint32_t total = mainEnd() + chunkArea + m_trailing;

    ByteWriter out;
    // These fifteen words must fill exactly kHeaderSize bytes, because the offsets already stored
    // count on it.
    out.str("BRES").u32(0).u32(kHeaderSize).u32(total).u32(static_cast<std::uint32_t>(entries.size()));
    out.u32(m_base).u32(kHeaderSize).u32(0).u32(0).u32(dependencyAt).u32(0);
    out.u32(chunkArea).u32(static_cast<std::uint32_t>(chunks.size())).u32(m_ownChunks ? 1 : 0).u32(m_trailing);
    for (std::uint32_t e : entries) out.u32(e);
    out.bytes(data.data(), data.size());
    if (m_dependency.empty()) {
        out.u32(0);
    } else {
        const std::uint32_t padded = DependencyRecordSize(m_dependency) - 4;
        out.u32(static_cast<std::uint32_t>(m_dependency.size()) + 1).str(m_dependency);
        out.zeros(padded - m_dependency.size());
    }
    for (std::uint32_t i = 0; i < chunks.size(); ++i)
        out.u32(static_cast<std::uint32_t>(chunks[i].size())).u32(chunkFileOffset(i));
    for (const auto& c : chunks) out.bytes(c.data(), c.size());
    out.zeros(m_trailing);
    // Changes the stored word alone: an overridden size or count doesn't move or resize any
    // section.
    for (const auto& [index, value] : m_overrides) out.patch32(4 * static_cast<std::size_t>(index), value);
    return out.data();
}

bool ResourceImageWriter::writeTo(const std::string& path) const { return WriteFile(path, bytes()); }

} // namespace testsupport
