/*
 * Drives the XML writer into an in-memory file and compares what lands there with exact expected
 * output, then feeds that output back through the XML reader. A shared fixture builds the file and
 * writer and leaves the writer as the file's sole owner, so captured text has to be read before
 * the fixture is destroyed. Layout depends on call order: the header brings its own carriage
 * return, while breaks between elements come from explicit writeLineBreak calls.
 */
#include <gtest/gtest.h>

#include <memory>

#include "XmlTestHelpers.h"
#include "support/XmlFixtures.h"
#include "zorvex/io/IXMLReader.h"
#include "zorvex/io/IXMLWriter.h"

using namespace zorvex::io;

namespace {

struct WriterFixture {
    // Must stay declared before writer, because members initialize in declaration order and the
    // writer is created from this pointer.
    xmltest::MemoryWriteFile* file = new xmltest::MemoryWriteFile();
    IXMLWriter* writer = createIXMLWriter(file);
    WriterFixture() { file->drop(); } // the writer holds the only reference now
    ~WriterFixture() { writer->drop(); }
    std::u32string text() const { return file->units(); }
};

TEST(XMLWriter, HeaderAndIndentationBytes) {
    xmltest::MemoryWriteFile* file = new xmltest::MemoryWriteFile();
    IXMLWriter* writer = createIXMLWriter(file);
    writer->writeXMLHeader();
    writer->writeElement(L"a");
    writer->writeLineBreak();
    writer->writeElement(L"b", true);
    writer->writeLineBreak();
    writer->writeClosingTag(L"a");

    // Exact bytes: UTF-32 LE with mark, tab indentation, lone carriage returns.
    const auto expected = testsupport::EncodeXmlText(U"<?xml version=\"1.0\"?>\r<a>\r\t<b />\r</a>",
                                                     testsupport::XmlEncoding::Utf32LE);
    // Compares raw bytes rather than text(), so the mark and the byte order are checked along with
    // the characters.
    EXPECT_EQ(file->bytes, expected);
    EXPECT_EQ(file->bytes[0], 0xFF);
    EXPECT_EQ(file->bytes[1], 0xFE);
    EXPECT_EQ(file->bytes[2], 0x00);
    EXPECT_EQ(file->bytes[3], 0x00);
    EXPECT_EQ(file->flushes, 1);
    // One reference belongs to this test and one to the writer. Dropping the writer gives back
    // only its own, so the test still has to drop the file.
    EXPECT_EQ(file->getReferenceCount(), 2);
    writer->drop();
    EXPECT_EQ(file->getReferenceCount(), 1);
    file->drop();
}

TEST(XMLWriter, EscapesTextCommentsAndAttributeValues) {
    WriterFixture f;
    f.writer->writeText(L"a&b<c>d\"e'f");
    f.writer->writeComment(L"x<y");
    f.writer->writeElement(L"e", true, L"v", L"1 & \"2\"");
    // The apostrophe passes through unchanged, and each ampersand is escaped once. No mark appears
    // at the front because writeXMLHeader was not called.
    EXPECT_EQ(f.text(), U"a&amp;b&lt;c&gt;d&quot;e'f<!--x&lt;y--><e v=\"1 &amp; &quot;2&quot;\" />");
}

// Tabs follow nesting depth after a line break: c sits at depth 1 and gets one tab, d at depth 2
// gets two. The closing tag of b comes straight after text, so a tab there would become part of
// the content.
TEST(XMLWriter, ClosingTagFollowsTextWithoutTabs) {
    WriterFixture f;
    f.writer->writeElement(L"a");
    f.writer->writeLineBreak();
    f.writer->writeElement(L"b");
    f.writer->writeText(L"t");
    f.writer->writeClosingTag(L"b");
    f.writer->writeLineBreak();
    f.writer->writeElement(L"c");
    f.writer->writeLineBreak();
    f.writer->writeElement(L"d", true);
    f.writer->writeLineBreak();
    f.writer->writeClosingTag(L"c");
    f.writer->writeLineBreak();
    f.writer->writeClosingTag(L"a");
    EXPECT_EQ(f.text(), U"<a>\r\t<b>t</b>\r\t<c>\r\t\t<d />\r\t</c>\r</a>");
}

TEST(XMLWriter, AttributesNeedBothNameAndValue) {
    WriterFixture f;
    f.writer->writeElement(L"e", true, nullptr, L"x", L"second", L"2", L"third", nullptr, L"fourth", L"4", L"fifth",
                           L"5");
    // An incomplete pair is skipped without ending the list: the null name loses "x" and the null
    // value loses "third", yet "fourth" and "fifth" are still written.
    EXPECT_EQ(f.text(), U"<e second=\"2\" fourth=\"4\" fifth=\"5\" />");
}

TEST(XMLWriter, ListFormPairsUpToShorterList) {
    WriterFixture f;
    IXMLWriter::StringList names = {L"name", L"count", L"value0"};
    // Two values against three names, so value0 has no partner and is left out.
    IXMLWriter::StringList values = {L"n", L"1"};
    f.writer->writeElement(L"stringwarray", true, names, values);
    EXPECT_EQ(f.text(), U"<stringwarray name=\"n\" count=\"1\" />");
}

TEST(XMLWriter, NullArgumentsWriteNothing) {
    WriterFixture f;
    f.writer->writeElement(nullptr);
    f.writer->writeClosingTag(nullptr);
    f.writer->writeText(nullptr);
    f.writer->writeComment(nullptr);
    // Tests the raw bytes because units() would hide a trailing group of fewer than four.
    EXPECT_TRUE(f.file->bytes.empty());
    // The null closing tag did not change the level: the next element has none.
    f.writer->writeElement(L"a", true);
    EXPECT_EQ(f.text(), U"<a />");
}

TEST(XMLWriter, NullFileDoesNothing) {
    IXMLWriter* writer = createIXMLWriter(nullptr);
    // ASSERT rather than EXPECT, since the calls below dereference the pointer.
    ASSERT_NE(writer, nullptr);
    writer->writeXMLHeader();
    writer->writeElement(L"a", false, L"x", L"1");
    writer->writeText(L"t");
    writer->writeComment(L"c");
    writer->writeLineBreak();
    writer->writeClosingTag(L"a");
    writer->drop();
}

TEST(XMLWriter, OutputReadsBackThroughTheReader) {
    WriterFixture f;
    f.writer->writeXMLHeader();
    f.writer->writeElement(L"item", false, L"label", L"a<b & \"c\"");
    f.writer->writeText(L"body");
    f.writer->writeClosingTag(L"item");

    xmltest::BufferSource source(f.file->bytes);
    IXMLReader* reader = createIXMLReader(&source);
    ASSERT_TRUE(reader->read());
    // The header written above arrives as the first node, ahead of the element.
    EXPECT_EQ(reader->getNodeType(), EXN_UNKNOWN);
    ASSERT_TRUE(reader->read()); // the carriage return alone is not text
    EXPECT_EQ(reader->getNodeType(), EXN_ELEMENT);
    EXPECT_EQ(xmltest::toU32(reader->getNodeName()), U"item");
    // The reader undoes the escaping, so the value matches the string originally given to
    // writeElement.
    EXPECT_EQ(xmltest::toU32(reader->getAttributeValue(L"label")), U"a<b & \"c\"");
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(xmltest::toU32(reader->getNodeData()), U"body");
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(reader->getNodeType(), EXN_ELEMENT_END);
    EXPECT_FALSE(reader->read());
    reader->drop();
}

} // namespace
