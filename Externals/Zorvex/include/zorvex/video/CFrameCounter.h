#pragma once
// Turns the driver's per-frame counters into frame and primitive rates
// (averaged over windows of at least 1.5 s, rounded up) and last-frame figures.
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::video {

class CFrameCounter
{
public:
    // Called once per frame with the real time in milliseconds.
    void registerFrame(u32 now, u32 primitives, u32 drawCalls, u32 drawCalls2D, u32 textureBinds);

    s32 getFPS() const { return m_fps; }
    // 0 last frame, 1 per second, any other mode the total since construction.
    u32 getPrimitiveCount(u32 mode) const;
    u32 getDrawCallCount() const { return m_drawCalls; }
    u32 get2DDrawCallCount() const { return m_drawCalls2D; }
    u32 getTextureBindCount() const { return m_textureBinds; }

private:
    s32 m_fps = 60;
    u32 m_primitivesLastFrame = 0;
    u32 m_lastMeasurement = 0;
    u32 m_framesSince = 0;
    u32 m_primitivesSince = 0;
    u32 m_primitivesPerSecond = 0;
    u32 m_primitivesTotal = 0;
    u32 m_drawCalls = 0;
    u32 m_drawCalls2D = 0;
    u32 m_textureBinds = 0;
};

} // namespace zorvex::video
