#pragma once
// A byte range of another read file (a stored archive member, or the rest of
// a file handed to a sub-loader). The window re-positions its source before
// every read, so several windows may share one source for plain reads.
#include <cstdint>

#include "zorvex/core/stringc.h"
#include "zorvex/io/IReadFile.h"

namespace zorvex::io {

class CWindowReadFile : public IReadFile {
public:
    // The window starts at the source's current position and covers size
    // bytes. fullName null: the source's full path, '/' and name. makeView:
    // read through a new view of the source instead of the source itself.
    CWindowReadFile(IReadFile* source, std::int32_t size, const char* name, const char* fullName, bool makeView);
    CWindowReadFile(IReadFile* source, std::int32_t size, const char* name);
    ~CWindowReadFile() override;

    std::int32_t read(void* buffer, std::uint32_t count) override;
    bool readAsync(void* buffer, std::uint32_t count, AsyncReadCallback callback, void* userData) override;
    bool readAsyncAt(void* buffer, std::uint32_t count, std::int32_t position, AsyncReadCallback callback,
                     void* userData) override;
    bool seek(std::int32_t position, bool relative = false) override;
    IReadFile* createView(bool keepPosition) override;
    std::int32_t getSize() const override { return static_cast<std::int32_t>(m_end - m_start); }
    std::int32_t getPos() const override { return static_cast<std::int32_t>(m_position - m_start); }
    const char* getFileName() const override { return m_name.c_str(); }
    const char* getFullPath() const override { return m_fullName.c_str(); }

    IReadFile* getSource() const { return m_source; }

protected:
    // Over source (a reference is taken) from start to end, at position.
    CWindowReadFile(IReadFile* source, std::int64_t start, std::int64_t end, std::int64_t position,
                    const core::stringc& name, const core::stringc& fullName);

private:
    core::stringc m_name;
    core::stringc m_fullName;
    std::int64_t m_start = 0;
    std::int64_t m_end = 0;
    IReadFile* m_source = nullptr;
    std::int64_t m_position = 0;
};

// A window over source from its current position, of size bytes, reading
// through a view of the source; null when source is null.
IReadFile* createWindowReadFile(const char* name, IReadFile* source, std::int32_t size);

} // namespace zorvex::io
