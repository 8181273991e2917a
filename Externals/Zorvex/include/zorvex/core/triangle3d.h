#pragma once
// Triangle value type.
#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/line3d.h"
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

	// True when p lies inside the triangle or on its border: for each vertex,
	// p and the vertex are on the same side of the opposite edge.
	bool isPointInside(const vector3d<T>& p) const
	{
		return isOnSameSide(p, pointA, pointB, pointC) && isOnSameSide(p, pointB, pointA, pointC) &&
		       isOnSameSide(p, pointC, pointA, pointB);
	}

	// Where the infinite line through linePoint along lineVect meets the
	// triangle; false when it runs (nearly) parallel to the plane or misses.
	bool getIntersectionWithLine(const vector3d<T>& linePoint, const vector3d<T>& lineVect,
	                             vector3d<T>& outIntersection) const
	{
		vector3d<T> p;
		if (!intersectPlane(linePoint, lineVect, p) || !isPointInside(p))
			return false;
		outIntersection = p;
		return true;
	}

	// Where the segment meets the triangle; the point must be no farther from
	// either end than the segment's length.
	bool getIntersectionWithLimitedLine(const line3d<T>& line, vector3d<T>& outIntersection) const
	{
		vector3d<T> p;
		if (!intersectPlane(line.start, line.getVector(), p) || !isPointInside(p))
			return false;
		const T length = line.getLength();
		if (p.getDistanceFrom(line.start) > length || p.getDistanceFrom(line.end) > length)
			return false;
		outIntersection = p;
		return true;
	}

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

private:
	static bool isOnSameSide(const vector3d<T>& p1, const vector3d<T>& p2, const vector3d<T>& a, const vector3d<T>& b)
	{
		const vector3d<T> edge = b - a;
		const vector3d<T> cp1 = edge.crossProduct(p1 - a);
		const vector3d<T> cp2 = edge.crossProduct(p2 - a);
		return cp1.dotProduct(cp2) >= 0;
	}

	// Point of the plane on the line p + v * t, with the unit normal.
	bool intersectPlane(const vector3d<T>& p, const vector3d<T>& v, vector3d<T>& out) const
	{
		vector3d<T> n = getNormal();
		n.normalize();
		const T d = n.dotProduct(v);
		if (std::fabs(d) <= static_cast<T>(1e-6))
			return false;
		const T t = -(n.dotProduct(p) - n.dotProduct(pointA)) / d;
		out = p + v * t;
		return true;
	}
};

typedef triangle3d<f32> triangle3df;

} // namespace core
} // namespace zorvex
