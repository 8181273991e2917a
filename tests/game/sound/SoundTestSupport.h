#pragma once
// The real sound engine on the manual driver (no update threads: tests run
// the passes themselves) and sound files served from memory.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qan/QanEngine.h"
#include "qan/QanEngineInternal.h"
#include "qan/QanFileSystem.h"
#include "qan/QanManualDriver.h"
#include "zorvex/io/CMemoryReadFile.h"

namespace soundtest {

inline QanDriver* MakeManualDriver() { return new QanManualDriver(); }

// Files the sound engine opens, by name.
inline std::map<std::string, std::vector<std::uint8_t>>& MemoryFiles() {
    static std::map<std::string, std::vector<std::uint8_t>> files;
    return files;
}

// An open hook over MemoryFiles, handing out the game's read files.
inline void* OpenMemoryFile(const char* path, int) {
    auto it = MemoryFiles().find(path ? path : "");
    if (it == MemoryFiles().end()) return nullptr;
    zorvex::io::IReadFile* file = new zorvex::io::CMemoryReadFile(
        it->second.data(), static_cast<std::int32_t>(it->second.size()), path, false);
    return file;
}

inline QanManualDriver* ManualDriver() {
    QanEngineInternal* engine = QanEngineInternal::InstanceCell()->load();
    return engine ? static_cast<QanManualDriver*>(engine->GetDriver()) : nullptr;
}

} // namespace soundtest
