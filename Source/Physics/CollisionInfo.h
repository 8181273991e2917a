#pragma once
// One contact of a car corner or box against a wall.
#include "Physics/Collisions/PhysMath.h"

struct CollisionInfo
{
    PhysVec3 point{0, 0, 0};
    // Unit for a segment test; scaled by the push depth in the box response.
    PhysVec3 normal{0, 0, 0};
    // Horizontal vector that moves the tested object out of the wall.
    PhysVec3 push{0, 0, 0};
    // Impact speed, filled in by the car code.
    f32 speed = 0.0f;
};
