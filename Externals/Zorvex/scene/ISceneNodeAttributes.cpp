// Scene-node base: attributes, searches, cloning and the debug dump.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <strings.h>

#include "zorvex/core/log.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/scene/ISceneNodeAnimator.h"

namespace zorvex::scene {

// Entry i names the mode in CullingModes[i], so both lists must change together. The closing null
// marks the end for code that walks the names.
const char* const AutomaticCullingNames[] = {"false", "box", "frustum_box", "frustum_sphere", "frustum_box_3",
                                             nullptr};

namespace {

// Translates between a position in the name list and an enum value, so the enum values need not be
// consecutive or start at zero.
constexpr s32 CullingModes[] = {EAC_OFF, EAC_BOX, EAC_FRUSTUM_BOX, EAC_FRUSTUM_SPHERE, EAC_FRUSTUM_BOX_3};
constexpr s32 CullingModeCount = s32(sizeof(CullingModes) / sizeof(CullingModes[0]));

// Flags word of the options that asks for the editor-only attributes.
constexpr s32 EditorOptions = 2;

// Compares the whole flags word instead of testing a bit: flags of 2 match, flags of 3 do not.
// Null options count as not being for the editor.
bool forEditor(const io::SAttributeReadWriteOptions* options)
{
  return options && options->Flags == EditorOptions;
}

} // namespace

// Positions outside the table, such as -1 or 5, fall back to EAC_OFF.
s32 cullingModeFromNameIndex(s32 index)
{
  return index >= 0 && index < CullingModeCount ? CullingModes[index] : EAC_OFF;
}

// A mode missing from the table is stored as position 0, the name "false".
s32 cullingNameIndexFromMode(s32 mode)
{
  for (s32 i = 0; i < CullingModeCount; ++i)
    if (CullingModes[i] == mode)
      return i;
  return 0;
}

// The attribute names must stay the same as those in deserializeAttributes, which looks values up
// by these strings.
void ISceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  if (!out)
    return;
  out->addString("Name", Name.c_str());
  out->addInt("Id", ID);
  out->addVector3d("Position", getPosition());
  out->addQuaternion("Rotation", getRotation());
  out->addVector3d("Scale", getScale());
  out->addBool("Visible", (Flags & ESNF_VISIBLE) != 0);
  out->addEnum("AutomaticCulling", cullingNameIndexFromMode(AutomaticCulling), AutomaticCullingNames);
  out->addBool("IsDebugObject", (Flags & ESNF_DEBUG_OBJECT) != 0);
  if (forEditor(options)) {
    out->addFloat("Camera Offset", getCameraOffset());
    out->addInt("Rendering Layer", getRenderingLayer());
  }
}

void ISceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  if (!in)
    return;
  Name = in->getString("Name");
  ID = in->getInt("Id");
  setPosition(in->getVector3d("Position"));

  // The stored type picks the decoding: a "vector3d" holds Euler angles in degrees, so 90 becomes
  // about 1.5708 radians, while other types, or none, are read as a quaternion.
  const wchar_t* rotationType = in->getAttributeTypeString("Rotation");
  if (rotationType && std::wcscmp(rotationType, L"vector3d") == 0) {
    // Euler angles in degrees.
    constexpr f32 degreesToRadians = 0.017453294f;
    const core::vector3df degrees = in->getVector3d("Rotation");
    core::quaternion rotation;
    rotation.setFromEulerAngles(degrees.X * degreesToRadians, degrees.Y * degreesToRadians,
                                degrees.Z * degreesToRadians);
    setRotation(rotation);
  } else {
    setRotation(in->getQuaternion("Rotation"));
  }

  setScale(in->getVector3d("Scale"));
  setVisible(in->getBool("Visible"));
  AutomaticCulling = cullingModeFromNameIndex(in->getEnumIndex("AutomaticCulling", AutomaticCullingNames));
  setFlag(ESNF_DEBUG_OBJECT, in->getBool("IsDebugObject"));
  if (forEditor(options)) {
    setCameraOffset(in->getFloat("Camera Offset"));
    setRenderingLayer(in->getInt("Rendering Layer"));
  }
  // Runs last because it depends on the position, rotation and scale set above.
  updateAbsolutePosition(false);
}

namespace {

// Pre-order, depth-first: this node, then each child's subtree in order.
template <class Test>
ISceneNode* findInSubtree(ISceneNode* node, const Test& test)
{
  if (test(node))
    return node;
  for (ISceneNode* child : node->getChildren())
    if (ISceneNode* found = findInSubtree(child, test))
      return found;
  return nullptr;
}

// Compares without regard to case through the getter passed in. A null search text finds nothing,
// and nodes whose own string is null are passed over.
template <class Text>
ISceneNode* findByText(ISceneNode* node, const char* text, Text getText)
{
  if (!text)
    return nullptr;
  return findInSubtree(node, [&](ISceneNode* n) {
    const char* own = (n->*getText)();
    return own && strcasecmp(own, text) == 0;
  });
}

} // namespace

ISceneNode* ISceneNode::getSceneNodeFromName(const char* name)
{
  return findByText(this, name, &ISceneNode::getName);
}

ISceneNode* ISceneNode::getSceneNodeFromUID(const char* uid)
{
  return findByText(this, uid, &ISceneNode::getUID);
}

ISceneNode* ISceneNode::getSceneNodeFromSID(const char* sid)
{
  return findByText(this, sid, &ISceneNode::getSID);
}

ISceneNode* ISceneNode::getSceneNodeFromType(u32 type)
{
  // The search starts at this node, so ESNT_ANY returns this node itself.
  return findInSubtree(this, [type](ISceneNode* n) { return type == ESNT_ANY || n->getType() == type; });
}

// Appends matches in pre-order and does not clear the array, so results from several calls can be
// gathered in one.
void ISceneNode::getSceneNodesFromType(u32 type, SceneNodeArray& out)
{
  if (type == ESNT_ANY || getType() == type)
    out.push_back(this);
  for (ISceneNode* child : Children)
    child->getSceneNodesFromType(type, out);
}

void ISceneNode::cloneMembers(const ISceneNode* source)
{
  // Cloning from itself would add children to the very list being walked below, hence the early
  // return.
  if (!source || source == this)
    return;
  Name = source->Name;
  AbsoluteTransformation = source->AbsoluteTransformation;
  RelativeTransformation = source->RelativeTransformation;
  RelativeTranslation = source->RelativeTranslation;
  RelativeRotation = source->RelativeRotation;
  RelativeScale = source->RelativeScale;
  ID = source->ID;
  setTriangleSelector(source->TriangleSelector);
  AutomaticCulling = source->AutomaticCulling;
  Flags = source->Flags;
  // The copy starts without a scene manager instead of sharing the source's.
  SceneManager = nullptr;

  for (ISceneNode* child : source->Children) {
    // A child whose clone() returns null is left out, along with its subtree.
    if (ISceneNode* copy = child->clone()) {
      addChild(copy);
      // Gives up the reference that came with the clone, leaving the copy to its new parent;
      // without this it would never be freed.
      copy->drop();
    }
  }
  for (ISceneNodeAnimator* animator : source->Animators) {
    if (!animator)
      continue;
    if (ISceneNodeAnimator* copy = animator->createClone()) {
      addAnimator(copy);
      copy->drop();
    }
  }
}

// Prints one line per node, parents before children. A maxDepth of 0 means no limit; dumpTree(0,
// 2) prints this node and its direct children.
void ISceneNode::dumpTree(s32 depth, s32 maxDepth)
{
  if (maxDepth != 0 && depth >= maxDepth)
    return;

  constexpr std::size_t lineLimit = 255;
  char line[lineLimit + 1];
  // One space per level, capped at 255 so that at least one byte remains for the terminator
  // snprintf writes.
  const std::size_t indent = depth > 0 ? std::min<std::size_t>(std::size_t(depth), lineLimit) : 0;
  std::memset(line, ' ', indent);
  const u32 type = getType();
  // The type is shown as four characters, lowest byte first: 0x64636261 prints as abcd. Text too
  // long for the line is cut off.
  std::snprintf(line + indent, sizeof(line) - indent, "uid=%s name=%s scope=%s type=%c%c%c%c", getUID(),
                getName(), getSID(), char(type & 0xFF), char((type >> 8) & 0xFF), char((type >> 16) & 0xFF),
                char((type >> 24) & 0xFF));
  core::printLinef("%s", line);

  for (ISceneNode* child : Children)
    child->dumpTree(depth + 1, maxDepth);
}

} // namespace zorvex::scene
