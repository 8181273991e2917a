/*
 * Wraps plain C arrays so that an index is checked against the template's size before the element
 * is reached; the two-dimensional form checks the row, then the returned row checks the column.
 */
#pragma once
// PhysArray: fixed-size in-place arrays whose indexing asserts its bounds.
#include "Physics/Collisions/PhysDefines.h"

#include <cstddef>

template <class T, std::size_t N>
class PhysArray
{
public:
    T& operator[](unsigned int i)
    {
        // The index is unsigned, so a signed -1 arrives as 4294967295 and fails this one
        // upper-bound test.
        PHYS_ASSERT((unsigned int)i < N);
        return m_data[i];
    }
    const T& operator[](unsigned int i) const
    {
        PHYS_ASSERT((unsigned int)i < N);
        return m_data[i];
    }
    static constexpr std::size_t Size() { return N; }

private:
    T m_data[N] = {};
};

// Two-dimensional form: N1 rows of N elements.
template <class T, std::size_t N1, std::size_t N>
class PhysArray2D
{
public:
    PhysArray<T, N>& operator[](unsigned int i)
    {
        PHYS_ASSERT((unsigned int)i < N1);
        return m_rows[i];
    }
    const PhysArray<T, N>& operator[](unsigned int i) const
    {
        PHYS_ASSERT((unsigned int)i < N1);
        return m_rows[i];
    }

private:
    PhysArray<T, N> m_rows[N1] = {};
};
