/*
 * Opens, creates and finds files by name, and builds the listings, XML readers and writers and
 * attribute containers that go with them. Archives are added at run time, with a separate list for
 * the zip, pak and folder kinds, and can be removed again. What a name finds depends on the lists
 * at the time of the call, so add an archive before opening files from it.
 */
#pragma once
// The engine's file system: the archive lists and the archive lock.
#include <mutex>
#include <vector>

#include "zorvex/core/SAllocator.h"
#include "zorvex/io/CPakReader.h"
#include "zorvex/io/CUnZipReader.h"
#include "zorvex/io/CZipReader.h"
#include "zorvex/io/IFileSystem.h"

namespace zorvex::io {

class CFileSystem : public IFileSystem {
public:
    // Clears the process-wide working-directory buffer.
    CFileSystem();
    ~CFileSystem() override;

    IReadFile* createAndOpenFile(const char* name) override;
    IReadFile* createMemoryReadFile(void* memory, std::int32_t size, const char* name, bool takeOwnership) override;
    IWriteFile* createAndWriteFile(const char* name, bool append = false) override;
    // Default arguments follow the static type of the call, so these must match the ones in
    // IFileSystem.
    bool addZipFileArchive(const char* name, bool ignoreCase = true, bool ignorePaths = true,
                           std::uint32_t poolSize = 0) override;
    bool addUnZipFileArchive(const char* path, bool ignoreCase = true, bool ignorePaths = true) override;
    bool addPakFileArchive(const char* name, bool ignoreCase = true, bool ignorePaths = true) override;
    bool addFileNameTable(const char* name, std::uint8_t key, const core::stringc& prefix) override;
    bool removeArchive(const char* name) override;
    // Copy the text if it must last: the constructor of another CFileSystem clears the
    // process-wide buffer.
    const char* getWorkingDirectory() override;
    bool changeWorkingDirectoryTo(const char* path) override;
    core::stringc getAbsolutePath(const core::stringc& name) const override;
    core::stringc getFileDir(const core::stringc& name) const override;
    core::stringc getFileBasename(const core::stringc& name, bool keepExtension = true) const override;
    IFileList* createFileList() override;
    IFileList* createFileList(const char* folder) override;
    bool existFile(const char* name) const override;
    bool existFile(const core::stringc& name) const override;
    // A bare nullptr fits both overloads and doesn't compile; cast it to the intended type.
    IXMLReader* createXMLReader(const char* name) override;
    IXMLReader* createXMLReader(IReadFile* file) override;
    IXMLReaderUTF8* createXMLReaderUTF8(const char* name) override;
    IXMLReaderUTF8* createXMLReaderUTF8(IReadFile* file) override;
    IXMLWriter* createXMLWriter(const char* name) override;
    IXMLWriter* createXMLWriter(IWriteFile* file) override;
    IAttributes* createEmptyAttributes(video::IVideoDriver* driver = nullptr) override;
    void removeAllArchives() override;
    std::uint32_t trimZipReaderPools() override;
    std::uint32_t trimZipReaderPool(const char* archiveName) override;

    std::size_t getZipArchiveCount() const { return m_zipArchives.size(); }
    std::size_t getPakArchiveCount() const { return m_pakArchives.size(); }
    std::size_t getFolderArchiveCount() const { return m_folderArchives.size(); }

private:
    IReadFile* openFromArchivesOrDisk(const char* name);
    IReadFile* openNested(const char* name);

    // Raw pointers: erasing an entry releases nothing, so the reader must be released separately.
    std::vector<CZipReader*, core::SAllocator<CZipReader*>> m_zipArchives;
    std::vector<CPakReader*, core::SAllocator<CPakReader*>> m_pakArchives;
    std::vector<CUnZipReader*, core::SAllocator<CUnZipReader*>> m_folderArchives;
    // Mutable so that const queries such as existFile can lock it. A std::mutex is not recursive,
    // so a method holding it must not call another that locks it.
    mutable std::mutex m_archiveLock;
};

} // namespace zorvex::io
