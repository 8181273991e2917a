#pragma once
// PhysPair: two bodies whose broadphase boxes overlap, with the contact that
// lives as long as the overlap.
#include "Physics/Collisions/PhysDefines.h"
#include "Physics/Collisions/PhysPool.h"

class PhysContact;
class PhysEntity;

class PhysPair final
{
public:
    PHYS_POOLED(PhysPair)

    PhysPair() = default;
    PhysPair(PhysEntity* a, PhysEntity* b);
    ~PhysPair();
    PhysPair(const PhysPair&) = delete;
    PhysPair& operator=(const PhysPair&) = delete;

    u32 m_key = 0;      // (smaller index << 16) + larger index
    u32 m_touched = 0;  // confirmed by the current step's tree walk
    PhysContact* m_contact = nullptr; // owned
    PhysEntity* m_entityA = nullptr;
    PhysEntity* m_entityB = nullptr;
};
