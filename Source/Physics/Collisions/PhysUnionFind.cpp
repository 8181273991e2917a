/*
 * Puts each index below n in a set of its own, dropping earlier unions; u16 entries limit n to
 * 65536.
 */
#include "Physics/Collisions/PhysUnionFind.h"

void PhysUnionFind::Init(s32 n)
{
    m_data.Empty();
    m_data.Resize(n);
    m_data.SetSize(n);
    for (s32 i = 0; i < n; ++i)
        m_data[i] = static_cast<u16>(i);
}
