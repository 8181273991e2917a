#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XmlTestHelpers.h"
#include "support/XmlFixtures.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/io/CXMLAttributesReader.h"
#include "zorvex/io/CXMLAttributesWriter.h"

using namespace zorvex;
using namespace zorvex::io;
using testsupport::AttributeXmlText;

namespace {

std::vector<std::uint8_t> writeAttributes(CAttributes* attributes, bool header = true,
                                          const wchar_t* element = nullptr) {
    auto* file = new xmltest::MemoryWriteFile();
    IXMLWriter* writer = createIXMLWriter(file);
    {
        CXMLAttributesWriter out(writer, header, element);
        EXPECT_TRUE(out.write(attributes));
    }
    writer->drop();
    std::vector<std::uint8_t> bytes = file->bytes;
    file->drop();
    return bytes;
}

bool readAttributes(const std::vector<std::uint8_t>& bytes, CAttributes* attributes,
                    const wchar_t* element = nullptr) {
    IXMLReader* reader = xmltest::wideReader(bytes);
    bool result;
    {
        CXMLAttributesReader in(reader, false, element);
        result = in.read(attributes);
    }
    reader->drop();
    return result;
}

struct Container {
    CAttributes* a = new CAttributes(nullptr);
    ~Container() { a->drop(); }
    CAttributes* operator->() const { return a; }
};

TEST(AttributeXml, WritesTheDocumentedBytesAndReadsThemBack) {
    Container c;
    c->addInt("Level", 3);
    c->enterGroup("Node");
    c->addVector3d("Position", core::vector3d<f32>(1, 2, 0.5f));
    c->leaveGroup();

    const auto bytes = writeAttributes(c.a);
    const auto expected = AttributeXmlText()
                              .header()
                              .open()
                              .attribute("int", "Level", "3")
                              .openGroup("Node")
                              .attribute("vector3d", "Position", "1, 2, 0.5")
                              .closeGroup()
                              .close()
                              .bytes();
    EXPECT_EQ(bytes, expected);
    // Spelled out once: the first element line and the group line.
    const std::u32string text(reinterpret_cast<const char32_t*>(bytes.data()), bytes.size() / 4);
    EXPECT_NE(text.find(U"<attributes>\r\t<int name=\"Level\" value=\"3\" />\r\t<group name=\"Node\">\r\t\t<vector3d"),
              std::u32string::npos);

    Container back;
    back->addInt("stale", 1);
    ASSERT_TRUE(readAttributes(bytes, back.a));
    EXPECT_FALSE(back->existsAttribute("stale"));
    EXPECT_EQ(back->getInt("Level"), 3);
    EXPECT_EQ(back->getAttributeType("Level"), EAT_INT);
    ASSERT_EQ(back->getGroupCount(), 1u);
    EXPECT_EQ(std::string(back->getGroupName().c_str()), ""); // root current again
    back->enterGroup("Node");
    EXPECT_EQ(back->getVector3d("Position"), core::vector3d<f32>(1, 2, 0.5f));
}

TEST(AttributeXml, EveryReadableKindRoundTrips) {
    Container c;
    const char* const literals[] = {"a", "b", nullptr};
    c->addInt("int", -5);
    c->addFloat("float", 0.125f);
    c->addString("string", "x & <y> \"z\"");
    c->addBool("bool", true);
    c->addEnum("enum", "b", literals);
    c->addColor("color", video::SColor(0x80, 0x10, 0x20, 0x30));
    c->addColorf("colorf", video::SColorf(0.25f, 0.5f, 0.75f, 1.f));
    c->addVector2d("vector2d", core::vector2d<f32>(1.5f, -2));
    c->addVector3d("vector3d", core::vector3d<f32>(1, 2, 3));
    core::vector4d<f32> v4;
    v4.X = 4;
    v4.W = -1;
    c->addVector4d("vector4d", v4);
    c->addPosition("position", core::position2d<s32>(-3, 9));
    c->addRect("rect", core::rect<s32>(0, 0, 640, 480));
    core::CMatrix4<f32> m;
    m[13] = 7.f;
    c->addMatrix("matrix", m);
    c->addQuaternion("quaternion", core::quaternion(0, 0, 0.5f, 0.5f));
    c->addBBox("box3d", core::aabbox3d<f32>(-1, -2, -3, 1, 2, 3));
    c->addPlane("plane", core::plane3d<f32>(0, 0, 1, 2));
    c->addTriangle("triangle", core::triangle3d<f32>(core::vector3d<f32>(1, 0, 0), core::vector3d<f32>(0, 1, 0),
                                                     core::vector3d<f32>(0, 0, 1)));
    c->addLine2d("line2d", core::line2d<f32>(1, 2, 3, 4));
    c->addLine3d("line3d", core::line3d<f32>(1, 2, 3, 4, 5, 6));
    c->addArray("stringwarray", StringWArray{L"red", L"blue"});

    Container back;
    ASSERT_TRUE(readAttributes(writeAttributes(c.a), back.a));
    ASSERT_EQ(back->getAttributeCount(), c->getAttributeCount());
    for (s32 i = 0; i < static_cast<s32>(c->getAttributeCount()); ++i) {
        SCOPED_TRACE(c->getAttributeName(i));
        EXPECT_STREQ(back->getAttributeName(i), c->getAttributeName(i));
        EXPECT_EQ(back->getAttributeType(i), c->getAttributeType(i));
        EXPECT_EQ(std::wstring(back->getStringW(i).c_str()), std::wstring(c->getStringW(i).c_str()));
    }
    const StringWArray strings = back->getArray("stringwarray");
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(std::wstring(strings[1].c_str()), L"blue");
    // Enumerations come back without their literal list.
    EXPECT_EQ(back->getInt("enum"), -1);
    EXPECT_STREQ(back->getEnum("enum"), "b");
}

TEST(AttributeXml, StringArrayAttributesAndCounts) {
    Container c;
    c->addArray("colours", StringWArray{L"red", L"blue"});
    c->addArray("none", StringWArray{});
    const auto expected = AttributeXmlText()
                              .open()
                              .stringArray("colours", {"red", "blue"})
                              .stringArray("none", {})
                              .close()
                              .bytes();
    EXPECT_EQ(writeAttributes(c.a, false), expected);

    // A count beyond the values present pads with empty strings; a count
    // beyond any attribute the element could hold is not trusted.
    const auto input = AttributeXmlText()
                           .header()
                           .open()
                           .element("stringwarray", {{"name", "short"}, {"count", "3"}, {"value0", "a"}, {"value1", "b"}})
                           .element("stringwarray", {{"name", "huge"}, {"count", "2000000000"}, {"value0", "x"}})
                           .element("stringwarray", {{"name", "negative"}, {"count", "-4"}})
                           .close()
                           .bytes();
    Container back;
    ASSERT_TRUE(readAttributes(input, back.a));
    const StringWArray s = back->getArray("short");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(std::wstring(s[1].c_str()), L"b");
    EXPECT_TRUE(s[2].empty());
    const StringWArray huge = back->getArray("huge");
    ASSERT_LE(huge.size(), 3u);
    EXPECT_EQ(std::wstring(huge[0].c_str()), L"x");
    EXPECT_TRUE(back->getArray("negative").empty());
}

TEST(AttributeXml, UnreadableKindsAreWrittenButSkipped) {
    Container c;
    const unsigned char bytes[] = {1, 2};
    int target = 0;
    c->addInt("first", 1);
    c->addBinary("bin", bytes, 2);
    c->addLight("light", video::CLight::allocate());
    c->addUserPointer("ptr", &target);
    c->addInt("last", 2);
    const auto written = writeAttributes(c.a);
    const auto expected = AttributeXmlText()
                              .header()
                              .open()
                              .attribute("int", "first", "1")
                              .attribute("binary", "bin", "0102")
                              .attribute("light", "light", "light")
                              .attribute("userPointer", "ptr", "")
                              .attribute("int", "last", "2")
                              .close()
                              .bytes();
    EXPECT_EQ(written, expected);

    // Binary, light and user-pointer elements are read past; their
    // neighbours keep their order.
    Container back;
    ASSERT_TRUE(readAttributes(written, back.a));
    ASSERT_EQ(back->getAttributeCount(), 2u);
    EXPECT_STREQ(back->getAttributeName(0), "first");
    EXPECT_STREQ(back->getAttributeName(1), "last");
}

TEST(AttributeXml, ReaderEdgeCases) {
    const auto input = AttributeXmlText()
                           .header()
                           .open()
                           .attribute("Int", "upper", "1")
                           .element("int", {{"value", "4"}})
                           .element("float", {{"name", "novalue"}})
                           .attribute("string", "s", "narrow?")
                           .openGroup("empty")
                           .closeGroup()
                           .close()
                           .bytes();
    Container back;
    ASSERT_TRUE(readAttributes(input, back.a));
    EXPECT_FALSE(back->existsAttribute("upper"));
    EXPECT_EQ(back->getInt(""), 4);
    EXPECT_TRUE(back->existsAttribute("novalue"));
    EXPECT_EQ(back->getFloat("novalue"), 0.f);
    // Strings come back in wide form.
    EXPECT_EQ(std::wstring(back->getStringW("s").c_str()), L"narrow?");
    ASSERT_EQ(back->getGroupCount(), 1u);
    back->enterGroupAt(0);
    EXPECT_EQ(std::string(back->getGroupName().c_str()), "empty");
    EXPECT_EQ(back->getAttributeCount(), 0u);
}

TEST(AttributeXml, EmptyGroupIsWrittenWithOpeningAndClosingTags) {
    Container c;
    c->enterGroup("g");
    c->leaveGroup();
    EXPECT_EQ(writeAttributes(c.a, false), AttributeXmlText().open().openGroup("g").closeGroup().close().bytes());
}

TEST(AttributeXml, WriterWritesTheCurrentGroupAndLeavesItCurrent) {
    Container c;
    c->addInt("outside", 1);
    c->enterGroup("g");
    c->addInt("inside", 2);
    c->enterGroup("h");
    c->leaveGroup();
    const auto written = writeAttributes(c.a, false, L"node");
    EXPECT_EQ(std::string(c->getGroupName().c_str()), "g");
    EXPECT_EQ(written, AttributeXmlText()
                           .open("node")
                           .openGroup("g")
                           .attribute("int", "inside", "2")
                           .openGroup("h")
                           .closeGroup()
                           .closeGroup()
                           .close("node")
                           .bytes());
}

TEST(AttributeXml, CustomElementStopsAtItsClosingTag) {
    const auto input = AttributeXmlText()
                           .header()
                           .open("scene")
                           .open("node")
                           .attribute("int", "a", "1")
                           .close("node")
                           .attribute("int", "after", "2")
                           .close("scene")
                           .bytes();
    IXMLReader* reader = xmltest::wideReader(input);
    ASSERT_TRUE(reader->read()); // declaration
    ASSERT_TRUE(reader->read()); // <scene>
    ASSERT_TRUE(reader->read()); // <node>
    Container c;
    {
        CXMLAttributesReader in(reader, true, L"node");
        EXPECT_TRUE(in.read(c.a));
    }
    EXPECT_EQ(c->getInt("a"), 1);
    EXPECT_FALSE(c->existsAttribute("after"));
    // The rest of the input is still there for the caller.
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(xmltest::toU32(reader->getAttributeValue(L"name")), U"after");
    reader->drop();
}

TEST(AttributeXml, CurrentElementMismatchLeavesContainerEmpty) {
    const auto input = AttributeXmlText().header().open("other").attribute("int", "a", "1").close("other").bytes();
    IXMLReader* reader = xmltest::wideReader(input);
    ASSERT_TRUE(reader->read()); // declaration
    ASSERT_TRUE(reader->read());
    Container c;
    c->addInt("old", 1);
    {
        CXMLAttributesReader in(reader, true);
        EXPECT_FALSE(in.read(c.a));
    }
    EXPECT_EQ(c->getAttributeCount(), 0u);
    reader->drop();
}

TEST(AttributeXml, StrayGroupEndsDoNotLeaveTheRoot) {
    const auto input = AttributeXmlText()
                           .header()
                           .open()
                           .closeGroup()
                           .closeGroup()
                           .attribute("int", "a", "1")
                           .openGroup("g")
                           .attribute("int", "b", "2")
                           .close()
                           .bytes();
    Container c;
    ASSERT_TRUE(readAttributes(input, c.a));
    // The unclosed group leaves its group current, as the input left it.
    EXPECT_EQ(std::string(c->getGroupName().c_str()), "g");
    EXPECT_EQ(c->getInt("b"), 2);
    c->leaveGroup();
    EXPECT_EQ(c->getInt("a"), 1);
}

} // namespace

namespace {

TEST(AttributeXml, GroupNestingIsBounded) {
    const int depth = CXMLAttributesReader::kMaxGroupDepth + 50;
    AttributeXmlText text;
    text.header().open();
    for (int i = 0; i < depth; ++i) text.openGroup("g");
    text.attribute("int", "deep", "7");
    for (int i = 0; i < depth; ++i) text.closeGroup();
    text.attribute("int", "top", "1");
    text.close();

    Container c;
    ASSERT_TRUE(readAttributes(text.bytes(), c.a));
    // Back at the root after all the group ends, and the top-level
    // attribute after them landed there.
    EXPECT_EQ(std::string(c->getGroupName().c_str()), "");
    EXPECT_EQ(c->getInt("top"), 1);
    int levels = 0;
    while (c->getGroupCount() > 0) {
        c->enterGroupAt(0);
        ++levels;
    }
    EXPECT_EQ(levels, CXMLAttributesReader::kMaxGroupDepth);
    EXPECT_EQ(c->getInt("deep"), 7);
}

} // namespace
