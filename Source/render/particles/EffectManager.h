#pragma once
// The particle effect library: the names of the effects in
// "Particles/effects.bin" with the offset of each effect's record, and the
// whole big-endian record block behind one shared reader.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "application/services/Singleton.h"
#include "render/particles/ByteStream.h"

namespace zorvex {
class IDevice;
}

class EffectManager : public ManagerSingleton<EffectManager> {
public:
    static constexpr std::uint32_t kVersionA = 0x00020006;
    static constexpr std::uint32_t kVersionB = 0x00020007;

    // The device whose file system opens the file; before Load.
    void SetDevice(zorvex::IDevice* device) { m_device = device; }
    // 0 on success; -1 when the file cannot be opened or read, its version
    // is not accepted or its index does not fit the file (then the library
    // keeps what it had).
    int Load(const char* path);
    // Loads the library from bytes as the file holds them (same results).
    int LoadFromMemory(const std::uint8_t* bytes, std::size_t size);
    // The shared reader positioned at the named effect's record (exact,
    // case-sensitive; the first of equal names); null when the library
    // holds no such effect.
    ByteStreamReader* FindEffect(const char* name);

    std::uint32_t GetEffectCount() const { return std::uint32_t(m_names.size()); }
    const std::string& GetEffectName(std::uint32_t index) const { return m_names[index]; }

private:
    zorvex::IDevice* m_device = nullptr;
    std::vector<std::uint32_t> m_offsets;
    std::vector<std::string> m_names;
    std::unique_ptr<ByteStreamReader> m_reader;
};
