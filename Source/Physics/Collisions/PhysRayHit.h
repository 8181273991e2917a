#pragma once
// The result of every ray query of the physics engine.
#include "Physics/Collisions/PhysMath.h"

class PhysEntity;
struct MeshTriangle;

struct PhysRayHit
{
    PhysVec3 point;
    PhysVec3 normal;
    f32 distance = 0.0f;          // along the ray's unit direction, from its start
    PhysEntity* entity = nullptr; // the body that was hit
    const MeshTriangle* triangle = nullptr; // the mesh triangle hit, null for other shapes

    void Reset()
    {
        point = PhysVec3(0, 0, 0);
        normal = PhysVec3(0, 0, 0);
        distance = 0.0f;
        entity = nullptr;
        triangle = nullptr;
    }
};
