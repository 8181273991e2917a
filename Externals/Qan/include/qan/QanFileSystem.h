#pragma once
// The sound engine's own file system: six replaceable callbacks (stdio by
// default) through which every file is reached, an optional directory prefix
// and one attached zip archive whose stored members open like files.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qan/QanAllocated.h"

// The process-wide file callbacks; a handle is opaque to everything else.
// Seek origins: 0 from the start, 1 from the current position, 2 from the end.
struct QanFileCallbackTable {
    std::size_t (*read)(void* buffer, std::size_t elementSize, std::size_t count, void* handle);
    std::size_t (*write)(const void* buffer, std::size_t elementSize, std::size_t count, void* handle);
    int (*seek)(void* handle, std::int32_t offset, int origin);
    std::int32_t (*tell)(void* handle);
    // Mode index 0..11: "r" "w" "a" "r+" "w+" "a+" "rb" "wb" "ab" "r+b" "w+b" "a+b".
    void* (*open)(const char* path, int mode);
    int (*close)(void* handle);
};
extern QanFileCallbackTable QanFileCallbacks;

// An open file. Destroying one does not close its handle: files are closed
// with QanFileSystem::Close.
class QanFile : public QanAllocated {
public:
    virtual ~QanFile() = default;
    virtual int Read(void* buffer, int elementSize, int count) = 0;
    virtual int Seek(int offset, int origin) = 0;
    virtual int Tell() = 0;
    virtual int Write(const void* buffer, int elementSize, int count) = 0;
    virtual void* GetHandle() = 0;
};

// A file of its own, through the callbacks.
class QanDiskFile : public QanFile {
public:
    explicit QanDiskFile(void* handle) : m_handle(handle) {}
    int Read(void* buffer, int elementSize, int count) override;
    int Seek(int offset, int origin) override;
    int Tell() override;
    int Write(const void* buffer, int elementSize, int count) override;
    void* GetHandle() override { return m_handle; }

private:
    void* m_handle;
};

// One stored member of a zip archive, on a handle of its own on the archive
// file; reads and seeks stay inside the member.
class QanArchiveFile : public QanFile {
public:
    QanArchiveFile(void* handle, std::int32_t start, std::int32_t size)
        : m_handle(handle), m_start(start), m_size(size) {}
    int Read(void* buffer, int elementSize, int count) override;
    int Seek(int offset, int origin) override;
    int Tell() override { return m_position; }
    int Write(const void*, int, int) override { return 0; }
    void* GetHandle() override { return m_handle; }

private:
    void* m_handle;
    std::int32_t m_start;
    std::int32_t m_size;
    std::int32_t m_position = 0;
};

// A zip archive read by scanning its local headers once.
class QanZipArchive : public QanAllocated {
public:
    struct Entry {
        std::string fullName;
        std::string simpleName;
        std::string directory;
        std::int32_t dataPosition = 0;
        std::uint8_t header[30] = {};
        std::uint16_t Method() const;
        std::uint32_t UncompressedSize() const;
    };

    QanZipArchive(const char* path, bool ignoreCase, bool ignorePaths);
    virtual ~QanZipArchive();
    QanZipArchive(const QanZipArchive&) = delete;
    QanZipArchive& operator=(const QanZipArchive&) = delete;

    // Offset and size of a stored member; false when absent or compressed.
    virtual bool FindFile(const char* name, std::int32_t* offset, std::int32_t* size);
    int GetFileCount() const { return static_cast<int>(m_entries.size()); }
    bool HasFile() const { return m_file != nullptr; }
    const std::string& GetPath() const { return m_path; }

private:
    bool ScanLocalHeader();

    QanFile* m_file = nullptr;
    std::string m_path;
    bool m_ignoreCase;
    bool m_ignorePaths;
    std::map<std::string, Entry> m_entries;
};

class QanFileSystem : public QanAllocated {
public:
    // The process-wide instance, created on first use (which installs the
    // stdio callbacks); never null.
    static QanFileSystem* GetInstance();
    // Destroys the instance; the next GetInstance makes a new one.
    static void DestroyInstance();

    virtual ~QanFileSystem();
    QanFileSystem(const QanFileSystem&) = delete;
    QanFileSystem& operator=(const QanFileSystem&) = delete;

    virtual QanFile* Open(const char* path, int mode);
    // −1 for null; otherwise closes the handle, frees the file and gives 0.
    virtual int Close(QanFile* file);
    // 0 when the archive's file could be opened, else −1 (and none attached).
    virtual int AttachArchive(const char* path, bool ignoreCase, bool ignorePaths, bool archiveFirst);
    virtual int PushDirectory(const char* path);
    // Removes the top directory, if any; always −1.
    virtual int PopDirectory();

    QanZipArchive* GetArchive() const { return m_archive; }

protected:
    QanFileSystem() = default;

private:
    QanFile* OpenFromArchive(const std::string& fullName, int mode);
    void DetachArchive();

    bool m_archiveFirst = false;
    QanZipArchive* m_archive = nullptr;
    std::vector<std::string> m_directories;
};

// The class of the process-wide instance: installs the stdio callbacks.
class QanStdioFileSystem : public QanFileSystem {
public:
    QanStdioFileSystem();
    ~QanStdioFileSystem() override = default;
};

// Copies path up to and including its last "/" into destination; −1 when an
// argument is null, path has no "/" (destination empty) or the text and its
// terminator need more than capacity bytes (destination untouched).
int QanGetDirectory(char* destination, int capacity, const char* path);
// Replaces text by the part after its last slash or backslash, unless there
// is none or the last one is its first character.
void QanStripDirectory(char* text);
