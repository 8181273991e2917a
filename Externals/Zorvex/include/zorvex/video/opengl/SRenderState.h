#pragma once
// The two packed render-state records of the OpenGL driver: the driver-level
// record (states materials do not carry) and the record at the start of
// every render pass of a material technique.
#include "zorvex/core/rect.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/SColor.h"

namespace zorvex::io {
class IAttributes;
}

namespace zorvex::video::detail {

namespace driver {

struct SRenderState
{
    u8 StencilRef = 0;
    u8 StencilFuncMask = 255;
    u8 StencilMask = 255;
    u8 ClearStencil = 0;
    // Bits 0-3 colour mask r, g, b, a; 4-6 stencil function; 7-9 stencil
    // fail; 10-12 depth fail; 13-15 depth pass; 16 dither; 17 scissor test;
    // 18 stencil test.
    u32 Flags = 0xF | (7u << 4);
    SColor ClearColor = SColor(255, 0, 0, 0);
    f32 ClearDepth = 1.f;
    f32 DepthNear = 0.f;
    f32 DepthFar = 1.f;
    core::rect<s32> Scissor;
};

} // namespace driver

namespace renderpass {

struct SRenderState
{
    static constexpr u32 DEFAULT_FLAGS = 0x1801801;

    // Bits 0-3 blend source; 4-7 blend destination; 8-10 blend equation;
    // 11-13 depth function; 14-15 cull face; 16-17 polygon mode front;
    // 18-19 polygon mode back; 20 blend; 21 cull face enable; 22 front face;
    // 23 depth test; 24 depth mask; 25-27 polygon offset fill, line, point;
    // 28 alpha to coverage; 29 sample coverage; 30 sample coverage invert.
    u32 Flags = DEFAULT_FLAGS;
    SColor BlendColor = SColor(0u);
    f32 LineWidth = 1.f;
    f32 PointSize = 1.f;
    f32 PolygonOffsetFactor = 0.f;
    f32 PolygonOffsetUnits = 1.f;
    f32 SampleCoverageValue = 1.f;

    u32 field(u32 shift, u32 mask) const { return (Flags >> shift) & mask; }
    bool bit(u32 index) const { return (Flags >> index) & 1u; }
    void setField(u32 shift, u32 mask, u32 value) { Flags = (Flags & ~(mask << shift)) | ((value & mask) << shift); }
    void setBit(u32 index, bool on) { setField(index, 1, on ? 1u : 0u); }

    // The "Render States" keys, read and written by enumeration names.
    void serializeAttributes(io::IAttributes* out) const;
    void deserializeAttributes(io::IAttributes* in);
};

} // namespace renderpass

} // namespace zorvex::video::detail
