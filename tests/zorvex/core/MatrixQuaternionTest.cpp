// 4x4 matrices and quaternions.
#include <gtest/gtest.h>

#include <cmath>

#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/quaternion.h"

using namespace zorvex;
using namespace zorvex::core;

namespace {

// Fills elements in index order, so each group of four is one column and elements 12 to 14 hold
// the translation. Pass exactly 16 values: the count is not checked, and a seventeenth would be
// written past the end.
matrix4 fromElements(std::initializer_list<f32> values)
{
	matrix4 m(matrix4::EM4CONST_NOTHING);
	u32 i = 0;
	for (f32 v : values)
		m[i++] = v;
	return m;
}

// The tolerance is absolute and applies to each element. The identity flag is not compared.
void expectNear(const matrix4& a, const matrix4& b, f32 tol = 1e-5f)
{
	for (u32 i = 0; i < 16; ++i)
		EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

// Exact comparison, for results that must be copied rather than computed. The const references
// matter: reading through the writable operator[] would clear the identity flag of the matrix
// being checked.
bool sameElements(const matrix4& a, const matrix4& b)
{
	for (u32 i = 0; i < 16; ++i)
		if (a[i] != b[i])
			return false;
	return true;
}

// Affine: elements 3, 7 and 11 are 0 and element 15 is 1.
const matrix4 kGeneral = fromElements({2, 0.5f, -1, 0, 1, 3, 0.25f, 0, -0.5f, 1, 4, 0, 7, -3, 2, 1});
// Non-zero elements 3 and 11, and 2 in element 15, make the bottom row count in products and
// inverses.
const matrix4 kProjective = fromElements({1, 2, 0, 0.5f, 0, 1, 3, 0, 4, 0, 1, 0.25f, 1, 1, 1, 2});

TEST(Matrix4, ConstructionModes)
{
	struct Case { matrix4::eConstructor mode; bool identity; };
	const Case cases[] = {
		{matrix4::EM4CONST_IDENTITY, true},
		{matrix4::EM4CONST_TRANSPOSED, true},
		{matrix4::EM4CONST_INVERSE, true},
		{matrix4::EM4CONST_INVERSE_TRANSPOSED, true},
	};
	for (const Case& c : cases) {
		const matrix4 m(c.mode);
		EXPECT_TRUE(m.getDefinitelyIdentityMatrix());
		EXPECT_TRUE(sameElements(m, fromElements({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})));
	}
	// Only the flag is checked for these two modes, not the elements.
	EXPECT_FALSE(matrix4(matrix4::EM4CONST_NOTHING).getDefinitelyIdentityMatrix());
	EXPECT_FALSE(matrix4(matrix4::EM4CONST_COPY).getDefinitelyIdentityMatrix());

	// The scale goes on the diagonal, but element 15 stays 1.
	const matrix4 scaled(2.5f);
	EXPECT_FALSE(scaled.getDefinitelyIdentityMatrix());
	EXPECT_EQ(scaled[0], 2.5f);
	EXPECT_EQ(scaled[10], 2.5f);
	EXPECT_EQ(scaled[15], 1.f);

	const matrix4 copy(kGeneral);
	EXPECT_TRUE(sameElements(copy, kGeneral));
	const matrix4 t(kGeneral, matrix4::EM4CONST_TRANSPOSED);
	for (u32 c = 0; c < 4; ++c)
		for (u32 r = 0; r < 4; ++r)
			EXPECT_EQ(t[c * 4 + r], kGeneral[r * 4 + c]);
	matrix4 inv(matrix4::EM4CONST_NOTHING);
	ASSERT_TRUE(kGeneral.getInverse(inv));
	expectNear(matrix4(kGeneral, matrix4::EM4CONST_INVERSE), inv);
	expectNear(matrix4(kGeneral, matrix4::EM4CONST_INVERSE_TRANSPOSED), inv.getTransposed());
}

TEST(Matrix4, WritableAccessClearsIdentityFlag)
{
	matrix4 m;
	ASSERT_TRUE(m.getDefinitelyIdentityMatrix());
	// The writable operator[] hands out a reference and cannot know what will be stored, so it
	// drops the flag even here. isIdentity looks at the values and still says yes.
	m[0] = 1.f; // same value, still the identity
	EXPECT_FALSE(m.getDefinitelyIdentityMatrix());
	EXPECT_TRUE(m.isIdentity());

	matrix4 n;
	n.setTranslation(vector3df(1, 2, 3));
	EXPECT_FALSE(n.getDefinitelyIdentityMatrix());
	EXPECT_EQ(n.getTranslation(), vector3df(1, 2, 3));
	n.makeIdentity();
	EXPECT_TRUE(n.getDefinitelyIdentityMatrix());
	EXPECT_EQ(n(3, 0), 0.f);
}

TEST(Matrix4, ProductWithFlaggedOperandReturnsOtherExactly)
{
	const matrix4 id;
	// A flagged operand lets the product return the other one unchanged, so exact equality is
	// expected, and the result carries the other operand's flag.
	const matrix4 a = id * kGeneral;
	EXPECT_TRUE(sameElements(a, kGeneral));
	EXPECT_FALSE(a.getDefinitelyIdentityMatrix());
	const matrix4 b = kGeneral * id;
	EXPECT_TRUE(sameElements(b, kGeneral));
	EXPECT_TRUE((id * id).getDefinitelyIdentityMatrix());

	// An identity that is not flagged goes through the full product.
	matrix4 unflagged;
	unflagged.resetIdentityFlag();
	// The values are still those of an identity, but a computed product is not flagged.
	EXPECT_FALSE((unflagged * unflagged).getDefinitelyIdentityMatrix());
}

TEST(Matrix4, ProductAppliesRightOperandFirst)
{
	matrix4 translate;
	translate.setTranslation(vector3df(10, 0, 0));
	matrix4 rotate;
	rotate.setRotationRadians(vector3df(0, 0, PI / 2)); // X axis -> Y axis
	vector3df p(1, 0, 0);
	(translate * rotate).transformVect(p);
	EXPECT_TRUE(p.equals(vector3df(10, 1, 0))) << p.X << " " << p.Y << " " << p.Z;

	// Full product including the bottom row, against a plain triple loop.
	const matrix4 r = kGeneral * kProjective;
	for (u32 c = 0; c < 4; ++c)
		for (u32 row = 0; row < 4; ++row) {
			f32 sum = 0.f;
			for (u32 k = 0; k < 4; ++k)
				sum += kGeneral[k * 4 + row] * kProjective[c * 4 + k];
			EXPECT_FLOAT_EQ(r[c * 4 + row], sum);
		}
}

TEST(Matrix4, TransformAndRotateVectors)
{
	matrix4 m;
	m.setRotationRadians(vector3df(0, 0, PI / 2));
	// Setting the translation after the rotation keeps the rotation block, so both take part
	// below.
	m.setTranslation(vector3df(1, 2, 3));
	vector3df p(1, 0, 0);
	// (1, 0, 0) turns to (0, 1, 0), and adding (1, 2, 3) gives (1, 3, 3). rotateVect below leaves
	// the translation out.
	m.transformVect(p);
	EXPECT_TRUE(p.equals(vector3df(1, 3, 3)));
	vector3df d(1, 0, 0);
	m.rotateVect(d);
	EXPECT_TRUE(d.equals(vector3df(0, 1, 0)));
	EXPECT_TRUE(m.getAxisZ().equals(vector3df(0, 0, 1)));

	// Rotation about X takes Y to Z; about Y takes Z to X.
	matrix4 rx;
	rx.setRotationRadians(vector3df(PI / 2, 0, 0));
	vector3df y(0, 1, 0);
	rx.rotateVect(y);
	EXPECT_TRUE(y.equals(vector3df(0, 0, 1)));
	matrix4 ry;
	ry.setRotationRadians(vector3df(0, PI / 2, 0));
	vector3df z(0, 0, 1);
	ry.rotateVect(z);
	EXPECT_TRUE(z.equals(vector3df(1, 0, 0)));
	// Elements outside the rotation block are left alone.
	EXPECT_EQ(m[12], 1.f);
	EXPECT_EQ(m[15], 1.f);
}

TEST(Matrix4, InverseOfRegularMatrices)
{
	for (const matrix4& m : {kGeneral, kProjective}) {
		matrix4 inv(matrix4::EM4CONST_NOTHING);
		ASSERT_TRUE(m.getInverse(inv));
		EXPECT_FALSE(inv.getDefinitelyIdentityMatrix());
		matrix4 product = m * inv;
		product.setDefinitelyIdentityMatrix(false);
		// Rounding keeps the product from being exact, hence the tolerance.
		expectNear(product, matrix4());
	}
	// A flagged identity is copied, flag included.
	matrix4 out(2.f);
	ASSERT_TRUE(matrix4().getInverse(out));
	EXPECT_TRUE(out.getDefinitelyIdentityMatrix());
}

TEST(Matrix4, InverseWithTinyDeterminantFails)
{
	struct Case { f32 scale; bool invertible; };
	// Diagonal (s, 1, 1, 1): determinant s.
	const Case cases[] = {{1e-7f, false}, {1e-6f, false}, {0.f, false}, {-1e-7f, false}, {1e-5f, true}};
	for (const Case& c : cases) {
		matrix4 m;
		m[0] = c.scale;
		// Starts as a scale by 3, so that any write by a failed inversion would show.
		matrix4 out(3.f);
		const matrix4 before = out;
		EXPECT_EQ(m.getInverse(out), c.invertible) << c.scale;
		if (!c.invertible) {
			EXPECT_TRUE(sameElements(out, before));
			// A constructor cannot return false, so here a failed inversion shows as an all-zero
			// matrix without the flag.
			const matrix4 viaMode(m, matrix4::EM4CONST_INVERSE);
			EXPECT_TRUE(sameElements(viaMode, fromElements({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
			EXPECT_FALSE(viaMode.getDefinitelyIdentityMatrix());
		}
	}
	// A determinant that is not a number is not caught: its inverse is
	// written, not a number throughout.
	matrix4 nan;
	// Ordered comparisons with NaN are false, so a test for a small determinant does not stop it.
	nan[5] = NAN;
	matrix4 out;
	EXPECT_TRUE(nan.getInverse(out));
	EXPECT_TRUE(std::isnan(out[0]));
	EXPECT_FALSE(out.getDefinitelyIdentityMatrix());
}

TEST(Matrix4, TextureTransform)
{
	const matrix4 t = buildTextureTransform(0.f, vector2df(0.5f, 0.5f), vector2df(0, 0), vector2df(1, 1));
	// No turn, no shift and unit scale give identity values, yet the flag stays clear.
	EXPECT_FALSE(t.getDefinitelyIdentityMatrix());
	EXPECT_TRUE(t.isIdentity());

	// Quarter turn about the centre, then a shift: (u, v, 1) maps like a point.
	const matrix4 r = buildTextureTransform(PI / 2, vector2df(0.5f, 0.5f), vector2df(0.1f, 0), vector2df(1, 1));
	// From the centre, (1, 0.5) lies at (0.5, 0). The quarter turn takes that to (0, 0.5), which
	// is (0.5, 1) from the origin, and the shift makes it (0.6, 1). The third component must be 1,
	// because rotateVect uses only the 3x3 block and the shift is stored in its third column.
	vector3df uv(1, 0.5f, 1);
	r.rotateVect(uv);
	EXPECT_NEAR(uv.X, 0.5f + 0.1f, 1e-5f);
	EXPECT_NEAR(uv.Y, 1.0f, 1e-5f);
}

TEST(Quaternion, ProductMatchesRotationComposition)
{
	quaternion a, b;
	a.fromAngleAxis(0.7f, vector3df(0, 0, 1));
	b.fromAngleAxis(-1.1f, vector3df(1, 0, 0));
	const matrix4 ma = a.getMatrix(), mb = b.getMatrix();
	// getMatrix gives the transposed rotation, so a * b maps to mb . ma order.
	const matrix4 expected = ma * mb;
	expectNear((a * b).getMatrix(), expected, 1e-5f);

	quaternion c = a;
	c *= b; // this := b * this
	// The turns are about different axes, so the order matters: c *= b is not the same as c = c *
	// b.
	EXPECT_TRUE(c.equals(b * a));
	EXPECT_EQ(quaternion() * a, a);
}

TEST(Quaternion, EulerMatrixRoundTrip)
{
	const vector3df angles(0.3f, -0.4f, 1.2f);
	quaternion q;
	q.setFromEulerAngles(angles);
	EXPECT_NEAR(q.dotProduct(q), 1.f, 1e-6f);
	matrix4 rot;
	rot.setRotationRadians(angles);
	// The quaternion's matrix is the transpose of setRotationRadians' block.
	const matrix4 qm = q.getMatrix();
	for (u32 c = 0; c < 3; ++c)
		for (u32 r = 0; r < 3; ++r)
			EXPECT_NEAR(qm[c * 4 + r], rot[r * 4 + c], 1e-5f);

	const matrix4 fromCtor(q);
	EXPECT_TRUE(sameElements(fromCtor, qm));
	quaternion back;
	back.fromMatrix(qm);
	// q and -q stand for the same rotation and fromMatrix may give either, so the sign is aligned
	// before comparing.
	if (back.W * q.W < 0)
		back *= -1.f;
	EXPECT_TRUE(back.equals(q, 1e-5f));

	// fromMatrix covers the branches with a non-positive trace.
	for (const vector3df& axis : {vector3df(1, 0, 0), vector3df(0, 1, 0), vector3df(0, 0, 1)}) {
		quaternion turn;
		// The trace of a rotation is 1 + 2cos(angle), here about -0.98. Each axis makes a
		// different diagonal element the largest.
		turn.fromAngleAxis(PI * 0.95f, axis);
		quaternion rebuilt(turn.getMatrix());
		// W is only about 0.08 this close to a half turn, so the sign is taken from the whole dot
		// product.
		if (rebuilt.dotProduct(turn) < 0)
			rebuilt *= -1.f;
		EXPECT_TRUE(rebuilt.equals(turn, 1e-5f));
	}
}

TEST(Quaternion, TurnsVectors)
{
	quaternion q;
	q.fromAngleAxis(PI / 2, vector3df(0, 0, 1));
	EXPECT_TRUE((q * vector3df(1, 0, 0)).equals(vector3df(0, 1, 0)));
	quaternion e;
	e.setFromEulerAngles(0.4f, -0.7f, 1.1f);
	const vector3df v(0.3f, -2.f, 1.5f);
	vector3df viaMatrix = v;
	// getMatrix holds the transposed rotation, so the inverse rotation of that matrix is the turn
	// that e * v makes.
	e.getMatrix().inverseRotateVect(viaMatrix);
	EXPECT_LT((e * v).getDistanceFrom(viaMatrix), 1e-5f);
	quaternion inv = e;
	inv.makeInverse();
	EXPECT_LT((inv * (e * v)).getDistanceFrom(v), 1e-5f);
}

TEST(Quaternion, NormalizeAndInverse)
{
	// The length is 5, from 3 and 4, so the parts become 0.6 and 0.8.
	quaternion q(0, 3, 0, 4);
	q.normalize();
	EXPECT_TRUE(q.equals(quaternion(0, 0.6f, 0, 0.8f)));
	quaternion inv = q;
	inv.makeInverse();
	EXPECT_TRUE((q * inv).equals(quaternion()));
	quaternion zero(0, 0, 0, 0);
	// A zero quaternion has no length to divide by and is left as it is.
	zero.normalize();
	EXPECT_EQ(zero, quaternion(0, 0, 0, 0));
}

TEST(Quaternion, SlerpEndPointsAndMiddle)
{
	quaternion q1, q2;
	q1.fromAngleAxis(0.2f, vector3df(0, 1, 0));
	q2.fromAngleAxis(1.8f, vector3df(0, 1, 0));
	quaternion r;
	EXPECT_TRUE(r.slerp(q1, q2, 0.f).equals(q1, 1e-6f));
	EXPECT_TRUE(r.slerp(q1, q2, 1.f).equals(q2, 1e-6f));
	quaternion mid;
	// Both ends turn about Y, so the midpoint of 0.2 and 1.8 is a turn of 1.0.
	mid.fromAngleAxis(1.0f, vector3df(0, 1, 0));
	EXPECT_TRUE(r.slerp(q1, q2, 0.5f).equals(mid, 1e-5f));

	// Opposite signs take the shorter arc: the result matches -q1 at t = 0.
	const quaternion negated = q1 * -1.f;
	// The dot product of -q1 and q2 is about -0.7. Being negative, it makes slerp flip the first
	// input, which gives q1 back.
	EXPECT_TRUE(r.slerp(negated, q2, 0.f).equals(q1, 1e-6f));

	// Equal inputs take the linear branch and stay unit length.
	r.slerp(q2, q2, 0.3f);
	EXPECT_NEAR(r.dotProduct(r), 1.f, 1e-6f);
	EXPECT_TRUE(r.equals(q2, 1e-6f));
}

} // namespace

TEST(Quaternion, RotationFromToTakesTheShortestArc)
{
	struct Case {
		vector3df from, to;
	};
	// Covers vectors that are not unit length, exact opposites, parallel vectors and a pair just
	// short of opposite.
	const Case cases[] = {
		{{1, 0, 0}, {0, 1, 0}},         {{0, 0, 3}, {0, 2, 2}},     {{0.3f, -2.f, 1.5f}, {-1, 0.5f, 4}},
		{{1, 0, 0}, {-1, 0, 0}},        {{0, 0, 1}, {0, 0, -1}},    {{0.2f, 0.3f, -0.9f}, {-0.2f, -0.3f, 0.9f}},
		{{0, 1, 0}, {0, 5, 0}},         {{1, 0, 0}, {-1, 1e-4f, 0}},
	};
	for (const Case& c : cases) {
		quaternion q;
		q.rotationFromTo(c.from, c.to);
		EXPECT_NEAR(q.dotProduct(q), 1.f, 1e-5f);
		vector3df want = c.to;
		// Only directions are compared, since a rotation keeps the length of from and that may
		// differ from the length of to.
		want.normalize();
		vector3df got = q * c.from;
		got.normalize();
		EXPECT_LT(got.getDistanceFrom(want), 1e-3f) << c.from.X << "," << c.from.Y << "," << c.from.Z;
		// The shortest arc leaves the axis from x to alone: it turns about it.
		const vector3df axis = c.from.crossProduct(c.to);
		// Parallel and opposite vectors have a cross product near zero, which gives no usable
		// axis. Only the first three cases get past this check.
		if (axis.getLengthSQ() > 1e-3f) {
			// normalize changes its object in place, so it works on a copy of the const axis.
			const vector3df n = vector3df(axis).normalize();
			EXPECT_LT((q * n).getDistanceFrom(n), 1e-4f);
		}
	}
	quaternion same;
	// Starts from an arbitrary value to show that both calls below overwrite it with the identity,
	// for parallel vectors and for a zero vector, which has no direction.
	same.set(0.1f, 0.2f, 0.3f, 0.9f);
	EXPECT_EQ(same.rotationFromTo(vector3df(0, 2, 0), vector3df(0, 7, 0)), quaternion());
	EXPECT_EQ(same.rotationFromTo(vector3df(0, 0, 0), vector3df(1, 0, 0)), quaternion());
	// A half turn: angle pi, so W is 0 and the axis is perpendicular to from.
	quaternion half;
	half.rotationFromTo(vector3df(0, 0, 1), vector3df(0, 0, -1));
	EXPECT_NEAR(half.W, 0.f, 1e-6f);
	EXPECT_NEAR(half.Z, 0.f, 1e-6f);
	// As a node rotation (the transposed matrix) it maps `to` back onto `from`.
	quaternion node;
	node.rotationFromTo(vector3df(0, 1, 0), vector3df(1, 0, 0));
	vector3df x(1, 0, 0);
	node.getMatrix().rotateVect(x);
	EXPECT_LT(x.getDistanceFrom(vector3df(0, 1, 0)), 1e-5f);
}
