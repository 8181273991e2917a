#pragma once
// Plane value type: the points p with Normal . p + D = 0.
#include "zorvex/core/vector3d.h"

namespace zorvex {
namespace core {

template <class T>
class plane3d
{
public:
	plane3d() : Normal(0, 1, 0), D(0) {}
	plane3d(const vector3d<T>& normal, T d) : Normal(normal), D(d) {}
	// The plane through a point with the given normal.
	plane3d(const vector3d<T>& point, const vector3d<T>& normal) : Normal(normal), D(-point.dotProduct(normal)) {}
	plane3d(T nx, T ny, T nz, T d) : Normal(nx, ny, nz), D(d) {}
	plane3d(const plane3d<T>& other) = default;
	plane3d<T>& operator=(const plane3d<T>& other) = default;

	bool operator==(const plane3d<T>& o) const { return Normal == o.Normal && D == o.D; }
	bool operator!=(const plane3d<T>& o) const { return !(*this == o); }

	void setPlane(const vector3d<T>& point, const vector3d<T>& normal)
	{
		Normal = normal;
		D = -point.dotProduct(normal);
	}

	T getDistanceTo(const vector3d<T>& point) const { return point.dotProduct(Normal) + D; }

	// Intersection with the infinite line p + t * v; false when the line is parallel.
	bool getIntersectionWithLine(const vector3d<T>& linePoint, const vector3d<T>& lineVect,
	                             vector3d<T>& outIntersection) const
	{
		const T a = Normal.dotProduct(lineVect);
		if (a == 0)
			return false;
		const T t = -(Normal.dotProduct(linePoint) + D) / a;
		outIntersection = linePoint + lineVect * t;
		return true;
	}

	// Line where this plane meets another; false when they are (nearly) parallel.
	// The line point solves both plane equations, so the Gram terms are the
	// squared normal lengths (normals need not be unit length).
	bool getIntersectionWithPlane(const plane3d<T>& other, vector3d<T>& outLinePoint, vector3d<T>& outLineVect) const
	{
		const f64 a = static_cast<f64>(Normal.getLengthSQ());
		const f64 b = static_cast<f64>(Normal.dotProduct(other.Normal));
		const f64 c = static_cast<f64>(other.Normal.getLengthSQ());
		const f64 det = a * c - b * b;
		if (std::fabs(det) < 1e-8)
			return false;
		const f64 invdet = 1.0 / det;
		const f64 fc0 = (static_cast<f64>(other.D) * b - static_cast<f64>(D) * c) * invdet;
		const f64 fc1 = (static_cast<f64>(D) * b - static_cast<f64>(other.D) * a) * invdet;
		outLineVect = Normal.crossProduct(other.Normal);
		outLinePoint = Normal * static_cast<T>(fc0) + other.Normal * static_cast<T>(fc1);
		return true;
	}

	// Common point of three planes; false when there is none.
	bool getIntersectionWithPlanes(const plane3d<T>& o1, const plane3d<T>& o2, vector3d<T>& outPoint) const
	{
		vector3d<T> linePoint;
		vector3d<T> lineVect;
		if (getIntersectionWithPlane(o1, linePoint, lineVect))
			return o2.getIntersectionWithLine(linePoint, lineVect, outPoint);
		return false;
	}

	vector3d<T> Normal;
	T D;
};

typedef plane3d<f32> plane3df;

} // namespace core
} // namespace zorvex
