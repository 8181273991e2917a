#pragma once
// A resource folder with an engine file system over it, as the game sets it
// up: the folder is the application's resource path and the working
// directory; the process's directory is restored afterwards.
#include <string>
#include <unistd.h>

#include <boost/intrusive_ptr.hpp>

#include "platform/Platform.h"
#include "support/TestSupport.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/io/SFileHandle.h"

namespace datatest {

// A new engine file system held by its handle, whatever reference count the
// object starts with.
inline boost::intrusive_ptr<zorvex::io::CFileSystem> NewFileSystem() {
    auto* fs = new zorvex::io::CFileSystem();
    return boost::intrusive_ptr<zorvex::io::CFileSystem>(fs, fs->getReferenceCount() == 0);
}

class ResourceFolder {
public:
    ResourceFolder() {
        m_fs = NewFileSystem();
        char buffer[4096];
        if (::getcwd(buffer, sizeof buffer)) m_cwd = buffer;
        m_oldResourceDir = platform::ResourceDir();
        platform::SetResourceDir(m_dir.path());
        m_fs->changeWorkingDirectoryTo(m_dir.path().c_str());
    }
    ~ResourceFolder() {
        m_fs.reset();
        platform::SetResourceDir(m_oldResourceDir);
        if (!m_cwd.empty() && ::chdir(m_cwd.c_str()) != 0) {
        }
        zorvex::io::clearWorkingDirectoryBuffer();
    }

    const std::string& path() const { return m_dir.path(); }
    std::string file(const std::string& name) const { return m_dir.file(name); }
    zorvex::io::CFileSystem* fs() const { return m_fs.get(); }
    // Mounts an archive of the folder as the game mounts its resource zips.
    bool mount(const std::string& name) { return m_fs->addZipFileArchive(file(name).c_str(), true, true, 1); }

private:
    testsupport::TempDir m_dir;
    std::string m_cwd;
    std::string m_oldResourceDir;
    boost::intrusive_ptr<zorvex::io::CFileSystem> m_fs;
};

} // namespace datatest
