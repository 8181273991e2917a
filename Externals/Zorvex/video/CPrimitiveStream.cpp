/*
 * Derives the number of primitives drawn from an index count by primitive type; the member form
 * passes the stream's own type and count to the two-argument one.
 */
#include "zorvex/video/CPrimitiveStream.h"

namespace zorvex::video {

u32 CPrimitiveStream::getPrimitiveCount(u32 primitiveType, u32 indexCount)
{
    const s64 n = indexCount;
    // Signed arithmetic keeps short strips from wrapping: a triangle strip with 1 index gives -1,
    // hence 0.
    auto atLeast0 = [](s64 v) { return u32(v < 0 ? 0 : v); };
    switch (primitiveType) {
    case EPT_POINTS:
    case EPT_LINE_LOOP:
        return indexCount;
    case EPT_LINE_STRIP:
        return atLeast0(n - 1);
    case EPT_LINES:
        return indexCount / 2;
    case EPT_TRIANGLE_STRIP:
    case EPT_TRIANGLE_FAN:
        return atLeast0(n - 2);
    case EPT_TRIANGLES:
        return indexCount / 3;
    case EPT_QUAD_STRIP:
        return atLeast0((n - 2) / 2);
    case EPT_QUADS:
        return indexCount / 4;
    default:
        return 0;
    }
}

u32 CPrimitiveStream::getPrimitiveCount() const
{
    return getPrimitiveCount(PrimitiveType, IndexCount);
}

} // namespace zorvex::video
