/*
 * Checks the small containers used by the collision code: a list that grows in fixed steps, fixed
 * arrays, a union-find over indices, and a string copy helper. The list tests keep the element
 * count apart from the capacity, since nearly every operation changes one without the other.
 * Misuse is expected to end the process with the failed condition in the message, so those cases
 * run as death tests. The union-find must name the smallest index of a set as its root, whatever
 * the order of the unions.
 */
#include "Physics/Collisions/PhysArray.h"
#include "Physics/Collisions/PhysList.h"
#include "Physics/Collisions/PhysUnionFind.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

TEST(PhysListTest, StorageGrowsInWholeGranules)
{
    struct Case { s32 size, granularity, expected; };
    // Capacity is the size rounded up to a multiple of the granularity: 10 in steps of 4 gives 12,
    // and 251 in steps of 250 gives 500. An exact multiple stays as it is, and zero allocates
    // nothing.
    const Case cases[] = {{10, 4, 12}, {12, 4, 12}, {1, 16, 16}, {0, 4, 0}, {250, 250, 250}, {251, 250, 500}};
    for (const Case& c : cases)
    {
        PhysList<int> list(c.size, c.granularity);
        EXPECT_EQ(list.GetCapacity(), c.expected) << c.size << "/" << c.granularity;
        EXPECT_EQ(list.GetSize(), 0);
    }

    PhysList<int> list(10, 4);
    // Append returns the index of the new element.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(list.Append(i * 3), i);
    EXPECT_EQ(list.GetCapacity(), 12);
    // The thirteenth element no longer fits, so the list grows by one step of 4 and must carry the
    // old elements over.
    list.Append(99);
    EXPECT_EQ(list.GetCapacity(), 16);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(list[i], i * 3);
    EXPECT_EQ(list[12], 99);
}

TEST(PhysListTest, ResizeZeroReleasesAndAppendAllocatesAgain)
{
    PhysList<int> list(8, 4);
    list.Append(1);
    list.Resize(0);
    EXPECT_EQ(list.GetCapacity(), 0);
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_EQ(list.Data(), nullptr);
    list.Append(7);
    // The granularity survives the release, so the next Append allocates one full step.
    EXPECT_EQ(list.GetCapacity(), 4);
    EXPECT_EQ(list[0], 7);

    // Resizing up keeps the elements and rounds to the growth step.
    list.Append(8);
    list.Resize(9);
    EXPECT_EQ(list.GetCapacity(), 12);
    EXPECT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list[1], 8);
}

TEST(PhysListTest, StackAndInsertOperations)
{
    PhysList<int> list(0, 1);
    for (int i = 0; i < 5; ++i)
        list.Append(i);
    EXPECT_EQ(list.StackTop(), 4);
    EXPECT_TRUE(list.StackPop());
    EXPECT_EQ(list.StackTop(), 3);
    list.Insert(42, 0);
    // An index equal to the size is valid and appends.
    list.Insert(43, list.GetSize());
    list.Insert(44, 2);
    const std::vector<int> expected = {42, 0, 44, 1, 2, 3, 43};
    ASSERT_EQ(list.GetSize(), (s32)expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(list[(s32)i], expected[i]);
    list.Empty();
    EXPECT_EQ(list.GetSize(), 0);
    // Empty drops the elements but keeps the storage, unlike Resize(0).
    EXPECT_GE(list.GetCapacity(), 7);
}

TEST(PhysListTest, QuickSortOrdersAnyInput)
{
    std::srand(7);
    for (int n : {0, 1, 2, 3, 17, 1000})
    {
        for (int pattern = 0; pattern < 4; ++pattern)
        {
            PhysList<float> list(0, 8);
            for (int i = 0; i < n; ++i)
            {
                // The patterns are random values with many repeats, ascending, descending and all
                // equal, the inputs on which a quicksort is most likely to go wrong.
                float v = pattern == 0 ? (float)(std::rand() % 50) : pattern == 1 ? (float)i
                        : pattern == 2 ? (float)(n - i) : 5.0f;
                list.Append(v);
            }
            // The upper bound is inclusive, so an empty list would give a range ending at -1.
            if (n == 0)
                continue;
            list.QuickSort(0, n - 1, [](float a, float b) { return a < b; });
            for (int i = 1; i < n; ++i)
                ASSERT_LE(list[i - 1], list[i]) << "n=" << n << " pattern=" << pattern;
        }
    }
    // A sub-range leaves the rest in place.
    PhysList<int> list(0, 4);
    for (int v : {9, 5, 4, 3, 0})
        list.Append(v);
    // Only 5, 4, 3 are in the range. The 9 in front and the 0 behind are out of order on purpose:
    // they would move if the bounds were ignored.
    list.QuickSort(1, 3, [](int a, int b) { return a < b; });
    EXPECT_EQ(list[0], 9);
    EXPECT_EQ(list[1], 3);
    EXPECT_EQ(list[3], 5);
    EXPECT_EQ(list[4], 0);
}

using PhysContainersDeathTest = ::testing::Test;
using Array4 = PhysArray<int, 4>;

TEST_F(PhysContainersDeathTest, MisuseStopsWithTheCondition)
{
    // This style runs the test program afresh for each death statement. The expected texts are
    // regular expressions, hence the escaped brackets.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            PhysList<int> list(4, 4);
            for (int i = 0; i < 6; ++i)
                list.Append(i);
            list.Resize(4);
        },
        "Clean some elements before resizeing!!!.*PhysList");
    // The cast to unsigned turns -1 into a huge number, so one comparison catches both ends of the
    // range.
    EXPECT_DEATH(
        {
            PhysList<int> list(4, 4);
            list.Append(1);
            (void)list[-1];
        },
        "\\(unsigned int\\)index < \\(unsigned int\\)m_num");
    EXPECT_DEATH(
        {
            PhysList<int> list(4, 4);
            list.StackPop();
        },
        "m_num > 0");
    EXPECT_DEATH({ PhysList<int> list(4, 0); }, "granularity > 0, function List,");
    EXPECT_DEATH({ PhysList<int> list(-1, 4); }, "size >= 0, function List,");
    // Slot 1 is allocated but not filled: the check goes by the element count and not by the
    // capacity.
    EXPECT_DEATH(
        {
            PhysList<int> list(4, 4);
            list.Append(1);
            (void)list.Elem(1);
        },
        "\\(unsigned int\\)index < \\(unsigned int\\)m_num, function Elem,");
    EXPECT_DEATH(
        {
            Array4 a;
            a[4] = 1;
        },
        "\\(unsigned int\\)i < N.*PhysArray");
    EXPECT_DEATH(
        {
            PhysUnionFind uf;
            uf.Init(3);
            uf.Find(3);
        },
        "ID < m_data.GetSize\\(\\)");
}

TEST(PhysUnionFindTest, RootIsTheSmallestIndex)
{
    PhysUnionFind uf;
    uf.Init(10);
    for (u16 i = 0; i < 10; ++i)
        EXPECT_EQ(uf.Find(i), i);
    EXPECT_EQ(uf.Union(5, 3), 3);
    EXPECT_EQ(uf.Find(5), 3);
    EXPECT_EQ(uf.Union(7, 5), 3);
    EXPECT_EQ(uf.Find(7), 3);
    EXPECT_EQ(uf.Find(5), 3);
    EXPECT_EQ(uf.Union(3, 7), 3);  // already united
    EXPECT_EQ(uf.Union(9, 8), 8);
    EXPECT_EQ(uf.Union(8, 2), 2);
    // Neither argument is a root. 9 leads to 2 and 5 leads to 3, so the two sets join under 2.
    EXPECT_EQ(uf.Union(9, 5), 2);
    for (u16 i : {2, 3, 5, 7, 8, 9})
        EXPECT_EQ(uf.Find(i), 2);
    // Init discards the old sets, so 3 is its own root again.
    uf.Init(4);
    EXPECT_EQ(uf.GetSize(), 4);
    EXPECT_EQ(uf.Find(3), 3);
}

TEST(PhysArrayTest, TwoDimensionalRows)
{
    PhysArray2D<int, 2, 3> table;
    table[1][2] = 5;
    EXPECT_EQ(table[1][2], 5);
    // Nothing wrote this element, so its zero has to come from the construction of the table.
    EXPECT_EQ(table[0][0], 0);
}

TEST(PhysDefinesTest, StrdupCopiesNames)
{
    EXPECT_EQ(strdup_(""), nullptr);
    EXPECT_EQ(strdup_(nullptr), nullptr);
    char* copy = strdup_("Collision_Floor");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "Collision_Floor");
    // The copy belongs to the caller and is released with free, not delete.
    std::free(copy);
}

} // namespace
