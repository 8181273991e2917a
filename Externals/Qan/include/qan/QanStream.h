#pragma once
// Where a sound's bytes are (memory or a file of the engine file system) and
// the independent readers every playing emitter takes from it. Seek origins:
// 0 from the start, 1 from the current position, 2 from the end counted so
// that offset 0 names the last byte (target = size − offset − 1).

#include <cstdint>
#include <string>

#include "qan/QanAllocated.h"

class QanFile;
class QanFileSystem;
class QanStreamReader;

class QanStream : public QanAllocated {
public:
    virtual ~QanStream() = default;
    virtual void Open() {}
    virtual void Close() {}
    virtual std::int32_t GetSize() { return m_size; }
    virtual QanStreamReader* CreateReader() = 0;
    virtual void DestroyReader(QanStreamReader* reader) = 0;
    virtual bool IsFile() = 0;

protected:
    std::int32_t m_size = 0;
};

class QanStreamReader : public QanAllocated {
public:
    explicit QanStreamReader(QanStream* stream) : m_stream(stream) {}
    virtual ~QanStreamReader() = default;
    virtual void Open() {}
    virtual void Close() {}
    virtual int Seek(std::int32_t offset, int origin) = 0;
    virtual bool IsSeekable() = 0;
    virtual std::int32_t Tell() = 0;
    virtual std::int32_t Read(void* dst, std::int32_t bytes) = 0;
    // Base: copies into *dst; a memory reader stores a pointer into its
    // stream's bytes in *dst instead.
    virtual std::int32_t ReadInPlace(void** dst, std::int32_t bytes) { return Read(*dst, bytes); }
    virtual bool IsEnd() = 0;
    virtual bool IsInMemory() { return false; }

    QanStream* GetStream() const { return m_stream; }

protected:
    QanStream* m_stream;
};

// The argument of QanCreateMemoryStream. copy: the stream keeps a copy of
// its own; adopt: the stream frees the caller's block (QanFree) when done.
struct QanMemoryDescriptor {
    void* data;
    std::int32_t size;
    std::uint8_t copy;
    std::uint8_t adopt;
};

class QanMemoryStream : public QanStream {
public:
    explicit QanMemoryStream(const QanMemoryDescriptor* descriptor);
    ~QanMemoryStream() override;
    QanStreamReader* CreateReader() override;
    void DestroyReader(QanStreamReader* reader) override { delete reader; }
    bool IsFile() override { return false; }

    const std::uint8_t* GetData() const { return m_data; }
    bool OwnsData() const { return m_ownsData != 0; }

private:
    std::uint8_t* m_data = nullptr;
    std::uint8_t m_ownsData = 1;
};

class QanFileStream : public QanStream {
public:
    explicit QanFileStream(const char* name);
    // Measures the file (opens it once and closes it again).
    void Open() override;
    QanStreamReader* CreateReader() override;
    void DestroyReader(QanStreamReader* reader) override { delete reader; }
    bool IsFile() override { return true; }

    const std::string& GetFileName() const { return m_fileName; }
    QanFileSystem* GetFileSystem() const { return m_fileSystem; }

private:
    std::string m_fileName;
    QanFileSystem* m_fileSystem = nullptr;
};

class QanMemoryStreamReader : public QanStreamReader {
public:
    explicit QanMemoryStreamReader(QanMemoryStream* stream) : QanStreamReader(stream) {}
    int Seek(std::int32_t offset, int origin) override;
    bool IsSeekable() override { return true; }
    std::int32_t Tell() override { return m_position; }
    std::int32_t Read(void* dst, std::int32_t bytes) override;
    std::int32_t ReadInPlace(void** dst, std::int32_t bytes) override;
    bool IsEnd() override;
    bool IsInMemory() override { return true; }

private:
    std::int32_t Size() const;
    const std::uint8_t* Data() const;

    std::int32_t m_position = 0;
};

// Holds its own open file; the position is −1 until first needed.
class QanFileStreamReader : public QanStreamReader {
public:
    explicit QanFileStreamReader(QanFileStream* stream);
    ~QanFileStreamReader() override;
    void Open() override;
    void Close() override;
    int Seek(std::int32_t offset, int origin) override;
    bool IsSeekable() override { return true; }
    std::int32_t Tell() override;
    std::int32_t Read(void* dst, std::int32_t bytes) override;
    bool IsEnd() override;

private:
    QanFileSystem* FileSystem() const;
    std::int32_t Size() const { return m_stream ? m_stream->GetSize() : 0; }

    QanFile* m_file = nullptr;
    std::int32_t m_position = -1;
};

// Stream factories (indices 0 and 1 of the engine's registry); never null.
using QanStreamFactory = QanStream* (*)(const void* argument);
QanStream* QanCreateMemoryStream(const void* descriptor);
QanStream* QanCreateFileStream(const void* name);
