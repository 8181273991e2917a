#pragma once
// Shader-source assembly for the shader-code loader.
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::video {

// What the shader-code loader shares between the sources it assembles: a
// suffix text appended to every assembled source (null: none).
struct SShaderLoaderContext
{
    const char* CommonSuffix = nullptr;
    u32 CommonSuffixLength = 0;
};

// A new NUL-terminated text in the process buffer holding the three texts one
// after another, then the context's common suffix when it has one. A null
// text counts as empty. `outLength` (optional) receives the length without
// the terminating zero. The caller frees the text with
// core::freeProcessBuffer. Null when the total length does not fit 32 bits.
char* concatenateShaderSource(const SShaderLoaderContext* context, const char* first,
                              u32 firstLength, const char* second, u32 secondLength,
                              const char* third, u32 thirdLength, u32* outLength = nullptr);

} // namespace zorvex::video
