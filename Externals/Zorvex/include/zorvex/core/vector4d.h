/*
 * Holds four components as a plain value, with indexed access and exact comparison.
 */
#pragma once
// 4-component vector: stored and converted, no arithmetic.
#include "zorvex/core/zorvexTypes.h"

namespace zorvex {
namespace core {

template <class T>
class vector4d
{
public:
	vector4d() : X(0), Y(0), Z(0), W(0) {}
	vector4d(T nx, T ny, T nz, T nw) : X(nx), Y(ny), Z(nz), W(nw) {}

	// Without a range check, any index above 2 yields W, so a wrong index reads or writes W
	// instead of failing.
	T& operator[](u32 i) { return i == 0 ? X : (i == 1 ? Y : (i == 2 ? Z : W)); }
	const T& operator[](u32 i) const { return i == 0 ? X : (i == 1 ? Y : (i == 2 ? Z : W)); }

	bool operator==(const vector4d<T>& o) const { return X == o.X && Y == o.Y && Z == o.Z && W == o.W; }
	bool operator!=(const vector4d<T>& o) const { return !(*this == o); }

	T X;
	T Y;
	T Z;
	T W;
};

typedef vector4d<f32> vector4df;
typedef vector4d<s32> vector4di;

} // namespace core
} // namespace zorvex
