#pragma once
// Writes shader description files (.shd): the attribute XML of one shader's
// description, element by element, without engine code.
#include <cstdint>
#include <string>
#include <vector>

#include "support/XmlFixtures.h"

namespace testsupport {

struct ShdAttribute {
    std::string name;          // the group name (the input's name)
    std::string type;          // vertex-attribute name, e.g. "Position"
    std::int32_t index = 0;    // location
};

struct ShdParameter {
    std::string name;          // the group name (the uniform's name)
    std::string type;          // semantic name
    std::string valueType;     // value-type name
    std::int32_t subId = 0;
    std::int32_t arraySize = 1;
    std::int32_t index = 0;
};

struct ShdFile {
    std::string name;
    std::vector<ShdAttribute> attributes;
    std::int32_t vertexAttributeMask = 0;
    std::vector<ShdParameter> stages[2];
    bool withStages = true; // false: leave both stage groups out
};

// The XML text, in the element layout the engine's attribute writer uses.
std::string WriteShdText(const ShdFile& shd);
std::vector<std::uint8_t> WriteShd(const ShdFile& shd, XmlEncoding encoding = XmlEncoding::Ascii);

} // namespace testsupport
