#pragma once
// Rotation quaternion (X, Y, Z, W); the default is the identity (0, 0, 0, 1).
#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/core/zorvexMath.h"

namespace zorvex {
namespace core {

class quaternion
{
public:
	quaternion() : X(0.f), Y(0.f), Z(0.f), W(1.f) {}
	quaternion(f32 x, f32 y, f32 z, f32 w) : X(x), Y(y), Z(z), W(w) {}
	explicit quaternion(const CMatrix4<f32>& mat) { fromMatrix(mat); }
	quaternion(const quaternion& other) = default;
	quaternion& operator=(const quaternion& other) = default;

	bool operator==(const quaternion& o) const { return X == o.X && Y == o.Y && Z == o.Z && W == o.W; }
	bool operator!=(const quaternion& o) const { return !(*this == o); }

	bool equals(const quaternion& o, f32 tolerance = ROUNDING_ERROR_f32) const
	{
		return isInRange(X, o.X, tolerance) && isInRange(Y, o.Y, tolerance) && isInRange(Z, o.Z, tolerance) &&
		       isInRange(W, o.W, tolerance);
	}

	// Product with this = a and the argument = b.
	quaternion operator*(const quaternion& b) const
	{
		const quaternion& a = *this;
		quaternion r;
		r.W = b.W * a.W - b.X * a.X - b.Y * a.Y - b.Z * a.Z;
		r.X = b.W * a.X + b.X * a.W + b.Y * a.Z - b.Z * a.Y;
		r.Y = b.W * a.Y + b.Y * a.W + b.Z * a.X - b.X * a.Z;
		r.Z = b.W * a.Z + b.Z * a.W + b.X * a.Y - b.Y * a.X;
		return r;
	}

	// this := o * this.
	quaternion& operator*=(const quaternion& o) { return *this = o * (*this); }

	quaternion operator*(f32 s) const { return quaternion(X * s, Y * s, Z * s, W * s); }
	quaternion& operator*=(f32 s)
	{
		X *= s;
		Y *= s;
		Z *= s;
		W *= s;
		return *this;
	}
	quaternion operator+(const quaternion& o) const { return quaternion(X + o.X, Y + o.Y, Z + o.Z, W + o.W); }

	// Turns a vector by the rotation (q v q^-1 for a unit quaternion); the same
	// as inverseRotateVect with getMatrix, whose block is transposed.
	vector3df operator*(const vector3df& v) const
	{
		const vector3df qvec(X, Y, Z);
		vector3df uv = qvec.crossProduct(v);
		vector3df uuv = qvec.crossProduct(uv);
		uv *= 2.0f * W;
		uuv *= 2.0f;
		return v + uv + uuv;
	}

	f32 dotProduct(const quaternion& o) const { return X * o.X + Y * o.Y + Z * o.Z + W * o.W; }

	quaternion& set(f32 x, f32 y, f32 z, f32 w)
	{
		X = x;
		Y = y;
		Z = z;
		W = w;
		return *this;
	}

	quaternion& makeIdentity() { return set(0.f, 0.f, 0.f, 1.f); }

	// Scales to unit length unless the squared length is exactly 1 (or 0, which
	// has no direction and is left as it is).
	quaternion& normalize()
	{
		const f32 n = X * X + Y * Y + Z * Z + W * W;
		if (n == 1.f || n == 0.f)
			return *this;
		return (*this *= reciprocal_squareroot(n));
	}

	// The conjugate: the exact inverse of a unit quaternion.
	quaternion& makeInverse()
	{
		X = -X;
		Y = -Y;
		Z = -Z;
		return *this;
	}

	// Angle in radians about a unit axis.
	quaternion& fromAngleAxis(f32 angle, const vector3df& axis)
	{
		const f32 half = 0.5f * angle;
		const f32 s = std::sin(half);
		W = std::cos(half);
		X = s * axis.X;
		Y = s * axis.Y;
		Z = s * axis.Z;
		return *this;
	}

	// Angles in radians about X, Y and Z.
	quaternion& setFromEulerAngles(f32 x, f32 y, f32 z)
	{
		const f64 hx = static_cast<f64>(x) * 0.5;
		const f64 hy = static_cast<f64>(y) * 0.5;
		const f64 hz = static_cast<f64>(z) * 0.5;
		const f64 sr = std::sin(hx), cr = std::cos(hx);
		const f64 sp = std::sin(hy), cp = std::cos(hy);
		const f64 sy = std::sin(hz), cy = std::cos(hz);
		const f64 cpcy = cp * cy;
		const f64 spcy = sp * cy;
		const f64 cpsy = cp * sy;
		const f64 spsy = sp * sy;
		X = static_cast<f32>(sr * cpcy - cr * spsy);
		Y = static_cast<f32>(cr * spcy + sr * cpsy);
		Z = static_cast<f32>(cr * cpsy - sr * spcy);
		W = static_cast<f32>(cr * cpcy + sr * spsy);
		return normalize();
	}
	quaternion& setFromEulerAngles(const vector3df& v) { return setFromEulerAngles(v.X, v.Y, v.Z); }

	// Rotation matrix; its 3x3 block is the transpose of the common
	// column-vector rotation matrix of the quaternion.
	void getMatrix(CMatrix4<f32>& m) const
	{
		m.M[0] = 1.0f - 2.0f * Y * Y - 2.0f * Z * Z;
		m.M[1] = 2.0f * X * Y - 2.0f * Z * W;
		m.M[2] = 2.0f * X * Z + 2.0f * Y * W;
		m.M[3] = 0.0f;
		m.M[4] = 2.0f * X * Y + 2.0f * Z * W;
		m.M[5] = 1.0f - 2.0f * X * X - 2.0f * Z * Z;
		m.M[6] = 2.0f * Z * Y - 2.0f * X * W;
		m.M[7] = 0.0f;
		m.M[8] = 2.0f * X * Z - 2.0f * Y * W;
		m.M[9] = 2.0f * Z * Y + 2.0f * X * W;
		m.M[10] = 1.0f - 2.0f * X * X - 2.0f * Y * Y;
		m.M[11] = 0.0f;
		m.M[12] = 0.0f;
		m.M[13] = 0.0f;
		m.M[14] = 0.0f;
		m.M[15] = 1.0f;
		m.definitelyIdentityMatrix = false;
	}
	CMatrix4<f32> getMatrix() const
	{
		CMatrix4<f32> m(CMatrix4<f32>::EM4CONST_NOTHING);
		getMatrix(m);
		return m;
	}

	// Quaternion of a rotation matrix laid out as getMatrix writes it.
	quaternion& fromMatrix(const CMatrix4<f32>& m)
	{
		// R(r, c) of the common convention is m.M[r * 4 + c] here.
		const f32 r00 = m.M[0], r01 = m.M[1], r02 = m.M[2];
		const f32 r10 = m.M[4], r11 = m.M[5], r12 = m.M[6];
		const f32 r20 = m.M[8], r21 = m.M[9], r22 = m.M[10];
		const f32 trace = r00 + r11 + r22;
		if (trace > 0.0f) {
			const f32 s = std::sqrt(trace + 1.0f) * 2.0f;
			W = 0.25f * s;
			X = (r21 - r12) / s;
			Y = (r02 - r20) / s;
			Z = (r10 - r01) / s;
		} else if (r00 > r11 && r00 > r22) {
			const f32 s = std::sqrt(1.0f + r00 - r11 - r22) * 2.0f;
			X = 0.25f * s;
			Y = (r01 + r10) / s;
			Z = (r02 + r20) / s;
			W = (r21 - r12) / s;
		} else if (r11 > r22) {
			const f32 s = std::sqrt(1.0f + r11 - r00 - r22) * 2.0f;
			Y = 0.25f * s;
			X = (r01 + r10) / s;
			Z = (r12 + r21) / s;
			W = (r02 - r20) / s;
		} else {
			const f32 s = std::sqrt(1.0f + r22 - r00 - r11) * 2.0f;
			Z = 0.25f * s;
			X = (r02 + r20) / s;
			Y = (r12 + r21) / s;
			W = (r10 - r01) / s;
		}
		return normalize();
	}

	// The shortest-arc rotation that turns the direction of from onto the
	// direction of to (q * from points along to). Opposite directions take a
	// half turn about an axis perpendicular to from; a zero vector gives the
	// identity.
	quaternion& rotationFromTo(vector3df from, vector3df to)
	{
		if (from.getLengthSQ() == 0.f || to.getLengthSQ() == 0.f)
			return makeIdentity();
		from.normalize();
		to.normalize();
		const f32 d = from.dotProduct(to);
		if (d >= 1.0f - 1e-6f)
			return makeIdentity();
		if (d <= -1.0f + 1e-6f) {
			vector3df axis = vector3df(1.f, 0.f, 0.f).crossProduct(from);
			if (axis.getLengthSQ() < 1e-6f)
				axis = vector3df(0.f, 1.f, 0.f).crossProduct(from);
			axis.normalize();
			return set(axis.X, axis.Y, axis.Z, 0.f);
		}
		const f32 s = std::sqrt((1.0f + d) * 2.0f);
		const vector3df c = from.crossProduct(to) * (1.0f / s);
		set(c.X, c.Y, c.Z, s * 0.5f);
		return normalize();
	}

	// Spherical interpolation from q1 (t = 0) to q2 (t = 1) along the shorter arc.
	quaternion& slerp(quaternion q1, quaternion q2, f32 t)
	{
		f32 d = q1.dotProduct(q2);
		if (d < 0.0f) {
			q1 *= -1.0f;
			d = -d;
		}
		if (1.0f - d >= 0.05f) {
			const f32 theta = std::acos(d);
			const f32 k = 1.0f / std::sin(theta);
			const f32 a = std::sin((1.0f - t) * theta) * k;
			const f32 b = std::sin(t * theta) * k;
			*this = q1 * a + q2 * b;
			return *this;
		}
		*this = q1 * (1.0f - t) + q2 * t;
		return normalize();
	}

	f32 X;
	f32 Y;
	f32 Z;
	f32 W;
};

template <>
inline CMatrix4<f32>::CMatrix4(const quaternion& q) : definitelyIdentityMatrix(false)
{
	q.getMatrix(*this);
}

} // namespace core
} // namespace zorvex
