#pragma once
// An animation track as the colour model reads it: evaluated at a time in
// milliseconds against the system's animation database, into a value of the
// track's type (a video::SColor for the diffuse-colour track, five floats for
// the texture-transform track), searching from a key hint that it updates.
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::ps {

class IParticleTrack
{
public:
    virtual ~IParticleTrack() = default;
    virtual void getValue(const void* database, s32 timeMs, void* out, s32& keyHint, bool interpolate) const = 0;
};

} // namespace zorvex::ps
