#pragma once
// A read file over a block of memory. With ownership the block is freed
// through the engine allocator when the file and all its views are gone.
#include <cstdint>
#include <memory>

#include "zorvex/core/stringc.h"
#include "zorvex/io/IReadFile.h"

namespace zorvex::io {

class CMemoryReadFile : public IReadFile {
public:
    CMemoryReadFile();
    CMemoryReadFile(void* memory, std::int32_t size, const char* name, bool takeOwnership);
    ~CMemoryReadFile() override;

    // Points the file at another block (not owned); the position returns to 0.
    void setMemory(void* memory, std::int32_t size, const char* name);

    std::int32_t read(void* buffer, std::uint32_t count) override;
    // Completes at once on the caller's thread: (bytes, 1 when none else 0).
    bool readAsync(void* buffer, std::uint32_t count, AsyncReadCallback callback, void* userData) override;
    bool readAsyncAt(void* buffer, std::uint32_t count, std::int32_t position, AsyncReadCallback callback,
                     void* userData) override;
    bool seek(std::int32_t position, bool relative = false) override;
    IReadFile* createView(bool keepPosition) override;
    std::int32_t getSize() const override { return m_size; }
    std::int32_t getPos() const override { return m_position; }
    const char* getFileName() const override { return m_name.c_str(); }
    const char* getFullPath() const override { return m_name.c_str(); }
    void* getBuffer(std::int32_t* position = nullptr) override;
    bool isAllInMemory() const override { return true; }

private:
    std::uint8_t* m_block = nullptr;
    std::shared_ptr<void> m_owner;
    std::int32_t m_size = 0;
    std::int32_t m_position = 0;
    core::stringc m_name;
};

} // namespace zorvex::io
