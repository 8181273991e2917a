/*
 * Joins up to three pieces of shader source and the loader context's common suffix into one
 * zero-terminated text from the process buffer allocator, which the caller then owns. A null piece
 * counts as empty, and failure gives null with a reported length of zero.
 */
#include <cstring>

#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/video/SShaderLoaderContext.h"

namespace zorvex::video {

char* concatenateShaderSource(const SShaderLoaderContext* context, const char* first,
                              u32 firstLength, const char* second, u32 secondLength,
                              const char* third, u32 thirdLength, u32* outLength)
{
    const char* suffix = context ? context->CommonSuffix : nullptr;
    const u32 suffixLength = suffix ? context->CommonSuffixLength : 0;
    const char* parts[4] = {first, second, third, suffix};
    const u32 lengths[4] = {first ? firstLength : 0, second ? secondLength : 0,
                            third ? thirdLength : 0, suffixLength};
    u64 total = 0;
    for (u32 length : lengths)
        total += length;
    // Leaves room for the terminator: the largest accepted total is 0xFFFFFFFE, which makes an
    // allocation of 0xFFFFFFFF bytes.
    if (total >= 0xFFFFFFFFull) {
        if (outLength)
            *outLength = 0;
        return nullptr;
    }
    // The heap fallback is switched on for this one allocation, and the previous setting is put
    // back before the result is even tested, so the failure path restores it too.
    const bool fallback = core::getProcessBufferHeapFallback();
    core::setProcessBufferHeapFallback(true);
    char* text = static_cast<char*>(core::allocProcessBuffer(std::size_t(total) + 1));
    core::setProcessBufferHeapFallback(fallback);
    if (!text) {
        if (outLength)
            *outLength = 0;
        return nullptr;
    }
    char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (lengths[i]) {
            std::memcpy(p, parts[i], lengths[i]);
            p += lengths[i];
        }
    }
    *p = '\0';
    if (outLength)
        *outLength = u32(total);
    return text;
}

} // namespace zorvex::video
