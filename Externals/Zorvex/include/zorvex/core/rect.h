#pragma once
// Axis-aligned 2D rectangle given by two corners (no ordering enforced).
#include "zorvex/core/position2d.h"

namespace zorvex {
namespace core {

template <class T>
class rect
{
public:
	rect() : UpperLeftCorner(0, 0), LowerRightCorner(0, 0) {}
	rect(T x1, T y1, T x2, T y2) : UpperLeftCorner(x1, y1), LowerRightCorner(x2, y2) {}
	rect(const position2d<T>& upperLeft, const position2d<T>& lowerRight)
		: UpperLeftCorner(upperLeft), LowerRightCorner(lowerRight)
	{
	}
	rect(const rect<T>& other) = default;
	rect<T>& operator=(const rect<T>& other) = default;

	T getWidth() const { return LowerRightCorner.X - UpperLeftCorner.X; }
	T getHeight() const { return LowerRightCorner.Y - UpperLeftCorner.Y; }

	// Inside when upper-left <= p <= lower-right on both axes.
	bool isPointInside(const position2d<T>& p) const
	{
		return UpperLeftCorner.X <= p.X && UpperLeftCorner.Y <= p.Y && LowerRightCorner.X >= p.X &&
		       LowerRightCorner.Y >= p.Y;
	}

	// Limits the rectangle to another one; a rectangle outside it becomes an
	// empty rectangle at its edge.
	void clipAgainst(const rect<T>& other)
	{
		if (other.LowerRightCorner.X < LowerRightCorner.X) LowerRightCorner.X = other.LowerRightCorner.X;
		if (other.LowerRightCorner.Y < LowerRightCorner.Y) LowerRightCorner.Y = other.LowerRightCorner.Y;
		if (other.UpperLeftCorner.X > UpperLeftCorner.X) UpperLeftCorner.X = other.UpperLeftCorner.X;
		if (other.UpperLeftCorner.Y > UpperLeftCorner.Y) UpperLeftCorner.Y = other.UpperLeftCorner.Y;
		if (UpperLeftCorner.Y > LowerRightCorner.Y) UpperLeftCorner.Y = LowerRightCorner.Y;
		if (UpperLeftCorner.X > LowerRightCorner.X) UpperLeftCorner.X = LowerRightCorner.X;
	}

	// Swaps corner coordinates that are out of order.
	void repair()
	{
		if (LowerRightCorner.X < UpperLeftCorner.X) {
			const T t = LowerRightCorner.X;
			LowerRightCorner.X = UpperLeftCorner.X;
			UpperLeftCorner.X = t;
		}
		if (LowerRightCorner.Y < UpperLeftCorner.Y) {
			const T t = LowerRightCorner.Y;
			LowerRightCorner.Y = UpperLeftCorner.Y;
			UpperLeftCorner.Y = t;
		}
	}

	// Both corners moved by an offset.
	rect<T> operator+(const position2d<T>& offset) const
	{
		return rect<T>(UpperLeftCorner + offset, LowerRightCorner + offset);
	}
	rect<T>& operator+=(const position2d<T>& offset)
	{
		UpperLeftCorner += offset;
		LowerRightCorner += offset;
		return *this;
	}

	bool isValid() const { return LowerRightCorner.X >= UpperLeftCorner.X && LowerRightCorner.Y >= UpperLeftCorner.Y; }

	bool operator==(const rect<T>& o) const
	{
		return UpperLeftCorner == o.UpperLeftCorner && LowerRightCorner == o.LowerRightCorner;
	}
	bool operator!=(const rect<T>& o) const { return !(*this == o); }

	position2d<T> UpperLeftCorner;
	position2d<T> LowerRightCorner;
};

typedef rect<f32> rectf;
typedef rect<s32> recti;

} // namespace core
} // namespace zorvex
