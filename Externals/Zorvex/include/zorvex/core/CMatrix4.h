#pragma once
// 4x4 transformation matrix in OpenGL memory order: element M[c * 4 + r] is row
// r of column c, columns 0 to 2 are the images of the X, Y and Z axes and
// elements 12 to 14 the translation. Points are column vectors, p' = M * p.
// The matrix carries a flag that marks it as certainly the identity, which
// lets products, inverses and transforms skip work.
#include <cstring>

#include "zorvex/core/vector2d.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/core/zorvexMath.h"

namespace zorvex {
namespace core {

class quaternion;

template <class T>
class CMatrix4
{
public:
	enum eConstructor
	{
		EM4CONST_NOTHING = 0,
		EM4CONST_COPY,
		EM4CONST_IDENTITY,
		EM4CONST_TRANSPOSED,
		EM4CONST_INVERSE,
		EM4CONST_INVERSE_TRANSPOSED
	};

	// Modes 2 to 5 give the identity (flag set). Modes 0 and 1 have nothing to
	// copy from; the elements are zeroed rather than left undefined.
	explicit CMatrix4(eConstructor constructor = EM4CONST_IDENTITY);

	// From another matrix by mode (mode 1, the default, is the plain copy).
	CMatrix4(const CMatrix4<T>& other, eConstructor constructor = EM4CONST_COPY);

	// Identity with the uniform scale s on the diagonal's first three elements.
	explicit CMatrix4(T s);

	// Rotation matrix of a quaternion (defined in quaternion.h).
	explicit CMatrix4(const quaternion& q);

	CMatrix4<T>& operator=(const CMatrix4<T>& other)
	{
		if (this != &other) {
			std::memcpy(M, other.M, sizeof(M));
			definitelyIdentityMatrix = other.definitelyIdentityMatrix;
		}
		return *this;
	}

	// Writable element access clears the identity flag.
	T& operator[](u32 index)
	{
		definitelyIdentityMatrix = false;
		return M[index];
	}
	const T& operator[](u32 index) const { return M[index]; }

	// Reads M[row * 4 + col].
	T& operator()(s32 row, s32 col)
	{
		definitelyIdentityMatrix = false;
		return M[row * 4 + col];
	}
	const T& operator()(s32 row, s32 col) const { return M[row * 4 + col]; }

	const T* pointer() const { return M; }
	T* pointer()
	{
		definitelyIdentityMatrix = false;
		return M;
	}

	bool operator==(const CMatrix4<T>& other) const
	{
		if (definitelyIdentityMatrix && other.definitelyIdentityMatrix)
			return true;
		for (u32 i = 0; i < 16; ++i)
			if (M[i] != other.M[i])
				return false;
		return true;
	}
	bool operator!=(const CMatrix4<T>& other) const { return !(*this == other); }

	CMatrix4<T>& makeIdentity()
	{
		std::memset(M, 0, sizeof(M));
		M[0] = M[5] = M[10] = M[15] = static_cast<T>(1);
		definitelyIdentityMatrix = true;
		return *this;
	}

	// True when the flag is set or the elements are exactly the identity.
	bool isIdentity() const
	{
		if (definitelyIdentityMatrix)
			return true;
		for (u32 r = 0; r < 4; ++r)
			for (u32 c = 0; c < 4; ++c)
				if (M[c * 4 + r] != (r == c ? static_cast<T>(1) : static_cast<T>(0)))
					return false;
		return true;
	}

	bool getDefinitelyIdentityMatrix() const { return definitelyIdentityMatrix; }
	void setDefinitelyIdentityMatrix(bool isDefinitelyIdentity) { definitelyIdentityMatrix = isDefinitelyIdentity; }
	void resetIdentityFlag() { definitelyIdentityMatrix = false; }
	void setIdentityFlag() { definitelyIdentityMatrix = true; }

	CMatrix4<T>& setTranslation(const vector3d<T>& v)
	{
		M[12] = v.X;
		M[13] = v.Y;
		M[14] = v.Z;
		definitelyIdentityMatrix = false;
		return *this;
	}
	vector3d<T> getTranslation() const { return vector3d<T>(M[12], M[13], M[14]); }

	CMatrix4<T>& setScale(const vector3d<T>& v)
	{
		M[0] = v.X;
		M[5] = v.Y;
		M[10] = v.Z;
		definitelyIdentityMatrix = false;
		return *this;
	}
	CMatrix4<T>& setScale(T s) { return setScale(vector3d<T>(s, s, s)); }

	vector3d<T> getAxisX() const { return vector3d<T>(M[0], M[1], M[2]); }
	vector3d<T> getAxisY() const { return vector3d<T>(M[4], M[5], M[6]); }
	vector3d<T> getAxisZ() const { return vector3d<T>(M[8], M[9], M[10]); }

	// Writes the rotation block from angles in radians (X, then Y, then Z axis).
	CMatrix4<T>& setRotationRadians(const vector3d<T>& rotation)
	{
		const f64 cr = std::cos(static_cast<f64>(rotation.X));
		const f64 sr = std::sin(static_cast<f64>(rotation.X));
		const f64 cp = std::cos(static_cast<f64>(rotation.Y));
		const f64 sp = std::sin(static_cast<f64>(rotation.Y));
		const f64 cy = std::cos(static_cast<f64>(rotation.Z));
		const f64 sy = std::sin(static_cast<f64>(rotation.Z));

		M[0] = static_cast<T>(cp * cy);
		M[1] = static_cast<T>(cp * sy);
		M[2] = static_cast<T>(-sp);

		const f64 srsp = sr * sp;
		const f64 crsp = cr * sp;
		M[4] = static_cast<T>(srsp * cy - cr * sy);
		M[5] = static_cast<T>(srsp * sy + cr * cy);
		M[6] = static_cast<T>(sr * cp);

		M[8] = static_cast<T>(crsp * cy + sr * sy);
		M[9] = static_cast<T>(crsp * sy - sr * cy);
		M[10] = static_cast<T>(cr * cp);
		definitelyIdentityMatrix = false;
		return *this;
	}

	CMatrix4<T>& setRotationDegrees(const vector3d<T>& rotation)
	{
		return setRotationRadians(rotation * static_cast<T>(DEGTORAD64));
	}

	void transformVect(vector3d<T>& v) const
	{
		if (definitelyIdentityMatrix)
			return;
		const T x = v.X, y = v.Y, z = v.Z;
		v.X = M[0] * x + M[4] * y + M[8] * z + M[12];
		v.Y = M[1] * x + M[5] * y + M[9] * z + M[13];
		v.Z = M[2] * x + M[6] * y + M[10] * z + M[14];
	}
	void transformVect(vector3d<T>& out, const vector3d<T>& in) const
	{
		out = in;
		transformVect(out);
	}

	void rotateVect(vector3d<T>& v) const
	{
		if (definitelyIdentityMatrix)
			return;
		const T x = v.X, y = v.Y, z = v.Z;
		v.X = M[0] * x + M[4] * y + M[8] * z;
		v.Y = M[1] * x + M[5] * y + M[9] * z;
		v.Z = M[2] * x + M[6] * y + M[10] * z;
	}
	void rotateVect(vector3d<T>& out, const vector3d<T>& in) const
	{
		out = in;
		rotateVect(out);
	}

	// Transform by the transpose of the rotation block (the inverse rotation
	// of an orthonormal matrix).
	void inverseRotateVect(vector3d<T>& v) const
	{
		if (definitelyIdentityMatrix)
			return;
		const T x = v.X, y = v.Y, z = v.Z;
		v.X = M[0] * x + M[1] * y + M[2] * z;
		v.Y = M[4] * x + M[5] * y + M[6] * z;
		v.Z = M[8] * x + M[9] * y + M[10] * z;
	}

	// Product this * o: o applies first to a column vector.
	CMatrix4<T> operator*(const CMatrix4<T>& o) const
	{
		if (definitelyIdentityMatrix)
			return o;
		if (o.definitelyIdentityMatrix)
			return *this;
		CMatrix4<T> r(EM4CONST_NOTHING);
		multiplyInto(r.M, M, o.M);
		r.definitelyIdentityMatrix = false;
		return r;
	}
	CMatrix4<T>& operator*=(const CMatrix4<T>& o) { return *this = *this * o; }

	// Writes the inverse to out; false (out untouched) when the determinant's
	// magnitude is at most 1e-6. A determinant that is not a number passes:
	// its inverse is not a number either.
	bool getInverse(CMatrix4<T>& out) const
	{
		if (definitelyIdentityMatrix) {
			out = *this;
			return true;
		}
		const CMatrix4<T>& m = *this;
		// 2x2 sub-determinants of the upper and lower row pairs.
		const f64 a0 = f64(m.M[0]) * m.M[5] - f64(m.M[1]) * m.M[4];
		const f64 a1 = f64(m.M[0]) * m.M[6] - f64(m.M[2]) * m.M[4];
		const f64 a2 = f64(m.M[0]) * m.M[7] - f64(m.M[3]) * m.M[4];
		const f64 a3 = f64(m.M[1]) * m.M[6] - f64(m.M[2]) * m.M[5];
		const f64 a4 = f64(m.M[1]) * m.M[7] - f64(m.M[3]) * m.M[5];
		const f64 a5 = f64(m.M[2]) * m.M[7] - f64(m.M[3]) * m.M[6];
		const f64 b0 = f64(m.M[8]) * m.M[13] - f64(m.M[9]) * m.M[12];
		const f64 b1 = f64(m.M[8]) * m.M[14] - f64(m.M[10]) * m.M[12];
		const f64 b2 = f64(m.M[8]) * m.M[15] - f64(m.M[11]) * m.M[12];
		const f64 b3 = f64(m.M[9]) * m.M[14] - f64(m.M[10]) * m.M[13];
		const f64 b4 = f64(m.M[9]) * m.M[15] - f64(m.M[11]) * m.M[13];
		const f64 b5 = f64(m.M[10]) * m.M[15] - f64(m.M[11]) * m.M[14];

		const f64 det = a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0;
		if (std::fabs(det) <= 1e-6)
			return false;
		const f64 inv = 1.0 / det;

		T r[16];
		r[0] = static_cast<T>((+f64(m.M[5]) * b5 - f64(m.M[6]) * b4 + f64(m.M[7]) * b3) * inv);
		r[4] = static_cast<T>((-f64(m.M[4]) * b5 + f64(m.M[6]) * b2 - f64(m.M[7]) * b1) * inv);
		r[8] = static_cast<T>((+f64(m.M[4]) * b4 - f64(m.M[5]) * b2 + f64(m.M[7]) * b0) * inv);
		r[12] = static_cast<T>((-f64(m.M[4]) * b3 + f64(m.M[5]) * b1 - f64(m.M[6]) * b0) * inv);
		r[1] = static_cast<T>((-f64(m.M[1]) * b5 + f64(m.M[2]) * b4 - f64(m.M[3]) * b3) * inv);
		r[5] = static_cast<T>((+f64(m.M[0]) * b5 - f64(m.M[2]) * b2 + f64(m.M[3]) * b1) * inv);
		r[9] = static_cast<T>((-f64(m.M[0]) * b4 + f64(m.M[1]) * b2 - f64(m.M[3]) * b0) * inv);
		r[13] = static_cast<T>((+f64(m.M[0]) * b3 - f64(m.M[1]) * b1 + f64(m.M[2]) * b0) * inv);
		r[2] = static_cast<T>((+f64(m.M[13]) * a5 - f64(m.M[14]) * a4 + f64(m.M[15]) * a3) * inv);
		r[6] = static_cast<T>((-f64(m.M[12]) * a5 + f64(m.M[14]) * a2 - f64(m.M[15]) * a1) * inv);
		r[10] = static_cast<T>((+f64(m.M[12]) * a4 - f64(m.M[13]) * a2 + f64(m.M[15]) * a0) * inv);
		r[14] = static_cast<T>((-f64(m.M[12]) * a3 + f64(m.M[13]) * a1 - f64(m.M[14]) * a0) * inv);
		r[3] = static_cast<T>((-f64(m.M[9]) * a5 + f64(m.M[10]) * a4 - f64(m.M[11]) * a3) * inv);
		r[7] = static_cast<T>((+f64(m.M[8]) * a5 - f64(m.M[10]) * a2 + f64(m.M[11]) * a1) * inv);
		r[11] = static_cast<T>((-f64(m.M[8]) * a4 + f64(m.M[9]) * a2 - f64(m.M[11]) * a0) * inv);
		r[15] = static_cast<T>((+f64(m.M[8]) * a3 - f64(m.M[9]) * a1 + f64(m.M[10]) * a0) * inv);

		std::memcpy(out.M, r, sizeof(r));
		out.definitelyIdentityMatrix = false;
		return true;
	}

	// Inverts in place; false (unchanged) when singular.
	bool makeInverse()
	{
		CMatrix4<T> tmp(EM4CONST_NOTHING);
		if (getInverse(tmp)) {
			*this = tmp;
			return true;
		}
		return false;
	}

	CMatrix4<T> getTransposed() const
	{
		CMatrix4<T> t(EM4CONST_NOTHING);
		for (u32 c = 0; c < 4; ++c)
			for (u32 r = 0; r < 4; ++r)
				t.M[c * 4 + r] = M[r * 4 + c];
		t.definitelyIdentityMatrix = definitelyIdentityMatrix;
		return t;
	}

	// R = A * B with R[c*4+r] = sum over k of A[k*4+r] * B[c*4+k] (all 16 elements).
	static void multiplyInto(T* R, const T* A, const T* B)
	{
		for (u32 c = 0; c < 4; ++c)
			for (u32 r = 0; r < 4; ++r)
				R[c * 4 + r] = A[r] * B[c * 4] + A[4 + r] * B[c * 4 + 1] + A[8 + r] * B[c * 4 + 2] +
				               A[12 + r] * B[c * 4 + 3];
	}

	T M[16];
	bool definitelyIdentityMatrix;
};

template <class T>
inline CMatrix4<T>::CMatrix4(eConstructor constructor) : definitelyIdentityMatrix(false)
{
	switch (constructor) {
	case EM4CONST_NOTHING:
	case EM4CONST_COPY:
		std::memset(M, 0, sizeof(M));
		break;
	case EM4CONST_IDENTITY:
	case EM4CONST_TRANSPOSED:
	case EM4CONST_INVERSE:
	case EM4CONST_INVERSE_TRANSPOSED:
		makeIdentity();
		break;
	default:
		std::memset(M, 0, sizeof(M));
		break;
	}
}

template <class T>
inline CMatrix4<T>::CMatrix4(const CMatrix4<T>& other, eConstructor constructor) : definitelyIdentityMatrix(false)
{
	switch (constructor) {
	case EM4CONST_IDENTITY:
		makeIdentity();
		break;
	case EM4CONST_COPY:
		std::memcpy(M, other.M, sizeof(M));
		definitelyIdentityMatrix = other.definitelyIdentityMatrix;
		break;
	case EM4CONST_TRANSPOSED:
		*this = other.getTransposed();
		break;
	case EM4CONST_INVERSE:
	case EM4CONST_INVERSE_TRANSPOSED:
		if (other.definitelyIdentityMatrix) {
			*this = other;
		} else if (!other.getInverse(*this)) {
			std::memset(M, 0, sizeof(M));
			definitelyIdentityMatrix = false;
		}
		if (constructor == EM4CONST_INVERSE_TRANSPOSED)
			*this = getTransposed();
		break;
	case EM4CONST_NOTHING:
	default:
		// Nothing to take from the source: zeroed rather than undefined.
		std::memset(M, 0, sizeof(M));
		break;
	}
}

template <class T>
inline CMatrix4<T>::CMatrix4(T s) : definitelyIdentityMatrix(false)
{
	std::memset(M, 0, sizeof(M));
	M[0] = M[5] = M[10] = s;
	M[15] = static_cast<T>(1);
}

// 2D texture matrix: rotation by an angle in radians about a centre, then
// scale and translation; (u, v) maps like the point (u, v, 1).
inline CMatrix4<f32> buildTextureTransform(f32 rotateRad, const vector2df& rotatecenter, const vector2df& translate,
                                           const vector2df& scale)
{
	const f32 c = std::cos(rotateRad);
	const f32 s = std::sin(rotateRad);
	CMatrix4<f32> m(CMatrix4<f32>::EM4CONST_NOTHING);
	std::memset(m.M, 0, sizeof(m.M));
	m.M[0] = c * scale.X;
	m.M[1] = s * scale.Y;
	m.M[4] = -s * scale.X;
	m.M[5] = c * scale.Y;
	m.M[8] = (rotatecenter.X - c * rotatecenter.X + s * rotatecenter.Y) * scale.X + translate.X;
	m.M[9] = (rotatecenter.Y - s * rotatecenter.X - c * rotatecenter.Y) * scale.Y + translate.Y;
	m.M[10] = 1.f;
	m.M[15] = 1.f;
	m.definitelyIdentityMatrix = false;
	return m;
}

// Perspective projection (left-handed, depth 0..1).
inline CMatrix4<f32> buildProjectionMatrixPerspectiveFov(f32 fieldOfViewRadians, f32 aspectRatio, f32 zNear, f32 zFar)
{
	const f64 h = 1.0 / std::tan(static_cast<f64>(fieldOfViewRadians) * 0.5);
	const f64 w = h / static_cast<f64>(aspectRatio);
	CMatrix4<f32> m(CMatrix4<f32>::EM4CONST_NOTHING);
	m.M[0] = static_cast<f32>(w);
	m.M[5] = static_cast<f32>(h);
	m.M[10] = zFar / (zFar - zNear);
	m.M[11] = 1.0f;
	m.M[14] = (-zNear) * zFar / (zFar - zNear);
	m.definitelyIdentityMatrix = false;
	return m;
}

// Perspective projection with the far plane at infinity.
inline CMatrix4<f32> buildProjectionMatrixPerspectiveFovInfinity(f32 fieldOfViewRadians, f32 aspectRatio, f32 zNear)
{
	const f64 h = 1.0 / std::tan(static_cast<f64>(fieldOfViewRadians) * 0.5);
	const f64 w = h / static_cast<f64>(aspectRatio);
	CMatrix4<f32> m(CMatrix4<f32>::EM4CONST_NOTHING);
	m.M[0] = static_cast<f32>(w);
	m.M[5] = static_cast<f32>(h);
	m.M[10] = 1.0f;
	m.M[11] = 1.0f;
	m.M[14] = -zNear;
	m.definitelyIdentityMatrix = false;
	return m;
}

// Orthographic projection of a view volume centred on the axis.
inline CMatrix4<f32> buildProjectionMatrixOrtho(f32 widthOfViewVolume, f32 heightOfViewVolume, f32 zNear, f32 zFar)
{
	CMatrix4<f32> m(CMatrix4<f32>::EM4CONST_NOTHING);
	m.M[0] = 2.0f / widthOfViewVolume;
	m.M[5] = 2.0f / heightOfViewVolume;
	m.M[10] = 1.0f / (zFar - zNear);
	m.M[14] = zNear / (zNear - zFar);
	m.M[15] = 1.0f;
	m.definitelyIdentityMatrix = false;
	return m;
}

// View matrix of a camera at position looking at target.
inline CMatrix4<f32> buildCameraLookAtMatrix(const vector3d<f32>& position, const vector3d<f32>& target,
                                             const vector3d<f32>& upVector)
{
	vector3d<f32> z = target - position;
	z.normalize();
	vector3d<f32> x = z.crossProduct(upVector);
	x.normalize();
	const vector3d<f32> y = x.crossProduct(z);

	CMatrix4<f32> m(CMatrix4<f32>::EM4CONST_NOTHING);
	m.M[0] = x.X;
	m.M[1] = y.X;
	m.M[2] = z.X;
	m.M[3] = 0.0f;
	m.M[4] = x.Y;
	m.M[5] = y.Y;
	m.M[6] = z.Y;
	m.M[7] = 0.0f;
	m.M[8] = x.Z;
	m.M[9] = y.Z;
	m.M[10] = z.Z;
	m.M[11] = 0.0f;
	m.M[12] = -x.dotProduct(position);
	m.M[13] = -y.dotProduct(position);
	m.M[14] = -z.dotProduct(position);
	m.M[15] = 1.0f;
	m.definitelyIdentityMatrix = false;
	return m;
}

typedef CMatrix4<f32> matrix4;

} // namespace core
} // namespace zorvex
