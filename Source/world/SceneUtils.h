#pragma once
// Helpers over the engine's scene graph, materials and textures shared by the
// scenes, cars, cameras, level objects and race nodes: clean-up walks over
// loaded scenes (lights, names, unwanted nodes), id stamping, material and
// texture walks, texture loading with chosen driver flags, angles in the
// ground plane and racer ordering.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/vector2d.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/SColor.h"

namespace zorvex::video {
class CMaterial;
class CMaterialRenderer;
class CTextureManager;
class ITexture;
} // namespace zorvex::video
class RaceCar;

namespace zorvex::scene {
class ISceneNode;

// Removes every light node below `node` (children searched before they are
// removed); `code` plays no part.
void RemoveLights(ISceneNode* node, int code);
// Removes every node below `node` whose name contains `text`, with its subtree.
void RemoveNodesByName(ISceneNode* node, const char* text);
// Cuts the first occurrence of `text` out of the name of every node below
// `node` (parents before children).
void RemoveNamePart(ISceneNode* node, const char* text);
// Sets the id of the node and of every descendant; a null node does nothing.
void SetIdRecursive(int id, ISceneNode* node);
// The first 'mesh' node of the subtree (node first, depth first), else the
// first 'daem', else the first 'daes'; null for null or when none.
ISceneNode* FindMeshChildNode(ISceneNode* node);
// Every material of the node itself gets technique (first ? 1 : 0) | (second ? 2 : 0).
void SetMaterialTechniques(ISceneNode* node, bool first, bool second);
// Every buffer material of every mesh node of the subtree gets the technique.
void SetMeshTechniqueRecursive(ISceneNode* node, int technique);
// The texture of the named sampler of every buffer material of the subtree's
// mesh nodes gets the two wrap modes.
void SetTextureWrapRecursive(ISceneNode* node, const char* samplerName, u32 wrapU, u32 wrapV);
// Every buffer of the subtree's mesh nodes gets `material` (no attribute
// map), after its key-2 texture went into the material's parameter 0.
void ReplaceMaterialKeepTexture(ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material);
// Every buffer of the subtree's mesh nodes gets its own copy of `material`
// whose parameter 0 holds that buffer's key-2 texture (no attribute map).
void ApplyMaterialToSubtree(ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material);
// Replaces "DiffSampler" textures of the subtree's mesh buffers by
// `newTexture` where the old texture is null, the material has none, or the
// names match.
void ReplaceDiffuseTexture(ISceneNode* node, video::ITexture* oldTexture,
                           const boost::intrusive_ptr<video::ITexture>& newTexture);

} // namespace zorvex::scene

// Gets a texture by name with the driver's feature flag 16 set to `flag`
// for the load, then sets its filters; the manager's result unchanged.
boost::intrusive_ptr<zorvex::video::ITexture> LoadTexture(const char* name, bool flag, zorvex::u32 minFilter,
                                                          zorvex::u32 magFilter);
// Loads a texture a scene's texture list names the way the scene's nodes look
// their textures up (the game's texture lookup), under the name they look
// for, and drops the reference: the texture manager keeps it for them. A name
// leading out of the resource tree loads nothing.
void PreloadListedTexture(zorvex::video::CTextureManager* textures, const char* name);
// Gets a texture with the driver's feature flag 16 and the texture manager's
// creation flag 64 off for the load.
boost::intrusive_ptr<zorvex::video::ITexture> LoadTextureFlagsOff(const char* name);
void SetTextureFilters(zorvex::video::ITexture* texture, zorvex::u32 minFilter, zorvex::u32 magFilter);
// 3 for pixel format 10, 4 for 12 to 14, else 0.
int GetTextureBytesPerPixel(const zorvex::video::ITexture* texture);
int GetTextureDataSize(const zorvex::video::ITexture* texture);

// Angles between two 2D vectors: (min(d, e), d, e), d the angle from a to b
// in the positive sense (2π when equal), e the other way round.
zorvex::core::vector3df GetAngleBetween(const zorvex::core::vector2df& a, const zorvex::core::vector2df& b);
// Heading of v in the ground plane (x, z) against +z: signed, or the positive-sense angle.
float GetHeadingAngle(const zorvex::core::vector3df& v, bool isSigned);
float GetSignedAngle(const zorvex::core::vector2df& a, const zorvex::core::vector2df& b);
// Index of the renderer's technique with that exact name, -1 when none.
int GetTechniqueIndexByName(const zorvex::video::CMaterialRenderer* renderer, const char* name);
// Per low byte b × (1 − x) + a × x with x = alpha / 255, the top byte alpha.
zorvex::video::SColor BlendColor(int alpha, zorvex::video::SColor a, zorvex::video::SColor b);
// Racer order: higher race stage first; at equal stages the smaller race distance.
bool CompareRacers(const RaceCar* a, const RaceCar* b);
// The text name of a scene-node type code, null for an unknown code.
const char* SceneNodeTypeName(zorvex::u32 code);

// No-op hooks of debug drawing and physics code.
void EmptyHandler();
void EmptyHandler2(void* a, void* b);
int EmptyHandler3(void* a, void* b, int value);
