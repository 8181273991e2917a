// Vectors, boxes, planes, rectangles, colours and the numeric helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "zorvex/core/ValueTypes.h"

using namespace zorvex;
using namespace zorvex::core;

namespace {

TEST(NumericHelpers, RangeAndZeroTests)
{
	struct Case { f32 a, b, tol; bool inRange; };
	// Both ends of the tolerance count as inside: 2 and 3 pass with tolerance 1, while 2 and 3.5
	// are 1.5 apart and fail.
	const Case cases[] = {
		{2.f, 3.f, 1.f, true},
		{2.f, 1.f, 1.f, true},
		{2.f, 3.5f, 1.f, false},
		{2.f, 0.5f, 1.f, false},
		{0.f, 0.f, 0.f, true},
	};
	for (const Case& c : cases)
		EXPECT_EQ(isInRange(c.a, c.b, c.tol), c.inRange) << c.a << " " << c.b << " " << c.tol;

	// Negative zero passes even with a tolerance of 0, and a value equal to the tolerance still
	// counts as near zero.
	EXPECT_TRUE(isNearZero(-0.0f, 0.0f));
	EXPECT_TRUE(isNearZero(0.5f, 0.5f));
	EXPECT_FALSE(isNearZero(0.5001f, 0.5f));
	// Negative input gives 0 where a plain square root would give NaN.
	EXPECT_EQ(squareRootClamped(-4.f), 0.f);
	EXPECT_EQ(squareRootClamped(16.f), 4.f);
	EXPECT_FLOAT_EQ(reciprocal_squareroot(4.f), 0.5f);
	EXPECT_FLOAT_EQ(reciprocal(8.f), 0.125f);
	EXPECT_EQ(absf(-2.5f), 2.5f);
}

TEST(Vector3d, NormalizeTable)
{
	struct Case { vector3df in, out; };
	// The zero vector must stay zero and not turn into NaN through a division by its length. The
	// 1e-10 case shows that a very short vector is still scaled to length 1.
	const Case cases[] = {
		{{0, 0, 0}, {0, 0, 0}},
		{{3, 0, 4}, {0.6f, 0, 0.8f}},
		{{0, -5, 0}, {0, -1, 0}},
		{{1e-10f, 0, 0}, {1, 0, 0}},
	};
	for (const Case& c : cases) {
		vector3df v = c.in;
		v.normalize();
		EXPECT_TRUE(v.equals(c.out)) << v.X << " " << v.Y << " " << v.Z;
	}
	// Integer vectors normalise component-wise with truncation.
	vector3di vi(0, 0, 7);
	// An axis-aligned vector comes out exact, as 7 / 7 = 1; a fraction such as 0.6 would be cut to
	// 0.
	vi.normalize();
	EXPECT_EQ(vi, vector3di(0, 0, 1));
	vector2df v2(3, 4);
	v2.normalize();
	EXPECT_FLOAT_EQ(v2.X, 0.6f);
	EXPECT_FLOAT_EQ(v2.Y, 0.8f);
}

TEST(Vector3d, Arithmetic)
{
	const vector3df a(1, 2, 3), b(4, -5, 6);
	EXPECT_EQ(a + b, vector3df(5, -3, 9));
	EXPECT_EQ(a - b, vector3df(-3, 7, -3));
	EXPECT_EQ(a * 2.f, vector3df(2, 4, 6));
	EXPECT_EQ(2.f * a, vector3df(2, 4, 6));
	EXPECT_TRUE((a / 4.f).equals(vector3df(0.25f, 0.5f, 0.75f)));
	EXPECT_EQ(a.dotProduct(b), 4.f - 10.f + 18.f);
	// Worked out, the cross product is (27, 6, -13).
	EXPECT_EQ(a.crossProduct(b), vector3df(2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4));
	EXPECT_EQ(vector3df(1, 2, 2).getLength(), 3.f);
	// The differences are -3, 7 and -3, so the squared distance is 67.
	EXPECT_EQ(a.getDistanceFromSQ(b), 9.f + 49.f + 9.f);
	EXPECT_EQ(vector3di(7, 8, 9) / 2, vector3di(3, 4, 4));

	// Negation flips the sign bit, so 0 becomes -0.
	const vector3df n = -vector3df(0, 1, -2);
	// The sign bit is tested because -0 == 0 is true and a comparison would not show the
	// difference.
	EXPECT_TRUE(std::signbit(n.X));
	EXPECT_EQ(n.Y, -1.f);
	EXPECT_EQ(n.Z, 2.f);

	vector3df c(1, 2, 3);
	// Indexing and refZ() return references into the vector, so writing through them changes c
	// itself.
	c[1] = 9.f;
	c.refZ() = 7.f;
	EXPECT_EQ(c, vector3df(1, 9, 7));
	EXPECT_EQ(c[0], 1.f);
}

TEST(Aabbox3d, DefaultEmptyAndAccumulation)
{
	const aabbox3df def;
	EXPECT_EQ(def.MinEdge, vector3df(-1, -1, -1));
	EXPECT_EQ(def.MaxEdge, vector3df(1, 1, 1));

	aabbox3df box;
	// A default box spans -1 to 1, so it has to be emptied first or that range would be merged
	// into the result.
	box.setEmpty();
	box.addInternalPoint(vector3df(2, -3, 4));
	// The first point added to an empty box becomes both edges.
	EXPECT_EQ(box.MinEdge, vector3df(2, -3, 4));
	EXPECT_EQ(box.MaxEdge, vector3df(2, -3, 4));
	box.addInternalBox(aabbox3df(vector3df(-1, 0, 0), vector3df(0, 5, 1)));
	// Each axis takes the smaller minimum and the larger maximum on its own: X is min(2, -1) = -1
	// and Y is min(-3, 0) = -3.
	EXPECT_EQ(box.MinEdge, vector3df(-1, -3, 0));
	EXPECT_EQ(box.MaxEdge, vector3df(2, 5, 4));
	// The centre is the middle of each axis, (-1 + 2) / 2 = 0.5 for X, and the extent is the full
	// size, 2 - -1 = 3.
	EXPECT_EQ(box.getCenter(), vector3df(0.5f, 1, 2));
	EXPECT_EQ(box.getExtent(), vector3df(3, 8, 4));

	box.reset(vector3df(1, 1, 1));
	EXPECT_EQ(box.MinEdge, box.MaxEdge);
}

TEST(Aabbox3d, EdgesRunFromMinToMax)
{
	const aabbox3df box(vector3df(-1, -2, -3), vector3df(4, 5, 6));
	vector3df e[8];
	// The caller supplies room for 8 corners. The bits of the index pick the maximum edge: 1 for
	// Y, 2 for Z and 4 for X, so corner 7 has all three.
	box.getEdges(e);
	EXPECT_EQ(e[0], box.MinEdge);
	EXPECT_EQ(e[7], box.MaxEdge);
	EXPECT_EQ(e[1], vector3df(-1, 5, -3));
	EXPECT_EQ(e[2], vector3df(-1, -2, 6));
	EXPECT_EQ(e[4], vector3df(4, -2, -3));
	// Comparing all 28 pairs catches a corner that is written twice.
	for (int i = 0; i < 8; ++i)
		for (int j = i + 1; j < 8; ++j)
			EXPECT_NE(e[i], e[j]);
}

TEST(Aabbox3d, IntersectsWithBox)
{
	const aabbox3df unit(vector3df(0, 0, 0), vector3df(1, 1, 1));
	struct Case { aabbox3df other; bool hit; };
	const Case cases[] = {
		{{vector3df(1, 0, 0), vector3df(2, 1, 1)}, true},        // shares a face
		{{vector3df(1.001f, 0, 0), vector3df(2, 1, 1)}, false},
		{{vector3df(0.2f, 0.2f, 0.2f), vector3df(0.3f, 0.3f, 0.3f)}, true}, // inside
		{{vector3df(-5, -5, -5), vector3df(5, 5, 5)}, true},     // encloses
		{{vector3df(0, 0, 2), vector3df(1, 1, 3)}, false},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(unit.intersectsWithBox(c.other), c.hit);
		// The test must give the same answer with the boxes swapped, which matters most when one
		// encloses the other.
		EXPECT_EQ(c.other.intersectsWithBox(unit), c.hit);
	}
}

TEST(Aabbox3d, IntersectsWithLine)
{
	const aabbox3df box(vector3df(0, 0, 0), vector3df(1, 1, 1));
	struct Case { line3df line; bool hit; const char* what; };
	// The segment is tested, not the endless line through it, so stopping short is a miss from
	// either side. The line that misses the corner has slope 2 and is already at y = 2.5 when it
	// reaches x = 0. Segments of zero length act as points.
	const Case cases[] = {
		{{-1, 0.5f, 0.5f, -0.01f, 0.5f, 0.5f}, false, "ends just before the box"},
		{{-1, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f}, true, "ends on the face"},
		{{0.2f, 0.2f, 0.2f, 0.8f, 0.7f, 0.6f}, true, "lies inside"},
		{{-1, 0.5f, 0.5f, 2, 0.5f, 0.5f}, true, "passes through"},
		{{2, 0.5f, 0.5f, -1, 0.5f, 0.5f}, true, "passes through backwards"},
		{{2, 0.5f, 0.5f, 1.01f, 0.5f, 0.5f}, false, "backwards, stops short"},
		{{-1, -1, 0.5f, 3, 3, 0.5f}, true, "diagonal through"},
		{{-1, 0.5f, 0.5f, 0.5f, 3.5f, 0.5f}, false, "diagonal misses the corner"},
		{{0.5f, 0.5f, 2, 0.5f, 0.5f, 2}, false, "degenerate point outside"},
		{{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, true, "degenerate point inside"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(box.intersectsWithLine(c.line), c.hit) << c.what;
}

TEST(Plane3d, LineAndPlaneIntersections)
{
	// A plane holds the points where normal * p + D = 0, so D is the negated distance: -2 puts the
	// plane at y = 2.
	const plane3df ground(vector3df(0, 1, 0), -2.f); // y = 2
	vector3df out;
	// The line starts at y = 5 and points up, so the plane is reached at t = -3.
	ASSERT_TRUE(ground.getIntersectionWithLine(vector3df(1, 5, 1), vector3df(0, 1, 0), out));
	EXPECT_TRUE(out.equals(vector3df(1, 2, 1))); // behind the direction: t < 0 is allowed
	// A direction at right angles to the normal runs parallel to the plane and has no single
	// meeting point.
	EXPECT_FALSE(ground.getIntersectionWithLine(vector3df(0, 0, 0), vector3df(1, 0, 0), out));

	const plane3df px(vector3df(1, 0, 0), -3.f); // x = 3
	const plane3df pz(vector3df(0, 0, 1), 4.f);  // z = -4
	// Three planes meet in one point when their normals are independent; here each plane fixes one
	// coordinate.
	ASSERT_TRUE(ground.getIntersectionWithPlanes(px, pz, out));
	EXPECT_TRUE(out.equals(vector3df(3, 2, -4))) << out.X << " " << out.Y << " " << out.Z;

	// Normals of any length: 2y - 4 = 0, 3x - 9 = 0, z + 4 = 0.
	const plane3df g2(vector3df(0, 2, 0), -4.f), x3(vector3df(3, 0, 0), -9.f);
	ASSERT_TRUE(g2.getIntersectionWithPlanes(x3, pz, out));
	EXPECT_TRUE(out.equals(vector3df(3, 2, -4))) << out.X << " " << out.Y << " " << out.Z;

	const plane3df parallel(vector3df(0, 1, 0), 5.f);
	// Parallel planes share no line, so there is nothing for the third plane to cut.
	EXPECT_FALSE(ground.getIntersectionWithPlanes(parallel, px, out));
	const plane3df py2(vector3df(0, 1, 0), 1.f); // y = -1
	ASSERT_TRUE(px.getIntersectionWithPlanes(pz, py2, out));
	EXPECT_TRUE(out.equals(vector3df(3, -1, -4)));
	// The first two meet in a line parallel to the third.
	EXPECT_FALSE(ground.getIntersectionWithPlanes(px, plane3df(vector3df(1, 0, 0), 1.f), out));
}

TEST(Rect, CornersAndSize)
{
	const recti r(10, 20, 50, 25);
	EXPECT_EQ(r.UpperLeftCorner, position2di(10, 20));
	EXPECT_EQ(r.LowerRightCorner, position2di(50, 25));
	EXPECT_EQ(r.getWidth(), 40);
	EXPECT_EQ(r.getHeight(), 5);
	const recti flipped(5, 5, 1, 1); // corners are not reordered
	// The width is plain right minus left, 1 - 5 = -4, so callers with unordered corners see
	// negative sizes until repair().
	EXPECT_EQ(flipped.getWidth(), -4);
	EXPECT_EQ(recti(), recti(0, 0, 0, 0));

	recti fixed = flipped;
	fixed.repair();
	EXPECT_EQ(fixed, recti(1, 1, 5, 5));
	// The lower right corner belongs to the rectangle, so a point at (5, 5) is inside and one at X
	// = 6 is not.
	EXPECT_TRUE(fixed.isPointInside(position2di(5, 5)));
	EXPECT_FALSE(fixed.isPointInside(position2di(6, 5)));

	struct ClipCase { recti in, clip, out; };
	// Clipping takes the larger upper-left and the smaller lower-right values. When the two do not
	// overlap, as with left 20 and right 10, left is pulled back to 10, which leaves an empty
	// rectangle and not a negative width.
	const ClipCase clips[] = {
		{{0, 0, 10, 10}, {2, 3, 8, 20}, {2, 3, 8, 10}},
		{{20, 0, 30, 10}, {0, 0, 10, 10}, {10, 0, 10, 10}}, // right of the clip: empty at its edge
		{{0, 20, 5, 30}, {0, 0, 10, 10}, {0, 10, 5, 10}},
	};
	for (const ClipCase& c : clips) {
		recti r = c.in;
		r.clipAgainst(c.clip);
		EXPECT_EQ(r, c.out);
	}
	EXPECT_EQ(recti(1, 2, 3, 4) + position2di(10, 20), recti(11, 22, 13, 24));

	aabbox3df inverted(vector3df(1, -1, 5), vector3df(-1, 1, 2));
	// Each axis is put in order separately: X and Z are swapped here, while Y is already ordered
	// and stays as it is.
	inverted.repair();
	EXPECT_EQ(inverted, aabbox3df(vector3df(-1, -1, 2), vector3df(1, 1, 5)));
	EXPECT_EQ(triangle3df().pointC, vector3df());
}

TEST(SColor, ByteLayoutAndConversion)
{
	const video::SColor c(255, 10, 20, 30);
	unsigned char bytes[4];
	// Copying the raw bytes checks the order in memory, red, green, blue, alpha, which differs
	// from the constructor's order with alpha first.
	std::memcpy(bytes, &c, 4);
	EXPECT_EQ(bytes[0], 10);
	EXPECT_EQ(bytes[1], 20);
	EXPECT_EQ(bytes[2], 30);
	EXPECT_EQ(bytes[3], 255);
	// Read as one little-endian number, the last byte in memory is the highest: FF alpha, 1E blue,
	// 14 green, 0A red.
	EXPECT_EQ(c.color, 0xFF1E140Au);
	EXPECT_EQ(c.getAlpha(), 255u);
	EXPECT_EQ(c.getRed(), 10u);
	EXPECT_EQ(c.getGreen(), 20u);
	EXPECT_EQ(c.getBlue(), 30u);

	// Channels are taken modulo 256.
	EXPECT_EQ(video::SColor(256 + 1, 512 + 2, 3, 260), video::SColor(1, 2, 3, 4));

	const video::SColorf f(video::SColor(255, 0, 51, 255));
	EXPECT_FLOAT_EQ(f.r, 0.f);
	// Channels are divided by 255, and 51 / 255 = 0.2.
	EXPECT_FLOAT_EQ(f.g, 0.2f);
	EXPECT_FLOAT_EQ(f.b, 1.f);
	EXPECT_FLOAT_EQ(f.a, 1.f);
	// The way back through floats must restore the exact bytes.
	EXPECT_EQ(f.toSColor(), video::SColor(255, 0, 51, 255));

	const video::SColorf def;
	EXPECT_EQ(def, video::SColorf(0, 0, 0, 0));
	// Out-of-range and undefined channels wrap or go to 0 instead of misbehaving.
	EXPECT_EQ(video::SColorf(2.f, NAN, -1.f, 1.f).toSColor(), video::SColor(255, 254, 0, 1));
}

} // namespace

namespace {

TEST(Vector2d, AngleInDegrees)
{
	struct Case { vector2df v; f64 degrees; };
	// Y points down as on a screen, so (0, -1) is up and gives 90, while (1, 1) gives 315. The
	// zero vector has no direction and gives 0.
	const Case cases[] = {
		{{1, 0}, 0.0},    {{-1, 0}, 180.0}, {{0, -1}, 90.0},  {{0, 1}, 270.0}, {{0, 0}, 0.0},
		{{1, 1}, 315.0},  {{1, -1}, 45.0},  {{-1, -1}, 135.0}, {{-1, 1}, 225.0},
	};
	for (const Case& c : cases)
		EXPECT_NEAR(c.v.getAngle(), c.degrees, 1e-4) << c.v.X << ", " << c.v.Y;
}

TEST(Triangle3d, SegmentAndLineHits)
{
	const triangle3df tri(vector3df(0, 0, 0), vector3df(2, 0, 0), vector3df(0, 2, 0));
	struct Case { line3df seg; bool hit; vector3df at; const char* what; };
	// The hypotenuse is x + y = 2: (1.5, 1.5) lies beyond it, and (1, 1) lies on it and counts as
	// a hit. A segment within the plane itself has no single crossing and is a miss.
	const Case cases[] = {
		{{0.5f, 0.5f, 1, 0.5f, 0.5f, -1}, true, {0.5f, 0.5f, 0}, "crosses inside"},
		{{0.5f, 0.5f, 3, 0.5f, 0.5f, 1}, false, {}, "stops above the plane"},
		{{1.5f, 1.5f, 1, 1.5f, 1.5f, -1}, false, {}, "outside the hypotenuse"},
		{{1, 1, 1, 1, 1, -1}, true, {1, 1, 0}, "on the hypotenuse"},
		{{-1, 0.5f, 0, 3, 0.5f, 0}, false, {}, "lies in the plane"},
	};
	for (const Case& c : cases) {
		vector3df out(9, 9, 9);
		EXPECT_EQ(tri.getIntersectionWithLimitedLine(c.seg, out), c.hit) << c.what;
		// The output point is compared for hits alone, since a miss promises nothing about its
		// content.
		if (c.hit) {
			EXPECT_TRUE(out.equals(c.at)) << c.what;
		}
	}
	// The infinite line hits even where the segment stops short.
	vector3df out;
	// From z = 3 pointing upwards the plane lies behind the start, at t = -3, and the full line
	// still reaches it.
	ASSERT_TRUE(tri.getIntersectionWithLine(vector3df(0.5f, 0.5f, 3), vector3df(0, 0, 1), out));
	EXPECT_TRUE(out.equals(vector3df(0.5f, 0.5f, 0)));
	// A degenerate triangle has no plane.
	const triangle3df flat(vector3df(0, 0, 0), vector3df(1, 1, 1), vector3df(2, 2, 2));
	// The three corners lie on one line, so their cross product is zero and gives no normal.
	EXPECT_FALSE(flat.getIntersectionWithLine(vector3df(0, 0, 1), vector3df(0, 0, -1), out));
}

TEST(Aabbox3d, TransformBoxExAndEmptiness)
{
	aabbox3df box(vector3df(-1, -2, -3), vector3df(1, 2, 3));
	matrix4 m;
	m.setRotationRadians(vector3df(0, 0, PI / 2)); // X -> Y, Y -> -X
	m.setTranslation(vector3df(10, 0, 0));
	// All corners count, not just the two edges, because rotation changes which corner is
	// smallest. New X is 10 - y, so -2 to 2 becomes 8 to 12; new Y is the old X, -1 to 1.
	box.transformBoxEx(m);
	EXPECT_TRUE(box.MinEdge.equals(vector3df(8, -1, -3)));
	EXPECT_TRUE(box.MaxEdge.equals(vector3df(12, 1, 3)));

	aabbox3df same(box);
	same.transformBoxEx(matrix4()); // flagged identity: unchanged
	EXPECT_EQ(same, box);

	// Emptiness allows for float rounding: a box about 5e-7 thick still counts as empty, one 0.001
	// thick does not.
	EXPECT_TRUE(aabbox3df(vector3df(1, 1, 1), vector3df(1, 1, 1.0000005f)).isEmpty());
	EXPECT_FALSE(aabbox3df(vector3df(1, 1, 1), vector3df(1, 1, 1.001f)).isEmpty());
}

TEST(Matrix4, CameraAndProjectionBuilders)
{
	const matrix4 view = buildCameraLookAtMatrix(vector3df(0, 0, 0), vector3df(0, 0, 1), vector3df(0, 1, 0));
	EXPECT_FALSE(view.getDefinitelyIdentityMatrix());
	// The X axis matches z cross up: (0, 0, 1) x (0, 1, 0) = (-1, 0, 0).
	EXPECT_EQ(view[0], -1.f); // x = (-1, 0, 0)
	EXPECT_EQ(view[5], 1.f);  // y = (0, 1, 0)
	EXPECT_EQ(view[10], 1.f); // z = (0, 0, 1)
	EXPECT_EQ(view[15], 1.f);

	const matrix4 moved = buildCameraLookAtMatrix(vector3df(0, 0, -5), vector3df(0, 0, 0), vector3df(0, 1, 0));
	vector3df p(0, 0, 0);
	moved.transformVect(p);
	// The eye stands at z = -5 and looks at the origin, which therefore lies 5 units ahead along
	// the view's Z axis.
	EXPECT_TRUE(p.equals(vector3df(0, 0, 5)));

	const matrix4 proj = buildProjectionMatrixPerspectiveFov(PI / 2, 2.f, 1.f, 101.f);
	// A field of view of 90 degrees gives 1 / tan(45) = 1 for Y, and X is that divided by the
	// aspect ratio of 2.
	EXPECT_NEAR(proj[5], 1.f, 1e-6f);
	EXPECT_NEAR(proj[0], 0.5f, 1e-6f);
	// Depth is scaled by far / (far - near) = 101 / 100 and shifted by -near times that, so near
	// maps to 0 and far to 1.
	EXPECT_FLOAT_EQ(proj[10], 101.f / 100.f);
	// Copies the view depth into w for the perspective divide, which is why element 15 is 0.
	EXPECT_EQ(proj[11], 1.f);
	EXPECT_FLOAT_EQ(proj[14], -101.f / 100.f);
	EXPECT_EQ(proj[15], 0.f);

	const matrix4 inf = buildProjectionMatrixPerspectiveFovInfinity(PI / 2, 1.f, 0.5f);
	// As far grows without limit, far / (far - near) tends to 1 and the shift to -near, here -0.5.
	EXPECT_EQ(inf[10], 1.f);
	EXPECT_EQ(inf[14], -0.5f);

	const matrix4 ortho = buildProjectionMatrixOrtho(4.f, 2.f, 1.f, 3.f);
	// Width and height scale by 2 / 4 and 2 / 2. Depth scales by 1 / (3 - 1) = 0.5 and shifts by
	// -near * 0.5, again mapping near to 0 and far to 1.
	EXPECT_EQ(ortho[0], 0.5f);
	EXPECT_EQ(ortho[5], 1.f);
	EXPECT_EQ(ortho[10], 0.5f);
	EXPECT_EQ(ortho[14], -0.5f);
	// With 0 here and 1 in element 15, w stays 1 and depth does not change the size on screen.
	EXPECT_EQ(ortho[11], 0.f);
	EXPECT_EQ(ortho[15], 1.f);

	// inverseRotateVect undoes rotateVect for a rotation.
	matrix4 r;
	r.setRotationRadians(vector3df(0.3f, 0.2f, -0.9f));
	vector3df v(1, 2, 3);
	r.rotateVect(v);
	r.inverseRotateVect(v);
	// A small distance is allowed because the sines and cosines are rounded, so the vector does
	// not come back bit for bit.
	EXPECT_LT(v.getDistanceFrom(vector3df(1, 2, 3)), 1e-5f);
}

} // namespace
