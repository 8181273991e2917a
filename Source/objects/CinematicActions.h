#pragma once
// The tables behind the level-script actions, shared with the trigger zones.
#include "zorvex/core/vector3d.h"

// Lane 0 to 12 of a "LANEBHV_..." name (exact), 13 (no lane) for any other.
int LaneFromName(const char* text);
// Message text 3, 4 or 5 of "MESSAGETYPE_ONE", "_TWO", "_THREE"; else -1.
int MessageTextFor(const char* type);

// What a pass-by plays: a sound number, a sound event, or nothing (id -1).
struct PassbySound {
    int id = -1;
    bool event = false;
};
PassbySound PassbySoundFor(const char* type, float speedKmh);

// The label sounds' distances: a rolloff of 0 or less becomes 1.0, a
// reference distance of 0 or less 10.0.
void SoundDistances(float rolloff, float reference, float* outRolloff, float* outReference);

// Whether the motion, flattened, points at most 90 degrees away from the
// segment direction; a zero vector, which points nowhere, counts as at a
// right angle and so heads along.
bool IsHeadingAlong(const zorvex::core::vector3df& segment, const zorvex::core::vector3df& motion);
