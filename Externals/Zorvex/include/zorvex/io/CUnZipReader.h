#pragma once
// A folder archive: members are files under a base folder on disk. Names
// that are absolute or climb out of the folder with ".." are refused; when
// the exact name does not exist, the folders and the file are matched
// without regard to ASCII case.
#include "zorvex/core/stringc.h"
#include "zorvex/io/CZipReader.h"

namespace zorvex::io {

class IFileSystem;

class CUnZipReader : public CZipReader {
public:
    CUnZipReader(IFileSystem* fileSystem, const char* basePath, bool ignoreCase, bool ignorePaths);

    IReadFile* openFile(const char* name) override;
    // The folder as passed, with '/' appended unless it ends in '/' or '\\'.
    const char* getBasePath() const { return m_basePath.c_str(); }

private:
    IFileSystem* m_fileSystem = nullptr;
    core::stringc m_basePath;
};

} // namespace zorvex::io
