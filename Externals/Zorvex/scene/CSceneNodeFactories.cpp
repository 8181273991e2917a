// The default node and animator factories.
#include "zorvex/scene/CSceneNodeFactories.h"

#include <cmath>
#include <cstring>

#include "zorvex/core/memory.h"
#include "zorvex/core/timer.h"
#include "zorvex/gui/ICursorControl.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/scene/CAnimatedMeshSceneNode.h"
#include "zorvex/scene/CBillboardSceneNode.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CGeometryCreator.h"
#include "zorvex/scene/CLightSceneNode.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/scene/CParticleSystemSceneNode.h"
#include "zorvex/scene/CSceneCollisionManager.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/CSceneNodeAnimatorCameraFPS.h"
#include "zorvex/scene/CSceneNodeAnimatorCameraMaya.h"
#include "zorvex/scene/CSceneNodeAnimatorCollisionResponse.h"
#include "zorvex/scene/CSceneNodeAnimatorPaths.h"
#include "zorvex/scene/CSceneNodeAnimatorRotationDeleteTexture.h"
#include "zorvex/scene/CSkyBoxSceneNode.h"
#include "zorvex/scene/CTerrainSceneNode.h"
#include "zorvex/scene/CTextSceneNode.h"
#include "zorvex/scene/ISceneNodeAnimator.h"

namespace zorvex::scene {

namespace {

// These codes serve both as labels in createSceneNode and as entries in the Types table, so they
// must differ from each other and from the other node types handled there.
constexpr u32 ESNT_CUBE = makeSceneNodeTypeCode('c', 'u', 'b', 'e');
constexpr u32 ESNT_SPHERE = makeSceneNodeTypeCode('s', 'p', 'h', 'r');
constexpr u32 ESNT_SHADOW_VOLUME = makeSceneNodeTypeCode('s', 'h', 'd', 'w');
constexpr u32 ESNT_CAMERA_MAYA = makeSceneNodeTypeCode('c', 'a', 'm', 'M');
constexpr u32 ESNT_CAMERA_FPS = makeSceneNodeTypeCode('c', 'a', 'm', 'F');

// Vertex format of the stock cube and sphere: position, texture
// coordinate 0, normal and colour.
constexpr u32 StockMeshFormat = 0x60003;

// The position of a name is its animator type: createAnimatorByName passes the index straight to
// createAnimator, so "cameraFPS" at index 7 becomes type 7. The order must therefore match the
// ESNAT values. The closing null ends the name search.
const char* const AnimatorTypeNames[] = {"flyCircle",         "flyStraight", "followSpline",
                                         "rotation",          "texture",     "deletion",
                                         "collisionResponse", "cameraFPS",   "cameraMaya",
                                         nullptr};
// Must equal the number of names before the closing null, because the index and type lookups use
// it as their bound.
constexpr u32 AnimatorTypeCount = 9;

// The first-person animator with the factories' defaults: rotate speed
// 100, 500 units per second, no jump, the default keys.
ISceneNodeAnimator* makeCameraFPSAnimator(gui::ICursorControl* cursorControl)
{
  return new (memory::EMH_DEFAULT) CSceneNodeAnimatorCameraFPS(cursorControl, 100.f, 500.f, 0.f, nullptr, 0, false);
}

// The orbit animator with the factories' speeds: rotate -1500, zoom 200,
// move 1500.
ISceneNodeAnimator* makeCameraMayaAnimator(gui::ICursorControl* cursorControl)
{
  return new (memory::EMH_DEFAULT) CSceneNodeAnimatorCameraMaya(cursorControl, -1500.f, 200.f, 1500.f);
}

} // namespace

// ---------------------------------------------------------------------------
// Nodes

CDefaultSceneNodeFactory::CDefaultSceneNodeFactory(CSceneManager* manager, gui::ICursorControl* cursorControl,
                                                   const boost::intrusive_ptr<io::IFileSystem>& fileSystem)
    : Manager(manager), CursorControl(cursorControl), FileSystem(fileSystem)
{
  // The order here is the order that getNodeType and getNodeTypeNameByIndex report. "shadowVolume"
  // is listed so that its name and type can be looked up, although createSceneNode returns null
  // for it.
  Types = {{ESNT_CUBE, "cube"},
           {ESNT_SPHERE, "sphere"},
           {ESNT_TEXT, "text"},
           {ESNT_TERRAIN, "terrain"},
           {ESNT_SKY_BOX, "skyBox"},
           {ESNT_SHADOW_VOLUME, "shadowVolume"},
           {ESNT_MESH, "mesh"},
           {ESNT_LIGHT, "light"},
           {ESNT_EMPTY, "empty"},
           {ESNT_DUMMY_TRANSFORMATION, "dummyTransformation"},
           {ESNT_CAMERA, "camera"},
           {ESNT_BILLBOARD, "billBoard"},
           {ESNT_ANIMATED_MESH, "animatedMesh"},
           {ESNT_PARTICLE_SYSTEM, "particleSystem"},
           {ESNT_CAMERA_MAYA, "cameraMaya"},
           {ESNT_CAMERA_FPS, "cameraFPS"}};
}

// Builds a node with default settings and, if a parent is given, attaches it. With a parent the
// returned pointer is only borrowed, as the parent keeps the node alive; without one the caller
// receives the creation reference and has to drop it.
ISceneNode* CDefaultSceneNodeFactory::createSceneNode(u32 type, ISceneNode* parent)
{
  // Without a manager the driver is null and is passed on as such to the mesh, billboard and sky
  // box code.
  video::IVideoDriver* driver = Manager ? Manager->getVideoDriver() : nullptr;
  ISceneNode* node = nullptr;
  bool camera = false;
  switch (type) {
  case ESNT_CUBE:
    node = new (memory::EMH_DEFAULT) CMeshSceneNode(CGeometryCreator::createCubeMesh(StockMeshFormat, driver, 1.f));
    break;
  case ESNT_SPHERE:
    node = new (memory::EMH_DEFAULT)
        CMeshSceneNode(CGeometryCreator::createSphereMesh(StockMeshFormat, driver, 5.f, 16, 16));
    break;
  case ESNT_MESH:
    // Mesh and animated mesh nodes start without a mesh; the caller supplies it afterwards.
    node = new (memory::EMH_DEFAULT) CMeshSceneNode(nullptr);
    break;
  case ESNT_ANIMATED_MESH:
    node = new (memory::EMH_DEFAULT) CAnimatedMeshSceneNode(nullptr);
    break;
  case ESNT_BILLBOARD:
    node = new (memory::EMH_DEFAULT) CBillboardSceneNode(driver, -1, core::vector3df(0.f, 0.f, 0.f),
                                                         core::dimension2d<f32>(0.f, 0.f));
    break;
  case ESNT_LIGHT:
    node = new (memory::EMH_DEFAULT) CLightSceneNode();
    break;
  case ESNT_PARTICLE_SYSTEM:
    node = new (memory::EMH_DEFAULT) CParticleSystemSceneNode(true, -1);
    break;
  case ESNT_TEXT:
    node = new (memory::EMH_DEFAULT)
        CTextSceneNode(-1, nullptr, Manager ? Manager->getSceneCollisionManager() : nullptr,
                       core::vector3df(0.f, 0.f, 0.f), L"example", video::SColor(0x64FFFFFF));
    break;
  case ESNT_TERRAIN:
    // Second texture-coordinate set, 17 levels (clamped at load), 17-vertex patches.
    node = new (memory::EMH_DEFAULT) CTerrainSceneNode(FileSystem, -1, 4, 17, 17);
    break;
  case ESNT_SKY_BOX:
    node = new (memory::EMH_DEFAULT) CSkyBoxSceneNode(driver, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1);
    break;
  case ESNT_EMPTY:
    node = new (memory::EMH_DEFAULT) CEmptySceneNode(-1);
    break;
  case ESNT_DUMMY_TRANSFORMATION:
    node = new (memory::EMH_DEFAULT) CDummyTransformationSceneNode(-1);
    break;
  case ESNT_CAMERA:
    // The FPS and Maya cameras also carry their input animators (below).
  case ESNT_CAMERA_MAYA:
  case ESNT_CAMERA_FPS:
    // All three camera types share this class and these start values, with the position at the
    // origin and the second point 100 units along z. They differ only in the animator added below.
    node = new (memory::EMH_DEFAULT)
        CCameraSceneNode(-1, core::vector3df(0.f, 0.f, 0.f), core::vector3df(0.f, 0.f, 100.f), false);
    camera = true;
    break;
  default:
    // Shadow volumes are never made from a name.
    return nullptr;
  }
  // The plain camera gets no input animator and stays where it is put.
  if (type == ESNT_CAMERA_FPS || type == ESNT_CAMERA_MAYA) {
    ISceneNodeAnimator* animator = type == ESNT_CAMERA_FPS ? makeCameraFPSAnimator(CursorControl)
                                                           : makeCameraMayaAnimator(CursorControl);
    node->addAnimator(animator);
    // addAnimator leaves the node holding the animator, so the creation reference is given up
    // here; keeping it would leak the animator.
    animator->drop();
  }
  // Each new camera becomes the active one at once, before it is attached to the parent, so
  // creating several leaves the last one active. The cast is valid because the flag is set only
  // where a CCameraSceneNode was made.
  if (camera && Manager)
    Manager->setActiveCamera(static_cast<CCameraSceneNode*>(node));
  if (parent) {
    // The child must be added before the drop: in the other order the drop could release the last
    // reference and destroy the node.
    parent->addChild(node);
    node->drop();
  }
  return node;
}

// An unknown or null name turns into ESNT_UNKNOWN, which has no case in createSceneNode, so the
// result is null and the parent is unchanged.
ISceneNode* CDefaultSceneNodeFactory::createSceneNodeByName(const char* typeName, ISceneNode* parent)
{
  return createSceneNode(getTypeFromName(typeName), parent);
}

// Lets a caller list the types by counting up from 0; an index past the end gives ESNT_UNKNOWN
// instead of reading outside the table.
u32 CDefaultSceneNodeFactory::getNodeType(u32 index) const
{
  return index < Types.size() ? Types[index].Type : ESNT_UNKNOWN;
}

const char* CDefaultSceneNodeFactory::getNodeTypeNameByIndex(u32 index) const
{
  // The text belongs to the Types entry, so the pointer must not be freed or kept longer than the
  // factory.
  return index < Types.size() ? Types[index].Name.c_str() : nullptr;
}

const char* CDefaultSceneNodeFactory::getNodeTypeName(u32 type) const
{
  for (const SSceneNodeTypePair& pair : Types)
    if (pair.Type == type)
      return pair.Name.c_str();
  return nullptr;
}

// The comparison is exact and respects case: "billBoard" is found, while "billboard" gives
// ESNT_UNKNOWN.
u32 CDefaultSceneNodeFactory::getTypeFromName(const char* name) const
{
  if (!name)
    return ESNT_UNKNOWN;
  for (const SSceneNodeTypePair& pair : Types)
    if (pair.Name == name)
      return pair.Type;
  return ESNT_UNKNOWN;
}

// ---------------------------------------------------------------------------
// Animators

CDefaultSceneNodeAnimatorFactory::CDefaultSceneNodeAnimatorFactory(CSceneManager* manager,
                                                                   gui::ICursorControl* cursorControl)
    : Manager(manager), CursorControl(cursorControl)
{
  // The factory holds its own reference to the cursor control for the camera animators it makes
  // later; the destructor gives it back.
  if (CursorControl)
    CursorControl->grab();
}

CDefaultSceneNodeAnimatorFactory::~CDefaultSceneNodeAnimatorFactory()
{
  if (CursorControl)
    CursorControl->drop();
}

// Builds an animator with default settings and attaches it to the target if there is one. Unlike
// createSceneNode, it does not drop the creation reference after attaching, so the caller has to
// drop the result in either case.
ISceneNodeAnimator* CDefaultSceneNodeAnimatorFactory::createAnimator(u32 type, ISceneNode* target)
{
  // Start times are taken from the virtual clock, so the times later passed to animateNode have to
  // come from the same clock.
  const u32 now = core::getVirtualTime();
  ISceneNodeAnimator* animator = nullptr;
  switch (type) {
  case ESNAT_FLY_CIRCLE:
    animator = new (memory::EMH_DEFAULT)
        CSceneNodeAnimatorFlyCircle(now, core::vector3df(0.f, 0.f, 0.f), 10.f, 0.001f, core::vector3df(0.f, 1.f, 0.f));
    break;
  case ESNAT_FLY_STRAIGHT:
    animator = new (memory::EMH_DEFAULT) CSceneNodeAnimatorFlyStraight(
        core::vector3df(0.f, 0.f, 0.f), core::vector3df(100.f, 100.f, 100.f), 10000, true, now);
    break;
  case ESNAT_FOLLOW_SPLINE: {
    // The default path has two points, so the spline animator does not start with an empty list.
    CSceneNodeAnimatorFollowSpline::PointList points;
    points.push_back(core::vector3df(0.f, 0.f, 0.f));
    points.push_back(core::vector3df(10.f, 5.f, 10.f));
    animator = new (memory::EMH_DEFAULT) CSceneNodeAnimatorFollowSpline(0, points, 1.f, 0.5f);
    break;
  }
  case ESNAT_ROTATION: {
    // A turn of 0.3 radians about the x axis.
    core::quaternion step(f32(std::sin(f64(0.15f))), 0.f, 0.f, f32(std::cos(f64(0.15f))));
    // A quaternion uses half the angle, hence 0.15. Sine and cosine squared add up to 1, but
    // rounding to f32 can leave the sum slightly off, and only then is the step normalised.
    // CSceneNodeAnimatorRotation applies this step once per 10 ms.
    if (step.X * step.X + step.Y * step.Y + step.Z * step.Z + step.W * step.W != 1.f)
      step.normalize();
    animator = new (memory::EMH_DEFAULT) CSceneNodeAnimatorRotation(now, step);
    break;
  }
  case ESNAT_TEXTURE:
    // The texture list is empty, so animateNode does nothing until textures are read from
    // attributes.
    animator = new (memory::EMH_DEFAULT)
        CSceneNodeAnimatorTexture(CSceneNodeAnimatorTexture::TextureList(), 250, true, now);
    break;
  case ESNAT_DELETION:
    // The node lives for five seconds of virtual time: created at 2000, it gets a DeleteTime of
    // 7000.
    animator = new (memory::EMH_DEFAULT) CSceneNodeAnimatorDelete(Manager, now + 5000);
    break;
  case ESNAT_COLLISION_RESPONSE:
    // The target is used twice, here by the animator itself and below when it is attached. A null
    // target reaches the constructor as null.
    animator = new (memory::EMH_DEFAULT) CSceneNodeAnimatorCollisionResponse(
        Manager, nullptr, target, core::vector3df(30.f, 60.f, 30.f), core::vector3df(0.f, -100.f, 0.f),
        core::vector3df(0.f, 0.f, 0.f), 0.0005f);
    break;
  case ESNAT_CAMERA_FPS:
    animator = makeCameraFPSAnimator(CursorControl);
    break;
  case ESNAT_CAMERA_MAYA:
    animator = makeCameraMayaAnimator(CursorControl);
    break;
  default:
    // Returning here keeps a null animator from being attached to the target.
    return nullptr;
  }
  if (target)
    target->addAnimator(animator);
  return animator;
}

ISceneNodeAnimator* CDefaultSceneNodeAnimatorFactory::createAnimatorByName(const char* typeName, ISceneNode* target)
{
  u32 type = ESNAT_UNKNOWN;
  // A null name skips the loop and leaves ESNAT_UNKNOWN, as does a name that is not in the table;
  // createAnimator then returns null.
  for (u32 i = 0; typeName && AnimatorTypeNames[i]; ++i)
    if (std::strcmp(AnimatorTypeNames[i], typeName) == 0) {
      type = i;
      break;
    }
  return createAnimator(type, target);
}

u32 CDefaultSceneNodeAnimatorFactory::getAnimatorTypeCount() const
{
  return AnimatorTypeCount;
}

u32 CDefaultSceneNodeAnimatorFactory::getAnimatorType(u32 index) const
{
  // Index and type are the same number for animators, so valid values are 0 to 8 and pass through
  // unchanged.
  return index < AnimatorTypeCount ? index : u32(ESNAT_UNKNOWN);
}

const char* CDefaultSceneNodeAnimatorFactory::getAnimatorTypeNameByIndex(u32 index) const
{
  return index < AnimatorTypeCount ? AnimatorTypeNames[index] : nullptr;
}

const char* CDefaultSceneNodeAnimatorFactory::getAnimatorTypeName(u32 type) const
{
  // Gives the same result as the lookup by index, since types are table positions; ESNAT_UNKNOWN
  // must lie outside 0 to 8 to yield null.
  return type < AnimatorTypeCount ? AnimatorTypeNames[type] : nullptr;
}

} // namespace zorvex::scene
