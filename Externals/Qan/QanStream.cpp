/*
 * Serves bytes from a memory block or a file through stream objects that hand out readers, each
 * reader keeping its own position. Memory readers all look into the one buffer their stream holds,
 * while each file reader opens its own handle by the stream's file name. A file stream has to be
 * opened before it gives out readers, because opening measures the size that CreateReader checks;
 * QanCreateFileStream does both steps in order. Readers go back to their stream for size, data or
 * file system, so the stream must outlive them.
 */
#include "qan/QanStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "qan/QanFileSystem.h"

namespace {

// Target of a seek in 64 bits; the current position for unknown origins.
std::int64_t SeekTarget(std::int64_t position, std::int64_t size, std::int32_t offset, int origin)
{
    switch (origin) {
    case 0: return offset;
    case 1: return position + offset;
    // Counts backwards from the last byte: with size 100, offset 0 gives 99 and offset 9 gives 90.
    case 2: return size - offset - 1;
    default: return position;
    }
}

} // namespace

// ---- memory stream ------------------------------------------------------------

QanMemoryStream::QanMemoryStream(const QanMemoryDescriptor* descriptor)
{
    if (!descriptor)
        return;
    m_size = descriptor->size;
    m_ownsData = descriptor->copy ? 1 : descriptor->adopt;
    // Adopting wins over copying: the caller's block is used directly and freed by the destructor,
    // so it must be memory QanFree accepts. With neither flag set the block is only borrowed and
    // has to stay alive as long as the stream.
    if (!descriptor->copy || descriptor->adopt) {
        m_data = static_cast<std::uint8_t*>(descriptor->data);
        return;
    }
    if (m_size <= 0)
        return;
    // No bytes to copy from: an empty stream.
    if (!descriptor->data) {
        m_size = 0;
        return;
    }
    m_data = static_cast<std::uint8_t*>(QanAllocBuffer(static_cast<std::size_t>(m_size)));
    if (!m_data) {
        m_size = 0;
        return;
    }
    std::memcpy(m_data, descriptor->data, static_cast<std::size_t>(m_size));
}

QanMemoryStream::~QanMemoryStream()
{
    if (m_ownsData && m_data)
        QanFree(m_data);
}

QanStreamReader* QanMemoryStream::CreateReader()
{
    if (!m_data)
        return nullptr;
    return new QanMemoryStreamReader(this);
}

std::int32_t QanMemoryStreamReader::Size() const
{
    // A negative descriptor size is stored as it is, so it is clamped here and the readers see an
    // empty stream.
    return m_stream ? std::max<std::int32_t>(m_stream->GetSize(), 0) : 0;
}

const std::uint8_t* QanMemoryStreamReader::Data() const
{
    return m_stream ? static_cast<QanMemoryStream*>(m_stream)->GetData() : nullptr;
}

int QanMemoryStreamReader::Seek(std::int32_t offset, int origin)
{
    const std::int64_t target = SeekTarget(m_position, Size(), offset, origin);
    // The position may equal the size, which is the end; a rejected target leaves the position
    // unchanged.
    if (target < 0 || target > Size())
        return -1;
    m_position = static_cast<std::int32_t>(target);
    return 0;
}

std::int32_t QanMemoryStreamReader::Read(void* dst, std::int32_t bytes)
{
    const std::uint8_t* data = Data();
    if (!dst || !data || bytes <= 0)
        return 0;
    // Shortens the read at the end: with size 10, position 8 and 4 bytes asked, 2 are copied.
    const std::int32_t n = std::min(bytes, Size() - m_position);
    if (n <= 0)
        return 0;
    std::memcpy(dst, data + m_position, static_cast<std::size_t>(n));
    m_position += n;
    return n;
}

std::int32_t QanMemoryStreamReader::ReadInPlace(void** dst, std::int32_t bytes)
{
    const std::uint8_t* data = Data();
    if (!dst || !data || bytes <= 0)
        return 0;
    // Nothing is copied: the caller gets a pointer into the stream's own buffer, valid only while
    // that buffer lives and shared with the other readers. At the end the pointer is still set,
    // but the count is 0.
    const std::int32_t n = std::max(std::min(bytes, Size() - m_position), 0);
    *dst = const_cast<std::uint8_t*>(data + m_position);
    m_position += n;
    return n;
}

bool QanMemoryStreamReader::IsEnd()
{
    return m_position == Size();
}

// ---- file stream --------------------------------------------------------------

QanFileStream::QanFileStream(const char* name)
{
    if (name)
        m_fileName = name;
}

void QanFileStream::Open()
{
    m_size = 0;
    m_fileSystem = QanFileSystem::GetInstance();
    if (m_fileName.empty())
        return;
    QanFile* file = m_fileSystem->Open(m_fileName.c_str(), 6);
    if (!file)
        return;
    // The handle is opened only to learn the size. A file that can't be opened or sought leaves
    // the size at 0, and CreateReader then returns null.
    if (file->Seek(0, 2) == 0)
        m_size = std::max(file->Tell(), 0);
    m_fileSystem->Close(file);
}

QanStreamReader* QanFileStream::CreateReader()
{
    if (m_size <= 0)
        return nullptr;
    return new QanFileStreamReader(this);
}

QanFileStreamReader::QanFileStreamReader(QanFileStream* stream) : QanStreamReader(stream)
{
    Open();
}

QanFileStreamReader::~QanFileStreamReader()
{
    Close();
}

QanFileSystem* QanFileStreamReader::FileSystem() const
{
    if (m_stream)
        if (QanFileSystem* fs = static_cast<QanFileStream*>(m_stream)->GetFileSystem())
            return fs;
    return QanFileSystem::GetInstance();
}

void QanFileStreamReader::Open()
{
    if (!m_stream || m_file)
        return;
    m_file = FileSystem()->Open(static_cast<QanFileStream*>(m_stream)->GetFileName().c_str(), 6);
}

void QanFileStreamReader::Close()
{
    if (!m_file)
        return;
    FileSystem()->Close(m_file);
    m_file = nullptr;
    // -1 marks the position as unknown; Tell, Read and relative seeks then ask the file for it.
    m_position = -1;
}

int QanFileStreamReader::Seek(std::int32_t offset, int origin)
{
    if (!m_file)
        return -1;
    // A relative seek needs the real position first, or the offset would be added to the -1
    // marker.
    if (origin == 1 && m_position == -1)
        m_position = m_file->Tell();
    const std::int64_t target = SeekTarget(m_position, Size(), offset, origin);
    if (target < 0 || target > Size()) {
        // The file itself has not moved, so the next Tell picks up its actual position again.
        m_position = -1;
        return -1;
    }
    m_position = static_cast<std::int32_t>(target);
    return m_file->Seek(m_position, 0);
}

std::int32_t QanFileStreamReader::Tell()
{
    if (!m_file)
        return -1;
    if (m_position == -1)
        m_position = m_file->Tell();
    return m_position;
}

std::int32_t QanFileStreamReader::Read(void* dst, std::int32_t bytes)
{
    if (!m_file || !dst || bytes <= 0)
        return 0;
    // Resolved before reading, since the bytes read are added to this value afterwards.
    if (m_position == -1)
        m_position = m_file->Tell();
    const int got = m_file->Read(dst, 1, bytes);
    if (got > 0)
        m_position += got;
    return got > 0 ? got : 0;
}

bool QanFileStreamReader::IsEnd()
{
    if (!m_file)
        return true;
    return Tell() >= Size() - 1;
}

// ---- factories ------------------------------------------------------------------

QanStream* QanCreateMemoryStream(const void* descriptor)
{
    return new QanMemoryStream(static_cast<const QanMemoryDescriptor*>(descriptor));
}

QanStream* QanCreateFileStream(const void* name)
{
    QanFileStream* stream = new QanFileStream(static_cast<const char*>(name));
    stream->Open();
    return stream;
}
