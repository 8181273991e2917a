/*
 * Opens files by name from the registered archives or the disk, and creates the readers, writers,
 * lists and attributes built on them. A lookup tries zip archives, then pak archives, then folder
 * archives, each in order of registration, then the disk, and at last zip files named as folders
 * inside the path. The three archive lists share one mutex and each holds a reference to its
 * readers. Objects are reference counted: a method that opens a file only to build something from
 * it drops its own reference afterwards.
 */
#include "zorvex/io/CFileSystem.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "IoInternal.h"
#include "zorvex/core/memory.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/io/CFileList.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/CReadFile.h"
#include "zorvex/io/CWriteFile.h"
#include "zorvex/io/IXMLWriter.h"
#include "zorvex/io/SFileHandle.h"

namespace zorvex::io {

namespace {
constexpr std::size_t kPathBufferSize = 1024;
}

// Only ever held through handles: the count starts at 0 (the virtual base is
// initialised by the most derived class).
CFileSystem::CFileSystem() : IReferenceCounted(false) { clearWorkingDirectoryBuffer(); }

CFileSystem::~CFileSystem() { removeAllArchives(); }

IReadFile* CFileSystem::openFromArchivesOrDisk(const char* name) {
    {
        // The first match wins, so an earlier archive hides the same name in later ones and on
        // disk. The mutex is not recursive: openFile() of a reader runs with it held and must not
        // come back into a method that locks it. The disk is tried after the lock is released.
        std::lock_guard<std::mutex> lock(m_archiveLock);
        for (CZipReader* zip : m_zipArchives)
            if (IReadFile* file = zip->openFile(name)) return file;
        for (CPakReader* pak : m_pakArchives)
            if (IReadFile* file = pak->openFile(name)) return file;
        for (CUnZipReader* folder : m_folderArchives)
            if (IReadFile* file = folder->openFile(name)) return file;
    }
    return createReadFile(name);
}

// Shortens the name from the right until a prefix opens, then walks down the remaining components
// as members of zip files. For "a/b.zip/c.zip/d.txt", where b.zip lies on disk, the prefix
// "a/b.zip/c.zip" fails and "a/b.zip" opens. From there "c.zip" is opened as a member, and "d.txt"
// as a member of that one.
IReadFile* CFileSystem::openNested(const char* name) {
    const core::stringc fullName = name;
    std::size_t cut = fullName.rfind('/');
    // A cut at 0 would leave an empty prefix, so a leading '/' ends the search.
    while (cut != core::stringc::npos && cut > 0) {
        const core::stringc prefix = fullName.substr(0, cut);
        IReadFile* file = openFromArchivesOrDisk(prefix.c_str());
        if (file) {
            // The longest prefix that opens decides: if it is not a zip file, shorter prefixes are
            // not tried.
            if (!CZipReader::isZipFile(file)) {
                file->drop();
                return nullptr;
            }
            std::size_t start = cut + 1;
            for (;;) {
                const std::size_t slash = fullName.find('/', start);
                const core::stringc component =
                    fullName.substr(start, slash == core::stringc::npos ? core::stringc::npos : slash - start);
                // Both local references go early, so the reader must hold the archive file itself,
                // and the member must stay usable after the zip reader is dropped.
                CZipReader* zip = new CZipReader(file, true, true, 0);
                file->drop();
                IReadFile* member = zip->openFile(component.c_str());
                zip->drop();
                if (!member) return nullptr;
                // The member's reference passes to file, which is either returned to the caller or
                // becomes the archive of the next round.
                file = member;
                if (slash == core::stringc::npos) return file;
                start = slash + 1;
            }
        }
        cut = prefix.rfind('/');
    }
    return nullptr;
}

IReadFile* CFileSystem::createAndOpenFile(const char* name) {
    if (!name || !*name) return nullptr;
    if (IReadFile* file = openFromArchivesOrDisk(name)) return file;
    return openNested(name);
}

IReadFile* CFileSystem::createMemoryReadFile(void* memory, std::int32_t size, const char* name, bool takeOwnership) {
    if (!memory) return nullptr;
    return new CMemoryReadFile(memory, size, name, takeOwnership);
}

IWriteFile* CFileSystem::createAndWriteFile(const char* name, bool append) { return createWriteFile(name, append); }

bool CFileSystem::addZipFileArchive(const char* name, bool ignoreCase, bool ignorePaths, std::uint32_t poolSize) {
    // Opening comes before locking, since createAndOpenFile() takes the same mutex and would
    // deadlock. It also means that an archive may lie inside one already registered.
    IReadFile* file = createAndOpenFile(name);
    if (!file) return false;
    CZipReader* zip = new CZipReader(file, ignoreCase, ignorePaths, poolSize);
    zip->setFlags(zip->getFlags() | CZipReader::EZF_FULL_NAME_IS_LOOKUP_NAME);
    file->drop();
    std::lock_guard<std::mutex> lock(m_archiveLock);
    m_zipArchives.push_back(zip);
    return true;
}

bool CFileSystem::addUnZipFileArchive(const char* path, bool ignoreCase, bool ignorePaths) {
    if (!path) return false;
    std::lock_guard<std::mutex> lock(m_archiveLock);
    // A base path can be registered once. The comparison is case-sensitive even when ignoreCase is
    // set.
    for (CUnZipReader* folder : m_folderArchives)
        if (std::strcmp(folder->getBasePath(), path) == 0) return false;
    // The constructor runs under the lock and receives this file system, so it must not call a
    // method that locks the archives.
    m_folderArchives.push_back(new CUnZipReader(this, path, ignoreCase, ignorePaths));
    return true;
}

bool CFileSystem::addPakFileArchive(const char* name, bool ignoreCase, bool ignorePaths) {
    IReadFile* file = createAndOpenFile(name);
    if (!file) return false;
    CPakReader* pak = new CPakReader(file, ignoreCase, ignorePaths);
    file->drop();
    std::lock_guard<std::mutex> lock(m_archiveLock);
    m_pakArchives.push_back(pak);
    return true;
}

bool CFileSystem::addFileNameTable(const char* name, std::uint8_t key, const core::stringc& prefix) {
    IReadFile* file = createAndOpenFile(name);
    if (!file) return false;
    const std::int32_t size = file->getSize();
    bool loaded = false;
    // Anything shorter than six bytes is refused, which also keeps a negative size out of the cast
    // below.
    if (size >= 6) {
        // One extra zero byte follows the content; the size handed to the loader does not count
        // it.
        std::vector<std::uint8_t> content(static_cast<std::size_t>(size) + 1, 0);
        if (file->read(content.data(), static_cast<std::uint32_t>(size)) == size)
            loaded = loadFileNameTable(content.data(), static_cast<std::size_t>(size), key, prefix);
    }
    file->drop();
    return loaded;
}

// Removes the first match only, looking through zip, pak and folder archives in that order. The
// name must equal what the reader reports, byte for byte. drop() gives up the list's reference, so
// a reader that is also held elsewhere lives on.
bool CFileSystem::removeArchive(const char* name) {
    if (!name) return false;
    std::lock_guard<std::mutex> lock(m_archiveLock);
    for (auto it = m_zipArchives.begin(); it != m_zipArchives.end(); ++it) {
        if (std::strcmp((*it)->getArchiveName(), name) == 0) {
            (*it)->drop();
            m_zipArchives.erase(it);
            return true;
        }
    }
    for (auto it = m_pakArchives.begin(); it != m_pakArchives.end(); ++it) {
        if (std::strcmp((*it)->getArchiveName(), name) == 0) {
            (*it)->drop();
            m_pakArchives.erase(it);
            return true;
        }
    }
    for (auto it = m_folderArchives.begin(); it != m_folderArchives.end(); ++it) {
        if (std::strcmp((*it)->getBasePath(), name) == 0) {
            (*it)->drop();
            m_folderArchives.erase(it);
            return true;
        }
    }
    return false;
}

const char* CFileSystem::getWorkingDirectory() { return refreshWorkingDirectory(); }

bool CFileSystem::changeWorkingDirectoryTo(const char* path) { return changeWorkingDirectory(path); }

core::stringc CFileSystem::getAbsolutePath(const core::stringc& name) const {
    // Given a null buffer, realpath allocates the result, which is why it is freed below. It fails
    // for a path that does not exist, and the name then comes back unchanged.
    char* resolved = ::realpath(name.c_str(), nullptr);
    if (!resolved) return name;
    core::stringc result;
    // The path buffer holds 1023 characters; longer results are refused.
    if (std::strlen(resolved) < kPathBufferSize) result = resolved;
    else result = name;
    std::free(resolved);
    return result;
}

core::stringc CFileSystem::getFileDir(const core::stringc& name) const {
    const std::size_t cut = detail::lastSeparator(name);
    if (cut == core::stringc::npos) return core::stringc(".");
    return name.substr(0, cut);
}

core::stringc CFileSystem::getFileBasename(const core::stringc& name, bool keepExtension) const {
    const std::size_t cut = detail::lastSeparator(name);
    std::size_t extension = 0;
    if (!keepExtension) {
        const std::size_t dot = name.rfind('.');
        // The extension length includes the dot. For "dir/a.txt" it is 9 - 5 = 4; five characters
        // follow the separator, so one remains and the result is "a". Only the last dot counts:
        // "a.tar.gz" gives "a.tar".
        if (dot != core::stringc::npos) extension = name.size() - dot;
    }
    if (cut != core::stringc::npos) {
        const std::size_t after = name.size() - cut - 1;
        // A dot inside a folder name makes the extension longer than the file name. In
        // "dir.x/file" it is 7 against 4 characters, so the name is returned whole.
        if (after >= extension) return name.substr(cut + 1, after - extension);
        return name.substr(cut + 1);
    }
    return name.substr(0, name.size() - extension);
}

IFileList* CFileSystem::createFileList() { return new CFileList(); }

IFileList* CFileSystem::createFileList(const char* folder)
{
    if (!folder || !*folder) return nullptr;
    auto* list = new CFileList(core::stringc(folder));
    // The list holds ".." even when the folder could not be opened, so its length cannot show the
    // failure; isListed() can.
    if (list->isListed()) return list;
    list->drop();
    return nullptr;
}

// Follows the order of an open but does not look into nested zip paths. Zip and pak archives are
// asked for an index, while folder archives and the disk are tested by opening the file and
// dropping it at once.
bool CFileSystem::existFile(const char* name) const {
    if (!name || !*name) return false;
    {
        std::lock_guard<std::mutex> lock(m_archiveLock);
        for (CZipReader* zip : m_zipArchives)
            if (zip->findFile(name) >= 0) return true;
        for (CPakReader* pak : m_pakArchives)
            if (pak->findFile(name) >= 0) return true;
        for (CUnZipReader* folder : m_folderArchives) {
            if (IReadFile* file = folder->openFile(name)) {
                file->drop();
                return true;
            }
        }
    }
    if (SFileHandle* handle = openDiskFile(name, "rb")) {
        handle->drop();
        return true;
    }
    return false;
}

bool CFileSystem::existFile(const core::stringc& name) const { return existFile(name.c_str()); }

IXMLReader* CFileSystem::createXMLReader(const char* name) {
    IReadFile* file = createAndOpenFile(name);
    if (!file) return nullptr;
    IXMLReader* reader = createXMLReader(file);
    // The reader has to manage without this reference, either by holding its own or by having read
    // the file already.
    file->drop();
    return reader;
}

IXMLReader* CFileSystem::createXMLReader(IReadFile* file) { return file ? createIXMLReader(file) : nullptr; }

IXMLReaderUTF8* CFileSystem::createXMLReaderUTF8(const char* name) {
    IReadFile* file = createAndOpenFile(name);
    if (!file) return nullptr;
    IXMLReaderUTF8* reader = createXMLReaderUTF8(file);
    file->drop();
    return reader;
}

IXMLReaderUTF8* CFileSystem::createXMLReaderUTF8(IReadFile* file) {
    return file ? createIXMLReaderUTF8(file) : nullptr;
}

IXMLWriter* CFileSystem::createXMLWriter(const char* name) {
    // Passing false for append asks for a new file rather than an extension of an existing one.
    IWriteFile* file = createAndWriteFile(name, false);
    if (!file) return nullptr;
    IXMLWriter* writer = createXMLWriter(file);
    file->drop();
    return writer;
}

IXMLWriter* CFileSystem::createXMLWriter(IWriteFile* file) { return file ? createIXMLWriter(file) : nullptr; }

IAttributes* CFileSystem::createEmptyAttributes(video::IVideoDriver* driver) { return new CAttributes(driver); }

void CFileSystem::removeAllArchives() {
    std::lock_guard<std::mutex> lock(m_archiveLock);
    for (CZipReader* zip : m_zipArchives) zip->drop();
    for (CPakReader* pak : m_pakArchives) pak->drop();
    for (CUnZipReader* folder : m_folderArchives) folder->drop();
    // Clearing the lists leaves no dropped pointers behind, so the call can be repeated and the
    // destructor can follow it.
    m_zipArchives.clear();
    m_pakArchives.clear();
    m_folderArchives.clear();
}

// Only zip readers are asked to trim; the result is the sum of what each reports.
std::uint32_t CFileSystem::trimZipReaderPools() {
    std::lock_guard<std::mutex> lock(m_archiveLock);
    std::uint32_t released = 0;
    for (CZipReader* zip : m_zipArchives) released += zip->trimPool();
    return released;
}

// Zero can mean that no zip archive has this name or that its reader reported zero. If several
// share the name, only the first registered is trimmed.
std::uint32_t CFileSystem::trimZipReaderPool(const char* archiveName) {
    if (!archiveName) return 0;
    std::lock_guard<std::mutex> lock(m_archiveLock);
    for (CZipReader* zip : m_zipArchives)
        if (std::strcmp(zip->getArchiveName(), archiveName) == 0) return zip->trimPool();
    return 0;
}

} // namespace zorvex::io
