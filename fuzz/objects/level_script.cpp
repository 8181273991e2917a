// Level-script files: whatever the bytes, the reader keeps whole threads
// only, and every command they hold runs without a target, against a
// placed object, and through a thread's own firing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "objects/CinematicObject.h"
#include "objects/LevelObjectContainer.h"
#include "world/RewindManager.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/IXMLReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static LevelObjectContainer* objects = [] {
        LevelObjectContainer* container = LevelObjectContainer::GetInstance();
        // One placed object for the object actions to act on.
        auto* placed = new LevelObjectInstance();
        placed->m_nId = 1;
        container->GetTypeObject(12)->AddInstance(placed);
        return container;
    }();
    auto* cinematics = dynamic_cast<CinematicObject*>(objects->GetTypeObject(23));
    if (!cinematics) std::abort();
    std::vector<std::uint8_t> bytes(data, data + size);
    zorvex::io::CMemoryReadFile file(bytes.data(), static_cast<std::int32_t>(bytes.size()), "script.xml", false);
    zorvex::io::IXMLReader* reader = zorvex::io::createIXMLReader(&file);
    if (!reader) return 0;
    cinematics->ReadScript(reader, 7, nullptr);
    reader->drop();
    for (CinematicThread* thread : cinematics->GetThreads()) {
        if (thread->m_nOwnerId != 7) std::abort();
        for (CinematicTime* time : thread->m_times)
            for (CinematicCommand* command : time->m_commands) {
                command->Execute(-1, -1, 0);
                command->Execute(12, 0, 0);
                command->Execute(12, 5, 30);
            }
        thread->Activate(0);
        thread->Update(1 << 20);
    }
    cinematics->DeleteInstances();
    RewindManager::GetInstance()->Reset();
    return 0;
}
