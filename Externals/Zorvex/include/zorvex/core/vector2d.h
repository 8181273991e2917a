#pragma once
// 2D vector value type.
#include "zorvex/core/zorvexMath.h"

namespace zorvex {
namespace core {

template <class T>
class vector2d
{
public:
	vector2d() : X(0), Y(0) {}
	vector2d(T nx, T ny) : X(nx), Y(ny) {}
	vector2d(const vector2d<T>& other) = default;
	vector2d<T>& operator=(const vector2d<T>& other) = default;

	T& refX() { return X; }
	T& refY() { return Y; }
	T getX() const { return X; }
	T getY() const { return Y; }
	void setX(T v) { X = v; }
	void setY(T v) { Y = v; }

	vector2d<T>& set(T nx, T ny) { X = nx; Y = ny; return *this; }

	vector2d<T> operator-() const { return vector2d<T>(-X, -Y); }
	vector2d<T> operator+(const vector2d<T>& o) const { return vector2d<T>(X + o.X, Y + o.Y); }
	vector2d<T> operator-(const vector2d<T>& o) const { return vector2d<T>(X - o.X, Y - o.Y); }
	vector2d<T>& operator+=(const vector2d<T>& o) { X += o.X; Y += o.Y; return *this; }
	vector2d<T>& operator-=(const vector2d<T>& o) { X -= o.X; Y -= o.Y; return *this; }
	vector2d<T> operator*(T v) const { return vector2d<T>(X * v, Y * v); }
	vector2d<T>& operator*=(T v) { X *= v; Y *= v; return *this; }

	bool operator==(const vector2d<T>& o) const { return X == o.X && Y == o.Y; }
	bool operator!=(const vector2d<T>& o) const { return !(*this == o); }

	T dotProduct(const vector2d<T>& o) const { return X * o.X + Y * o.Y; }
	T getLengthSQ() const { return X * X + Y * Y; }
	T getLength() const { return static_cast<T>(std::sqrt(static_cast<f64>(X * X + Y * Y))); }

	// Scales to unit length; a zero vector stays zero.
	vector2d<T>& normalize()
	{
		const f64 lengthSQ = static_cast<f64>(X * X + Y * Y);
		if (lengthSQ == 0.0)
			return *this;
		if constexpr (std::is_floating_point_v<T>) {
			const T inv = reciprocal_squareroot(static_cast<T>(lengthSQ));
			X *= inv;
			Y *= inv;
		} else {
			const f64 inv = reciprocal_squareroot(lengthSQ);
			X = static_cast<T>(X * inv);
			Y = static_cast<T>(Y * inv);
		}
		return *this;
	}

	T X;
	T Y;
};

template <class S, class T>
inline vector2d<T> operator*(const S scalar, const vector2d<T>& v) { return v * static_cast<T>(scalar); }

typedef vector2d<f32> vector2df;
typedef vector2d<s32> vector2di;
typedef vector2d<s16> vector2ds;

} // namespace core
} // namespace zorvex
