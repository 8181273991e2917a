#pragma once
// What overrideVertexStreams decided for one layout of source and destination
// streams, kept so that the next call with the same layout only checks the
// layout and copies. Only layouts whose attributes are all plain copies or
// defaults are kept; any conversion takes the full path every time.
#include "zorvex/video/CVertexStreams.h"

namespace zorvex::video {
class IShader;
struct SShaderAttributeEntry;
} // namespace zorvex::video

namespace zorvex::core {

struct SVertexOverridePlan
{
    static constexpr u32 MAX_ATTRIBUTES = 32;
    static constexpr u32 MAX_STREAMS = 64;
    static constexpr u32 MAX_MAPS = 2 * MAX_ATTRIBUTES;
    // The bytes of a stream entry that steer the decisions: buffer, offset,
    // attribute, value type, component count and stride.
    static constexpr u32 STREAM_KEY_BYTES = 20;

    enum EStepKind : u8
    {
        ESK_COPY4,
        ESK_COPY8,
        ESK_COPY12,
        ESK_FILL_DIFFUSE,
        ESK_FILL_ZERO2,
        ESK_FILL_UP
    };
    struct SStep
    {
        u8 Kind;
        u8 InMap;  // index into Maps; unused for fills
        u8 OutMap;
        u32 InOffset, InStride, InSize;
        u32 OutOffset, OutStride, OutSize;
    };
    struct SMap
    {
        video::IBuffer* Buffer;
        bool Write;
    };
    struct SStreamKey
    {
        bool Destination;
        u8 Index;
        u8 Bytes[STREAM_KEY_BYTES];
    };

    bool Keyed = false;     // the key below describes a layout
    bool Cacheable = false; // and the steps cover every attribute of it
    // The layout the plan was made for.
    const video::IShader* Shader = nullptr;
    const video::SShaderAttributeEntry* Attributes = nullptr;
    u8 AttributeCount = 0;
    u16 AttributeValues[MAX_ATTRIBUTES]; // the shader's attributes, in its order
    u32 Mask = 0;
    u8 SourceStreamCount = 0, DestinationStreamCount = 0;
    u8 TableCount = 0;
    u8 TableAttribute[MAX_ATTRIBUTES], TableSource[MAX_ATTRIBUTES], TableDestination[MAX_ATTRIBUTES];
    u8 StreamKeyCount = 0;
    SStreamKey StreamKeys[MAX_STREAMS];
    // Plain float copies of positions or directions: right only while the
    // world transform is the identity.
    bool NeedsIdentity = false;
    // What to do: buffers mapped in this order, then the steps.
    u8 MapCount = 0;
    SMap Maps[MAX_MAPS];
    u8 StepCount = 0;
    SStep Steps[MAX_ATTRIBUTES];
};

} // namespace zorvex::core
