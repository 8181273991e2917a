#pragma once
// A racer's rewind record: the whole driving state of a race car at one
// snapshot time. The members the rewind playback blends (or the rewind
// manager reads) are named; the rest of the state travels packed, in the
// order the race car writes it, and only the race car reads it back.
#include <cstddef>
#include <cstdint>

#include "Physics/OrientedBox.h"
#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/core/vector3d.h"

struct CarRewindState {
    static constexpr int kEffectSlots = 9;
    static constexpr std::size_t kPackedCapacity = 2048;

    // Snapshot time (ms), written by the rewind manager.
    std::int32_t time = 0;
    OrientedBox box;
    zorvex::core::vector3df position;
    zorvex::core::CMatrix4<float> rotationMatrix{};
    std::int32_t rpm = 0;
    // The damage flags (0x2000: crashed, waiting to respawn).
    std::uint32_t damageFlags = 0;
    // The car base's pose.
    float displayedSteerAngle = 0.0f;
    zorvex::core::vector3df nodePosition;
    zorvex::core::quaternion nodeRotation;
    // Damage levels 0..3 (the body morphs), then 4..7.
    float damageLevels[8] = {};
    std::uint8_t shadowVisible = 0;
    float effectIntensity[kEffectSlots] = {};
    zorvex::core::vector3df effectPosition[kEffectSlots];
    zorvex::core::vector3df effectRotation[kEffectSlots];
    // Everything else, packed; packedSize bytes are in use.
    std::uint32_t packedSize = 0;
    std::uint8_t packed[kPackedCapacity] = {};
};
