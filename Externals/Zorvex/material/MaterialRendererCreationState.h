#pragma once
// The renderer under construction, shared by the registry (which discards
// it) and the builder.
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "zorvex/video/CMaterialRendererManager.h"

namespace zorvex::video {

struct CMaterialRendererManager::SCreationState
{
    std::unique_ptr<char[]> Name;
    core::SSharedString TechniqueName;
    bool TechniqueBegun = false;
    std::vector<STechniqueRecord> Techniques;
    // Passes of the technique under construction; records are reused from
    // technique to technique.
    std::vector<SPassRecord> PassPool;
    std::vector<std::unique_ptr<SPassRecord[]>> PassArrays;
    std::vector<std::unique_ptr<SBindingSlot[]>> SlotArrays;
    u8 PassCount = 0;
    struct SDeferred
    {
        SParameterDef* Parameter;
        u8 Pass;
        u16 Index;
    };
    std::vector<SDeferred> Deferred;
    std::size_t DeferredUsed = 0;
    std::map<core::SSharedString, std::unique_ptr<SParameterDef>> Parameters;
    SParameterDef* First = nullptr;
    SParameterDef* Last = nullptr;
    u32 SlotTotal = 0;
    std::thread::id Thread = std::this_thread::get_id();

    SCreationState() { Techniques.reserve(16); }
};

} // namespace zorvex::video
