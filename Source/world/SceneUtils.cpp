/*
 * Gathers free helpers for scene subtrees, materials, textures, angles, colours and racer order.
 * The subtree helpers recurse through child lists, and the material ones share ForEachMeshBuffer,
 * which hands a visitor each mesh with a buffer index. The texture loaders change global driver
 * state around the load and put it back afterwards. The angle functions all build on
 * GetAngleBetween and differ only in which of its three results they pick and with what sign.
 */
#include "world/SceneUtils.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "application/Game.h"
#include "cars/GameResFileManager.h"
#include "cars/RaceCar.h"
#include "zorvex/collada/CColladaMeshSceneNode.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/scene/CLightSceneNode.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/scene/IMesh.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::scene {
namespace {

constexpr u32 kTypeMesh = makeSceneNodeTypeCode('m', 'e', 's', 'h');
constexpr u32 kTypeColladaMesh = makeSceneNodeTypeCode('d', 'a', 'e', 'm');
constexpr u32 kTypeSkinnedMesh = makeSceneNodeTypeCode('d', 'a', 'e', 's');
constexpr u32 kTypeLight = makeSceneNodeTypeCode('l', 'g', 'h', 't');
// The value the parameter lookups are checked against before an id is used; it stands for a
// parameter the material lacks.
constexpr u16 kNoParameter = 0xFFFF;

// Visits the children of `node` in order, recursing into each before it is
// removed when `matches` says so; the iterator moves past a child before the
// child leaves the list, so consecutive and last matches are all removed.
template <class Match>
void RemoveMatching(ISceneNode* node, const Match& matches) {
    // The list is the node's live one and shrinks during the loop. The starting node must not be
    // null and is itself never tested or removed.
    const CSceneNodeList& children = node->getChildren();
    for (auto it = children.begin(); it != children.end();) {
        ISceneNode* child = *it;
        // Descendants are handled first, while the child is still attached, so matches below a
        // child that stays are removed as well.
        RemoveMatching(child, matches);
        ++it;
        if (matches(child)) child->remove();
    }
}

// Compares exact type codes, so a node of another type is passed over even if it carries a mesh.
bool IsMeshNode(const ISceneNode* node) {
    const u32 type = node->getType();
    return type == kTypeMesh || type == kTypeColladaMesh || type == kTypeSkinnedMesh;
}

// Calls `visit(mesh, buffer index)` for every buffer of every mesh node of
// the subtree, the node itself first.
template <class Visit>
void ForEachMeshBuffer(ISceneNode* node, const Visit& visit) {
    if (!node) return;
    if (IsMeshNode(node)) {
        if (auto* meshNode = dynamic_cast<IMeshSceneNode*>(node)) {
            // The counted pointer holds the mesh for the whole loop, whatever the visitor changes
            // in it. Visitors get an index because materials are read and set on the mesh by
            // buffer number.
            if (boost::intrusive_ptr<IMesh> mesh = meshNode->getMesh()) {
                for (u32 i = 0; i < mesh->getMeshBufferCount(); ++i) visit(*mesh, i);
            }
        }
    }
    for (ISceneNode* child : node->getChildren()) ForEachMeshBuffer(child, visit);
}

} // namespace

// The code argument has no effect: every light below the node goes, while the node itself stays
// even if it is a light.
void RemoveLights(ISceneNode* node, int code) {
    (void)code;
    RemoveMatching(node, [](const ISceneNode* child) { return child->getType() == kTypeLight; });
}

// Matches by case-sensitive substring, so "wheel" also removes "wheel_left". An empty text is
// found in every name and so removes every named descendant; a null text removes none.
void RemoveNodesByName(ISceneNode* node, const char* text) {
    RemoveMatching(node, [text](const ISceneNode* child) {
        const char* name = child->getName();
        return name && text && std::strstr(name, text) != nullptr;
    });
}

// Cuts the first occurrence of the text from the name of every descendant, not of the node itself:
// taking "_lod" from "car_lod_lod" leaves "car_lod".
void RemoveNamePart(ISceneNode* node, const char* text) {
    if (!text || !*text) return;
    for (ISceneNode* child : node->getChildren()) {
        const char* name = child->getName();
        const char* found = name ? std::strstr(name, text) : nullptr;
        if (found) {
            // The new name is put together in a separate string, because name and found point into
            // the current name that setName replaces.
            std::string renamed(name, static_cast<std::size_t>(found - name));
            renamed += found + std::strlen(text);
            child->setName(renamed.c_str());
        }
        RemoveNamePart(child, text);
    }
}

void SetIdRecursive(int id, ISceneNode* node) {
    if (!node) return;
    node->setID(id);
    for (ISceneNode* child : node->getChildren()) SetIdRecursive(id, child);
}

ISceneNode* FindMeshChildNode(ISceneNode* node) {
    if (!node) return nullptr;
    // The order is a preference: a plain mesh wins over a collada mesh, and a skinned mesh is
    // returned only when neither of the others is found.
    for (u32 type : {kTypeMesh, kTypeColladaMesh, kTypeSkinnedMesh}) {
        if (ISceneNode* found = node->getSceneNodeFromType(type)) return found;
    }
    return nullptr;
}

// The two switches form the technique number as bits: first alone gives 1, second alone 2, both 3,
// neither 0. Only the node's own materials change, not those of its children.
void SetMaterialTechniques(ISceneNode* node, bool first, bool second) {
    if (!node) return;
    const u8 technique = static_cast<u8>((first ? 1 : 0) | (second ? 2 : 0));
    for (u32 i = 0; i < node->getMaterialCount(); ++i) {
        if (boost::intrusive_ptr<video::CMaterial> material = node->getMaterial(i)) material->setTechnique(technique);
    }
}

// Covers the whole subtree, unlike SetMaterialTechniques. The number is cut to 8 bits, so it must
// lie in 0 to 255.
void SetMeshTechniqueRecursive(ISceneNode* node, int technique) {
    ForEachMeshBuffer(node, [technique](IMesh& mesh, u32 buffer) {
        if (boost::intrusive_ptr<video::CMaterial> material = mesh.getMaterial(buffer))
            material->setTechnique(static_cast<u8>(technique));
    });
}

void SetTextureWrapRecursive(ISceneNode* node, const char* samplerName, u32 wrapU, u32 wrapV) {
    ForEachMeshBuffer(node, [&](IMesh& mesh, u32 buffer) {
        boost::intrusive_ptr<video::CMaterial> material = mesh.getMaterial(buffer);
        if (!material) return;
        const u16 id = material->getParameterID(samplerName);
        // Buffers whose material lacks the sampler, or has no texture in it, are left as they are.
        if (id == kNoParameter) return;
        boost::intrusive_ptr<video::ITexture> texture;
        if (!material->getParameter(id, 0, texture) || !texture) return;
        // The wrap modes are set on the texture object itself, so they hold for every material
        // that uses this same object.
        texture->setWrapU(wrapU);
        texture->setWrapV(wrapV);
        material->setParameter(id, 0, texture);
    });
}

namespace {

// The buffer's key-2 texture goes into parameter 0 of `material`, which the
// buffer then takes (a copy of it with `copy`).
void SetMaterialKeepTexture(IMesh& mesh, u32 buffer, const boost::intrusive_ptr<video::CMaterial>& material,
                            bool copy) {
    // The old texture must be read before setMaterial replaces the material that holds it. Without
    // an old material or a key-2 parameter the texture stays null, and that null is written to
    // parameter 0.
    boost::intrusive_ptr<video::CMaterial> old = mesh.getMaterial(buffer);
    boost::intrusive_ptr<video::ITexture> texture;
    if (old) {
        const u16 id = old->getParameterIDByKey(2);
        if (id != kNoParameter) old->getParameter(id, 0, texture);
    }
    boost::intrusive_ptr<video::CMaterial> target = copy ? material->clone() : material;
    if (!target) return;
    target->setParameter(0, 0, texture);
    mesh.setMaterial(buffer, target, nullptr);
}

} // namespace

// Puts the caller's own material object into every buffer and rewrites its parameter 0 at each
// one, so the buffers share a single material afterwards.
void ReplaceMaterialKeepTexture(ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material) {
    if (!material) return;
    ForEachMeshBuffer(node, [&](IMesh& mesh, u32 buffer) { SetMaterialKeepTexture(mesh, buffer, material, false); });
}

// Gives each buffer its own clone, so buffers with different textures each keep theirs. A buffer
// whose clone fails keeps its old material.
void ApplyMaterialToSubtree(ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material) {
    if (!material) return;
    ForEachMeshBuffer(node, [&](IMesh& mesh, u32 buffer) { SetMaterialKeepTexture(mesh, buffer, material, true); });
}

void ReplaceDiffuseTexture(ISceneNode* node, video::ITexture* oldTexture,
                           const boost::intrusive_ptr<video::ITexture>& newTexture) {
    ForEachMeshBuffer(node, [&](IMesh& mesh, u32 buffer) {
        boost::intrusive_ptr<video::CMaterial> material = mesh.getMaterial(buffer);
        if (!material) return;
        const u16 id = material->getParameterID("DiffSampler");
        if (id == kNoParameter) return;
        boost::intrusive_ptr<video::ITexture> current;
        material->getParameter(id, 0, current);
        // A null oldTexture replaces the texture everywhere, and an empty sampler is always
        // filled. Otherwise the match goes by getName(), not by comparing the texture objects.
        if (!oldTexture || !current || current->getName() == oldTexture->getName())
            material->setParameter(id, 0, newTexture);
    });
}

} // namespace zorvex::scene

namespace {
constexpr zorvex::u32 kDriverLoadFlag = 16;
constexpr zorvex::u32 kCreationFlag = 64;
constexpr float kTwoPi = 6.2831855f;
} // namespace

// Loads a texture with the driver flag set to the wanted value and then sets the filters on it.
// Returns null without a driver or texture manager, or when the load gives nothing.
boost::intrusive_ptr<zorvex::video::ITexture> LoadTexture(const char* name, bool flag, zorvex::u32 minFilter,
                                                          zorvex::u32 magFilter) {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    zorvex::video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    if (!textures) return nullptr;
    // The flag is driver-wide, so it is changed only when it differs and is put back right after
    // the load; otherwise later loads would run with this call's setting.
    const bool before = driver->getFeatureFlag(kDriverLoadFlag);
    if (before != flag) driver->setFeatureFlag(kDriverLoadFlag, flag);
    boost::intrusive_ptr<zorvex::video::ITexture> texture = textures->getTexture(name);
    if (before != flag) driver->setFeatureFlag(kDriverLoadFlag, before);
    if (texture) SetTextureFilters(texture.get(), minFilter, magFilter);
    return texture;
}

boost::intrusive_ptr<zorvex::video::ITexture> LoadTextureFlagsOff(const char* name) {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    zorvex::video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    if (!textures) return nullptr;
    // Both flags are saved before either is cleared, and restored even when the load returns null,
    // since nothing returns in between.
    const bool driverFlag = driver->getFeatureFlag(kDriverLoadFlag);
    const bool creationFlag = textures->getTextureCreationFlag(kCreationFlag);
    driver->setFeatureFlag(kDriverLoadFlag, false);
    textures->setTextureCreationFlag(kCreationFlag, false);
    boost::intrusive_ptr<zorvex::video::ITexture> texture = textures->getTexture(name);
    driver->setFeatureFlag(kDriverLoadFlag, driverFlag);
    textures->setTextureCreationFlag(kCreationFlag, creationFlag);
    return texture;
}

void SetTextureFilters(zorvex::video::ITexture* texture, zorvex::u32 minFilter, zorvex::u32 magFilter) {
    if (!texture) return;
    texture->setMinFilter(minFilter);
    texture->setMagFilter(magFilter);
}

int GetTextureBytesPerPixel(const zorvex::video::ITexture* texture) {
    if (!texture) return 0;
    // Formats outside these four give 0, which makes GetTextureDataSize return 0 for them too.
    switch (texture->getPixelFormat()) {
    case 10: return 3;
    case 12:
    case 13:
    case 14: return 4;
    default: return 0;
    }
}

// Counts width times height once, without mip levels: 256 x 128 in format 10 gives 32768 * 3 =
// 98304 bytes.
int GetTextureDataSize(const zorvex::video::ITexture* texture) {
    if (!texture) return 0;
    const auto& size = texture->getSize();
    return static_cast<int>(size.Width * size.Height) * GetTextureBytesPerPixel(texture);
}

// Returns three angles in radians: X the smaller of the other two, Y the counterclockwise turn
// from a to b, Z the clockwise one. For a = (1, 0) and b = (0, 1) that is about (1.571, 1.571,
// 4.712); swapping a and b swaps Y and Z.
zorvex::core::vector3df GetAngleBetween(const zorvex::core::vector2df& a, const zorvex::core::vector2df& b) {
    zorvex::core::vector2df na = a;
    zorvex::core::vector2df nb = b;
    na.normalize();
    nb.normalize();
    float ta = std::atan2(na.Y, na.X);
    float tb = std::atan2(nb.Y, nb.X);
    // atan2 yields -pi to pi; moving the negative half up puts both angles on one 0 to 2 pi scale,
    // so that the comparison below can order them. (0, -1) goes from -1.571 to 4.712.
    if (ta < 0.0f) ta += kTwoPi;
    if (tb < 0.0f) tb += kTwoPi;
    // Equal directions take the second branch and give Y = 2 pi and Z = 0, not the reverse.
    const float d = tb > ta ? tb - ta : kTwoPi - ta + tb;
    const float e = tb > ta ? kTwoPi - d : ta - tb;
    return {d < e ? d : e, d, e};
}

// Measures in the ground plane from v to the +Z axis, ignoring v.Y. Unsigned, it returns the
// counterclockwise turn, which is 2 pi rather than 0 for a vector along +Z. Signed, it returns the
// shorter turn: (1, 0, 0) gives -1.571, (-1, 0, 0) gives 1.571 and +Z gives 0.
float GetHeadingAngle(const zorvex::core::vector3df& v, bool isSigned) {
    const zorvex::core::vector3df angles = GetAngleBetween({v.X, v.Z}, {0.0f, 1.0f});
    if (!isSigned) return angles.Y;
    return angles.Y < angles.Z ? -angles.X : angles.X;
}

float GetSignedAngle(const zorvex::core::vector2df& a, const zorvex::core::vector2df& b) {
    const zorvex::core::vector3df angles = GetAngleBetween(a, b);
    // The sign is negative when the shorter way from a to b is counterclockwise: (1, 0) to (0, 1)
    // gives -1.571.
    return angles.Y < angles.Z ? -angles.X : angles.X;
}

// Returns the index of the first technique with exactly this name, case included, or -1 when there
// is none or an argument is null.
int GetTechniqueIndexByName(const zorvex::video::CMaterialRenderer* renderer, const char* name) {
    if (!renderer || !name) return -1;
    for (int i = 0; i < renderer->getTechniqueCount(); ++i) {
        const char* technique = renderer->getTechnique(static_cast<zorvex::u8>(i)).Name.get();
        if (technique && std::strcmp(technique, name) == 0) return i;
    }
    return -1;
}

// Alpha is both the weight of a and the alpha of the result; the alphas of a and b are ignored. It
// must lie in 0 to 255, as the weight is not clamped: 255 gives the colour of a, 0 that of b.
zorvex::video::SColor BlendColor(int alpha, zorvex::video::SColor a, zorvex::video::SColor b) {
    const float x = static_cast<float>(alpha) / 255.0f;
    zorvex::u32 word = static_cast<zorvex::u32>(alpha & 0xFF) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const float ca = static_cast<float>((a.color >> shift) & 0xFF);
        const float cb = static_cast<float>((b.color >> shift) & 0xFF);
        // The fraction is cut off: alpha 128 with channels 200 in a and 100 in b gives 150.2,
        // stored as 150.
        word |= (static_cast<zorvex::u32>(cb * (1.0f - x) + ca * x) & 0xFF) << shift;
    }
    return zorvex::video::SColor(word);
}

// Sort order: the higher lap comes first, and within a lap the smaller race distance. Two equal
// racers give false both ways round, as a standard sort requires.
bool CompareRacers(const RaceCar* a, const RaceCar* b) {
    if (a->GetLap() != b->GetLap()) return a->GetLap() > b->GetLap();
    return a->GetRaceDistance() < b->GetRaceDistance();
}

const char* SceneNodeTypeName(zorvex::u32 code) {
    struct Entry {
        const char* code;
        const char* name;
    };
    static const Entry kNames[] = {
        {"cube", "CUBE"}, {"sphr", "SPHERE"}, {"text", "TEXT"}, {"terr", "TERRAIN"},
        {"sky_", "SKY_BOX"}, {"shdw", "SHADOW_VOLUME"}, {"mesh", "MESH"}, {"lght", "LIGHT"},
        {"emty", "EMPTY"}, {"dmmy", "DUMMY_TRANSFORMATION"}, {"cam_", "CAMERA"}, {"bill", "BILLBOARD"},
        {"amsh", "ANIMATED_MESH"}, {"ptcl", "PARTICLE_SYSTEM"}, {"camM", "CAMERA_MAYA"}, {"camF", "CAMERA_FPS"},
        {"camT", "CAMERA_TARGET"}, {"daec", "COLLADA_CAMERA"}, {"daem", "COLLADA_MESH"},
        {"daes", "COLLADA_SKIN_MESH"}, {"daeM", "COLLADA_MODULAR_SKIN_MESH"}, {"daen", "COLLADA_NODE"},
        {"daer", "COLLADA_ROOT"}, {"daep", "COLLADA_PARTICLE_SYSTEM"}, {"daef", "COLLADA_FORCE"},
        {"smgr", "SCENE_MANAGER"}, {"basn", "BATCH_SCENE_NODE"}, {"bgsn", "BATCH_GRID_SCENE_NODE"},
        {"unkn", "UNKNOWN"}, {"any_", "ANY"},
    };
    for (const Entry& entry : kNames) {
        // Case matters in the codes: "daem" and "daeM" are different types. An unlisted code gives
        // null, so callers must check before printing.
        if (zorvex::scene::makeSceneNodeTypeCode(entry.code[0], entry.code[1], entry.code[2], entry.code[3]) == code)
            return entry.name;
    }
    return nullptr;
}

// Loads a texture named in a list ahead of use. Null or empty names are skipped silently, while a
// path outside the resource tree is reported on stderr and not loaded.
void PreloadListedTexture(zorvex::video::CTextureManager* textures, const char* name) {
    if (!textures || !name || !*name) return;
    if (!zorvex::io::isResourceTreePath(name)) {
        std::fprintf(stderr, "texture list: \"%s\" lies outside the resources, not loaded\n", name);
        return;
    }
    (void)GameResFileManager::Resolve(name, [textures](const char* file, const char* registration) {
        // Resolve supplies both the file to open and the name to register it under. Its result is
        // discarded, so a failed load goes unreported here.
        return textures->getTexture(file, registration);
    });
}

// Handlers that do nothing, for places that need a function to call; the third hands its value
// back unchanged.
void EmptyHandler() {}
void EmptyHandler2(void* a, void* b) { (void)a, (void)b; }
int EmptyHandler3(void* a, void* b, int value) {
    (void)a, (void)b;
    return value;
}
