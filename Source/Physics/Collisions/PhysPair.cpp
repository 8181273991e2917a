/*
 * Creates a pair's contact in the constructor and deletes it in the destructor, giving both one
 * lifetime.
 */
#include "Physics/Collisions/PhysPair.h"

#include "Physics/Collisions/PhysContact.h"

PhysPair::PhysPair(PhysEntity* a, PhysEntity* b) : m_entityA(a), m_entityB(b)
{
    m_touched = 0;
    m_contact = new PhysContact(a, b);
    PHYS_ASSERT(m_contact);
}

PhysPair::~PhysPair()
{
    delete m_contact;
}
