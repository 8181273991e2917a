#pragma once
// Axis-aligned box value type.
#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/line3d.h"
#include "zorvex/core/vector3d.h"

namespace zorvex {
namespace core {

template <class T>
class aabbox3d
{
public:
	// The default box is the cube from -1 to 1, not an empty box.
	aabbox3d() : MinEdge(-1, -1, -1), MaxEdge(1, 1, 1) {}
	aabbox3d(const vector3d<T>& min, const vector3d<T>& max) : MinEdge(min), MaxEdge(max) {}
	explicit aabbox3d(const vector3d<T>& point) : MinEdge(point), MaxEdge(point) {}
	aabbox3d(T minx, T miny, T minz, T maxx, T maxy, T maxz) : MinEdge(minx, miny, minz), MaxEdge(maxx, maxy, maxz) {}
	aabbox3d(const aabbox3d<T>& other) = default;
	aabbox3d<T>& operator=(const aabbox3d<T>& other) = default;

	bool operator==(const aabbox3d<T>& o) const { return MinEdge == o.MinEdge && MaxEdge == o.MaxEdge; }
	bool operator!=(const aabbox3d<T>& o) const { return !(*this == o); }

	void reset(T x, T y, T z)
	{
		MaxEdge.set(x, y, z);
		MinEdge = MaxEdge;
	}
	void reset(const vector3d<T>& point) { MaxEdge = point; MinEdge = point; }
	void reset(const aabbox3d<T>& box) { *this = box; }

	// Inverted extremes, ready for accumulation with addInternalPoint.
	void setEmpty()
	{
		MinEdge.set(static_cast<T>(FLOAT_MAX), static_cast<T>(FLOAT_MAX), static_cast<T>(FLOAT_MAX));
		MaxEdge.set(static_cast<T>(-FLOAT_MAX), static_cast<T>(-FLOAT_MAX), static_cast<T>(-FLOAT_MAX));
	}

	void addInternalPoint(const vector3d<T>& p) { addInternalPoint(p.X, p.Y, p.Z); }

	// Both tests are made on every axis, so an empty box collapses to the point.
	void addInternalPoint(T x, T y, T z)
	{
		if (x > MaxEdge.X) MaxEdge.X = x;
		if (y > MaxEdge.Y) MaxEdge.Y = y;
		if (z > MaxEdge.Z) MaxEdge.Z = z;
		if (x < MinEdge.X) MinEdge.X = x;
		if (y < MinEdge.Y) MinEdge.Y = y;
		if (z < MinEdge.Z) MinEdge.Z = z;
	}

	void addInternalBox(const aabbox3d<T>& b)
	{
		addInternalPoint(b.MaxEdge);
		addInternalPoint(b.MinEdge);
	}

	vector3d<T> getCenter() const { return (MinEdge + MaxEdge) / static_cast<T>(2); }
	vector3d<T> getExtent() const { return MaxEdge - MinEdge; }

	// Swaps the edges' coordinates on each axis where the minimum exceeds the maximum.
	void repair()
	{
		for (u32 axis = 0; axis < 3; ++axis) {
			if (MinEdge[axis] > MaxEdge[axis]) {
				const T t = MinEdge[axis];
				MinEdge[axis] = MaxEdge[axis];
				MaxEdge[axis] = t;
			}
		}
	}

	// True when MinEdge equals MaxEdge within 1e-6 on each axis.
	bool isEmpty() const { return MinEdge.equals(MaxEdge); }

	// Replaces the box by the exact box of its transform: per output axis the
	// translation plus, per input axis, the smaller and the larger of element
	// times MinEdge and element times MaxEdge.
	void transformBoxEx(const CMatrix4<T>& m)
	{
		if (m.getDefinitelyIdentityMatrix())
			return;
		const T inMin[3] = {MinEdge.X, MinEdge.Y, MinEdge.Z};
		const T inMax[3] = {MaxEdge.X, MaxEdge.Y, MaxEdge.Z};
		T outMin[3] = {m[12], m[13], m[14]};
		T outMax[3] = {m[12], m[13], m[14]};
		for (u32 out = 0; out < 3; ++out) {
			for (u32 in = 0; in < 3; ++in) {
				const T a = m[in * 4 + out] * inMin[in];
				const T b = m[in * 4 + out] * inMax[in];
				if (a < b) {
					outMin[out] += a;
					outMax[out] += b;
				} else {
					outMin[out] += b;
					outMax[out] += a;
				}
			}
		}
		MinEdge.set(outMin[0], outMin[1], outMin[2]);
		MaxEdge.set(outMax[0], outMax[1], outMax[2]);
	}

	bool isPointInside(const vector3d<T>& p) const
	{
		return p.X >= MinEdge.X && p.X <= MaxEdge.X && p.Y >= MinEdge.Y && p.Y <= MaxEdge.Y && p.Z >= MinEdge.Z &&
		       p.Z <= MaxEdge.Z;
	}

	// The eight corners; corner 0 is MinEdge and corner 7 is MaxEdge.
	void getEdges(vector3d<T>* edges) const
	{
		const vector3d<T> c = getCenter();
		const vector3d<T> d = c - MaxEdge;
		edges[0].set(c.X + d.X, c.Y + d.Y, c.Z + d.Z);
		edges[1].set(c.X + d.X, c.Y - d.Y, c.Z + d.Z);
		edges[2].set(c.X + d.X, c.Y + d.Y, c.Z - d.Z);
		edges[3].set(c.X + d.X, c.Y - d.Y, c.Z - d.Z);
		edges[4].set(c.X - d.X, c.Y + d.Y, c.Z + d.Z);
		edges[5].set(c.X - d.X, c.Y - d.Y, c.Z + d.Z);
		edges[6].set(c.X - d.X, c.Y + d.Y, c.Z - d.Z);
		edges[7].set(c.X - d.X, c.Y - d.Y, c.Z - d.Z);
	}

	// Touching boxes intersect.
	bool intersectsWithBox(const aabbox3d<T>& o) const
	{
		return MinEdge.X <= o.MaxEdge.X && MinEdge.Y <= o.MaxEdge.Y && MinEdge.Z <= o.MaxEdge.Z &&
		       MaxEdge.X >= o.MinEdge.X && MaxEdge.Y >= o.MinEdge.Y && MaxEdge.Z >= o.MinEdge.Z;
	}

	// Slab test of the segment start + t * (end - start), t in [0, 1].
	bool intersectsWithLine(const line3d<T>& line) const
	{
		f64 tmin = 0.0;
		f64 tmax = 1.0;
		for (u32 axis = 0; axis < 3; ++axis) {
			const f64 s = static_cast<f64>(line.start[axis]);
			const f64 e = static_cast<f64>(line.end[axis]);
			const f64 lo = static_cast<f64>(MinEdge[axis]);
			const f64 hi = static_cast<f64>(MaxEdge[axis]);
			f64 enter;
			f64 leave;
			if (s < e) {
				if (hi < s || lo > e)
					return false;
				enter = lo > s ? (lo - s) / (e - s) : 0.0;
				leave = hi < e ? (hi - s) / (e - s) : 1.0;
			} else {
				if (hi < e || lo > s)
					return false;
				// Only reached with s > e when a parameter is computed, so no division by zero.
				enter = hi < s ? (hi - s) / (e - s) : 0.0;
				leave = lo > e ? (lo - s) / (e - s) : 1.0;
			}
			if (enter > tmin) tmin = enter;
			if (leave < tmax) tmax = leave;
			if (tmax < tmin)
				return false;
		}
		return true;
	}

	vector3d<T> MinEdge;
	vector3d<T> MaxEdge;
};

typedef aabbox3d<f32> aabbox3df;
typedef aabbox3d<s32> aabbox3di;

} // namespace core
} // namespace zorvex
