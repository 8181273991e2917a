/*
 * Holds a directed 3D segment as two public end points; vector and length are worked out from them
 * on each call, so writing start or end directly leaves no stale value behind.
 */
#pragma once
// 3D segment value type.
#include "zorvex/core/vector3d.h"

namespace zorvex {
namespace core {

template <class T>
class line3d
{
public:
	line3d() : start(0, 0, 0), end(0, 0, 0) {}
	line3d(T xa, T ya, T za, T xb, T yb, T zb) : start(xa, ya, za), end(xb, yb, zb) {}
	line3d(const vector3d<T>& s, const vector3d<T>& e) : start(s), end(e) {}
	line3d(const line3d<T>& other) = default;
	line3d<T>& operator=(const line3d<T>& other) = default;

	// Keeps the segment's length: (1, 0, 0) to (1, 0, 5) gives (0, 0, 5).
	vector3d<T> getVector() const { return end - start; }
	T getLength() const { return start.getDistanceFrom(end); }
	vector3d<T> getMiddle() const { return (start + end) * static_cast<T>(0.5); }

	bool operator==(const line3d<T>& o) const { return start == o.start && end == o.end; }
	bool operator!=(const line3d<T>& o) const { return !(*this == o); }

	vector3d<T> start;
	vector3d<T> end;
};

typedef line3d<f32> line3df;
typedef line3d<s32> line3di;

} // namespace core
} // namespace zorvex
