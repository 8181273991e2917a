#pragma once
// An animation track as the colour model reads it: evaluated at a time in
// milliseconds against the system's animation database, into a value of the
// track's type (a video::SColor for the diffuse-colour track, five floats for
// the texture-transform track), searching from a key hint that it updates.
// Tracks read over a particle's life also need their duration.
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::ps {

class IParticleTrack
{
public:
    virtual ~IParticleTrack() = default;
    virtual void getValue(const void* database, s32 timeMs, void* out, s32& keyHint, bool interpolate) const = 0;
    // Milliseconds from the first key to the last; a track that cannot tell
    // answers 0 and is read at its start.
    virtual s32 getDuration(const void* /*database*/) const { return 0; }
};

// A setting that is either a plain float or a track read over the
// particle's life, its flag deciding which. The float comes first, so float
// writers may write through the setting's address.
struct SFloatOrTrack
{
    f32 value = 0.f;
    const IParticleTrack* track = nullptr;
};

} // namespace zorvex::ps
