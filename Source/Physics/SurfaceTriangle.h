#pragma once
// SurfaceTriangle: one floor collision triangle with what it is made of (the
// surface type of its buffer's material), its averaged vertex colour and the
// zone id of its mesh's owner node; and the reading of one mesh buffer's raw
// vertex and index data into such records.
#include "Physics/Collisions/PhysMath.h"

#include <vector>

struct SurfaceTriangle
{
    zorvex::core::triangle3d<f32> triangle{PhysVec3(0, 0, 0), PhysVec3(0, 0, 0), PhysVec3(0, 0, 0)};
    s32 surfaceType = 0;
    PhysVec3 color{0, 0, 0}; // each component 0 to 1
    s32 zoneId = 0;
};

// One vertex attribute in mapped memory: element i at data + i * stride.
struct SurfaceStreamView
{
    const u8* data = nullptr;
    u32 valueType = 0;      // 0 to 6: s8, u8, s16, u16, s32, u32, f32
    u32 componentCount = 0; // 2 to 4 for positions, 4 bytes for colours
    u32 stride = 0;
};

// One buffer's triangle list as the extraction walks it.
struct SurfaceBufferView
{
    const u8* indices = nullptr; // null: vertices 3t, 3t+1, 3t+2
    u32 indexSize = 2;           // 1, 2 or 4 bytes per index
    u32 count = 0;               // index count, or vertex count without indices
    u32 vertexCount = 0;         // vertices readable in both streams
    SurfaceStreamView positions;
    SurfaceStreamView colours;   // data null: the records are white
};

// Appends one record per whole triangle of the buffer, points in reverse
// order (third vertex first). A triangle naming a vertex past vertexCount is
// skipped. A position type other than 0-6 or a component count other than
// 2-4 adds nothing. The colour is the average of the three vertices' first
// three bytes over 256 with indices, 255 without, at most 1.
void AppendSurfaceTriangles(const SurfaceBufferView& buffer, s32 surfaceType, s32 zoneId,
                            std::vector<SurfaceTriangle>& out);

// Bytes of one position element of the type, 0 for an unknown type.
u32 SurfaceValueSize(u32 valueType);
