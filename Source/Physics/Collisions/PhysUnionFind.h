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
    u16 Find(u16 id);
    u16 Union(u16 a, u16 b);
    s32 GetSize() const { return m_data.GetSize(); }

private:
    PhysList<u16> m_data;
};
