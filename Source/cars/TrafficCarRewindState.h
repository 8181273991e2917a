#pragma once
// A traffic car's record in the rewind history: the snapshot time first, then
// the car's collision box, motion, dynamics, presentation, track position and
// traffic state, in that order (TrafficCar::SaveState writes it).
#include <cstdint>

#include "Physics/CollisionInfo.h"
#include "Physics/OrientedBox.h"
#include "cars/CarPhysics.h"
#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/core/vector3d.h"

struct TrafficCarRewindState {
    using vector3df = zorvex::core::vector3df;

    std::int32_t time = 0;
    OrientedBox box;
    vector3df position;
    zorvex::core::CMatrix4<float> rotationMatrix = zorvex::core::CMatrix4<float>();
    vector3df velocity;
    vector3df rotation;
    // Impulse, angular, one-step linear and one-step angular velocity.
    vector3df velocityLayers[4];
    float timeStep = 0.0f;
    float timeScale = 0.0f;
    std::uint32_t stateFlags = 0;
    float steeringAngle = 0.0f;
    std::int32_t frameTimeMs = 0;
    float frameTime = 0.0f;
    float lastFrameTime = 0.0f;
    std::int32_t gear = 0;
    std::int32_t shiftTimer = 0;
    float speedKmh = 0.0f;
    float wheelSpeed = 0.0f;
    float frontWheelSpeed = 0.0f;
    float rearWheelSpeed = 0.0f;
    float throttle = 0.0f;
    float brake = 0.0f;
    float throttleLimit = 0.0f;
    std::int32_t rpm = 0;
    float engineTorque = 0.0f;
    std::int32_t nitroLevel = 0;
    float stateTime = 0.0f;
    float longLoadShift = 0.0f;
    float latLoadShift = 0.0f;
    float bodyRollTarget = 0.0f;
    float frontGrip = 0.0f;
    float rearGrip = 0.0f;
    float surfaceDrag = 0.0f;
    std::int32_t lastAirTime = 0;
    std::int32_t airTime = 0;
    // The local velocity, then the axle and resistance forces.
    vector3df forces[16];
    float work[4] = {};
    float wheelSteerAngle = 0.0f;
    float steerCos = 0.0f;
    float steerSin = 0.0f;
    float yawRate = 0.0f;
    float yawStep = 0.0f;
    float wallYawRate = 0.0f;
    // Wall angles, pitch and roll, slips and skids.
    float attitude[15] = {};
    float wheelLoad[4] = {};
    float avgWheelHeight = 0.0f;
    float avgCornerHeight = 0.0f;
    WheelState wheels[4];
    float axleFallSpeed[2] = {};
    std::int32_t landingTimer = 0;
    // Spring pitch, its change, spring roll, its change, the mean offset.
    float springs[5] = {};
    float pitchLean = 0.0f;
    float rollLean = 0.0f;
    float pitchLeanRef = 0.0f;
    std::int32_t pitchLeanTimer = 0;
    std::int32_t lastContactTime = 0;
    bool wallCollisionEnabled = false;
    float rearWheelSpin = 0.0f;
    float frontWheelSpin = 0.0f;
    CollisionInfo wallContact;
    std::uint32_t damageFlags = 0;
    std::int32_t handbrakeTime = 0;
    std::int32_t driftTime = 0;
    std::int32_t driftSteerTimer = 0;
    float driftAngle = 0.0f;
    float driftDirection = 0.0f;
    float driftSteerFactor = 0.0f;
    bool driftExit = false;
    std::int32_t hitTime = 0;
    std::uint32_t prevDamageFlags = 0;
    float scrapeMeter = 0.0f;
    float carHitIntensity = 0.0f;
    std::int32_t respawnCountdown = 0;
    vector3df respawnPosition;
    float displayedSteerAngle = 0.0f;
    vector3df nodePosition;
    zorvex::core::quaternion nodeRotation;
    float trackDistance = 0.0f;
    std::int32_t splineIndex = 0;
    std::int32_t pathNode = 0;
    std::int32_t lap = 0;
    float aiSteering = 0.0f;
    float laneOffset = 0.0f;
    float bodyPitch = 0.0f;
    float bodyRoll = 0.0f;
    float tiltState[8] = {};
    std::int32_t shakeTimer = 0;
    float damageLevels[4] = {};
    std::int32_t hornTime = 0;
    bool visible = false;
    bool isModel0 = false;
    bool stopAtSplineEnd = false;
    bool stopped = false;
    bool wantsRecycle = false;
    std::int32_t expireTime = 0;
};
