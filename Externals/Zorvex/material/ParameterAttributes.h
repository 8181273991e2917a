#pragma once
// The attribute form of shader parameters, shared by material renderers
// (their defaults), materials (their values) and the global parameter
// manager (its content): per parameter a group named after it holding
// "Type", "Value Type", "Array Size" and one attribute per element.
#include "zorvex/io/IAttributes.h"
#include "zorvex/video/SShaderParameter.h"

namespace zorvex::video::shaderparameter {

// Enters the group named after the parameter, adds the three descriptive
// attributes (read-only) and the elements ("value", or "[0]", "[1]", ...),
// and leaves the group. ubyte, float2x2 and float3x3 elements are not written.
void writeParameterGroup(io::IAttributes* out, const SShaderParameterDef& def, const u8* block);

// Enters the group named after the parameter and reads element e from the
// attribute at position 3 + e, whatever its name; the definition decides
// value type and count. Matrices within 1e-6 of the identity become null
// handles; textures are taken whatever their type. Leaves the group.
void readParameterGroup(io::IAttributes* in, const SShaderParameterDef& def, u8* block);

} // namespace zorvex::video::shaderparameter
