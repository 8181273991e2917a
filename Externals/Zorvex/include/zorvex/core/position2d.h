/*
 * Holds an X/Y pair that serves as a point or as an offset; sums and differences work per axis,
 * and the compound forms change the object itself. Both coordinates are public, so the accessors
 * guard no invariant.
 */
#pragma once
// 2D point value type.
#include "zorvex/core/zorvexTypes.h"

namespace zorvex {
namespace core {

template <class T>
class position2d
{
public:
	position2d() : X(0), Y(0) {}
	position2d(T x, T y) : X(x), Y(y) {}
	position2d(const position2d<T>& other) = default;
	position2d<T>& operator=(const position2d<T>& other) = default;

	T getX() const { return X; }
	T getY() const { return Y; }
	void setX(T v) { X = v; }
	void setY(T v) { Y = v; }

	position2d<T> operator+(const position2d<T>& o) const { return position2d<T>(X + o.X, Y + o.Y); }
	position2d<T> operator-(const position2d<T>& o) const { return position2d<T>(X - o.X, Y - o.Y); }
	position2d<T>& operator+=(const position2d<T>& o) { X += o.X; Y += o.Y; return *this; }
	// Returns this object so that calls chain; (5, 7) -= (2, 3) leaves (3, 4).
	position2d<T>& operator-=(const position2d<T>& o) { X -= o.X; Y -= o.Y; return *this; }

	// No tolerance: f32 positions that differ by rounding compare unequal.
	bool operator==(const position2d<T>& o) const { return X == o.X && Y == o.Y; }
	bool operator!=(const position2d<T>& o) const { return !(*this == o); }

	T X;
	T Y;
};

typedef position2d<f32> position2df;
typedef position2d<s32> position2di;

} // namespace core
} // namespace zorvex
