#include "zorvex/io/CFileList.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zorvex::io {

namespace {

// The folder, a '/' when the folder is longer than three characters, then
// the name. A folder of one to three characters takes the '/' too unless it
// already ends in one: "/ab" must give "/ab/bin", not "/abbin", while "/"
// gives "/bin". An empty folder leaves the name as it is.
core::stringc joined(const core::stringc& folder, const char* name) {
    core::stringc path = folder;
    if (path.size() > 3 || (!path.empty() && path[path.size() - 1] != '/')) path += '/';
    path += name;
    return path;
}

} // namespace

CFileList::CFileList() {
    std::size_t size = 256;
    for (int attempt = 0; attempt < 8; ++attempt, size *= 2) {
        std::vector<char> buffer(size);
        if (::getcwd(buffer.data(), size)) {
            m_path = buffer.data();
            break;
        }
    }
    list();
}

CFileList::CFileList(const core::stringc& folder) : m_path(folder) { list(); }

void CFileList::list() {
    FileEntry parent;
    parent.name = "..";
    parent.isDirectory = true;
    m_files.push_back(parent);
    if (m_path.empty()) return;

    DIR* dir = ::opendir(m_path.c_str());
    if (!dir) return;
    m_listed = true;
    while (dirent* item = ::readdir(dir)) {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
        FileEntry entry;
        entry.name = item->d_name;
        struct stat status {};
        if (::stat(joined(m_path, item->d_name).c_str(), &status) == 0) {
            entry.size = status.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(status.st_size);
            entry.isDirectory = S_ISDIR(status.st_mode);
        } else {
            entry.isDirectory = item->d_type == DT_DIR;
        }
        m_files.push_back(entry);
    }
    ::closedir(dir);
}

const char* CFileList::getFileName(std::uint32_t index) const {
    return index < m_files.size() ? m_files[index].name.c_str() : nullptr;
}

const char* CFileList::getFullFileName(std::uint32_t index) {
    if (index >= m_files.size()) return nullptr;
    FileEntry& entry = m_files[index];
    if (entry.fullName.size() < entry.name.size()) entry.fullName = joined(m_path, entry.name.c_str());
    return entry.fullName.c_str();
}

bool CFileList::isDirectory(std::uint32_t index) const {
    return index < m_files.size() && m_files[index].isDirectory;
}

} // namespace zorvex::io
