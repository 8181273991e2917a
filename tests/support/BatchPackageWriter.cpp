/*
 * Takes a zip of stored members apart, lets a test change the members, and writes them back in the
 * same order. FromZip() fills the member list, and the other methods find members in it by name.
 * The patching methods take the byte order from "header.bin", so that member has to be right
 * before they run. CompleteBatchPackage() runs the whole path: parse, set the material indices,
 * add the materials, write.
 */
#include "BatchPackageWriter.h"

#include <algorithm>
#include <cstring>

#include "BdaeWriter.h"
#include "ZipWriter.h"

namespace testsupport {

namespace {

// Reads from the highest byte down: the bytes 34 12 give 0x1234. The caller has to make sure that
// `size` bytes exist at `at`.
std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
}

} // namespace

BatchPackage BatchPackage::FromZip(const std::vector<std::uint8_t>& zip) {
    BatchPackage package;
    std::size_t at = 0;
    // Walks the local file headers from the start and stops at the first other signature, which is
    // normally the central directory.
    while (at + 30 <= zip.size() && Le(zip, at, 4) == 0x04034B50) {
        const std::uint32_t size = Le(zip, at + 18, 4);
        const std::uint32_t nameLength = Le(zip, at + 26, 2), extra = Le(zip, at + 28, 2);
        const std::size_t data = at + 30 + nameLength + extra;
        // A compressed member, or one whose data would pass the end, drops the whole package and
        // not just that member.
        if (Le(zip, at + 8, 2) != 0 || data + size > zip.size()) return {};
        package.m_members.emplace_back(std::string(zip.begin() + at + 30, zip.begin() + at + 30 + nameLength),
                                       std::vector<std::uint8_t>(zip.begin() + data, zip.begin() + data + size));
        at = data + size;
    }
    return package;
}

// Adding a missing member can move the others, so a reference from an earlier call may no longer
// hold after it.
std::vector<std::uint8_t>& BatchPackage::member(const std::string& name) {
    for (auto& m : m_members)
        if (m.first == name) return m.second;
    m_members.emplace_back(name, std::vector<std::uint8_t>());
    return m_members.back().second;
}

bool BatchPackage::has(const std::string& name) const {
    return std::any_of(m_members.begin(), m_members.end(), [&](const auto& m) { return m.first == name; });
}

void BatchPackage::remove(const std::string& name) {
    m_members.erase(std::remove_if(m_members.begin(), m_members.end(), [&](const auto& m) { return m.first == name; }),
                    m_members.end());
}

bool BatchPackage::bigEndian() {
    const std::vector<std::uint8_t>& header = member("header.bin");
    // A missing or shorter header counts as little-endian.
    return header.size() > 3 && header[3] == 1;
}

void BatchPackage::put16(const std::string& name, std::size_t at, std::uint16_t value) {
    std::vector<std::uint8_t>& b = member(name);
    const bool big = bigEndian();
    b[at + (big ? 1 : 0)] = std::uint8_t(value);
    b[at + (big ? 0 : 1)] = std::uint8_t(value >> 8);
}

void BatchPackage::put32(const std::string& name, std::size_t at, std::uint32_t value) {
    std::vector<std::uint8_t>& b = member(name);
    const bool big = bigEndian();
    for (int i = 0; i < 4; ++i) b[at + (big ? 3 - i : i)] = std::uint8_t(value >> (8 * i));
}

// Each head is followed by its table, whose byte count is the u16 at +8: a head at 0 with 8 table
// bytes puts the next head at 20.
std::vector<std::size_t> BatchPackage::batchHeads() {
    const bool big = bigEndian();
    const std::vector<std::uint8_t>& info = member("batch_info.bin");
    std::vector<std::size_t> heads;
    for (std::size_t at = 0; at + 12 <= info.size();) {
        heads.push_back(at);
        const std::uint16_t tableBytes =
            big ? std::uint16_t(info[at + 8] << 8 | info[at + 9]) : std::uint16_t(info[at + 9] << 8 | info[at + 8]);
        at += 12 + tableBytes;
    }
    return heads;
}

void BatchPackage::setMaterialIndex(std::uint16_t index) {
    for (std::size_t head : batchHeads()) put16("batch_info.bin", head + 10, index);
}

std::vector<std::uint8_t> BatchPackage::bytes() const {
    ZipWriter zip;
    for (const auto& m : m_members) zip.addStored(m.first, m.second);
    return zip.bytes();
}

// The materials reach the effect through the url "#fx", which has to match its id "fx".
std::vector<std::uint8_t> BatchMaterialsBdae(int count) {
    BdaeFile file;
    BdaeEffect effect;
    effect.id = "fx";
    BdaePass pass;
    effect.nullTechniques = {{"t", {pass}}};
    file.effects = {effect};
    for (int i = 0; i < count; ++i) {
        BdaeMaterial material;
        material.id = "m" + std::to_string(i);
        material.effectUrl = "#fx";
        file.materials.push_back(material);
    }
    return BdaeBytes(file);
}

std::vector<std::uint8_t> CompleteBatchPackage(const std::vector<std::uint8_t>& saved, int materials,
                                               std::uint16_t index) {
    // When FromZip() returns nothing, the lookups below add "header.bin" and "batch_info.bin"
    // empty, no batch is found, and the result still gets its materials.
    BatchPackage package = BatchPackage::FromZip(saved);
    package.setMaterialIndex(index);
    package.member("materials.bdae") = BatchMaterialsBdae(materials);
    return package.bytes();
}

} // namespace testsupport
