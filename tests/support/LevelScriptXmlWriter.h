#pragma once
// The text of level-script files: cinematic threads holding time entries
// holding commands, each command with an optional attribute set of its
// parameters (written like an attribute XML file).
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/XmlFixtures.h"

namespace testsupport {

class LevelScriptXmlWriter {
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    // <cinematicThread type=".." object=".."> ... </cinematicThread>
    LevelScriptXmlWriter& thread(int type, int object);
    LevelScriptXmlWriter& endThread();
    // <time stamp=".."> ... </time>
    LevelScriptXmlWriter& time(int stamp);
    LevelScriptXmlWriter& endTime();
    // <command id=".." name=".."> ... </command>
    LevelScriptXmlWriter& command(int id, const std::string& name);
    LevelScriptXmlWriter& endCommand();
    // A whole command: its parameters as (kind, name, value), kind being an
    // attribute element ("int", "float", "bool", "string").
    LevelScriptXmlWriter& action(const std::string& name,
                                 const std::vector<std::tuple<std::string, std::string, std::string>>& params,
                                 int id = 0);
    // <attributes> with the parameters </attributes>.
    LevelScriptXmlWriter& params(const std::vector<std::tuple<std::string, std::string, std::string>>& params);
    // Any element with those attributes, open (to be closed) or self-closing.
    LevelScriptXmlWriter& open(const std::string& element, const Attributes& attributes = {});
    LevelScriptXmlWriter& close(const std::string& element);
    LevelScriptXmlWriter& empty(const std::string& element, const Attributes& attributes = {});

    const std::u32string& text() const { return m_xml.text(); }
    // UTF-32 little-endian with its mark and the XML header line.
    std::vector<std::uint8_t> bytes() const { return m_xml.bytes(); }
    // The same as 8-bit text without a mark.
    std::vector<std::uint8_t> asciiBytes() const { return EncodeXmlText(m_xml.text(), XmlEncoding::Ascii, false); }

private:
    AttributeXmlText m_xml = [] {
        AttributeXmlText xml;
        xml.header();
        return xml;
    }();
};

} // namespace testsupport
