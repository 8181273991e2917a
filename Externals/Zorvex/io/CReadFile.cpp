/*
 * Reads a disk file through a handle that wraps a C stream. The constructors obtain the handle and
 * adopt measures the file, while an object whose open failed still exists and answers reads with 0
 * and seeks with false. Background reads are passed to CAsyncReadQueue with the stream's
 * descriptor and an explicit position.
 */
#include "zorvex/io/CReadFile.h"

#include <cstdio>

#include "CAsyncReadQueue.h"
#include "zorvex/io/FileNameTableCodec.h"

namespace zorvex::io {

CReadFile::CReadFile(const char* name) : m_fileName(name ? name : "") {
    if (!m_fileName.empty()) adopt(openDiskFile(m_fileName.c_str(), "rb"));
}

CReadFile::CReadFile(const char* fileName, const char* resolvedPath, bool tableFlag)
    : m_fileName(fileName ? fileName : "") {
    adopt(openDiskPath(resolvedPath, "rb", tableFlag));
}

CReadFile::~CReadFile() {
    // The stream must outlive the background reads of this file.
    if (m_usedAsync) CAsyncReadQueue::instance().forgetFile(this);
    if (m_handle) m_handle->drop();
}

// Takes over the caller's reference without a grab and drops the handle held before. A null handle
// changes nothing.
void CReadFile::adopt(SFileHandle* handle) {
    if (!handle) return;
    if (m_handle) m_handle->drop();
    m_handle = handle;
    std::FILE* stream = m_handle->stream;
    std::fseek(stream, 0, SEEK_END);
    const long size = std::ftell(stream);
    std::fseek(stream, 0, SEEK_SET);
    // A size that cannot be told, or that does not fit 31 bits, is reported as 0.
    m_size = (size < 0 || size > 0x7FFFFFFFL) ? 0 : static_cast<std::int32_t>(size);
    m_tableFlag = m_handle->viaTable && m_size > 3;
}

std::int32_t CReadFile::read(void* buffer, std::uint32_t count) {
    if (!m_handle || !buffer) return 0;
    // Taken before fread moves the stream. A read that starts at offset 0 to 3 goes through
    // shiftHead with that offset; one that starts at 4 or later is left as read.
    const long before = std::ftell(m_handle->stream);
    const std::size_t got = std::fread(buffer, 1, count, m_handle->stream);
    if (m_tableFlag && before >= 0 && before <= 3)
        nametable::shiftHead(static_cast<std::uint8_t*>(buffer), got, before, false);
    return static_cast<std::int32_t>(got);
}

bool CReadFile::readAsync(void* buffer, std::uint32_t count, AsyncReadCallback callback, void* userData) {
    return readAsyncAt(buffer, count, getPos(), callback, userData);
}

bool CReadFile::readAsyncAt(void* buffer, std::uint32_t count, std::int32_t position, AsyncReadCallback callback,
                            void* userData) {
    if (!m_handle) return false;
    // Set before the submission, so the destructor turns to the queue even if submit fails.
    m_usedAsync = true;
    return CAsyncReadQueue::instance().submit(this, fileno(m_handle->stream), buffer, count, position, callback,
                                              userData);
}

bool CReadFile::seek(std::int32_t position, bool relative) {
    if (!m_handle) return false;
    return std::fseek(m_handle->stream, position, relative ? SEEK_CUR : SEEK_SET) == 0;
}

std::int32_t CReadFile::getPos() const {
    if (!m_handle) return 0;
    const long pos = std::ftell(m_handle->stream);
    return pos < 0 ? 0 : static_cast<std::int32_t>(pos);
}

const char* CReadFile::getFullPath() const { return m_handle ? m_handle->fullPath.c_str() : m_fileName.c_str(); }

IReadFile* CReadFile::createView(bool keepPosition) {
    if (!m_handle) return nullptr;
    // The view is opened from the resolved path, which also becomes its file name. Without
    // keepPosition it stays at offset 0, where adopt left the stream.
    CReadFile* view = new CReadFile(m_handle->fullPath.c_str(), m_handle->fullPath.c_str(), m_tableFlag);
    if (!view->isOpen()) {
        view->drop();
        return nullptr;
    }
    // The view carries this file's table flag, whatever its own size check says.
    view->m_tableFlag = m_tableFlag;
    if (keepPosition) view->seek(getPos());
    return view;
}

// Opens by the path on disk and keeps the member name beside it.
CUnzipReadFile::CUnzipReadFile(const char* path, const char* memberName)
    : CReadFile(path), m_memberName(memberName ? memberName : "") {}

IReadFile* createReadFile(const char* name) {
    CReadFile* file = new CReadFile(name);
    if (file->isOpen()) return file;
    file->drop();
    return nullptr;
}

} // namespace zorvex::io
