/*
 * Checks an attribute container through its public calls: typed adds and sets, lookup by name or
 * position, conversion between kinds, groups, text forms, and the references held on lights,
 * textures and the driver. Attributes sit in creation order and a name finds the first exact
 * match, so the order of the add calls decides many expected values. Tests on the fixture get a
 * fresh container without a driver, which is dropped when the test ends. The last test builds its
 * own container over a null driver, because it follows textures and driver reference counts
 * through adding, clearing and dropping.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "zorvex/io/CAttributes.h"

using namespace zorvex;
using namespace zorvex::io;

namespace {

class AttributesTest : public testing::Test {
protected:
    CAttributes* a = new CAttributes(nullptr);
    ~AttributesTest() override { a->drop(); }
    // Copies the characters into a std::string, so comparisons are by content and do not depend on
    // how long the returned string lives.
    std::string text(const char* name) { return std::string(a->getString(name).c_str()); }
};

TEST_F(AttributesTest, NamesAreNotUniqueAndLookupTakesTheFirst) {
    a->addInt("n", 1);
    a->addInt("n", 2);
    EXPECT_EQ(a->getAttributeCount(), 2u);
    EXPECT_EQ(a->getInt("n"), 1);
    EXPECT_EQ(a->findAttribute("n"), 0);
    // Position reaches the duplicate that a name cannot: "n" holds 1 at position 0 and 2 at
    // position 1.
    EXPECT_EQ(a->getInt(1), 2);
    EXPECT_EQ(a->findAttribute("N"), -1);
    EXPECT_FALSE(a->existsAttribute("N"));
    EXPECT_EQ(a->findAttribute(nullptr), -1);
}

TEST_F(AttributesTest, DimensionsArePairsOfIntegers) {
    EXPECT_EQ(a->getDimension2d("size"), core::dimension2d<s32>(0, 0));
    a->addDimension2d("size", core::dimension2d<s32>(640, -480));
    a->addDimension2d("size", core::dimension2d<s32>(1, 2));
    EXPECT_EQ(a->getAttributeCount(), 2u);
    EXPECT_EQ(a->getDimension2d("size"), core::dimension2d<s32>(640, -480));
    // The kind is compared with a raw number, so renumbering the kinds makes this line fail even
    // if the container is unchanged.
    EXPECT_EQ(a->getAttributeType("size"), 10);
    EXPECT_EQ(a->getDimension2d("Size"), core::dimension2d<s32>(0, 0));
}

TEST_F(AttributesTest, SetThroughExistingAttributeKeepsItsKind) {
    a->addBool("flag", false);
    // The value is converted to the kind already there: 5 is stored as true, which reads back as
    // the integer 1.
    a->setInt("flag", 5);
    EXPECT_TRUE(a->getBool("flag"));
    EXPECT_EQ(a->getAttributeType("flag"), EAT_BOOL);
    EXPECT_EQ(a->getInt("flag"), 1);

    StringWArray strings{L"a", L"b"};
    a->addArray("list", strings);
    // An array has no integer form, so the set leaves both elements in place and an integer read
    // gives 0.
    a->setInt("list", 9);
    EXPECT_EQ(a->getArray("list").size(), 2u);
    EXPECT_EQ(a->getInt("list"), 0);

    // A set by name with no such attribute creates one of the family's kind.
    a->setVector3d("pos", core::vector3d<f32>(1, 2, 3));
    EXPECT_EQ(a->getAttributeType("pos"), EAT_VECTOR3D);
    EXPECT_FALSE(a->getAttributeType(a->findAttribute("pos")) == EAT_UNKNOWN);
}

TEST_F(AttributesTest, MissingValuesTable) {
    EXPECT_EQ(a->getInt("x"), 0);
    EXPECT_EQ(a->getFloat("x"), 0.f);
    EXPECT_FALSE(a->getBool("x"));
    EXPECT_EQ(a->getColor("x"), video::SColor(0));
    EXPECT_EQ(a->getColorf("x"), video::SColorf(0, 0, 0, 1));
    // The fallback for a missing quaternion is (0, 1, 0, 0), not the identity; the integer
    // attribute added below answers with W = 1 instead.
    const core::quaternion q = a->getQuaternion("x");
    EXPECT_EQ(q.X, 0.f);
    EXPECT_EQ(q.Y, 1.f);
    EXPECT_EQ(q.Z, 0.f);
    EXPECT_EQ(q.W, 0.f);
    EXPECT_TRUE(a->getMatrix("x").getDefinitelyIdentityMatrix());
    const core::aabbox3d<f32> box = a->getBBox("x");
    EXPECT_EQ(box.MinEdge, core::vector3d<f32>(0, 0, 0));
    EXPECT_EQ(box.MaxEdge, core::vector3d<f32>(0, 0, 0));
    const core::plane3d<f32> plane = a->getPlane("x");
    EXPECT_EQ(plane.Normal, core::vector3d<f32>(0, 1, 0));
    // Negative zero compares equal to zero, so signbit is used to see the sign of the distance.
    EXPECT_TRUE(std::signbit(plane.D));
    EXPECT_EQ(a->getLine2d("x").end, core::vector2d<f32>(0, 0));
    EXPECT_EQ(a->getLine3d("x").end, core::vector3d<f32>(0, 0, 0));
    EXPECT_FALSE(a->getTexture("x"));
    EXPECT_FALSE(a->getLight("x"));
    EXPECT_EQ(a->getUserPointer("x"), nullptr);
    EXPECT_EQ(a->getEnum("x"), nullptr);
    EXPECT_TRUE(a->getArray("x").empty());
    EXPECT_EQ(text("x"), "");
    EXPECT_EQ(a->getAttributeType("x"), EAT_UNKNOWN);
    EXPECT_STREQ(a->getAttributeTypeString("x"), L"unknown");

    // By position: past the end is missing too, and a set there does nothing.
    a->addInt("i", 4);
    EXPECT_EQ(a->getAttributeName(1), nullptr);
    EXPECT_EQ(a->getAttributeName(-1), nullptr);
    EXPECT_STREQ(a->getAttributeTypeString(1), L"unknown");
    EXPECT_EQ(a->getAttributeType(1), EAT_UNKNOWN);
    // Unlike a set by name, a set by position never creates: after writes to positions 1 and 3 the
    // count is still 1.
    a->setInt(1, 7);
    a->setString(3, "x");
    EXPECT_EQ(a->getAttributeCount(), 1u);
    EXPECT_STREQ(a->getAttributeName(0), "i");
    EXPECT_STREQ(a->getAttributeTypeString(0), L"int");

    // An existing attribute answers with its own default, not the missing value.
    EXPECT_EQ(a->getQuaternion("i").W, 1.f);
    // This is how the two cases differ: a missing box starts at 0, while an integer asked for a
    // box answers with a minimum of -1.
    EXPECT_EQ(a->getBBox("i").MinEdge.X, -1.f);
}

TEST_F(AttributesTest, FromTextStartsFromTheKindsInitialValue) {
    a->addBBoxFromText("box", L"");
    EXPECT_EQ(std::string(a->getString("box").c_str()), "0, 0, 0, 0, 0, 0");
    // Two numbers are given for three components, so X and Y are read and Z keeps its initial 0.
    a->addVector3dFromText("v", L"1, 2", true);
    EXPECT_EQ(a->getVector3d("v"), core::vector3d<f32>(1, 2, 0));
    // The eight hex digits are taken in pairs, in the order of the constructor's arguments: ff,
    // 10, 20, 30.
    a->addColorFromText("c", L"ff102030");
    EXPECT_EQ(a->getColor("c"), video::SColor(0xff, 0x10, 0x20, 0x30));
    a->addIntFromText("i", L" 17");
    EXPECT_EQ(a->getInt("i"), 17);
    // Each byte takes two hex digits, so "0aff" becomes 0x0a and 0xff.
    a->addBinaryFromText("b", L"0aff");
    unsigned char bytes[2] = {};
    a->getBinary("b", bytes, 2);
    EXPECT_EQ(bytes[0], 0x0a);
    EXPECT_EQ(bytes[1], 0xff);
}

TEST_F(AttributesTest, NullStringRemovesFirstAttributeOfThatName) {
    a->addInt("a", 1);
    a->addFloat("b", 2.f);
    a->addInt("c", 3);
    a->addInt("b", 4);
    // "b" stands at positions 1 and 3. Removing the first moves "c" from 2 to 1 and leaves the
    // later "b" with 4, so positions remembered before a removal may no longer fit.
    a->setString("b", nullptr);
    ASSERT_EQ(a->getAttributeCount(), 3u);
    EXPECT_STREQ(a->getAttributeName(1), "c");
    EXPECT_EQ(a->getInt("b"), 4);
    // A null for an unknown name neither removes nor creates anything, whereas the non-null set
    // below creates a string attribute.
    a->setStringW("missing", nullptr);
    EXPECT_EQ(a->getAttributeCount(), 3u);
    a->setStringW("w", L"wide");
    EXPECT_EQ(a->getAttributeType("w"), EAT_STRING);
    EXPECT_EQ(std::wstring(a->getStringW("w").c_str()), L"wide");
    a->setStringW("w", nullptr);
    EXPECT_FALSE(a->existsAttribute("w"));
}

TEST_F(AttributesTest, StringBufferFormsAreBounded) {
    a->addString("s", "abcdef");
    // Filled with 'x' so that the terminator must come from the call: size 4 leaves room for three
    // characters and the zero.
    char small[4] = {'x', 'x', 'x', 'x'};
    a->getString("s", small, sizeof(small));
    EXPECT_STREQ(small, "abc");
    char big[16];
    a->getString("s", big, sizeof(big));
    EXPECT_STREQ(big, "abcdef");
    a->getString("missing", big, sizeof(big));
    EXPECT_STREQ(big, "");
    wchar_t wide[3];
    // The size counts characters, not bytes: 3 gives "ab" and the terminator. Passing sizeof(wide)
    // here would claim more room than the array has.
    a->getStringW("s", wide, 3);
    EXPECT_STREQ(wide, L"ab");
    a->getString("s", nullptr, 10); // no buffer: nothing written
    a->addString("null", nullptr);
    EXPECT_EQ(text("null"), "");
}

TEST_F(AttributesTest, GroupsIsolateAttributesAndKeepCreationOrder) {
    a->addInt("top", 1);
    // Entering an unknown group creates it, and later calls act on that group until leaveGroup
    // returns to the parent.
    a->enterGroup("B");
    a->addInt("inner", 2);
    EXPECT_EQ(std::string(a->getGroupName().c_str()), "B");
    EXPECT_EQ(a->getAttributeCount(), 1u);
    a->leaveGroup();
    // Entering and leaving is enough to create a group; it counts even with no attributes in it.
    a->enterGroup("A");
    a->leaveGroup();
    a->enterGroup("b"); // differs only in case: another group
    a->leaveGroup();

    EXPECT_EQ(a->getAttributeCount(), 1u);
    EXPECT_FALSE(a->existsAttribute("inner"));
    ASSERT_EQ(a->getGroupCount(), 3u);
    const char* expected[] = {"B", "A", "b"};
    for (s32 i = 0; i < 3; ++i) {
        a->enterGroupAt(i);
        EXPECT_EQ(std::string(a->getGroupName().c_str()), expected[i]);
        // Without this step the next enterGroupAt would look among the children of the group just
        // entered, not those of the root.
        a->leaveGroup();
    }
    a->enterGroup("B");
    EXPECT_EQ(a->getInt("inner"), 2);
    // Entering "B" again finds the old group with its contents. The count is now of its own
    // children, so it is 0.
    EXPECT_EQ(a->getGroupCount(), 0u);
    a->leaveGroup();
    EXPECT_EQ(std::string(a->getGroupName().c_str()), "");
}

TEST_F(AttributesTest, NumberedGroups) {
    a->enterNumberedGroup(3);
    EXPECT_EQ(std::string(a->getGroupName().c_str()), "group3");
    a->leaveGroup();
    a->enterNumberedGroup("layer", 12);
    EXPECT_EQ(std::string(a->getGroupName().c_str()), "layer12");
    a->leaveGroup();
    // The number is appended with its sign, so -1 gives "layer-1".
    a->enterNumberedGroup("layer", -1);
    EXPECT_EQ(std::string(a->getGroupName().c_str()), "layer-1");
    a->leaveGroup();
    EXPECT_EQ(a->getGroupCount(), 3u);
}

TEST_F(AttributesTest, ClearInsideNestedGroupEmptiesEverything) {
    a->addInt("x", 1);
    a->enterGroup("g");
    a->enterGroup("h");
    a->addInt("y", 2);
    // Called two levels down, this also returns to the root; the two counts below are therefore
    // the root's, where "x" used to be.
    a->clear();
    EXPECT_EQ(std::string(a->getGroupName().c_str()), "");
    EXPECT_EQ(a->getAttributeCount(), 0u);
    EXPECT_EQ(a->getGroupCount(), 0u);
}

TEST_F(AttributesTest, OutOfRangeGroupMovesAreIgnored) {
    a->leaveGroup(); // at the root: stays there
    a->addInt("x", 1);
    // No group exists yet, so even index 0 is out of range. Reading "x" afterwards shows that the
    // current group did not change.
    a->enterGroupAt(0);
    a->enterGroupAt(-1);
    EXPECT_EQ(a->getInt("x"), 1);
    EXPECT_EQ(std::string(a->getGroupName().c_str()), "");
}

TEST_F(AttributesTest, Enumerations) {
    // The list carries no length; the closing null marks its end.
    const char* const literals[] = {"off", "on", nullptr};
    a->addEnum("e", "on", literals);
    EXPECT_EQ(a->getEnumIndex("e", literals), 1);
    EXPECT_EQ(a->getEnumIndex("e", nullptr), -1);
    const char* const upper[] = {"OFF", "ON", nullptr};
    // Literals are compared with case, so the stored "on" does not match "ON".
    EXPECT_EQ(a->getEnumIndex("e", upper), -1);
    EXPECT_EQ(a->getEnumIndex("missing", literals), -1);
    EXPECT_STREQ(a->getEnum("e"), "on");

    a->addEnum("byIndex", 0, literals);
    // The 1 is the attribute's position, since "e" is at 0; the literal "off" came from index 0 in
    // the add.
    EXPECT_STREQ(a->getEnum(1), "off");

    StringCArray out;
    out.push_back("keep");
    // For an enumeration the output is replaced, so "keep" disappears and two literals remain. For
    // the integer below, the output is left as it was.
    a->getEnumLiterals("e", out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(std::string(out[1].c_str()), "on");
    a->addInt("i", 1);
    StringCArray untouched{"keep"};
    a->getEnumLiterals("i", untouched);
    EXPECT_EQ(untouched.size(), 1u);

    a->setEnum("new", "x", literals);
    EXPECT_EQ(a->getEnumIndex("new", literals), -1);
    // Without a literal list the value still changes, from "on" at index 1 to "off" at index 0.
    a->setEnum(0, "off", nullptr);
    EXPECT_EQ(a->getEnumIndex(0, literals), 0);
}

TEST_F(AttributesTest, BinaryAndArrays) {
    const unsigned char bytes[] = {0x00, 0x9f, 0xa0, 0xff};
    a->addBinary("b", bytes, 4);
    EXPECT_EQ(text("b"), "009fa0ff");
    // Prefilled with 1 so that an untouched buffer can be told from a zeroed one.
    unsigned char out[4] = {1, 1, 1, 1};
    a->getBinary("missing", out, 4);
    EXPECT_EQ(out[0], 1);
    // The new value replaces the old one with its length: two bytes remain, not four.
    a->setBinary("b", bytes + 2, 2);
    EXPECT_EQ(text("b"), "a0ff");
    a->setBinary("new", bytes, 1);
    EXPECT_EQ(a->getAttributeType("new"), EAT_BINARY);

    a->setArray("list", StringWArray{L"x", L"y"});
    a->setArray(a->findAttribute("list"), StringWArray{L"z"});
    ASSERT_EQ(a->getArray("list").size(), 1u);
    EXPECT_EQ(std::wstring(a->getArray(a->findAttribute("list"))[0].c_str()), L"z");
}

TEST_F(AttributesTest, HandlesAreHeldByTheirAttributes) {
    boost::intrusive_ptr<video::CLight> light = video::CLight::allocate();
    a->addLight("l", light);
    // One reference is the local pointer's and one the attribute's.
    EXPECT_EQ(light->getReferenceCount(), 2);
    a->setLight("l", nullptr); // reaches the light kind
    EXPECT_EQ(light->getReferenceCount(), 1);
    a->setLight("l", light);
    EXPECT_EQ(a->getLight("l"), light);
    a->clear();
    EXPECT_EQ(light->getReferenceCount(), 1);

    int target = 0;
    a->setUserPointer("p", &target);
    EXPECT_EQ(a->getUserPointer("p"), &target);
    a->addTextureFromText("t", L"missing.tga");
    EXPECT_FALSE(a->getTexture("t"));
    EXPECT_EQ(a->getAttributeType("t"), EAT_TEXTURE);
}

} // namespace

#include "zorvex/video/CNullDriver.h"
#include "zorvex/video/CTextureManager.h"

namespace {

TEST(AttributesWithDriver, DriverIsHeldByContainerAndHandleAttributes) {
    video::CNullDriver* driver = video::createNullDriver(nullptr, core::dimension2d<s32>(8, 8));
    ASSERT_NE(driver, nullptr);
    // Counts are compared with this starting value, so references taken while the driver was
    // created do not matter.
    const s32 base = driver->getReferenceCount();
    CAttributes* a = new CAttributes(driver);
    EXPECT_EQ(driver->getReferenceCount(), base + 1);

    video::STextureDesc desc;
    desc.Type = video::ETT_2D;
    desc.Size = core::dimension2d<u32>(4, 4);
    desc.PixelFormat = video::EPF_A8R8G8B8;
    boost::intrusive_ptr<video::ITexture> texture = driver->createTexture("wheel", desc);
    ASSERT_TRUE(texture);
    const s32 textureBase = texture->getReferenceCount();

    a->addTexture("tex", texture);
    a->addLight("light", nullptr);
    a->setTexture("made", texture);
    // The four are the container itself and its three attributes "tex", "light" and "made". The
    // light attribute holds the driver although its light is null.
    EXPECT_EQ(driver->getReferenceCount(), base + 4);
    EXPECT_EQ(texture->getReferenceCount(), textureBase + 2);
    EXPECT_EQ(a->getTexture("tex"), texture);
    EXPECT_TRUE(a->getBool("tex"));
    // Made in memory: no source file is recorded.
    EXPECT_EQ(std::string(a->getString("tex").c_str()), "<null>;wheel");
    a->setString("tex", "");
    EXPECT_FALSE(a->getTexture("tex"));
    EXPECT_EQ(std::string(a->getString("tex").c_str()), "");

    // Registered with its source file: the text names both, and the text
    // finds the texture again by its name.
    video::CTextureManager* manager = driver->getTextureManager();
    ASSERT_NE(manager, nullptr);
    manager->registerTexture(texture, video::EPF_A8R8G8B8, "textures/wheel.tga");
    a->setString("made", "textures/wheel.tga;wheel");
    EXPECT_EQ(a->getTexture("made"), texture);
    EXPECT_EQ(std::string(a->getString("made").c_str()), "textures/wheel.tga;wheel");
    a->setString("made", "no-such-file.tga");
    EXPECT_FALSE(a->getTexture("made"));
    // A source outside the resource tree is never opened; a registered name
    // is still found.
    a->setString("made", "../../etc/wheel.tga;wheel");
    EXPECT_EQ(a->getTexture("made"), texture);
    a->setString("made", "/etc/passwd;other");
    EXPECT_FALSE(a->getTexture("made"));
    // Puts the texture back so that the clear below has a texture reference to release.
    a->setTexture("made", texture);
    ASSERT_TRUE(manager->removeTexture(texture->getId(), true));

    a->clear();
    // The three attributes have let go of the driver; the container keeps its own reference until
    // it is dropped.
    EXPECT_EQ(driver->getReferenceCount(), base + 1);
    EXPECT_EQ(texture->getReferenceCount(), textureBase);
    a->drop();
    EXPECT_EQ(driver->getReferenceCount(), base);
    // Releases the texture while the driver still exists; left to the end of the scope, this would
    // happen after the driver's drop.
    texture = nullptr;
    driver->drop();
}

} // namespace
