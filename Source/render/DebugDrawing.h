#pragma once
// Development tools for looking at geometry in a running race: immediate
// lines and triangles, the matrix that turns one direction onto another,
// scene-tree searches and walks, small random and comparison helpers, and
// the reader of one typed XML attribute element.
#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/line3d.h"
#include "zorvex/core/triangle3d.h"
#include "zorvex/io/IXMLReader.h"
#include "zorvex/video/SColor.h"

namespace zorvex::io {
class IAttributes;
}
namespace zorvex::scene {
class ISceneNode;
}
namespace zorvex::video {
class IVideoDriver;
}

// Draw at once in the colour, through the given driver (the game's when
// null), with the identity world transformation; the depth test is off for
// a triangle and for a line unless depthTested, and is restored afterwards.
void DrawDebugTriangle(const zorvex::core::triangle3df& triangle, zorvex::video::SColor colour,
                       zorvex::video::IVideoDriver* driver = nullptr);
void DrawDebugLine(const zorvex::core::line3df& line, zorvex::video::SColor colour, bool depthTested,
                   zorvex::video::IVideoDriver* driver = nullptr);

// The rotation (3 x 3 part of out; the rest left as it was) that turns the
// unit vector from onto the unit vector to.
void MakeRotationBetween(const zorvex::core::vector3df& from, const zorvex::core::vector3df& to,
                         zorvex::core::CMatrix4<float>& out);

// Depth first, the node before its children.
zorvex::scene::ISceneNode* FindNodeByName(const char* name, zorvex::scene::ISceneNode* node);
// The first collada camera of that name (any, without a name).
zorvex::scene::ISceneNode* FindCameraNode(zorvex::scene::ISceneNode* node, const char* name);
zorvex::scene::ISceneNode* FindFirstMeshNode(zorvex::scene::ISceneNode* node);
// Every collada mesh node of the subtree, the node included.
void SetMeshRenderingLayer(zorvex::scene::ISceneNode* node, zorvex::s32 layer);
void SetAutomaticCullingRecursive(zorvex::s32 mode, zorvex::scene::ISceneNode* node);
// Updates the node's ancestors from the topmost down, then the node, so its
// absolute transformation is current without a scene update.
void UpdateAbsolutePositionChain(zorvex::scene::ISceneNode* node);

// The game's random value modulo n (0 for n <= 0); a + random modulo b - a
// (0 when b <= a).
int RandomBelow(int n);
int RandomRange(int a, int b);
// x and y within 0.1 of each other, z within the tolerance.
bool NearlyEqualXY(const zorvex::core::vector3df& a, const zorvex::core::vector3df& b, float tolerance);

// Reads the element under the reader's cursor as one typed attribute (its
// element name the type, its "name" the attribute's name, its "value" the
// text): "group" enters a group of that name; unknown elements are ignored.
void ReadAttributeElement(zorvex::io::IXMLReader* reader, zorvex::io::IAttributes* attributes);
