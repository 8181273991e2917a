/*
 * Adds level-script elements to one growing XML text, m_xml, and returns the writer from each call
 * so that calls can be chained. The named pairs such as thread and endThread go through open and
 * close, and the caller must close what it opens, innermost first. An action closes its own
 * command, so it can be followed directly by another or by endTime.
 */
#include "support/LevelScriptXmlWriter.h"

#include <tuple>

namespace testsupport {

LevelScriptXmlWriter& LevelScriptXmlWriter::thread(int type, int object) {
    return open("cinematicThread", {{"type", std::to_string(type)}, {"object", std::to_string(object)}});
}

LevelScriptXmlWriter& LevelScriptXmlWriter::endThread() { return close("cinematicThread"); }

LevelScriptXmlWriter& LevelScriptXmlWriter::time(int stamp) { return open("time", {{"stamp", std::to_string(stamp)}}); }

LevelScriptXmlWriter& LevelScriptXmlWriter::endTime() { return close("time"); }

LevelScriptXmlWriter& LevelScriptXmlWriter::command(int id, const std::string& name) {
    return open("command", {{"id", std::to_string(id)}, {"name", name}});
}

LevelScriptXmlWriter& LevelScriptXmlWriter::endCommand() { return close("command"); }

LevelScriptXmlWriter& LevelScriptXmlWriter::params(
    const std::vector<std::tuple<std::string, std::string, std::string>>& params) {
    m_xml.open("attributes");
    // The kind becomes the element and the other two its name and value, in the caller's order.
    for (const auto& [kind, name, value] : params) m_xml.attribute(kind, name, value);
    m_xml.close("attributes");
    return *this;
}

LevelScriptXmlWriter& LevelScriptXmlWriter::action(
    const std::string& name, const std::vector<std::tuple<std::string, std::string, std::string>>& params, int id) {
    command(id, name);
    // An action without parameters gets no attributes element at all. The this-> is needed because
    // the argument hides the method of the same name.
    if (!params.empty()) this->params(params);
    return endCommand();
}

LevelScriptXmlWriter& LevelScriptXmlWriter::open(const std::string& element, const Attributes& attributes) {
    m_xml.openWith(element, attributes);
    return *this;
}

LevelScriptXmlWriter& LevelScriptXmlWriter::close(const std::string& element) {
    m_xml.close(element);
    return *this;
}

LevelScriptXmlWriter& LevelScriptXmlWriter::empty(const std::string& element, const Attributes& attributes) {
    m_xml.element(element, attributes);
    return *this;
}

} // namespace testsupport
