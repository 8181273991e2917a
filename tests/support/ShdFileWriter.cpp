/*
 * Turns a ShdFile into attribute XML by appending strings in a fixed order: name, vertex
 * attributes, mask, then the two stages. Values go through element, which escapes them, while
 * group tags are opened and closed by hand and so have to balance. WriteShd encodes the text that
 * WriteShdText returns.
 */
#include "support/ShdFileWriter.h"

namespace testsupport {

namespace {

void element(std::string& out, const char* kind, const std::string& name, const std::string& value)
{
    out += "<" + std::string(kind) + " name=\"" + EscapeXml(name) + "\" value=\"" + EscapeXml(value) + "\" />\n";
}

} // namespace

std::string WriteShdText(const ShdFile& shd)
{
    std::string out = "<?xml version=\"1.0\"?>\n<attributes>\n";
    element(out, "string", "Name", shd.name);
    out += "<group name=\"Vertex Attributes\">\n";
    for (const ShdAttribute& a : shd.attributes) {
        out += "<group name=\"" + EscapeXml(a.name) + "\">\n";
        element(out, "enum", "Type", a.type);
        element(out, "int", "Index", std::to_string(a.index));
        out += "</group>\n";
    }
    out += "</group>\n";
    // Written as given, not derived from the attributes above: changing those leaves the mask as
    // it was.
    element(out, "int", "VertexAttributeMask", std::to_string(shd.vertexAttributeMask));
    if (shd.withStages) {
        for (int stage = 0; stage < 2; ++stage) {
            out += "<group name=\"Stage " + std::to_string(stage) + "\">\n";
            // The count comes from the vector, so it matches the groups that follow; an empty
            // stage still gets its groups, with a count of 0.
            element(out, "int", "ParameterCount", std::to_string(shd.stages[stage].size()));
            out += "<group name=\"Parameters\">\n";
            for (const ShdParameter& p : shd.stages[stage]) {
                out += "<group name=\"" + EscapeXml(p.name) + "\">\n";
                element(out, "enum", "Type", p.type);
                element(out, "enum", "ValueType", p.valueType);
                element(out, "int", "SubID", std::to_string(p.subId));
                element(out, "int", "ArraySize", std::to_string(p.arraySize));
                element(out, "int", "Index", std::to_string(p.index));
                out += "</group>\n";
            }
            // Closes "Parameters", then the stage.
            out += "</group>\n</group>\n";
        }
    }
    out += "</attributes>\n";
    return out;
}

std::vector<std::uint8_t> WriteShd(const ShdFile& shd, XmlEncoding encoding)
{
    return EncodeXmlText(WriteShdText(shd), encoding, encoding != XmlEncoding::Ascii);
}

} // namespace testsupport
