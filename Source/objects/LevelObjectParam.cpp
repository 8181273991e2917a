/*
 * Creates level parameters by kind and moves them to and from a file. Each derived Read or Write
 * handles the tag through the base class first, then its own value, and stops at the first
 * failure. The kind itself is not written, so a reader must know it before calling Create and
 * Read.
 */
#include "objects/LevelObjectParam.h"

#include "zorvex/io/IReadFile.h"
#include "zorvex/io/IWriteFile.h"

namespace {

bool ReadBytes(zorvex::io::IReadFile* file, void* out, std::uint32_t count) {
    return file && file->read(out, count) == static_cast<std::int32_t>(count);
}

bool WriteBytes(zorvex::io::IWriteFile* file, const void* data, std::uint32_t count) {
    return file && file->write(data, count) == static_cast<std::int32_t>(count);
}

} // namespace

LevelObjectParam* LevelObjectParam::Create(int kind) {
    switch (kind) {
    case kIntKind:
    case kInt2Kind:
        // Both integer kinds share one class; the kind is passed on so that GetKind still tells
        // them apart.
        return new LevelObjectIntParam(kind);
    case kStringKind:
        return new LevelObjectStringParam();
    case kFlagKind:
        return new LevelObjectFlagParam();
    default:
        return nullptr;
    }
}

bool LevelObjectParam::Write(zorvex::io::IWriteFile* file) const { return WriteBytes(file, &m_tag, 1); }

bool LevelObjectParam::Read(zorvex::io::IReadFile* file) {
    m_tag = 0;
    return ReadBytes(file, &m_tag, 1);
}

bool LevelObjectIntParam::Write(zorvex::io::IWriteFile* file) const {
    // The four bytes go out as they lie in memory, so the file has the byte order of the machine.
    return LevelObjectParam::Write(file) && WriteBytes(file, &m_value, 4);
}

bool LevelObjectIntParam::Read(zorvex::io::IReadFile* file) {
    return LevelObjectParam::Read(file) && ReadBytes(file, &m_value, 4);
}

bool LevelObjectStringParam::Write(zorvex::io::IWriteFile* file) const {
    // The length must fit one byte: a text of 300 characters is stored as length 255 and its first
    // 255 characters.
    const auto length = static_cast<std::uint8_t>(m_value.size() > 255 ? 255 : m_value.size());
    return LevelObjectParam::Write(file) && WriteBytes(file, &length, 1) && WriteBytes(file, m_value.data(), length);
}

bool LevelObjectStringParam::Read(zorvex::io::IReadFile* file) {
    std::uint8_t length = 0;
    if (!LevelObjectParam::Read(file) || !ReadBytes(file, &length, 1)) return false;
    // At most 255 of the 256 zeroed bytes are filled, so a terminator remains. A zero byte inside
    // the text ends it early.
    char buffer[256] = {};
    if (length > 0 && !ReadBytes(file, buffer, length)) return false;
    m_value = buffer;
    return true;
}

bool LevelObjectFlagParam::Write(zorvex::io::IWriteFile* file) const {
    return LevelObjectParam::Write(file) && WriteBytes(file, &m_value, 1);
}

bool LevelObjectFlagParam::Read(zorvex::io::IReadFile* file) {
    return LevelObjectParam::Read(file) && ReadBytes(file, &m_value, 1);
}
