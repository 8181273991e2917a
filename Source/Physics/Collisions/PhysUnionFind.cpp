#include "Physics/Collisions/PhysUnionFind.h"

void PhysUnionFind::Init(s32 n)
{
    m_data.Empty();
    m_data.Resize(n);
    m_data.SetSize(n);
    for (s32 i = 0; i < n; ++i)
        m_data[i] = static_cast<u16>(i);
}

u16 PhysUnionFind::Find(u16 id)
{
    const u16 ID = id;
    PHYS_ASSERT(ID < m_data.GetSize());
    while (m_data[id] != id)
    {
        m_data[id] = m_data[m_data[id]];
        id = m_data[id];
    }
    return id;
}

u16 PhysUnionFind::Union(u16 a, u16 b)
{
    const u16 ra = Find(a);
    const u16 rb = Find(b);
    if (ra == rb)
        return ra;
    if (ra < rb)
    {
        m_data[rb] = ra;
        return ra;
    }
    m_data[ra] = rb;
    return rb;
}
