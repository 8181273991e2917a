/*
 * Gathers the bodies, pairs and contacts that one Step call works on, holding plain pointers that
 * the lists never delete. Bodies and pairs are added from outside before the step, whereas Collide
 * empties the contact list itself.
 */
#pragma once
// PhysIsland: the per-step record of a group of bodies solved together.
#include "Physics/Collisions/PhysList.h"

class PhysContact;
class PhysEntity;
class PhysPair;

class PhysIsland
{
public:
    PhysIsland();
    PhysIsland(const PhysIsland&) = delete;
    PhysIsland& operator=(const PhysIsland&) = delete;

    void AddBody(PhysEntity* entity);
    void AddPair(PhysPair* pair) { m_islandPairs.Append(pair); }
    void AddContact(PhysContact* contact) { m_islandContacts.Append(contact); }
    // Empties bodies, pairs and the asleep count.
    void EmptyBodiesAndPairs();
    void EmptyContacts() { m_islandContacts.Empty(); }
    // Sets storage, not length; n must not be below the current contact count, except that 0 drops
    // the contacts and frees the storage.
    void ReserveContacts(s32 n);

    void Step(f32 dt);
    void Collide();

    s32 GetBodyCount() const { return m_islandBodies.GetSize(); }
    s32 GetPairCount() const { return m_islandPairs.GetSize(); }
    s32 GetContactCount() const { return m_islandContacts.GetSize(); }

    PhysList<PhysEntity*> m_islandBodies;
    PhysList<PhysPair*> m_islandPairs;
    PhysList<PhysContact*> m_islandContacts;
    u16 m_islandIndex;
    u16 m_asleepCount;
};
