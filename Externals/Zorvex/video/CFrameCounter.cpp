/*
 * Sums frame and primitive counts and, once 1500 ticks have passed, turns them into per-second
 * rates that stay in place until the next measurement.
 */
#include "zorvex/video/CFrameCounter.h"

#include <cmath>

namespace zorvex::video {

void CFrameCounter::registerFrame(u32 now, u32 primitives, u32 drawCalls, u32 drawCalls2D,
                                  u32 textureBinds)
{
    ++m_framesSince;
    m_primitivesTotal += primitives;
    m_primitivesSince += primitives;
    m_primitivesLastFrame = primitives;
    m_drawCalls = drawCalls;
    m_drawCalls2D = drawCalls2D;
    m_textureBinds = textureBinds;

    const u32 elapsed = now - m_lastMeasurement; // unsigned: survives the clock wrapping
    // Rates are renewed after 1500 ticks at the earliest, so elapsed is never zero in the division
    // below.
    if (elapsed <= 1499)
        return;
    const f32 invElapsed = 1.f / f32(elapsed);
    // Products are 32-bit integers, converted as unsigned, rounded up.
    const u32 frames = m_framesSince * 1000u;
    const u32 prims = m_primitivesSince * 1000u;
    // For example, 91 frames in 1500 ticks give 91000 / 1500 = 60.67, stored as 61.
    m_fps = s32(u32(std::ceil(f32(frames) * invElapsed)));
    m_primitivesPerSecond = u32(std::ceil(f32(prims) * invElapsed));
    m_framesSince = 0;
    m_primitivesSince = 0;
    m_lastMeasurement = now;
}

u32 CFrameCounter::getPrimitiveCount(u32 mode) const
{
    if (mode == 0)
        return m_primitivesLastFrame;
    if (mode == 1)
        return m_primitivesPerSecond;
    // Any other mode gets the running total, which registerFrame never resets.
    return m_primitivesTotal;
}

} // namespace zorvex::video
