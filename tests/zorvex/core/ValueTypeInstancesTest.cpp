// Every instance the engine uses compiles with all of its operations.
#include <gtest/gtest.h>

#include "zorvex/core/ValueTypes.h"

namespace zorvex {
namespace core {

// Explicit instantiation compiles every member of a class template, while ordinary use compiles
// just the members that are called. An operation that fails for one element type therefore breaks
// the build here.
template class vector2d<f32>;
template class vector2d<s32>;
template class vector2d<s16>;
template class vector3d<f32>;
template class vector3d<s32>;
template class vector3d<s16>;
template class vector4d<f32>;
template class vector4d<s32>;
template class position2d<s32>;
template class position2d<f32>;
template class dimension2d<s32>;
template class dimension2d<u32>;
template class rect<s32>;
template class rect<f32>;
template class line2d<s32>;
template class line2d<f32>;
template class line3d<s32>;
template class line3d<f32>;
template class aabbox3d<f32>;
template class plane3d<f32>;
template class triangle3d<f32>;
template class CMatrix4<f32>;

} // namespace core
} // namespace zorvex

namespace {

using namespace zorvex;
using namespace zorvex::core;

TEST(ValueTypeInstances, IntegerInstancesBehave)
{
	vector3ds s(3, 4, 0);
	s = s + vector3ds(1, 1, 1);
	EXPECT_EQ(s, vector3ds(4, 5, 1));
	// 6 * 6 + 8 * 8 = 100, computed in integers with no square root.
	EXPECT_EQ(vector2di(6, 8).getLengthSQ(), 100);
	// Covers the conversion between element types, from signed to unsigned.
	EXPECT_EQ(dimension2du(dimension2di(4, 5)), dimension2du(4, 5));
	EXPECT_EQ(recti(position2di(1, 2), position2di(5, 9)).getHeight(), 7);
	EXPECT_EQ(line3di(0, 0, 0, 2, 3, 4).getVector(), vector3di(2, 3, 4));
	EXPECT_EQ(vector4di(1, 2, 3, 4)[3], 4);
	// The total is 64 + 4 = 68 bytes, so a member added to the matrix would show up here.
	EXPECT_EQ(sizeof(matrix4), 16 * sizeof(f32) + 4); // elements, flag, padding
}

} // namespace
