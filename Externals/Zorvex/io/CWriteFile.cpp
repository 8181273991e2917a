/*
 * Writes to a disk file through a C stream, creating or truncating it, or appending on request.
 * Without an open stream, writes return 0 and seeks fail.
 */
#include "zorvex/io/CWriteFile.h"

namespace zorvex::io {

CWriteFile::CWriteFile(const char* name, bool append) : m_fileName(name ? name : "") {
    if (m_fileName.empty()) return;
    m_handle = openDiskFile(m_fileName.c_str(), append ? "ab" : "wb");
    // Position reporting starts at 0 in both modes, but a stream in append mode still puts each
    // write at the end of the file.
    if (m_handle) std::fseek(m_handle->stream, 0, SEEK_SET);
}

CWriteFile::~CWriteFile() {
    if (m_handle) m_handle->drop();
}

std::int32_t CWriteFile::write(const void* buffer, std::uint32_t count) {
    if (!m_handle || !buffer) return 0;
    // May be less than count on an error. Written bytes can wait in the stream's buffer until
    // flush or close.
    return static_cast<std::int32_t>(std::fwrite(buffer, 1, count, m_handle->stream));
}

void CWriteFile::flush() {
    if (m_handle) std::fflush(m_handle->stream);
}

bool CWriteFile::seek(std::int32_t position, bool relative) {
    if (!m_handle) return false;
    return std::fseek(m_handle->stream, position, relative ? SEEK_CUR : SEEK_SET) == 0;
}

std::int32_t CWriteFile::getPos() const {
    if (!m_handle) return 0;
    const long pos = std::ftell(m_handle->stream);
    return pos < 0 ? 0 : static_cast<std::int32_t>(pos);
}

const char* CWriteFile::getFullPath() const { return m_handle ? m_handle->fullPath.c_str() : m_fileName.c_str(); }

IWriteFile* createWriteFile(const char* name, bool append) {
    CWriteFile* file = new CWriteFile(name, append);
    if (file->isOpen()) return file;
    file->drop();
    return nullptr;
}

} // namespace zorvex::io
