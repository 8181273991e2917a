// The level-object section of a .track file: whatever the bytes, the reader
// keeps whole records only, every type loads, and a frame runs over them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "objects/LevelObjectContainer.h"
#include "world/RewindManager.h"
#include "zorvex/io/CMemoryReadFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static LevelObjectContainer* objects = LevelObjectContainer::GetInstance();
    std::vector<std::uint8_t> bytes(data, data + size);
    zorvex::io::CMemoryReadFile file(bytes.data(), static_cast<std::int32_t>(bytes.size()), "section", false);
    objects->LoadLevelObjects(&file);
    for (int type = 0; type < LevelObjectContainer::kTypeCount; ++type)
        if (objects->GetTypeObject(type)->GetType() != type) std::abort();
    if (objects->GetTypeObject(0)->GetInstanceCount() > 1) std::abort();
    objects->Update(16);
    objects->ResetForRestart();
    objects->DeleteAllInstances();
    // The restart's recorded state changes would pile up over the runs.
    RewindManager::GetInstance()->Reset();
    return 0;
}
