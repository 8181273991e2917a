// The animation target compatibility table.
#include <gtest/gtest.h>

#include "zorvex/core/TargetCompatibility.h"

namespace {

TEST(TargetCompatibility, GroupsAndIdentity)
{
	// Many pairs sit on either side of a group's edge: 5 and 9 are the two ends of one group,
	// while 4 and 5 are neighbours in different groups.
	struct Case { std::size_t a, b; bool compatible; };
	const Case cases[] = {
		{5, 9, true},   {9, 5, true},     {4, 5, false},   {1, 4, true},   {0, 1, false},
		{14, 14, true}, {14, 13, false},  {14, 15, false}, {104, 105, false}, {105, 109, true},
		{21, 25, true}, {25, 26, false},  {89, 93, true},  {93, 94, false}, {99, 103, true},
		{0, 0, true},   {109, 109, true},
	};
	for (const Case& c : cases)
		EXPECT_EQ(TargetCompatibility::Test(c.a, c.b), c.compatible) << c.a << ", " << c.b;
}

TEST(TargetCompatibility, KindsAbove109AreOutOfRange)
{
	// KIND_COUNT is 110, so 109 is the last valid kind. Either argument alone being too large is
	// enough to throw.
	const std::size_t pairs[][2] = {{110, 0}, {0, 110}, {110, 110}, {5, 1000}};
	for (const auto& p : pairs)
		EXPECT_THROW(TargetCompatibility::Test(p[0], p[1]), std::out_of_range) << p[0] << ", " << p[1];
}

TEST(TargetCompatibility, TableIsSymmetricAndShared)
{
	const TargetCompatibility::Table& t = TargetCompatibility::GetTable();
	// Both calls must return the same object, not equal copies.
	EXPECT_EQ(&t, &TargetCompatibility::GetTable());
	std::size_t bits = 0;
	for (std::size_t a = 0; a < TargetCompatibility::KIND_COUNT; ++a) {
		bits += t.rows[a].count();
		for (std::size_t b = 0; b < TargetCompatibility::KIND_COUNT; ++b)
			EXPECT_EQ(t.rows[a].test(b), t.rows[b].test(a));
	}
	// 110 diagonal bits plus n*(n-1) per group: groups of 4, 5, 4, 5, 5, 5, 5, 5.
	EXPECT_EQ(bits, 110u + 2 * 12 + 6 * 20);
}

} // namespace
