#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "CAttributeImpl.h"
#include "TextureText.h"
#include "zorvex/io/fast_atof.h"

using namespace zorvex;
using namespace zorvex::io;

namespace {

template <class T>
struct Ref {
    T* p;
    explicit Ref(T* q) : p(q) {}
    ~Ref() { p->drop(); }
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
};

std::string str(const core::stringc& s) { return std::string(s.c_str()); }
std::wstring wstr(const core::stringw& s) { return std::wstring(s.c_str()); }

// ------------------------------------------------------------ conversions

TEST(FastFloatConversion, KeepsItsQuirks) {
    struct Case {
        const char* text;
        float value;
        int used;
    };
    const Case cases[] = {
        {"-1.5", -1.5f, 4},      {"2.5e2", 250.f, 5},    {"3e2", 3.f, 1},          {".5", 0.5f, 2},
        {"1.5e-3", 0.0015f, 6},  {"2e3", 2.f, 1},        {"1.5e+3", 1.5f, 4},      {".25", 0.25f, 3},
        {"-.5", -0.5f, 3},       {" 4.2", 0.f, 0},       {"+1", 0.f, 0},           {"1.5E3", 1.5f, 3},
        {"4294967297", 1.f, 10}, {"12abc", 12.f, 2},     {"1.0000000000000000001", 1.f, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float value = -99.f;
        const char* end = fast_atof_move(c.text, value);
        EXPECT_FLOAT_EQ(value, c.value);
        EXPECT_EQ(end - c.text, c.used);
    }
    float minus = 1.f;
    fast_atof_move("-", minus);
    EXPECT_EQ(minus, 0.f);
    EXPECT_TRUE(std::signbit(minus));
}

TEST(NumberFormatting, SixSignificantDigitsGeneralNotation) {
    EXPECT_EQ(str(formatFloat(0.5f)), "0.5");
    EXPECT_EQ(str(formatFloat(1.f)), "1");
    EXPECT_EQ(str(formatFloat(1234567.f)), "1.23457e+06");
    EXPECT_EQ(str(formatFloat(0.00001f)), "1e-05");
    EXPECT_EQ(str(formatFloat(-0.f)), "-0");
    EXPECT_EQ(str(formatInt(-42)), "-42");
}

// ---------------------------------------------------------- scalar kinds

TEST(ScalarKinds, IntParsesLikeAtoiAndSaturates) {
    Ref a(new CIntAttribute("i", 0));
    a->setString(" 42");
    EXPECT_EQ(a->getInt(), 42);
    a->setString("99999999999");
    EXPECT_EQ(a->getInt(), 2147483647);
    a->setString("x");
    EXPECT_EQ(a->getInt(), 0);
    a->setFloat(-7.9f);
    EXPECT_EQ(a->getInt(), -7);
    a->setFloat(1e20f);
    EXPECT_EQ(a->getInt(), 2147483647);
    EXPECT_EQ(wstr(a->getStringW()), L"2147483647");
    EXPECT_EQ(str(a->getString()), "2147483647");
    EXPECT_EQ(a->getType(), EAT_INT);
}

TEST(ScalarKinds, FloatUsesFastConversion) {
    Ref a(new CFloatAttribute("f", 0.f));
    a->setString(" 4.2");
    EXPECT_EQ(a->getFloat(), 0.f);
    a->setString("1.5e-3");
    EXPECT_FLOAT_EQ(a->getFloat(), 0.0015f);
    a->setString(L"2e3");
    EXPECT_FLOAT_EQ(a->getFloat(), 2.f);
    a->setFloat(1234567.f);
    EXPECT_EQ(wstr(a->getStringW()), L"1.23457e+06");
    a->setFloat(NAN);
    EXPECT_TRUE(a->getBool());
    EXPECT_EQ(a->getInt(), 0);
}

TEST(ScalarKinds, BoolTextIsExactStringTextIgnoresCase) {
    Ref b(new CBoolAttribute("b", true));
    b->setString("True");
    EXPECT_FALSE(b->getBool());
    b->setString("true");
    EXPECT_TRUE(b->getBool());
    b->setFloat(0.5f);
    EXPECT_TRUE(b->getBool());
    EXPECT_EQ(wstr(b->getStringW()), L"true");
    EXPECT_EQ(b->getInt(), 1);

    Ref s(new CStringAttribute("s", "True"));
    EXPECT_TRUE(s->getBool());
    Ref w(new CStringAttribute("w", L"TRUE"));
    EXPECT_TRUE(w->getBool());
}

TEST(StringKind, WidensSignedAndNarrowsBack) {
    Ref s(new CStringAttribute("s", "\xE9"));
    const core::stringw wide = s->getStringW();
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(static_cast<int>(wide[0]), -23);
    Ref w(new CStringAttribute("w", wide.c_str()));
    EXPECT_EQ(str(w->getString()), "\xE9");

    // Numbers through text, in the form the attribute was made with.
    w->setFloat(0.25f);
    EXPECT_EQ(wstr(w->getStringW()), L"0.25");
    EXPECT_FLOAT_EQ(w->getFloat(), 0.25f);
    s->setInt(-12);
    EXPECT_EQ(str(s->getString()), "-12");
    EXPECT_EQ(s->getInt(), -12);
    s->setString(static_cast<const char*>(nullptr));
    EXPECT_EQ(str(s->getString()), "");
}

TEST(StringKind, BinaryTextAndDecoding) {
    const unsigned char bytes[] = {0x00, 0x9f, 0xa0, 0xff};
    Ref b(new CBinaryAttribute("b", bytes, 4));
    EXPECT_EQ(str(b->getString()), "009fa0ff");
    EXPECT_EQ(b->getType(), EAT_BINARY);

    unsigned char out[8];
    std::memset(out, 0xEE, sizeof(out));
    b->getBinary(out, 8);
    const unsigned char expected8[] = {0x00, 0x9f, 0xa0, 0xff, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, expected8, 8), 0);

    std::memset(out, 0xEE, sizeof(out));
    b->getBinary(out, 2);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0x9f);
    EXPECT_EQ(out[2], 0xEE);

    b->getBinary(out, 0); // writes nothing
    EXPECT_EQ(out[2], 0xEE);

    b->setString("ABc");
    std::memset(out, 0xEE, sizeof(out));
    b->getBinary(out, 3);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0xc0);
    EXPECT_EQ(out[2], 0x00);

    b->setBinary(bytes, 0);
    EXPECT_EQ(str(b->getString()), "");

    // A wide string keeps its wide text; the bytes go to the narrow text.
    Ref w(new CStringAttribute("w", L"keep"));
    w->setBinary(bytes, 1);
    EXPECT_EQ(wstr(w->getStringW()), L"keep");
    w->getBinary(out, 1);
    EXPECT_EQ(out[0], 0x00);
}

TEST(EnumKind, LiteralsCaseInsensitiveIndexAndAppending) {
    const char* const literals[] = {"none", "box", "sphere", nullptr};
    Ref e(new CEnumAttribute("e", "BOX", literals));
    EXPECT_EQ(e->getInt(), 1);
    EXPECT_STREQ(e->getEnum(), "BOX");
    e->setString("cone");
    EXPECT_EQ(e->getInt(), -1);
    EXPECT_TRUE(e->getBool());
    e->setInt(2);
    EXPECT_EQ(str(e->getString()), "sphere");
    e->setInt(3);
    EXPECT_EQ(str(e->getString()), "");
    e->setEnum("box", literals);
    EXPECT_EQ(e->EnumLiterals.size(), 6u);
    EXPECT_EQ(wstr(e->getStringW()), L"box");

    Ref noList(new CEnumAttribute("n", "x", nullptr));
    EXPECT_EQ(noList->getInt(), -1);
}

TEST(HandleKinds, UserPointerFullWidthAndBoundedText) {
    void* value = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x123456789abcULL));
    Ref u(new CUserPointerAttribute("u", value));
    char buffer[32];
    u->getString(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "0x123456789abc");
    EXPECT_EQ(u->getInt(), 0x56789abc);
    char small[6];
    u->getString(small, sizeof(small));
    EXPECT_STREQ(small, "0x123");

    u->setString("0x1f");
    EXPECT_EQ(u->getUserPointer(), reinterpret_cast<void*>(0x1f));
    u->setString("1f");
    EXPECT_EQ(u->getUserPointer(), reinterpret_cast<void*>(0x1f));
    u->setString("0xfedcba9876543210");
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(u->getUserPointer()), 0xfedcba9876543210ULL);
    EXPECT_EQ(wstr(u->getStringW()), L"");
}

TEST(HandleKinds, LightTextIsOnlyAMarker) {
    Ref l(new CLightAttribute("l", nullptr, nullptr));
    EXPECT_EQ(str(l->getString()), "light");
    EXPECT_EQ(wstr(l->getStringW()), L"");
    EXPECT_FALSE(l->getBool());

    boost::intrusive_ptr<video::CLight> light = video::CLight::allocate();
    EXPECT_EQ(light->getReferenceCount(), 1);
    l->setLight(light);
    EXPECT_EQ(light->getReferenceCount(), 2);
    EXPECT_EQ(wstr(l->getStringW()), L"light");
    l->setString("whatever");
    EXPECT_EQ(l->getLight(), light);
    char buffer[8];
    l->getString(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "light");
    l->setLight(nullptr);
    EXPECT_EQ(light->getReferenceCount(), 1);
}

TEST(HandleKinds, TextureTextWithoutDriverOrTexture) {
    Ref t(new CTextureAttribute("t", nullptr, nullptr));
    EXPECT_EQ(str(t->getString()), "");
    EXPECT_FALSE(t->getBool());
    t->setString("textures/a.tga;a");
    EXPECT_FALSE(t->getTexture());
    char buffer[4] = {'x', 'x', 'x', 'x'};
    t->getString(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "");

    core::stringc source, name;
    splitTextureText("textures/a.tga;wheel", source, name);
    EXPECT_EQ(str(source), "textures/a.tga");
    EXPECT_EQ(str(name), "wheel");
    for (const char* inside : {"a.tga", "textures/cars/a.tga", "x..y/a.tga", "..a/b", "./a.tga"})
        EXPECT_TRUE(isResourceTreePath(inside)) << inside;
    for (const char* outside : {"/etc/passwd", "../a.tga", "textures/../../a.tga", "a\\..\\..\\b", "C:/a.tga",
                                "\\server\\a", "textures/..", ""})
        EXPECT_FALSE(isResourceTreePath(outside)) << outside;
    splitTextureText("whole.png", source, name);
    EXPECT_EQ(str(source), "whole.png");
    EXPECT_EQ(str(name), "whole.png");
}

TEST(InterfaceDefaults, UnsuppliedOperationsKeepDefaults) {
    Ref a(new CStringWArrayAttribute("a", StringWArray{L"x"}));
    a->setInt(5);
    EXPECT_EQ(a->getArray().size(), 1u);
    EXPECT_EQ(a->getInt(), 0);
    EXPECT_EQ(a->getColor(), video::SColor(255, 255, 255, 255));
    EXPECT_EQ(a->getColorf(), video::SColorf(1.f, 1.f, 1.f, 1.f));
    const core::quaternion q = a->getQuaternion();
    EXPECT_EQ(q.W, 1.f);
    EXPECT_TRUE(a->getMatrix().getDefinitelyIdentityMatrix());
    const core::aabbox3d<f32> box = a->getBBox();
    EXPECT_EQ(box.MinEdge.X, -1.f);
    EXPECT_EQ(box.MaxEdge.Z, 1.f);
    const core::plane3d<f32> plane = a->getPlane();
    EXPECT_EQ(plane.Normal.Y, 1.f);
    EXPECT_TRUE(std::signbit(plane.D));
    EXPECT_EQ(a->getLine2d().end.X, 1.f);
    EXPECT_EQ(a->getLine3di().end.Z, 1);
    EXPECT_EQ(a->getEnum(), nullptr);
    EXPECT_EQ(str(a->getString()), "");
}

// ------------------------------------------------------ number-list kinds

TEST(NumberListText, ScanningTable) {
    struct Case {
        const char* text;
        float x, y, z;
    };
    const Case cases[] = {
        {"1, 2, 3", 1, 2, 3},          {"1 2", 1, 2, 0},           {"x=1;y=-2;z=+3", 1, -2, 3},
        {".5, 1", 5, 1, 0},            {"1e-05, 2", 1, -5, 2},     {"1.23457e+06, 0, 0", 1.23457f, 6, 0},
        {"1.5e-05, 2", 0.000015f, 2, 0}, {"", 0, 0, 0},            {"1,2,3,4,5", 1, 2, 3},
        {"1-2", 1, -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Ref v(new CVector3DAttribute("v", core::vector3d<f32>(9, 9, 9)));
        v->setString(c.text);
        const core::vector3d<f32> r = v->getVector3d();
        EXPECT_FLOAT_EQ(r.X, c.x);
        EXPECT_FLOAT_EQ(r.Y, c.y);
        EXPECT_FLOAT_EQ(r.Z, c.z);
    }

    Ref v(new CVector3DAttribute("v", core::vector3d<f32>(1, 0.5f, -2)));
    EXPECT_EQ(str(v->getString()), "1, 0.5, -2");
    Ref r(new CRectAttribute("r", core::rect<s32>(0, 0, 640, 480)));
    EXPECT_EQ(str(r->getString()), "0, 0, 640, 480");
    Ref p(new CPosition2DAttribute("p", core::position2d<s32>(0, 0)));
    p->setString("1.9, -1.9");
    EXPECT_EQ(p->getPosition().X, 1);
    EXPECT_EQ(p->getPosition().Y, -1);
}

TEST(NumberListValues, ComponentsByPositionWithinCount) {
    Ref v2(new CVector2DAttribute("v", core::vector2d<f32>(0, 0)));
    v2->setVector3d(core::vector3d<f32>(1, 2, 3));
    EXPECT_EQ(str(v2->getString()), "1, 2");
    EXPECT_EQ(v2->getVector3d(), core::vector3d<f32>(1, 2, 0));

    Ref v3(new CVector3DAttribute("v", core::vector3d<f32>(0, 0, 0)));
    v3->setInt(7);
    EXPECT_EQ(str(v3->getString()), "7, 7, 7");
    EXPECT_EQ(v3->getInt(), 7);
    EXPECT_TRUE(v3->getBool());
    v3->setBool(false);
    EXPECT_FALSE(v3->getBool());

    Ref rect(new CRectAttribute("r", core::rect<s32>(1, 2, 3, 4)));
    rect->setVector2d(core::vector2d<f32>(5, 6));
    const core::rect<s32> rr = rect->getRect();
    EXPECT_EQ(rr.UpperLeftCorner.X, 5);
    EXPECT_EQ(rr.UpperLeftCorner.Y, 6);
    EXPECT_EQ(rr.LowerRightCorner.X, 0);
    EXPECT_EQ(rr.LowerRightCorner.Y, 0);

    Ref pos(new CPosition2DAttribute("p", core::position2d<s32>(3, 4)));
    const core::rect<s32> pr = pos->getRect();
    EXPECT_EQ(pr.LowerRightCorner.X, 3);
    EXPECT_EQ(pr.LowerRightCorner.Y, 4);

    Ref m(new CMatrixAttribute("m", core::CMatrix4<f32>()));
    m->setVector3d(core::vector3d<f32>(1, 2, 3));
    const core::CMatrix4<f32> mm = m->getMatrix();
    EXPECT_FALSE(mm.getDefinitelyIdentityMatrix());
    for (u32 k = 0; k < 16; ++k) EXPECT_EQ(mm[k], k < 3 ? static_cast<f32>(k + 1) : 0.f) << k;

    // Missing W, maximum corner or distance read as 0, not as the defaults.
    Ref q(new CVector3DAttribute("q", core::vector3d<f32>(1, 2, 3)));
    EXPECT_EQ(q->getQuaternion().W, 0.f);
    EXPECT_EQ(q->getBBox().MaxEdge.X, 0.f);
    EXPECT_EQ(q->getPlane().D, 0.f);
}

TEST(NumberListValues, ValueTypesThatInterfaceDefaultsWouldDrop) {
    Ref box(new CBBoxAttribute("b", core::aabbox3d<f32>()));
    box->setBBox(core::aabbox3d<f32>(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(str(box->getString()), "1, 2, 3, 4, 5, 6");
    Ref tri(new CTriangleAttribute("t", core::triangle3d<f32>()));
    tri->setTriangle(core::triangle3d<f32>(core::vector3d<f32>(1, 0, 0), core::vector3d<f32>(0, 1, 0),
                                           core::vector3d<f32>(0, 0, 1)));
    EXPECT_EQ(str(tri->getString()), "1, 0, 0, 0, 1, 0, 0, 0, 1");
    Ref v3i(new CVector3DIAttribute("v", core::vector3d<s32>(0, 0, 0)));
    v3i->setVector3di(core::vector3d<s32>(4, -5, 6));
    EXPECT_EQ(v3i->getVector3di(), core::vector3d<s32>(4, -5, 6));
    Ref v2i(new CVector2DIAttribute("v", core::vector2d<s32>(0, 0)));
    v2i->setVector2di(core::vector2d<s32>(7, 8));
    EXPECT_EQ(v2i->getVector2di(), core::vector2d<s32>(7, 8));
    Ref line(new CLine3dAttribute("l", core::line3d<f32>()));
    line->setLine3d(core::line3d<f32>(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(line->getLine3d().end.Z, 6.f);
}

TEST(NumberListValues, FloatAndIntArraysConvert) {
    Ref v(new CVector3DAttribute("v", core::vector3d<f32>(1.9f, -1.9f, 2.5f)));
    const auto ints = v->getIntArray();
    ASSERT_EQ(ints.size(), 3u);
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(ints[1], -1);
    Ref p(new CPosition2DAttribute("p", core::position2d<s32>(3, -4)));
    const auto floats = p->getFloatArray();
    ASSERT_EQ(floats.size(), 2u);
    EXPECT_EQ(floats[1], -4.f);
    p->setFloatArray({1.7f});
    EXPECT_EQ(p->getPosition(), core::position2d<s32>(1, 0));
    EXPECT_TRUE(p->isNumberList());
    EXPECT_FALSE(p->isFloat());
}

TEST(NumberListMatrices, TranslationIdentityAndQuaternion) {
    Ref v3(new CVector3DAttribute("v", core::vector3d<f32>(1, 2, 3)));
    const core::CMatrix4<f32> t = v3->getMatrix();
    EXPECT_FALSE(t.getDefinitelyIdentityMatrix());
    EXPECT_EQ(t[12], 1.f);
    EXPECT_EQ(t[13], 2.f);
    EXPECT_EQ(t[14], 3.f);
    EXPECT_EQ(t[0], 1.f);
    Ref v3i(new CVector3DIAttribute("v", core::vector3d<s32>(1, 2, 3)));
    EXPECT_TRUE(v3i->getMatrix().getDefinitelyIdentityMatrix());

    Ref q(new CQuaternionAttribute("q", core::quaternion(0, 0, 0, 1)));
    const core::CMatrix4<f32> id = q->getMatrix();
    EXPECT_FALSE(id.getDefinitelyIdentityMatrix());
    for (u32 k = 0; k < 16; ++k) EXPECT_EQ(id[k], (k % 5 == 0) ? 1.f : 0.f) << k;
    q->setQuaternion(core::quaternion(0, 0, 0.7071068f, 0.7071068f));
    const core::CMatrix4<f32> rot = q->getMatrix();
    EXPECT_NEAR(rot[1], -1.f, 1e-6);
    EXPECT_NEAR(rot[4], 1.f, 1e-6);

    Ref m(new CMatrixAttribute("m", core::CMatrix4<f32>()));
    const core::quaternion qi = m->getQuaternion();
    EXPECT_EQ(qi.X, 0.f);
    EXPECT_EQ(qi.Y, 0.f);
    EXPECT_EQ(qi.Z, 0.f);
    EXPECT_EQ(qi.W, 1.f);
    // Round trip through the other branches of the conversion.
    for (const core::quaternion& source : {core::quaternion(1, 0, 0, 0), core::quaternion(0, 1, 0, 0),
                                           core::quaternion(0, 0, 1, 0)}) {
        Ref qa(new CQuaternionAttribute("q", source));
        Ref ma(new CMatrixAttribute("m", qa->getMatrix()));
        const core::quaternion back = ma->getQuaternion();
        EXPECT_NEAR(std::fabs(back.X), source.X, 1e-6);
        EXPECT_NEAR(std::fabs(back.Y), source.Y, 1e-6);
        EXPECT_NEAR(std::fabs(back.Z), source.Z, 1e-6);
    }
}

TEST(NumberListMatrices, PlaneOfTriangle) {
    Ref t(new CTriangleAttribute("t", core::triangle3d<f32>(core::vector3d<f32>(0, 0, 0), core::vector3d<f32>(1, 0, 0),
                                                           core::vector3d<f32>(0, 0, 1))));
    const core::plane3d<f32> p = t->getPlane();
    EXPECT_EQ(p.Normal, core::vector3d<f32>(0, 1, 0));
    EXPECT_EQ(p.D, 0.f);
    EXPECT_TRUE(std::signbit(p.D));

    Ref flat(new CTriangleAttribute("t", core::triangle3d<f32>(core::vector3d<f32>(1, 1, 1), core::vector3d<f32>(1, 1, 1),
                                                              core::vector3d<f32>(1, 1, 1))));
    EXPECT_EQ(flat->getPlane().Normal, core::vector3d<f32>(0, 0, 0));
}

TEST(ColourKinds, HexTextAndIntegerLayout) {
    Ref c(new CColorAttribute("c", video::SColor(0)));
    c->setColor(video::SColorf(1.f, 0.5f, 0.f, 1.f));
    EXPECT_EQ(wstr(c->getStringW()), L"ffff7f00");
    EXPECT_EQ(str(c->getString()), "1, 0.5, 0, 1");
    c->setString("ff0000ff");
    EXPECT_EQ(c->getColorf(), video::SColorf(0.f, 0.f, 1.f, 1.f));
    c->setString(L"80FF00");
    EXPECT_EQ(c->getColor(), video::SColor(0x80, 0xff, 0x00, 0x00));
    const video::SColor red(255, 255, 0, 0);
    c->setColor(red);
    EXPECT_EQ(wstr(c->getStringW()), L"ffff0000");
    EXPECT_EQ(c->getColor(), red);

    Ref f(new CColorfAttribute("f", video::SColorf(0, 0, 0, 1)));
    const s32 packed = 0x04030201;
    f->setInt(packed);
    const video::SColorf v = f->getColorf();
    EXPECT_NEAR(v.r, 0.00784f, 1e-5);
    EXPECT_NEAR(v.g, 0.01176f, 1e-5);
    EXPECT_NEAR(v.b, 0.01569f, 1e-5);
    EXPECT_NEAR(v.a, 0.00392f, 1e-5);
    EXPECT_EQ(f->getInt(), packed);
    EXPECT_FLOAT_EQ(f->getFloat(), static_cast<float>(0x04030201u));

    f->setColor(video::SColorf(1.5f, 0.f, 0.f, 1.f));
    EXPECT_EQ(f->getColor().getRed(), 126u);
    f->setColor(video::SColorf(1e30f, NAN, -1.f, 1.f));
    f->getColor(); // wraps without overflow
}

TEST(ColourKinds, IntegerFormScalesBy255) {
    Ref rect(new CRectAttribute("r", core::rect<s32>(255, 0, 51, 255)));
    EXPECT_EQ(rect->getColor(), video::SColor(255, 255, 0, 51));
    rect->setColor(video::SColorf(1.f, 0.5f, 0.f, 1.f));
    EXPECT_EQ(str(rect->getString()), "255, 127, 0, 255");
    rect->setColor(video::SColor(1, 2, 3, 4));
    EXPECT_EQ(str(rect->getString()), "2, 3, 4, 1");
}

} // namespace
