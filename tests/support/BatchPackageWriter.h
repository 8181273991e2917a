#pragma once
// Batch-mesh packages for tests: takes the members of a saved package,
// sets the batches' material indices, adds a "materials.bdae" and lets a
// test spoil any member before the zip is written again (through ZipWriter).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class BatchPackage {
public:
    // The stored members of a package in order (empty when it is no zip of
    // stored members).
    static BatchPackage FromZip(const std::vector<std::uint8_t>& zip);

    // A member's bytes (added empty when missing).
    std::vector<std::uint8_t>& member(const std::string& name);
    bool has(const std::string& name) const;
    void remove(const std::string& name);
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& members() const { return m_members; }

    // Whether "header.bin" says big-endian.
    bool bigEndian();
    // Byte offsets in "batch_info.bin" of each batch's 12-byte head.
    std::vector<std::size_t> batchHeads();
    // Sets every batch's material index (in the package's byte order).
    void setMaterialIndex(std::uint16_t index);
    // Writes a u16 or u32 into a member in the package's byte order.
    void put16(const std::string& name, std::size_t at, std::uint16_t value);
    void put32(const std::string& name, std::size_t at, std::uint32_t value);

    std::vector<std::uint8_t> bytes() const;

private:
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> m_members;
};

// A .bdae file with one effect and `count` materials "m0", "m1", ... on it.
std::vector<std::uint8_t> BatchMaterialsBdae(int count);

// A saved package completed with "materials.bdae" (`materials` materials)
// and every batch's material index set to `index`.
std::vector<std::uint8_t> CompleteBatchPackage(const std::vector<std::uint8_t>& saved, int materials = 1,
                                               std::uint16_t index = 0);

} // namespace testsupport
