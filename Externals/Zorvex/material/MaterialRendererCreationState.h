#pragma once
// The renderer under construction, shared by the registry (which discards
// it) and the builder.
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
    // Declared parameters: the first ParameterCount records of the pool,
    // whose records the next build reuses.
    std::vector<std::unique_ptr<SParameterDef>> ParameterPool;
    std::size_t ParameterCount = 0;
    SParameterDef* First = nullptr;
    SParameterDef* Last = nullptr;
    u32 SlotTotal = 0;
    std::thread::id Thread = std::this_thread::get_id();

    // The finished renderer's tables, kept for their capacity.
    std::vector<SShaderParameterDef> Definitions;
    std::vector<const SShaderParameterDef*> DefinitionPointers;
    std::vector<u16> Table;
    std::vector<std::pair<u32, u16>> Textures; // binding key, entry; the last one of a key holds
    std::vector<std::pair<std::size_t, u32>> Biases;
    std::vector<CMaterialRenderer::SPassDesc> PassDescs;
    std::vector<CMaterialRenderer::STechniqueDesc> TechniqueDescs;

    SCreationState() { Techniques.reserve(16); }

    SParameterDef* findParameter(const core::SSharedString& name) const
    {
        for (std::size_t i = 0; i < ParameterCount; ++i)
            if (ParameterPool[i]->Name == name)
                return ParameterPool[i].get();
        return nullptr;
    }
    SParameterDef* newParameter()
    {
        if (ParameterCount == ParameterPool.size())
            ParameterPool.push_back(std::make_unique<SParameterDef>());
        SParameterDef* p = ParameterPool[ParameterCount++].get();
        *p = SParameterDef();
        return p;
    }

    // Empty again for the next renderer, keeping what was allocated.
    void reset()
    {
        Name.reset();
        TechniqueName = core::SSharedString();
        TechniqueBegun = false;
        Techniques.clear();
        for (SPassRecord& pass : PassPool)
            pass.Shader.reset();
        PassArrays.clear();
        SlotArrays.clear();
        PassCount = 0;
        DeferredUsed = 0;
        for (std::size_t i = 0; i < ParameterCount; ++i)
            *ParameterPool[i] = SParameterDef();
        ParameterCount = 0;
        First = Last = nullptr;
        SlotTotal = 0;
        Definitions.clear();
        DefinitionPointers.clear();
        Table.clear();
        Textures.clear();
        Biases.clear();
        PassDescs.clear();
        TechniqueDescs.clear();
    }
};

} // namespace zorvex::video
