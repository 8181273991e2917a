/*
 * Presents a byte range of another read file as a file of its own. Start, end and position are
 * kept as absolute offsets in the source, while the positions callers pass to seek and readAsyncAt
 * count from the window's start. A synchronous read first puts the source back where the window
 * stands, so other users may move a shared source between reads. The window holds its own
 * reference to the source, and without a source its reads and seeks fail.
 */
#include "zorvex/io/CWindowReadFile.h"

#include <algorithm>

namespace zorvex::io {

namespace {
constexpr std::int64_t kMaxPosition = 0x7FFFFFFF;
}

CWindowReadFile::CWindowReadFile(IReadFile* source, std::int32_t size, const char* name, const char* fullName,
                                 bool makeView)
    : m_name(name ? name : "") {
    if (!source) return;
    m_start = source->getPos();
    // The range starts at the source's current position: at 100 with size 50 it is 100 to 150. The
    // cap lets offsets be cast to 32 bits for the source.
    m_end = std::min<std::int64_t>(m_start + std::max<std::int32_t>(size, 0), kMaxPosition);
    m_position = m_start;
    if (fullName) {
        m_fullName = fullName;
    } else {
        m_fullName = source->getFullPath();
        m_fullName += '/';
        m_fullName += m_name;
    }
    if (makeView) {
        // The new view's reference belongs to the window, so only the other branch grabs. A failed
        // view leaves m_source null, which callers detect through getSource.
        m_source = source->createView(true);
    } else {
        m_source = source;
        m_source->grab();
    }
}

CWindowReadFile::CWindowReadFile(IReadFile* source, std::int32_t size, const char* name)
    : CWindowReadFile(source, size, name, nullptr, true) {}

CWindowReadFile::CWindowReadFile(IReadFile* source, std::int64_t start, std::int64_t end, std::int64_t position,
                                 const core::stringc& name, const core::stringc& fullName)
    : m_name(name), m_fullName(fullName), m_start(start), m_end(end), m_source(source), m_position(position) {
    if (m_source) m_source->grab();
}

CWindowReadFile::~CWindowReadFile() {
    if (m_source) m_source->drop();
}

std::int32_t CWindowReadFile::read(void* buffer, std::uint32_t count) {
    if (!m_source || !buffer) return 0;
    if (m_source->getPos() != m_position && !m_source->seek(static_cast<std::int32_t>(m_position))) return 0;
    if (m_position >= m_end) return 0;
    // With the end at 150 and the position at 140, a request for 64 bytes is cut to 10.
    const std::int64_t wanted = std::min<std::int64_t>(count, m_end - m_position);
    const std::int32_t got = m_source->read(buffer, static_cast<std::uint32_t>(wanted));
    if (got > 0) m_position += got;
    return got > 0 ? got : 0;
}

bool CWindowReadFile::readAsync(void* buffer, std::uint32_t count, AsyncReadCallback callback, void* userData) {
    return readAsyncAt(buffer, count, getPos(), callback, userData);
}

bool CWindowReadFile::readAsyncAt(void* buffer, std::uint32_t count, std::int32_t position,
                                  AsyncReadCallback callback, void* userData) {
    if (!m_source || position < 0) return false;
    // The window moves to the requested place even when nothing is left to
    // read there.
    const std::int64_t absolute = std::min<std::int64_t>(m_start + position, kMaxPosition);
    m_position = absolute;
    if (absolute >= m_end) return false;
    const std::int64_t limited = std::min<std::int64_t>(count, m_end - absolute);
    if (!m_source->readAsyncAt(buffer, static_cast<std::uint32_t>(limited), static_cast<std::int32_t>(absolute),
                               callback, userData))
        return false;
    // Advances by the amount asked for, not the amount delivered, so a following readAsync
    // continues after this range.
    m_position += limited;
    return true;
}

bool CWindowReadFile::seek(std::int32_t position, bool relative) {
    if (!m_source) return false;
    std::int64_t target;
    if (relative) {
        // Relative moves stop at the end, absolute ones past it are refused. In the window 100 to
        // 150 at 140, a relative 20 lands on 150, but an absolute 60 fails.
        target = std::min<std::int64_t>(m_position + position, m_end);
    } else {
        target = m_start + position;
        if (target > m_end) return false;
    }
    // A window never moves before its start.
    if (target < m_start) return false;
    m_position = target;
    return m_source->seek(static_cast<std::int32_t>(m_position));
}

IReadFile* CWindowReadFile::createView(bool keepPosition) {
    if (!m_source) return nullptr;
    IReadFile* sourceView = m_source->createView(false);
    if (!sourceView) return nullptr;
    CWindowReadFile* view =
        new CWindowReadFile(sourceView, m_start, m_end, keepPosition ? m_position : m_start, m_name, m_fullName);
    // The new window has grabbed the source view, so this leaves it as the holder.
    sourceView->drop();
    return view;
}

IReadFile* createWindowReadFile(const char* name, IReadFile* source, std::int32_t size) {
    if (!source) return nullptr;
    CWindowReadFile* window = new CWindowReadFile(source, size, name);
    if (!window->getSource()) {
        window->drop();
        return nullptr;
    }
    return window;
}

} // namespace zorvex::io
