/*
 * Three-component value type behind the engine's 3D geometry; triangle3d builds its normals, side
 * tests and plane intersections from the differences, products and normalize here. Every operation
 * works on plain components held by value, with no shared state. Floating-point and integer
 * instances take separate branches where dividing or normalising, since a reciprocal is useless as
 * an integer.
 */
#pragma once
// 3D vector value type.
#include "zorvex/core/zorvexMath.h"

namespace zorvex {
namespace core {

template <class T>
class vector3d
{
public:
	vector3d() : X(0), Y(0), Z(0) {}
	vector3d(T nx, T ny, T nz) : X(nx), Y(ny), Z(nz) {}
	// Explicit, so that a lone number never turns into a vector silently: v + 1.0f does not
	// compile.
	explicit vector3d(T n) : X(n), Y(n), Z(n) {}
	vector3d(const vector3d<T>& other) = default;
	vector3d<T>& operator=(const vector3d<T>& other) = default;

	T& refX() { return X; }
	T& refY() { return Y; }
	T& refZ() { return Z; }
	T getX() const { return X; }
	T getY() const { return Y; }
	T getZ() const { return Z; }
	void setX(T v) { X = v; }
	void setY(T v) { Y = v; }
	void setZ(T v) { Z = v; }

	vector3d<T>& set(T nx, T ny, T nz) { X = nx; Y = ny; Z = nz; return *this; }

	// Component by index 0 (X), 1 (Y) or 2 (Z).
	T& operator[](u32 i) { return i == 0 ? X : (i == 1 ? Y : Z); }
	// There is no range check: any index above 1 yields Z.
	const T& operator[](u32 i) const { return i == 0 ? X : (i == 1 ? Y : Z); }

	// Flips the sign of each component (0 becomes -0 for floats).
	vector3d<T> operator-() const { return vector3d<T>(-X, -Y, -Z); }

	vector3d<T> operator+(const vector3d<T>& o) const { return vector3d<T>(X + o.X, Y + o.Y, Z + o.Z); }
	vector3d<T> operator-(const vector3d<T>& o) const { return vector3d<T>(X - o.X, Y - o.Y, Z - o.Z); }
	vector3d<T>& operator+=(const vector3d<T>& o) { X += o.X; Y += o.Y; Z += o.Z; return *this; }
	vector3d<T>& operator-=(const vector3d<T>& o) { X -= o.X; Y -= o.Y; Z -= o.Z; return *this; }

	vector3d<T> operator*(T v) const { return vector3d<T>(X * v, Y * v, Z * v); }
	// v is a copy, so a *= a.X scales all three components by the old X even though X changes
	// first.
	vector3d<T>& operator*=(T v) { X *= v; Y *= v; Z *= v; return *this; }

	// Floats multiply by the reciprocal (one division); integers divide.
	vector3d<T> operator/(T v) const
	{
		if constexpr (std::is_floating_point_v<T>) {
			// A float v of 0 gives infinite or NaN components; in the integer branch v must not be
			// 0. Multiplying by the rounded reciprocal can differ from a true division in the last
			// bit.
			const T inv = T(1) / v;
			return vector3d<T>(X * inv, Y * inv, Z * inv);
		} else {
			return vector3d<T>(X / v, Y / v, Z / v);
		}
	}
	vector3d<T>& operator/=(T v) { *this = *this / v; return *this; }

	bool operator==(const vector3d<T>& o) const { return X == o.X && Y == o.Y && Z == o.Z; }
	bool operator!=(const vector3d<T>& o) const { return !(*this == o); }

	bool equals(const vector3d<T>& o) const
	{
		// The core:: prefix is needed because this method hides the free function of the same
		// name. The float tolerance is absolute, 0.000001 for f32; near 1000, f32 values lie about
		// 0.00006 apart, so the test is in effect exact there.
		return core::equals(X, o.X) && core::equals(Y, o.Y) && core::equals(Z, o.Z);
	}

	T dotProduct(const vector3d<T>& o) const { return X * o.X + Y * o.Y + Z * o.Z; }

	// The order of operands matters: (1, 0, 0) x (0, 1, 0) is (0, 0, 1), and swapping them flips
	// the sign. Parallel vectors give zero.
	vector3d<T> crossProduct(const vector3d<T>& o) const
	{
		return vector3d<T>(Y * o.Z - Z * o.Y, Z * o.X - X * o.Z, X * o.Y - Y * o.X);
	}

	T getLengthSQ() const { return X * X + Y * Y + Z * Z; }

	// Square root taken in double precision.
	T getLength() const { return static_cast<T>(std::sqrt(static_cast<f64>(X * X + Y * Y + Z * Z))); }

	// Compares distances without the cost of a root; compare it against a squared limit.
	T getDistanceFromSQ(const vector3d<T>& o) const { return (*this - o).getLengthSQ(); }
	T getDistanceFrom(const vector3d<T>& o) const { return (*this - o).getLength(); }
	T getDistanceTo(const vector3d<T>& o) const { return (*this - o).getLength(); }

	// Scales to unit length; a zero vector stays zero.
	vector3d<T>& normalize()
	{
		const T lengthSQ = X * X + Y * Y + Z * Z;
		// Avoids dividing by zero. Floats so small that their squares underflow to 0 also return
		// unchanged. triangle3d relies on this: a triangle without area keeps a zero normal, which
		// its plane test then rejects as parallel.
		if (lengthSQ == 0)
			return *this;
		if constexpr (std::is_floating_point_v<T>) {
			const T inv = reciprocal_squareroot(lengthSQ);
			X *= inv;
			Y *= inv;
			Z *= inv;
		} else {
			// Taken in f64 to keep the fraction, but the results are truncated to T: (0, 0, 4)
			// becomes (0, 0, 1), while (1, 2, 2) becomes (0, 0, 0).
			const f64 inv = reciprocal_squareroot(static_cast<f64>(lengthSQ));
			X = static_cast<T>(X * inv);
			Y = static_cast<T>(Y * inv);
			Z = static_cast<T>(Z * inv);
		}
		return *this;
	}

	T X;
	T Y;
	T Z;
};

template <class S, class T>
inline vector3d<T> operator*(const S scalar, const vector3d<T>& v) { return v * static_cast<T>(scalar); }

typedef vector3d<f32> vector3df;
typedef vector3d<s32> vector3di;
typedef vector3d<s16> vector3ds;

// Every unit that includes the maths headers has its own copy of this constant.
const vector3df HALF_VECTOR3DF(0.5f, 0.5f, 0.5f);

} // namespace core
} // namespace zorvex
