#pragma once
// Scene-node type codes and automatic-culling modes.
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::scene {

// Four characters packed into a u32, the first in the lowest byte.
constexpr u32 makeSceneNodeTypeCode(char a, char b, char c, char d)
{
  return u32(u8(a)) | (u32(u8(b)) << 8) | (u32(u8(c)) << 16) | (u32(u8(d)) << 24);
}

// The base node's code, and the wildcard of type searches.
constexpr u32 ESNT_UNKNOWN = makeSceneNodeTypeCode('u', 'n', 'k', 'n');
constexpr u32 ESNT_ANY = makeSceneNodeTypeCode('a', 'n', 'y', '_');

// How the scene manager tests a node against the camera.
enum E_CULLING_TYPE : s32
{
  EAC_OFF = 0,
  EAC_BOX = 1,
  EAC_FRUSTUM_BOX = 2,
  EAC_FRUSTUM_SPHERE = 4,
  EAC_FRUSTUM_BOX_3 = 8
};

// Names of the culling modes in attribute sets, null-terminated, in the
// order of the modes above.
extern const char* const AutomaticCullingNames[];

// The mode of a position in AutomaticCullingNames (0 when out of range), and
// the position of a mode (0, "false", for values that are no mode).
s32 cullingModeFromNameIndex(s32 index);
s32 cullingNameIndexFromMode(s32 mode);

} // namespace zorvex::scene
