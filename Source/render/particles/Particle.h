#pragma once
// One particle of an emitter's pool.
#include "zorvex/core/vector3d.h"
#include "zorvex/video/SColor.h"

class ParticleEffectSceneNode;

struct Particle {
    zorvex::core::vector3df position;
    zorvex::core::vector3df previousPosition;
    // World units per millisecond.
    zorvex::core::vector3df velocity;
    zorvex::video::SColor color{0u};
    zorvex::video::SColor startColor{0u};
    zorvex::core::vector3df startVelocity;
    // Quad spin (radians) and its speed (radians per second).
    float spin = 0.f;
    float spinSpeed = 0.f;
    // Degrees per second about X, Y and Z.
    zorvex::core::vector3df orbitSpeed;
    float width = 0.f;
    float height = 0.f;
    float startWidth = 0.f;
    float startHeight = 0.f;
    // Fixed quad rotation, degrees.
    float angle = 0.f;
    bool alive = false;
    ParticleEffectSceneNode* owner = nullptr;
    // Seconds.
    float age = 0.f;
    float life = 0.f;
    int quadMode = 1;
};
