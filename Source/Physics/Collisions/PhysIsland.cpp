/*
 * Runs one simulation step for a group of bodies. Step either passes a fully sleeping group to
 * SetIslandAsleep, or applies forces, has Collide rebuild the contact list, solves those contacts
 * and then moves the bodies. Collide sends floor, wall and body pairs through the world's table of
 * collision routines, handing each routine this island so that contacts can be added to it. Bodies
 * and pairs must therefore be in place before Step runs.
 */
#include "Physics/Collisions/PhysIsland.h"

#include "Physics/Collisions/PhysContact.h"
#include "Physics/Collisions/PhysBody.h"
#include "Physics/Collisions/PhysPair.h"
#include "Physics/Collisions/PhysWorld.h"

PhysIsland::PhysIsland()
    : m_islandBodies(0, 16), m_islandPairs(0, 16), m_islandContacts(0, 16), m_islandIndex(0xFFFF), m_asleepCount(0)
{
}

void PhysIsland::AddBody(PhysEntity* entity)
{
    m_islandBodies.Append(entity);
    // The flag is read once, here, so a body woken later still counts as asleep until the island
    // is emptied and refilled. The entity must not be null.
    if (entity->m_flags & PHYS_ENTITY_ASLEEP)
        ++m_asleepCount;
}

void PhysIsland::EmptyBodiesAndPairs()
{
    m_islandBodies.Empty();
    m_islandPairs.Empty();
    m_asleepCount = 0;
}

void PhysIsland::ReserveContacts(s32 n)
{
    m_islandContacts.Resize(n);
}

void PhysIsland::Step(f32 dt)
{
    const s32 n = m_islandBodies.GetSize();
    if (n == 0)
        return;
    // One awake body keeps the whole island active: with 3 bodies and 2 asleep, all 3 are stepped.
    // The early return also skips Collide, leaving the contact list as it was.
    if (m_asleepCount == n)
    {
        for (s32 i = 0; i < n; ++i)
            if (m_islandBodies[i])
                m_islandBodies[i]->SetIslandAsleep((u16)n);
        return;
    }
    for (s32 i = 0; i < n; ++i)
        if (m_islandBodies[i])
            m_islandBodies[i]->ApplyForces(dt);

    Collide();

    // The count is taken after Collide, which empties and rebuilds the list.
    const s32 contacts = m_islandContacts.GetSize();
    for (s32 i = 0; i < contacts; ++i)
        if (m_islandContacts[i])
            m_islandContacts[i]->Setup();
    // Each pass visits all contacts before the next begins, so a contact is solved again after its
    // neighbours have had their turn.
    for (int pass = 0; pass < 4; ++pass)
        for (s32 i = 0; i < contacts; ++i)
            if (m_islandContacts[i])
                m_islandContacts[i]->Solve();
    for (s32 i = 0; i < contacts; ++i)
        if (m_islandContacts[i])
            m_islandContacts[i]->ApplyAngularDamping(dt);

    for (s32 i = 0; i < n; ++i)
        if (m_islandBodies[i])
            m_islandBodies[i]->Integrate(dt);
    for (s32 i = 0; i < n; ++i)
        if (m_islandBodies[i])
            m_islandBodies[i]->UpdateSleep(dt);
}

void PhysIsland::Collide()
{
    m_islandContacts.Empty();
    PhysWorld* world = PhysWorld::GetInstance();
    if (!world)
        return;
    const s32 n = m_islandBodies.GetSize();
    PhysEntity* meshes[2] = {world->m_floor, world->m_wall};
    for (int which = 0; which < 2; ++which)
    {
        PhysEntity* mesh = meshes[which];
        if (!mesh || !mesh->GetShape())
            continue;
        for (s32 i = 0; i < n; ++i)
        {
            PhysEntity* ent = m_islandBodies[i];
            PhysContact* contact;
            if (which == 0)
            {
                PHYS_ASSERT(ent && ent->m_contactFloor);
                contact = ent->m_contactFloor;
            }
            else
            {
                PHYS_ASSERT(ent && ent->m_contactWall);
                contact = ent->m_contactWall;
            }
            // Without overlap the contact is cleared, since it outlives the step and would
            // otherwise keep its earlier state.
            if (physmath::Overlap(mesh->m_aabb, ent->m_aabb))
                world->m_entityCollide[ent->m_kind][mesh->m_kind](this, contact);
            else
                contact->Clear();
        }
    }
    const s32 pairs = m_islandPairs.GetSize();
    PhysPair* const* list = m_islandPairs.Data();
    for (s32 i = 0; i < pairs; ++i)
    {
        // The contacts are read in list order but lie apart in memory: ask
        // for the ones a few pairs ahead early.
        if (i + 16 < pairs && list[i + 16])
            __builtin_prefetch(list[i + 16]);
        // Reading m_contact touches the pair itself, which was requested 8 iterations earlier by
        // the prefetch at distance 16.
        if (i + 8 < pairs && list[i + 8] && list[i + 8]->m_contact)
            __builtin_prefetch(&list[i + 8]->m_contact->m_entityA);
        PhysPair* pair = m_islandPairs[i];
        if (!pair)
            continue;
        PhysEntity* ent0 = pair->m_entityA;
        PhysEntity* ent1 = pair->m_entityB;
        PHYS_ASSERT(ent0 && ent1);
        world->m_entityCollide[ent0->m_kind][ent1->m_kind](this, pair->m_contact);
    }
}
