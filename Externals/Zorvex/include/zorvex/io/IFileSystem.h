#pragma once
// The engine's single entry point for files: readable files from the mounted
// archives (zip, then pak, then folder archives) and from the disk, writable
// files, memory files, directory listings, and the process-wide working
// directory and file-name table that steer every disk open.
//
// Every operation that returns an object returns it holding one reference
// for the caller, or null.
#include <cstdint>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/stringc.h"
#include "zorvex/io/IFileList.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/io/IWriteFile.h"
#include "zorvex/io/IXMLReader.h"

namespace zorvex::video {
class IVideoDriver;
}

namespace zorvex::io {

class IAttributes;
class IXMLWriter;

// True for a file name that stays inside the resource tree, as names read
// from data files must: not empty, relative (no leading '/' or '\\', no drive
// letter) and without a ".." folder step ('/' and '\\' both separate folders).
bool isResourceTreePath(const char* path);

class IFileSystem : public virtual IReferenceCounted {
public:
    // The file system is only ever held through boost::intrusive_ptr: its
    // count starts at 0 and the first handle takes the first reference.
    // (Implementations initialise the virtual base with false as well.)
    IFileSystem() : IReferenceCounted(false) {}
    ~IFileSystem() override = default;

    // Lookup order: zip archives, pak archives, folder archives (each in
    // mount order), the disk, then nested zip paths ("a/Outer.zip/In.zip/x").
    virtual IReadFile* createAndOpenFile(const char* name) = 0;
    // A memory file over the block (freed through the engine allocator when
    // takeOwnership); null when memory is null.
    virtual IReadFile* createMemoryReadFile(void* memory, std::int32_t size, const char* name,
                                            bool takeOwnership) = 0;
    virtual IWriteFile* createAndWriteFile(const char* name, bool append = false) = 0;

    virtual bool addZipFileArchive(const char* name, bool ignoreCase = true, bool ignorePaths = true,
                                   std::uint32_t poolSize = 0) = 0;
    // False when a folder archive with the same base path is mounted.
    virtual bool addUnZipFileArchive(const char* path, bool ignoreCase = true, bool ignorePaths = true) = 0;
    virtual bool addPakFileArchive(const char* name, bool ignoreCase = true, bool ignorePaths = true) = 0;
    // Loads the scrambled table that maps logical names to stored names; each
    // stored name gets prefix in front.
    virtual bool addFileNameTable(const char* name, std::uint8_t key, const core::stringc& prefix) = 0;
    // Removes the first archive whose file name (zip, pak) or base path
    // (folder archive, with its trailing '/') is name.
    virtual bool removeArchive(const char* name) = 0;

    // The working directory, refreshed from the operating system.
    virtual const char* getWorkingDirectory() = 0;
    virtual bool changeWorkingDirectoryTo(const char* path) = 0;
    virtual core::stringc getAbsolutePath(const core::stringc& name) const = 0;
    // Everything before the last '/' or '\\'; "." when there is none.
    virtual core::stringc getFileDir(const core::stringc& name) const = 0;
    virtual core::stringc getFileBasename(const core::stringc& name, bool keepExtension = true) const = 0;

    // The entries of the process's current directory.
    virtual IFileList* createFileList() = 0;
    // The entries of the folder, which the process's directory is left at;
    // null when the folder cannot be read.
    virtual IFileList* createFileList(const char* folder) = 0;

    virtual bool existFile(const char* name) const = 0;
    virtual bool existFile(const core::stringc& name) const = 0;

    // XML readers over the file createAndOpenFile finds (or over the given
    // file); they read the whole file when created. Null when there is no file.
    virtual IXMLReader* createXMLReader(const char* name) = 0;
    virtual IXMLReader* createXMLReader(IReadFile* file) = 0;
    virtual IXMLReaderUTF8* createXMLReaderUTF8(const char* name) = 0;
    virtual IXMLReaderUTF8* createXMLReaderUTF8(IReadFile* file) = 0;
    // An XML writer over a new file (not appending) or over the given file;
    // null when the file cannot be created.
    virtual IXMLWriter* createXMLWriter(const char* name) = 0;
    virtual IXMLWriter* createXMLWriter(IWriteFile* file) = 0;
    // A new empty attribute container that holds the driver.
    virtual IAttributes* createEmptyAttributes(video::IVideoDriver* driver = nullptr) = 0;

    virtual void removeAllArchives() = 0;
    // Idle pooled readers released over all zip archives / for the first zip
    // archive whose file reports archiveName.
    virtual std::uint32_t trimZipReaderPools() = 0;
    virtual std::uint32_t trimZipReaderPool(const char* archiveName) = 0;
};

} // namespace zorvex::io
