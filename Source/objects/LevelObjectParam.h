#pragma once
// The typed parameters the level data attaches to a placed level object: a
// tag byte, then an integer (kinds 0 and 1), a text of at most 255
// characters (kind 2) or a flag byte (kind 3). Object code finds a parameter
// by its position in the instance's list and reads it as a flag, an integer
// or a text.
#include <cstdint>
#include <string>

namespace zorvex::io {
class IReadFile;
class IWriteFile;
} // namespace zorvex::io

class LevelObjectParam {
public:
    static constexpr int kIntKind = 0;
    static constexpr int kInt2Kind = 1;
    static constexpr int kStringKind = 2;
    static constexpr int kFlagKind = 3;

    virtual ~LevelObjectParam() = default;
    // Writes and reads the tag byte, then the kind's value; false on a short
    // write or read.
    virtual bool Write(zorvex::io::IWriteFile* file) const;
    virtual bool Read(zorvex::io::IReadFile* file);

    // The parameter of that kind, null for a kind outside 0 to 3.
    static LevelObjectParam* Create(int kind);

    int GetKind() const { return m_kind; }
    std::uint8_t GetTag() const { return m_tag; }
    // The value read as a flag (an integer or flag other than 0), an integer
    // (a flag reads as 0 or 1, a text as -1) or a text (null unless a text).
    virtual bool AsFlag() const { return false; }
    virtual int AsInt() const { return -1; }
    virtual const char* AsText() const { return nullptr; }

protected:
    explicit LevelObjectParam(int kind) : m_kind(kind) {}
    std::uint8_t m_tag = 0;

private:
    int m_kind;
};

// Kinds 0 and 1: a 32-bit value read as a signed integer.
class LevelObjectIntParam : public LevelObjectParam {
public:
    explicit LevelObjectIntParam(int kind = kIntKind, std::int32_t value = 0) : LevelObjectParam(kind), m_value(value) {}
    bool Write(zorvex::io::IWriteFile* file) const override;
    bool Read(zorvex::io::IReadFile* file) override;
    bool AsFlag() const override { return m_value != 0; }
    int AsInt() const override { return m_value; }

private:
    std::int32_t m_value;
};

class LevelObjectStringParam : public LevelObjectParam {
public:
    explicit LevelObjectStringParam(std::string value = {}) : LevelObjectParam(kStringKind), m_value(std::move(value)) {}
    bool Write(zorvex::io::IWriteFile* file) const override;
    bool Read(zorvex::io::IReadFile* file) override;
    const char* AsText() const override { return m_value.c_str(); }

private:
    std::string m_value;
};

class LevelObjectFlagParam : public LevelObjectParam {
public:
    explicit LevelObjectFlagParam(std::uint8_t value = 0) : LevelObjectParam(kFlagKind), m_value(value) {}
    bool Write(zorvex::io::IWriteFile* file) const override;
    bool Read(zorvex::io::IReadFile* file) override;
    bool AsFlag() const override { return m_value != 0; }
    int AsInt() const override { return m_value; }

private:
    std::uint8_t m_value;
};
