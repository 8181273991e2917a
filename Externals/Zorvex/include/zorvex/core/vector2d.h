/*
 * Two-component value type for any numeric T, with the arithmetic, length, angle and normalising
 * that 2D code needs. Operators without assignment return new vectors, while set, the compound
 * operators and normalize change the object and return it for chaining. Integer instances share
 * the same code, so results going back to T lose their fraction.
 */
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

	// Exact comparison without tolerance, even for floats; a NaN component makes a vector unequal
	// to itself.
	bool operator==(const vector2d<T>& o) const { return X == o.X && Y == o.Y; }
	bool operator!=(const vector2d<T>& o) const { return !(*this == o); }

	T dotProduct(const vector2d<T>& o) const { return X * o.X + Y * o.Y; }
	T getLengthSQ() const { return X * X + Y * Y; }
	// For integer T the root is truncated: (1, 1) gives 1, not 1.41.
	T getLength() const { return static_cast<T>(std::sqrt(static_cast<f64>(X * X + Y * Y))); }

	// Angle of the vector in degrees, measured as the engine's 2D direction
	// convention: (1, 0) is 0, (0, -1) is 90, (-1, 0) is 180, (0, 1) is 270.
	f64 getAngle() const
	{
		const f64 x = static_cast<f64>(X);
		const f64 y = static_cast<f64>(Y);
		// The axes are handled first because the division by c below needs a nonzero y. A zero
		// vector also ends here and gives 0.
		if (y == 0.0)
			return x < 0.0 ? 180.0 : 0.0;
		if (x == 0.0)
			return y < 0.0 ? 90.0 : 270.0;
		// c is the cosine of the angle to the Y axis, and t the matching angle in degrees,
		// carrying the sign of y. The quadrant then picks the offset: (1, 1) has t = 45 and gives
		// 315, (1, -1) has t = -45 and gives 45, (-1, -1) gives 90 + 45 = 135.
		const f64 c = y / std::sqrt(x * x + y * y);
		const f64 t = std::atan(squareRootClamped(1.0 - c * c) / c) * 57.29577951308232;
		if (x > 0.0 && y > 0.0)
			return t + 270.0;
		if (x > 0.0 && y < 0.0)
			return t + 90.0;
		if (x < 0.0 && y < 0.0)
			return 90.0 - t;
		return 270.0 - t;
	}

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
			// The factor stays in f64 because as an integer it would be 0 for longer vectors. The
			// products are still truncated: (4, 0) becomes (1, 0), but (3, 4) becomes (0, 0).
			const f64 inv = reciprocal_squareroot(lengthSQ);
			X = static_cast<T>(X * inv);
			Y = static_cast<T>(Y * inv);
		}
		return *this;
	}

	T X;
	T Y;
};

// The scalar is converted to T before multiplying, so 1.5 * vector2di(2, 4) multiplies by 1 and
// gives (2, 4).
template <class S, class T>
inline vector2d<T> operator*(const S scalar, const vector2d<T>& v) { return v * static_cast<T>(scalar); }

typedef vector2d<f32> vector2df;
typedef vector2d<s32> vector2di;
typedef vector2d<s16> vector2ds;

} // namespace core
} // namespace zorvex
