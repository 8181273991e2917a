#pragma once
// PhysUnionFind: union-find over 16-bit indices; every set's root is its
// smallest index.
#include "Physics/Collisions/PhysList.h"

class PhysUnionFind
{
public:
    PhysUnionFind() : m_data(0, 1) {}

    // n indices, each its own root.
    void Init(s32 n);
    // Inline: the island building runs them for every pair in every step.
    u16 Find(u16 id)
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
    u16 Union(u16 a, u16 b)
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
    s32 GetSize() const { return m_data.GetSize(); }

private:
    PhysList<u16> m_data;
};
