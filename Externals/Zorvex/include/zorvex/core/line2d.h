/*
 * Holds a directed 2D segment as two public end points; equality is exact and follows their order,
 * so the same segment with its ends swapped compares unequal.
 */
#pragma once
// 2D segment value type.
#include "zorvex/core/vector2d.h"

namespace zorvex {
namespace core {

template <class T>
class line2d
{
public:
	line2d() : start(0, 0), end(0, 0) {}
	line2d(T xa, T ya, T xb, T yb) : start(xa, ya), end(xb, yb) {}
	line2d(const vector2d<T>& s, const vector2d<T>& e) : start(s), end(e) {}
	line2d(const line2d<T>& other) = default;
	line2d<T>& operator=(const line2d<T>& other) = default;

	// Not normalised: (1, 2) to (4, 6) gives (3, 4).
	vector2d<T> getVector() const { return end - start; }

	bool operator==(const line2d<T>& o) const { return start == o.start && end == o.end; }
	bool operator!=(const line2d<T>& o) const { return !(*this == o); }

	vector2d<T> start;
	vector2d<T> end;
};

typedef line2d<f32> line2df;
typedef line2d<s32> line2di;

} // namespace core
} // namespace zorvex
