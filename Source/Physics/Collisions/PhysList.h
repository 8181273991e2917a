#pragma once
// PhysList: the physics engine's growable array, also used as a stack.
// Storage is always a multiple of the growth step, zero-filled, and kept when
// the list is emptied; elements are copied by assignment and never destroyed
// one by one (the lists hold pointers, indices and plain records).
#include "Physics/Collisions/PhysDefines.h"

#include <utility>

template <class T>
class PhysList
{
public:
    PhysList() : PhysList(0, 16) {}
    PhysList(s32 size, s32 granularity)
        : m_num(0), m_size(0), m_granularity(granularity), m_list(nullptr)
    {
        PHYS_ASSERT_IN(granularity > 0, "List");
        PHYS_ASSERT_IN(size >= 0, "List");
        if (size > 0)
        {
            size = RoundUp(size);
            m_list = new T[size]();
            PHYS_ASSERT_IN(m_list, "List");
            m_size = size;
        }
    }

    ~PhysList() { delete[] m_list; }

    PhysList(const PhysList&) = delete;
    PhysList& operator=(const PhysList&) = delete;

    // Changes the storage to hold `size` elements (raised to the growth step).
    void Resize(s32 size)
    {
        PHYS_ASSERT(size >= 0);
        if (size == m_size)
            return;
        if (size == 0)
        {
            delete[] m_list;
            m_list = nullptr;
            m_num = 0;
            m_size = 0;
            return;
        }
        size = RoundUp(size);
        if (size == m_size)
            return;
        PHYS_ASSERT_MSG(size >= m_num, "!\"Clean some elements before resizeing!!!\"");
        T* list = new T[size]();
        PHYS_ASSERT_MSG(list, "m_list");
        for (s32 i = 0; i < m_num; ++i)
            list[i] = m_list[i];
        delete[] m_list;
        m_list = list;
        m_size = size;
    }

    // Changes the growth step (used before a Resize that must follow it).
    void SetGranularity(s32 granularity)
    {
        PHYS_ASSERT(granularity > 0);
        m_granularity = granularity;
    }

    s32 Append(const T& element)
    {
        if (!m_list)
        {
            m_list = new T[m_granularity]();
            m_size = m_granularity;
        }
        PHYS_ASSERT(m_list);
        if (m_num == m_size)
            Resize(m_size + m_granularity);
        m_list[m_num] = element;
        return m_num++;
    }

    // Inserts before `index` (0 to the length); later elements move up.
    s32 Insert(const T& element, s32 index)
    {
        PHYS_ASSERT((unsigned int)index <= (unsigned int)m_num);
        T copy = element;  // the element may live in this list
        Append(copy);
        for (s32 i = m_num - 1; i > index; --i)
            m_list[i] = m_list[i - 1];
        m_list[index] = copy;
        return index;
    }

    // Removes the element at `index`, moving the later ones down.
    void RemoveIndex(s32 index)
    {
        PHYS_ASSERT((unsigned int)index < (unsigned int)m_num);
        for (s32 i = index; i + 1 < m_num; ++i)
            m_list[i] = m_list[i + 1];
        --m_num;
    }

    T& operator[](s32 index)
    {
        PHYS_ASSERT((unsigned int)index < (unsigned int)m_num);
        PHYS_ASSERT(m_list);
        return m_list[index];
    }
    const T& operator[](s32 index) const
    {
        PHYS_ASSERT((unsigned int)index < (unsigned int)m_num);
        PHYS_ASSERT(m_list);
        return m_list[index];
    }
    T& Elem(s32 index)
    {
        PHYS_ASSERT((unsigned int)index < (unsigned int)m_num);
        PHYS_ASSERT(m_list);
        return m_list[index];
    }
    const T& Elem(s32 index) const
    {
        PHYS_ASSERT((unsigned int)index < (unsigned int)m_num);
        PHYS_ASSERT(m_list);
        return m_list[index];
    }

    T& StackTop()
    {
        PHYS_ASSERT(m_list);
        PHYS_ASSERT(m_num > 0);
        return m_list[m_num - 1];
    }
    bool StackPop()
    {
        PHYS_ASSERT(m_list);
        PHYS_ASSERT(m_num > 0);
        --m_num;
        return true;
    }

    // Sets the length; the elements up to it are whatever the storage holds.
    void SetSize(s32 num)
    {
        PHYS_ASSERT(num <= m_size);
        PHYS_ASSERT(num >= 0);
        m_num = num;
    }

    // Empties the list and keeps its storage.
    void Empty() { m_num = 0; }

    s32 GetSize() const { return m_num; }
    s32 GetCount() const { return m_num; }
    s32 GetCapacity() const { return m_size; }
    s32 GetGranularity() const { return m_granularity; }
    T* Data() { return m_list; }
    const T* Data() const { return m_list; }

    // Sorts startIndex..endIndex (inclusive) so that no element follows one
    // that the comparator puts before it. Iterative, with a bounded stack.
    template <class Less>
    void QuickSort(s32 startIndex, s32 endIndex, Less less)
    {
        PHYS_ASSERT(m_list);
        PHYS_ASSERT(startIndex >= 0);
        PHYS_ASSERT(endIndex < m_num);
        if (endIndex - startIndex < 1)
            return;
        struct Range { s32 lo, hi; };
        Range stack[8 * sizeof(void*)];
        int stkpos = 0;
        s32 lo = startIndex;
        s32 hi = endIndex;
        for (;;)
        {
            PHYS_ASSERT(hi >= lo);
            const T pivot = m_list[lo + (hi - lo) / 2];
            s32 i = lo;
            s32 j = hi;
            do
            {
                while (less(m_list[i], pivot))
                    ++i;
                while (less(pivot, m_list[j]))
                    --j;
                PHYS_ASSERT(j <= hi);
                PHYS_ASSERT(i >= lo);
                if (i <= j)
                {
                    if (i != j)
                        std::swap(m_list[i], m_list[j]);
                    ++i;
                    --j;
                }
            } while (i <= j);

            const bool leftBig = j - lo >= 1;
            const bool rightBig = hi - i >= 1;
            if (leftBig && rightBig)
            {
                PHYS_ASSERT_MSG(stkpos < (int)(8 * sizeof(void*)), "stkpos < 8 * sizeof(void*)");
                if (j - lo > hi - i)
                {
                    stack[stkpos++] = {lo, j};
                    lo = i;
                }
                else
                {
                    stack[stkpos++] = {i, hi};
                    hi = j;
                }
            }
            else if (leftBig)
            {
                hi = j;
            }
            else if (rightBig)
            {
                lo = i;
            }
            else
            {
                if (stkpos == 0)
                    break;
                --stkpos;
                lo = stack[stkpos].lo;
                hi = stack[stkpos].hi;
            }
        }
    }

private:
    s32 RoundUp(s32 size) const
    {
        return size + m_granularity - (size - 1) % m_granularity - 1;
    }

    s32 m_num;
    s32 m_size;
    s32 m_granularity;
    T* m_list;
};
