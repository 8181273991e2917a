/*
 * Lets a folder on disk stand in for an archive. Opening a member joins its name to the base path
 * and tries that spelling first; if this fails, each part of the name is matched against the
 * folder's entries without regard to case, and the spelling found is opened. No member list is
 * built here, so every open goes to the disk.
 */
#include "zorvex/io/CUnZipReader.h"

#include <dirent.h>

#include "IoInternal.h"
#include "zorvex/io/CReadFile.h"

namespace zorvex::io {

namespace detail {

// Returns the path as spelled on disk, or an empty string when a part has no match.
// "Maps/./E1.TXT" under "data/" gives "data/maps/e1.txt" if those entries exist. The folder itself
// is taken as spelled.
core::stringc resolveIgnoringCase(const core::stringc& folder, const char* relative) {
    core::stringc current = folder;
    const char* p = relative;
    while (*p) {
        const char* start = p;
        while (*p && !isSeparator(*p)) ++p;
        const core::stringc component(start, static_cast<std::size_t>(p - start));
        if (*p) ++p;
        if (component.empty() || component == ".") continue;
        if (!current.empty() && !isSeparator(current.back())) current += '/';
        // Added as it stands, without a directory search; openFile has already checked the name
        // with staysInsideFolder.
        if (component == "..") {
            current += component;
            continue;
        }
        DIR* dir = ::opendir(current.empty() ? "." : current.c_str());
        if (!dir) return core::stringc();
        core::stringc match;
        while (dirent* item = ::readdir(dir)) {
            const char* entry = item->d_name;
            std::size_t i = 0;
            while (i < component.size() && entry[i] && lowerAscii(entry[i]) == lowerAscii(component[i])) ++i;
            // Both strings must end together, or "map" would match an entry called "maps".
            if (i == component.size() && entry[i] == '\0') {
                match = entry;
                break;
            }
        }
        ::closedir(dir);
        if (match.empty()) return core::stringc();
        current += match;
    }
    return current;
}

} // namespace detail

CUnZipReader::CUnZipReader(IFileSystem* fileSystem, const char* basePath, bool ignoreCase, bool ignorePaths)
    : CZipReader(ignoreCase, ignorePaths), m_fileSystem(fileSystem), m_basePath(basePath ? basePath : "") {
    if (m_basePath.empty() || !detail::isSeparator(m_basePath.back())) m_basePath += '/';
}

IReadFile* CUnZipReader::openFile(const char* name) {
    // Names come from data files: nothing outside the folder is reachable.
    if (!name || !detail::staysInsideFolder(name)) return nullptr;
    core::stringc path = m_basePath + name;
    CUnzipReadFile* file = new CUnzipReadFile(path.c_str(), name);
    if (file->isOpen()) return file;
    file->drop();

    // Names of the data were written for a file system that ignores case.
    core::stringc folder = m_basePath;
    const char* workingDirectory = workingDirectoryBuffer();
    // The non-empty test on the working directory also makes the call to back() below valid.
    if (!folder.empty() && folder[0] != '/' && workingDirectory[0] != '\0') {
        core::stringc prefixed = workingDirectory;
        if (!detail::isSeparator(prefixed.back())) prefixed += '/';
        folder = prefixed + folder;
    }
    const core::stringc resolved = detail::resolveIgnoringCase(folder, name);
    if (resolved.empty()) return nullptr;
    file = new CUnzipReadFile(resolved.c_str(), name);
    if (file->isOpen()) return file;
    file->drop();
    return nullptr;
}

} // namespace zorvex::io
