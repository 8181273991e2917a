#pragma once
// Reading a byte range of a file on demand (the streamed tail of a .bdae).
#include <cstdint>

namespace zorvex::io {
class IReadFile;
}

namespace zorvex::res {

class onDemandReader {
public:
    virtual ~onDemandReader() = default;
    // Reads size bytes at an absolute file offset into destination; the
    // bytes read, or -1 when the offset cannot be reached.
    virtual std::int32_t read(std::uint32_t size, std::uint32_t fileOffset, void* destination) = 0;
    virtual std::int32_t readAt(std::uint32_t size, std::uint32_t fileOffset, void* destination) = 0;
};

} // namespace zorvex::res

namespace zorvex::collada {

// Reads through an open file (not owned); without a file nothing is read.
class COnDemandReader : public res::onDemandReader {
public:
    explicit COnDemandReader(io::IReadFile* file) : m_file(file) {}
    std::int32_t read(std::uint32_t size, std::uint32_t fileOffset, void* destination) override;
    std::int32_t readAt(std::uint32_t size, std::uint32_t fileOffset, void* destination) override;
    io::IReadFile* getFile() const { return m_file; }

private:
    io::IReadFile* m_file;
};

} // namespace zorvex::collada
