#pragma once
// Disk read file. Files reached through the file-name table and longer than 3
// bytes are stored with their first four bytes shifted; reads undo it.
#include <atomic>
#include <cstdint>

#include "zorvex/core/stringc.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/io/SFileHandle.h"

namespace zorvex::io {

class CReadFile : public IReadFile {
public:
    // Opens name through the disk open routine ("rb"); an empty name opens
    // nothing. Check isOpen().
    explicit CReadFile(const char* name);
    ~CReadFile() override;

    bool isOpen() const { return m_handle != nullptr; }

    std::int32_t read(void* buffer, std::uint32_t count) override;
    bool readAsync(void* buffer, std::uint32_t count, AsyncReadCallback callback, void* userData) override;
    bool readAsyncAt(void* buffer, std::uint32_t count, std::int32_t position, AsyncReadCallback callback,
                     void* userData) override;
    bool seek(std::int32_t position, bool relative = false) override;
    IReadFile* createView(bool keepPosition) override;
    std::int32_t getSize() const override { return m_size; }
    std::int32_t getPos() const override;
    const char* getFileName() const override { return m_fileName.c_str(); }
    const char* getFullPath() const override;

    // True while an asynchronous request of this file is queued or in flight.
    bool isRequestPending() const { return m_pendingRequests.load(std::memory_order_acquire) > 0; }
    // True when reads undo the head shift of a table-reached file.
    bool isTableShifted() const { return m_tableFlag; }

protected:
    // A view: opens an already resolved path with its own stream.
    CReadFile(const char* fileName, const char* resolvedPath, bool tableFlag);

private:
    friend class CAsyncReadQueue;
    void adopt(SFileHandle* handle);

    // Requests queued or in flight; each is counted off just before its callback.
    std::atomic<std::int32_t> m_pendingRequests{0};
    bool m_usedAsync = false;
    SFileHandle* m_handle = nullptr;
    std::int32_t m_size = 0;
    core::stringc m_fileName;
    bool m_tableFlag = false;
};

// A disk file opened for a folder archive: reports the member name it was
// asked for as its file name.
class CUnzipReadFile : public CReadFile {
public:
    CUnzipReadFile(const char* path, const char* memberName);
    const char* getFileName() const override { return m_memberName.c_str(); }

private:
    core::stringc m_memberName;
};

// A new disk read file, or null when it cannot be opened.
IReadFile* createReadFile(const char* name);

} // namespace zorvex::io
