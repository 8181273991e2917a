/*
 * Feeds short XML texts in several byte encodings to a pull reader, in its wide and narrow
 * character forms, and checks the nodes it reports. A table pairs each input with the expected
 * nodes, and one helper flattens a reader's output into strings, so the same expectation serves
 * both widths and each encoding. The table also fixes the partial results for malformed input, so
 * a parser change that alters them shows up here. Separate tests cover format detection, character
 * narrowing, number conversion, attribute lookup, truncated files and the lifetime of the source.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "XmlTestHelpers.h"
#include "support/XmlFixtures.h"
#include "zorvex/io/IXMLReader.h"

using namespace zorvex::io;
using testsupport::EncodeXmlText;
using testsupport::XmlEncoding;
using xmltest::toU32;

namespace {

// One line per node: "<name a=v ...>" (with "/" before ">" when empty),
// "</name>", "T[text]", "C[comment]", "D[cdata]", "?".
template <class char_type>
std::vector<std::u32string> dumpNodes(IZovXMLReader<char_type>* reader, int limit = 64) {
    std::vector<std::u32string> out;
    // The limit is tested before read(), so a reader that never ends stops after 64 nodes instead
    // of hanging the test.
    while (limit-- > 0 && reader->read()) {
        std::u32string line;
        switch (reader->getNodeType()) {
        case EXN_ELEMENT:
            line = U"<" + toU32(reader->getNodeName());
            for (unsigned i = 0; i < reader->getAttributeCount(); ++i)
                line += U" " + toU32(reader->getAttributeName(static_cast<int>(i))) + U"=" +
                        toU32(reader->getAttributeValue(static_cast<int>(i)));
            // An empty element is followed by an end node of its own, so "<a/>" gives two lines:
            // "<a/>" and "</a>".
            line += reader->isEmptyElement() ? U"/>" : U">";
            break;
        case EXN_ELEMENT_END: line = U"</" + toU32(reader->getNodeName()) + U">"; break;
        case EXN_TEXT: line = U"T[" + toU32(reader->getNodeData()) + U"]"; break;
        case EXN_COMMENT: line = U"C[" + toU32(reader->getNodeData()) + U"]"; break;
        case EXN_CDATA: line = U"D[" + toU32(reader->getNodeData()) + U"]"; break;
        case EXN_UNKNOWN: line = U"?"; break;
        // No expected list contains this line, so a successful read() that leaves no known node
        // type fails the comparison.
        default: line = U"!none"; break;
        }
        out.push_back(line);
    }
    return out;
}

using WideReader = std::unique_ptr<IXMLReader, xmltest::Dropper<IXMLReader>>;
using NarrowReader = std::unique_ptr<IXMLReaderUTF8, xmltest::Dropper<IXMLReaderUTF8>>;

// The wrapper takes over the raw pointer, so the reader is released through the Dropper on every
// way out, including a failed ASSERT.
WideReader wide(const std::vector<std::uint8_t>& bytes) { return WideReader(xmltest::wideReader(bytes)); }
NarrowReader narrow(const std::vector<std::uint8_t>& bytes) { return NarrowReader(xmltest::narrowReader(bytes)); }

// The name becomes part of the test's name, the input is plain ASCII so that each encoding can
// carry it, and the nodes use the notation of dumpNodes.
struct NodeCase {
    const char* name;
    std::string input;
    std::vector<std::u32string> nodes;
};

// Built on the first call, so the table is ready whenever it is asked for, whatever the order of
// static initialisation.
const std::vector<NodeCase>& nodeCases() {
    // Some rows follow from fixed rules. A "<!" node that is not CDATA loses two characters after
    // the "!" and three at its end, as "--" and "-->" would be: the DOCTYPE row therefore starts
    // at "CTYPE" and lacks its final ">]>". The dashes that open a comment cannot also close it,
    // so "<!-->x-->" holds ">x". An opening quote is searched for further on, so in b=1 c="2" the
    // attribute b gets 2. Text is reported when a following tag closes it, so a tail after the
    // last tag gives no node.
    static const std::vector<NodeCase> cases = {
        {"EmptyElementWithAttribute", "<a x=\"1\"/>", {U"<a x=1/>", U"</a>"}},
        {"SlashAfterBlank", "<a x=\"1\" />", {U"<a x=1/>", U"</a>"}},
        {"SingleBlankIsNotText", "<a> <b/></a>", {U"<a>", U"<b/>", U"</b>", U"</a>"}},
        {"ThreeBlanksAreText", "<a>   <b/></a>", {U"<a>", U"T[   ]", U"<b/>", U"</b>", U"</a>"}},
        {"ShortTextIsText", "<a>x</a>", {U"<a>", U"T[x]", U"</a>"}},
        {"AmpersandEntity", "<a>x &amp; y</a>", {U"<a>", U"T[x & y]", U"</a>"}},
        {"EntityBetweenLetters", "<a>a&amp;b</a>", {U"<a>", U"T[a&b]", U"</a>"}},
        {"OtherEntities", "<a>&lt;&gt;&quot;&apos;&#65;&x;</a>", {U"<a>", U"T[<>\"'&#65;&x;]", U"</a>"}},
        {"EntityInAttributeNotInName", "<a v=\"&lt;b&gt;\" w&amp;=\"1\"/>", {U"<a v=<b> w&amp;=1/>", U"</a>"}},
        {"SingleQuotes", "<a v='say \"hi\"'/>", {U"<a v=say \"hi\"/>", U"</a>"}},
        {"CommentWithTag", "<!-- see <b>x</b> here -->", {U"C[ see <b>x</b> here ]"}},
        {"Declaration", "<?xml version=\"1.0\"?>\r\n<r/>", {U"?", U"<r/>", U"</r>"}},
        // A comment ends at the first "-->", whatever lone brackets it holds
        // (as fontconfig's files have them); the elements after it are read.
        {"CommentWithLoneGreaterThan", "<a><!-- aa* -> aa --><b/></a>",
         {U"<a>", U"C[ aa* -> aa ]", U"<b/>", U"</b>", U"</a>"}},
        {"CommentWithLoneLessThan", "<a><!-- hinting (< 8ppem) --><b/></a>",
         {U"<a>", U"C[ hinting (< 8ppem) ]", U"<b/>", U"</b>", U"</a>"}},
        {"CommentedOutElement", "<a><!--string>x</string--><b/></a>",
         {U"<a>", U"C[string>x</string]", U"<b/>", U"</b>", U"</a>"}},
        {"EmptyComment", "<!----><b/>", {U"C[]", U"<b/>", U"</b>"}},
        {"CommentClosingNeedsItsOwnDashes", "<!-->x--><b/>", {U"C[>x]", U"<b/>", U"</b>"}},
        {"DoctypeCountsItsBrackets", "<!DOCTYPE r [<!ENTITY e \"v\">]><r/>",
         {U"C[CTYPE r [<!ENTITY e \"v\"]", U"<r/>", U"</r>"}},

        {"CData", "<a><![CDATA[x<y&amp;]]></a>", {U"<a>", U"D[x<y&amp;]", U"</a>"}},
        {"TextAfterLastTagIgnored", "<a/>tail", {U"<a/>", U"</a>"}},
        {"ClosingNameNotTrimmed", "<a></a >", {U"<a>", U"</a >"}},
        {"Nesting", "<a k=\"1\"><b/><c>t t</c></a>", {U"<a k=1>", U"<b/>", U"</b>", U"<c>", U"T[t t]", U"</c>", U"</a>"}},
        // Malformed input: partial results, never a read past the text.
        {"UnterminatedOpeningTag", "<a", {U"<a>"}},
        {"UnterminatedClosingTag", "<a></a", {U"<a>", U"</a>"}},
        {"UnterminatedComment", "<!-- abc", {U"C[ abc]"}},
        {"UnclosedCData", "<![CDATA[abc", {U"D[]"}},
        {"CDataMarkerCut", "<x/><![CDA", {U"<x/>", U"</x>", U"D[x]"}},
        {"CDataEndOverlapsMarker", "<![xxxx]]>", {U"D[]"}},
        {"ShortComment", "<!>", {U"C[]"}},
        {"MissingOpeningQuote", "<p/><a b=1>", {U"<p/>", U"</p>", U"<p>"}},
        {"QuoteFoundLater", "<a b=1 c=\"2\"/>", {U"<a b=2/>", U"</a>"}},
        {"MissingClosingQuote", "<p/><a b=\"1\" c=\"2", {U"<p/>", U"</p>", U"<p b=1>"}},
        {"UnterminatedEntity", "<a>x &am", {U"<a>"}},
        {"EntityAtTextEnd", "<a>x &amp</a>", {U"<a>", U"T[x &amp]", U"</a>"}},
        {"LoneLessThan", "<", {U"<>"}},
        {"Empty", "", {}},
    };
    return cases;
}

// GoogleTest finds this by argument lookup and prints the case name in messages instead of the raw
// bytes of the struct, so it must stay in NodeCase's namespace.
void PrintTo(const NodeCase& c, std::ostream* os) { *os << c.name; }

// GoogleTest requires these names to be unique and made of letters, digits or underscores, which
// limits what a new row may be called.
std::string caseName(const testing::TestParamInfo<NodeCase>& info) { return info.param.name; }

class XMLReaderNodes : public testing::TestWithParam<NodeCase> {};

TEST_P(XMLReaderNodes, AllEncodingsAndBothWidthsGiveTheSameNodes) {
    const NodeCase& c = GetParam();
    for (XmlEncoding encoding : {XmlEncoding::Ascii, XmlEncoding::Utf16LE, XmlEncoding::Utf16BE, XmlEncoding::Utf32LE,
                                 XmlEncoding::Utf32BE}) {
        // Adds the encoding's number to failure messages; otherwise the five passes could not be
        // told apart.
        SCOPED_TRACE(static_cast<int>(encoding));
        const auto bytes = EncodeXmlText(c.input, encoding);
        auto w = wide(bytes);
        ASSERT_TRUE(w);
        EXPECT_EQ(dumpNodes(w.get()), c.nodes);
        // Reading past the end must keep failing. This also catches a dump that stopped at its
        // limit with nodes still left.
        EXPECT_FALSE(w->read());
        auto n = narrow(bytes);
        ASSERT_TRUE(n);
        EXPECT_EQ(dumpNodes(n.get()), c.nodes);
        EXPECT_FALSE(n->read());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, XMLReaderNodes, testing::ValuesIn(nodeCases()), caseName);

TEST(XMLReader, MissingQuoteKeepsPreviousNodeTextAndAttributesSoFar) {
    auto r = wide(EncodeXmlText("<prev/><a b=\"1\" c=2>", XmlEncoding::Ascii));
    ASSERT_TRUE(r->read());
    ASSERT_TRUE(r->read()); // element end of prev
    // c=2 has no quote, so parsing of this tag stops there, yet read() succeeds. The type is
    // already that of the new element and b is stored, but the name still belongs to "prev".
    ASSERT_TRUE(r->read());
    EXPECT_EQ(r->getNodeType(), EXN_ELEMENT);
    EXPECT_EQ(toU32(r->getNodeName()), U"prev");
    ASSERT_EQ(r->getAttributeCount(), 1u);
    EXPECT_EQ(toU32(r->getAttributeValue(L"b")), U"1");
    EXPECT_FALSE(r->read());
}

TEST(XMLReader, DetectsSourceFormatByMark) {
    const std::string text = "<a/>";
    const std::pair<XmlEncoding, ETEXT_FORMAT> cases[] = {
        {XmlEncoding::Ascii, ETF_ASCII},         {XmlEncoding::Utf16LE, ETF_UTF16_LE},
        {XmlEncoding::Utf16BE, ETF_UTF16_BE},    {XmlEncoding::Utf32LE, ETF_UTF32_LE},
        {XmlEncoding::Utf32BE, ETF_UTF32_BE},
    };
    for (const auto& [encoding, format] : cases) {
        auto w = wide(EncodeXmlText(text, encoding));
        EXPECT_EQ(w->getSourceFormat(), format);
        // The parser format tells how characters are stored, not how the file was encoded. The
        // value expected here fits a platform with a 32-bit little-endian wchar_t.
        EXPECT_EQ(w->getParserFormat(), ETF_UTF32_LE);
        auto n = narrow(EncodeXmlText(text, encoding));
        EXPECT_EQ(n->getSourceFormat(), format);
        EXPECT_EQ(n->getParserFormat(), ETF_UTF8);
    }
}

TEST(XMLReader, NarrowReaderKeepsLowByteWideReaderKeepsUnit) {
    const std::u32string text = U"<a v=\"\u0141\U00012345\"/>";
    for (XmlEncoding encoding : {XmlEncoding::Utf16LE, XmlEncoding::Utf16BE, XmlEncoding::Utf32LE, XmlEncoding::Utf32BE}) {
        SCOPED_TRACE(static_cast<int>(encoding));
        const bool is16 = encoding == XmlEncoding::Utf16LE || encoding == XmlEncoding::Utf16BE;
        auto w = wide(EncodeXmlText(text, encoding));
        ASSERT_TRUE(w->read());
        const wchar_t* v = w->getAttributeValue(L"v");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v[0], 0x141);
        // The second character, 0x12345, does not fit 16 bits. The 16-bit forms are expected to
        // give its low half, 0x2345, and not a surrogate pair; the 32-bit forms keep it whole.
        EXPECT_EQ(static_cast<std::uint32_t>(v[1]), is16 ? 0x2345u : 0x12345u);
        auto n = narrow(EncodeXmlText(text, encoding));
        ASSERT_TRUE(n->read());
        // Only the low byte of each unit is kept: 0x141 becomes 0x41, 'A', and both 0x12345 and
        // 0x2345 become 0x45, 'E'. The narrow reader does not encode to UTF-8.
        EXPECT_STREQ(n->getAttributeValue("v"), "AE");
    }
}

TEST(XMLReader, AsciiBytesWidenSignedAndUtf8MarkStaysAsText) {
    auto w = wide(std::vector<std::uint8_t>{'<', 'a', ' ', 'v', '=', '"', 0xE9, '"', '/', '>'});
    ASSERT_TRUE(w->read());
    // The byte passes through a signed char: 0xE9 is 233, and 233 - 256 = -23, which the wide
    // character then holds.
    EXPECT_EQ(w->getAttributeValue(0)[0], static_cast<wchar_t>(-23));
    auto n = narrow(std::vector<std::uint8_t>{'<', 'a', ' ', 'v', '=', '"', 0xE9, '"', '/', '>'});
    ASSERT_TRUE(n->read());
    EXPECT_EQ(static_cast<unsigned char>(n->getAttributeValue(0)[0]), 0xE9);

    // The three bytes of the UTF-8 mark are not skipped. They arrive as a text node before the
    // element, and the source still counts as ASCII.
    auto bom = narrow(std::vector<std::uint8_t>{0xEF, 0xBB, 0xBF, '<', 'a', '/', '>'});
    ASSERT_TRUE(bom->read());
    EXPECT_EQ(bom->getNodeType(), EXN_TEXT);
    EXPECT_EQ(std::string(bom->getNodeData()), "\xEF\xBB\xBF");
    EXPECT_EQ(bom->getSourceFormat(), ETF_ASCII);
}

TEST(XMLReader, FloatAccessByIndexUsesFastConversionByNameUsesAtof) {
    auto r = wide(EncodeXmlText("<a p=\"-1.5\" q=\"2.5e2\" r=\"3e2\" s=\".5\" t=\"7.9\" u=\"-7.9\" v=\"x\"/>",
                                XmlEncoding::Utf16LE));
    ASSERT_TRUE(r->read());
    EXPECT_FLOAT_EQ(r->getAttributeValueAsFloat(0), -1.5f);
    EXPECT_FLOAT_EQ(r->getAttributeValueAsFloat(1), 250.f);
    // By index, an exponent is read after a fraction but not directly after whole digits: "2.5e2"
    // gives 250, while "3e2" stops at 3. The lookup by name below gives 300 for the same text, so
    // the two forms cannot be exchanged freely.
    EXPECT_FLOAT_EQ(r->getAttributeValueAsFloat(2), 3.f);
    EXPECT_FLOAT_EQ(r->getAttributeValueAsFloat(3), 0.5f);
    EXPECT_FLOAT_EQ(r->getAttributeValueAsFloat(L"r"), 300.f);
    EXPECT_FLOAT_EQ(r->getAttributeValueAsFloat(L"q"), 250.f);
    // Conversion to int cuts towards zero, by name and by index alike: 7.9 gives 7 and -7.9 gives
    // -7.
    EXPECT_EQ(r->getAttributeValueAsInt(L"t"), 7);
    EXPECT_EQ(r->getAttributeValueAsInt(L"u"), -7);
    EXPECT_EQ(r->getAttributeValueAsInt(4), 7);
    EXPECT_EQ(r->getAttributeValueAsInt(5), -7);
    EXPECT_FLOAT_EQ(r->getAttributeValueAsFloat(L"v"), 0.f);
    // Absent attributes and indexes.
    EXPECT_FLOAT_EQ(r->getAttributeValueAsFloat(L"missing"), 0.f);
    // The seven attributes have indexes 0 to 6, so 7 is the first one past the end.
    EXPECT_FLOAT_EQ(r->getAttributeValueAsFloat(7), 0.f);
    EXPECT_EQ(r->getAttributeValueAsInt(-1), 0);
}

TEST(XMLReader, AttributeLookupIsExactAndSafeFormsGiveEmptyString) {
    auto r = narrow(EncodeXmlText("<a name=\"1\" Name=\"2\" name=\"3\" big=\"1e300\"/>", XmlEncoding::Ascii));
    ASSERT_TRUE(r->read());
    // "name" occurs twice; the lookup returns the first value, 1, and the later 3 can be reached
    // by index.
    EXPECT_STREQ(r->getAttributeValue("name"), "1");
    EXPECT_STREQ(r->getAttributeValue("Name"), "2");
    // A name that is merely a prefix of an existing one does not match. The plain form reports
    // this as null, so callers that do not check need the Safe form below.
    EXPECT_EQ(r->getAttributeValue("nam"), nullptr);
    EXPECT_EQ(r->getAttributeValue(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_STREQ(r->getAttributeValueSafe("nam"), "");
    EXPECT_EQ(r->getAttributeName(4), nullptr);
    EXPECT_EQ(r->getAttributeValue(-1), nullptr);
    // Out-of-range values saturate instead of overflowing.
    EXPECT_EQ(r->getAttributeValueAsInt("big"), 2147483647);
    // The empty element's end clears the attributes.
    ASSERT_TRUE(r->read());
    EXPECT_EQ(r->getNodeType(), EXN_ELEMENT_END);
    EXPECT_EQ(r->getAttributeCount(), 0u);
    EXPECT_FALSE(r->isEmptyElement());
}

TEST(XMLReader, ReadToNextElementSkipsOtherNodes) {
    auto r = wide(EncodeXmlText("<?xml?><!-- c --><a>text<b/></a>", XmlEncoding::Utf32LE));
    // Passes over the declaration and the comment to reach "a"; the next call passes over the text
    // to reach "b".
    ASSERT_TRUE(r->readToNextElement());
    EXPECT_EQ(toU32(r->getNodeName()), U"a");
    ASSERT_TRUE(r->readToNextElement());
    EXPECT_EQ(toU32(r->getNodeName()), U"b");
    // Just the end nodes of "b" and "a" are left. They are consumed while searching, so the reader
    // is at its end after this call.
    EXPECT_FALSE(r->readToNextElement());
}

TEST(XMLReader, UnreadableSourcesGiveReaderWithoutText) {
    xmltest::BufferSource failing({'<', 'a', '/', '>'}, -1);
    std::unique_ptr<IXMLReader, xmltest::Dropper<IXMLReader>> r(createIXMLReader(&failing));
    // A source that cannot be read still yields a reader, one whose first read() fails. Callers
    // cannot detect the failure from the pointer alone.
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->read());
    EXPECT_EQ(r->getNodeType(), EXN_NONE);

    // A null source is different: no reader is made at all. The cast selects one of the overloads,
    // since a bare nullptr would fit more than one pointer type.
    EXPECT_EQ(createIXMLReader(static_cast<IFileReadCallBack*>(nullptr)), nullptr);
    EXPECT_EQ(createIXMLReaderUTF8(static_cast<IReadFile*>(nullptr)), nullptr);
}

TEST(XMLReader, TruncatedMultiByteFilesStayInBounds) {
    // Odd sizes and lone marks: every read ends inside the buffer.
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {0xFF},
        {0xFF, 0xFE},
        {0xFE, 0xFF, 0x00},
        {0xFF, 0xFE, 0x00, 0x00, '<'},
        {0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x00, '<', 0x00, 0x00},
        {0xFF, 0xFE, '<', 0x00, 'a', 0x00, ' ', 0x00, 'b', 0x00, '=', 0x00, '"'},
    };
    // What each one holds: nothing, or, for a lone '<' and for an attribute
    // value the file cuts, one element with no name (as "<" alone gives).
    const std::vector<std::vector<std::u32string>> expected = {{}, {}, {}, {}, {U"<>"}, {U"<>"}};
    // The two lists are matched by index and must grow together. Bytes that do not fill a unit are
    // ignored: the fourth input has one byte after its 32-bit mark and gives no node, while the
    // fifth has a complete '<' followed by two spare bytes and gives one nameless element.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        auto w = wide(inputs[i]);
        ASSERT_TRUE(w);
        EXPECT_EQ(dumpNodes(w.get()), expected[i]);
        EXPECT_FALSE(w->read());
        auto n = narrow(inputs[i]);
        ASSERT_TRUE(n);
        EXPECT_EQ(dumpNodes(n.get()), expected[i]);
        EXPECT_FALSE(n->read());
    }
}

} // namespace

#include "zorvex/io/CMemoryReadFile.h"

namespace {

TEST(XMLReaderOverFile, ReadsWholeFileAndReleasesIt) {
    auto bytes = EncodeXmlText("<a v=\"1\"/>", XmlEncoding::Utf16BE);
    auto* file = new CMemoryReadFile(bytes.data(), static_cast<std::int32_t>(bytes.size()), "a.xml", false);
    // Creating the reader already consumes the file, which is why the file can be dropped before
    // the first read() below.
    IXMLReader* wideReader = createIXMLReader(file);
    ASSERT_TRUE(file->seek(0)); // the reader read from the file's position to its end
    IXMLReaderUTF8* narrowReader = createIXMLReaderUTF8(file);
    // The readers keep no reference to the file.
    EXPECT_EQ(file->getReferenceCount(), 1);
    // The count was just checked to be 1, so this destroys the file while both readers are still
    // to be used.
    file->drop();
    std::fill(bytes.begin(), bytes.end(), 0); // the readers own their text

    ASSERT_TRUE(wideReader->read());
    EXPECT_EQ(toU32(wideReader->getAttributeValue(L"v")), U"1");
    EXPECT_EQ(wideReader->getSourceFormat(), ETF_UTF16_BE);
    ASSERT_TRUE(narrowReader->read());
    EXPECT_STREQ(narrowReader->getAttributeValue("v"), "1");
    // These readers are held as raw pointers without the Dropper wrapper, so each has to be
    // dropped by hand.
    wideReader->drop();
    narrowReader->drop();
}

} // namespace
