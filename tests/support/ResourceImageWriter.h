#pragma once
// Builds resource images ("BRES"): the 60-byte header, the relocation table
// at offset 60, the main data, a dependency record, the chunk area (chunk
// table, then chunk data) and a trailing area. Pointers are given as offsets
// into the main data (or as chunk indexes); the writer turns them into the
// stored values (virtual base + file offset).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class ResourceImageWriter {
public:
    // Main data: the records, placed right after the relocation table.
    ResourceImageWriter& setData(const std::vector<std::uint8_t>& data);
    // A pointer slot at dataOffset that points at targetOffset (both in the data).
    ResourceImageWriter& addPointer(std::uint32_t dataOffset, std::uint32_t targetOffset);
    // A pointer slot at dataOffset that points at the start of chunk index.
    ResourceImageWriter& addChunkPointer(std::uint32_t dataOffset, std::uint32_t chunk);
    // A pointer slot inside a chunk (at offset within it) to targetOffset in the data.
    ResourceImageWriter& addPointerInChunk(std::uint32_t chunk, std::uint32_t offset, std::uint32_t targetOffset);
    // A relocation entry and slot value written exactly as given (the entry
    // is a file offset; the value replaces the four bytes there, when inside).
    ResourceImageWriter& addRawEntry(std::uint32_t entry);
    ResourceImageWriter& setRawValue(std::uint32_t dataOffset, std::uint32_t value);
    ResourceImageWriter& addChunk(const std::vector<std::uint8_t>& bytes);
    ResourceImageWriter& setVirtualBase(std::uint32_t base) {
        m_base = base;
        return *this;
    }
    ResourceImageWriter& setDependency(const std::string& name) {
        m_dependency = name;
        return *this;
    }
    ResourceImageWriter& setOwnChunkBuffers(bool own) {
        m_ownChunks = own;
        return *this;
    }
    ResourceImageWriter& setTrailing(std::uint32_t bytes) {
        m_trailing = bytes;
        return *this;
    }
    // Overrides header word index (0 to 14) after everything else is written.
    ResourceImageWriter& overrideHeaderWord(int index, std::uint32_t value) {
        m_overrides[index] = value;
        return *this;
    }

    // File offset of main-data offset x (valid once all entries are added).
    std::uint32_t fileOffset(std::uint32_t dataOffset) const;
    std::uint32_t chunkFileOffset(std::uint32_t chunk) const;
    std::uint32_t entryCount() const;
    std::vector<std::uint8_t> bytes() const;
    bool writeTo(const std::string& path) const;

private:
    struct Pointer {
        enum Kind { Data, ToChunk, InChunk, Raw } kind;
        std::uint32_t slot;   // data offset, or offset in the chunk
        std::uint32_t target; // data offset, or chunk index
        std::uint32_t chunk;
    };
    std::uint32_t dataStart() const;
    std::uint32_t mainEnd() const;

    std::vector<std::uint8_t> m_data;
    std::vector<Pointer> m_pointers;
    std::map<std::uint32_t, std::uint32_t> m_rawValues;
    std::vector<std::vector<std::uint8_t>> m_chunks;
    std::uint32_t m_base = 0;
    std::string m_dependency;
    bool m_ownChunks = false;
    std::uint32_t m_trailing = 0;
    std::map<int, std::uint32_t> m_overrides;
};

} // namespace testsupport
