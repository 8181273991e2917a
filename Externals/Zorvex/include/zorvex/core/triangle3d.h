#pragma once
// Triangle value type.
#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/vector3d.h"

namespace zorvex {
namespace core {

template <class T>
class triangle3d
{
public:
	triangle3d() = default;
	triangle3d(const vector3d<T>& a, const vector3d<T>& b, const vector3d<T>& c) : pointA(a), pointB(b), pointC(c) {}

	void set(const vector3d<T>& a, const vector3d<T>& b, const vector3d<T>& c)
	{
		pointA = a;
		pointB = b;
		pointC = c;
	}

	bool operator==(const triangle3d<T>& o) const { return pointA == o.pointA && pointB == o.pointB && pointC == o.pointC; }
	bool operator!=(const triangle3d<T>& o) const { return !(*this == o); }

	// Unnormalised face normal (B - A) x (C - A).
	vector3d<T> getNormal() const { return (pointB - pointA).crossProduct(pointC - pointA); }

	aabbox3d<T> getBoundingBox() const
	{
		aabbox3d<T> box(pointA);
		box.addInternalPoint(pointB);
		box.addInternalPoint(pointC);
		return box;
	}

	vector3d<T> pointA;
	vector3d<T> pointB;
	vector3d<T> pointC;
};

typedef triangle3d<f32> triangle3df;

} // namespace core
} // namespace zorvex
