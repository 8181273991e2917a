// The scene manager: construction and teardown, searches, registries, mesh
// loading, animation, the deletion queue and shadow receiver targets.
#include "zorvex/scene/CSceneManager.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "zorvex/collada/CParticleSystemSceneNode.h"
#include "zorvex/collada/CZorvexNewParticleSystemSceneNode.h"
#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"
#include "zorvex/core/timer.h"
#include "zorvex/gui/ICursorControl.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CMeshCache.h"
#include "zorvex/scene/CSceneCollisionManager.h"
#include "zorvex/scene/CSceneNodeFactories.h"
#include "zorvex/scene/IMeshLoader.h"
#include "zorvex/scene/CBdaeMeshLoader.h"
#include "zorvex/scene/IShadowReceiverTarget.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::scene {

// The batch-compile driver for a video driver, and letting go of it
// (defined with compileBatch).
video::CBatchDriver* createBatchDriver(video::IVideoDriver* driver);
void releaseBatchDriver(video::CBatchDriver* driver);

// ---------------------------------------------------------------------------
// Root node and shadow receiver targets

CSceneManagerRootNode::CSceneManagerRootNode(CSceneManager* manager) : CEmptySceneNode(-1), Manager(manager) {}

// The root stands in for the manager when the scene is written or read: both calls go to the
// manager, which handles the root's name and ID together with the ambient light.
void CSceneManagerRootNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  Manager->serializeAttributes(out, options);
}

void CSceneManagerRootNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  Manager->deserializeAttributes(in, options);
}

u32 CSceneManagerRootNode::getType() const
{
  return ESNT_SCENE_MANAGER;
}

IShadowReceiverTarget::~IShadowReceiverTarget()
{
  // Drops the reference that setCamera took on the current camera.
  setCamera(nullptr);
}

void IShadowReceiverTarget::setCamera(ICameraSceneNode* camera)
{
  // The new camera is grabbed before the old one is dropped, so setting the same camera again
  // cannot destroy it in between. Null just releases the current one.
  if (camera)
    camera->grab();
  if (Camera)
    Camera->drop();
  Camera = camera;
}

// ---------------------------------------------------------------------------
// Construction and teardown

CSceneManager::CSceneManager(video::IVideoDriver* driver, const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                             gui::ICursorControl* cursorControl, IMeshCache* meshCache,
                             gui::IGUIEnvironment* guiEnvironment)
    : CurrentDriver(driver), Driver(driver), FileSystem(fileSystem), GUIEnvironment(guiEnvironment),
      CursorControl(cursorControl), MeshCache(meshCache), SceneElementName(L"zov_scene"),
      NodeElementName(L"node"), TypeAttributeName(L"type")
{
  BatchDriver = createBatchDriver(Driver);
  if (Driver)
    Driver->setClearStencil(127);

  // The root receives this pointer while the manager is still being built, so its constructor may
  // only store it.
  Root = new (memory::EMH_DEFAULT) CSceneManagerRootNode(this);
  Root->setSceneManager(this);
  CullingEnabled = true;

  if (Driver)
    Driver->grab();
  if (CursorControl)
    CursorControl->grab();
  if (GUIEnvironment)
    GUIEnvironment->grab();
  // Whether the cache is passed in or created here, the manager ends up holding one reference,
  // which the destructor drops once.
  if (MeshCache)
    MeshCache->grab();
  else
    MeshCache = new (memory::EMH_DEFAULT) CMeshCache(Driver);

  CollisionManager = new (memory::EMH_DEFAULT) CSceneCollisionManager(this, Driver);

  // Registration takes its own reference, so dropping the local one leaves the list as the owner.
  // The two factories below follow the same pattern.
  IMeshLoader* bdaeLoader = new (memory::EMH_DEFAULT) CBdaeMeshLoader(this, FileSystem);
  registerMeshLoader(bdaeLoader);
  bdaeLoader->drop();

  ISceneNodeFactory* nodeFactory =
      new (memory::EMH_DEFAULT) CDefaultSceneNodeFactory(this, CursorControl, FileSystem);
  // The default node factory goes in first. Node factories are searched from the newest to the
  // oldest, so one registered later can take precedence over it.
  registerSceneNodeFactory(nodeFactory);
  nodeFactory->drop();
  ISceneNodeAnimatorFactory* animatorFactory =
      new (memory::EMH_DEFAULT) CDefaultSceneNodeAnimatorFactory(this, CursorControl);
  registerSceneNodeAnimatorFactory(animatorFactory);
  animatorFactory->drop();

  setShadowColor(video::SColor(0x96000000));
  core::emptyConstructionHook(this);
}

CSceneManager::~CSceneManager()
{
  core::emptyDestructionHook(this);
  // Queued nodes are removed first, while the root and the rest of the manager still exist.
  flushDeletionQueue();

  if (CursorControl)
    CursorControl->drop();
  // Deleted rather than dropped: the manager is its sole owner. It holds a plain pointer back to
  // this manager and a reference to the driver, so it goes before both.
  delete CollisionManager;
  CollisionManager = nullptr;
  if (GUIEnvironment)
    GUIEnvironment->drop();

  for (IMeshLoader* loader : MeshLoaders)
    loader->drop();
  MeshLoaders.clear();
  if (ActiveCamera)
    ActiveCamera->drop();
  ActiveCamera = nullptr;
  if (MeshCache)
    MeshCache->drop();
  MeshCache = nullptr;
  for (ISceneNodeFactory* factory : NodeFactories)
    factory->drop();
  NodeFactories.clear();
  for (ISceneNodeAnimatorFactory* factory : AnimatorFactories)
    factory->drop();
  AnimatorFactories.clear();

  Root->drop();
  Root = nullptr;

  // The batch driver was made from Driver, so it is released before the manager lets go of its
  // reference to Driver.
  releaseBatchDriver(BatchDriver);
  BatchDriver = nullptr;
  if (Driver)
    Driver->drop();
  Driver = CurrentDriver = nullptr;
  collada::CParticleSystemSceneNode::releaseSharedBuffers();
  collada::CZorvexNewParticleSystemSceneNode::releaseSharedBuffers();

  ShadowReceiverTargets.clear();
  releaseEntries(SolidList);
  releaseEntries(TransparentList);
}

// ---------------------------------------------------------------------------
// Attributes

void CSceneManager::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
  // The root's transform and flags are not written, because deserializeAttributes sets them to
  // fixed values.
  if (!out)
    return;
  out->addString("Name", Root->getName());
  out->addInt("Id", Root->getID());
  out->addColorf("AmbientLight", AmbientLight);
}

void CSceneManager::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
  if (!in)
    return;
  Root->setName(in->getString("Name"));
  Root->setID(in->getInt("Id"));
  AmbientLight = in->getColorf("AmbientLight");

  // The root always comes back with an identity transform, visible and unculled, whatever it had
  // before. The absolute position is updated last, since it is derived from the values set here.
  Root->setPosition(core::vector3df(0.f, 0.f, 0.f));
  Root->setRotation(core::quaternion(0.f, 0.f, 0.f, 1.f));
  Root->setScale(core::vector3df(1.f, 1.f, 1.f));
  Root->setVisible(true);
  Root->setAutomaticCulling(EAC_OFF);
  Root->setIsDebugObject(false);
  Root->updateAbsolutePosition(false);
}

// ---------------------------------------------------------------------------
// Searches

ISceneNode* CSceneManager::getSceneNodeFromId(s32 id, ISceneNode* start)
{
  // Searches depth first, the start node before its children, and returns the first match, so with
  // duplicate IDs the earliest in tree order wins. Null stands for the root, which means a child
  // list must not contain null: the recursion would start over from the top.
  if (!start)
    start = Root;
  if (start->getID() == id)
    return start;
  for (ISceneNode* child : start->getChildren())
    if (ISceneNode* found = getSceneNodeFromId(id, child))
      return found;
  return nullptr;
}

ISceneNode* CSceneManager::getSceneNodeFromUID(const char* uid, ISceneNode* start)
{
  if (!start)
    start = Root;
  // Unlike the other searches, the walk is left to the node.
  return start->getSceneNodeFromUID(uid);
}

ISceneNode* CSceneManager::getSceneNodeFromName(const char* name, ISceneNode* start)
{
  if (!start)
    start = Root;
  if (!name)
    return nullptr;
  // Compares without regard to case, so "Door" finds a node named "door". A null name matches
  // nothing.
  if (strcasecmp(start->getName(), name) == 0)
    return start;
  for (ISceneNode* child : start->getChildren())
    if (ISceneNode* found = getSceneNodeFromName(name, child))
      return found;
  return nullptr;
}

ISceneNode* CSceneManager::getSceneNodeFromType(u32 type, ISceneNode* start)
{
  if (!start)
    start = Root;
  // ESNT_ANY matches at once, so the result is then the start node itself.
  if (type == ESNT_ANY || start->getType() == type)
    return start;
  for (ISceneNode* child : start->getChildren())
    if (ISceneNode* found = getSceneNodeFromType(type, child))
      return found;
  return nullptr;
}

void CSceneManager::getSceneNodesFromType(u32 type, NodeList& out, ISceneNode* start)
{
  if (!start)
    start = Root;
  // Matches are appended in tree order without clearing out first, so several searches can be
  // collected in one list. No references are taken: the caller must not keep the pointers beyond
  // the life of the nodes.
  if (type == ESNT_ANY || start->getType() == type)
    out.push_back(start);
  for (ISceneNode* child : start->getChildren())
    getSceneNodesFromType(type, out, child);
}

// ---------------------------------------------------------------------------
// Registries

void CSceneManager::registerMeshLoader(IMeshLoader* loader)
{
  if (!loader)
    return;
  // The list owns one reference per entry, dropped in the destructor. Duplicates are not filtered;
  // registering the same loader twice takes two references, and both are released.
  loader->grab();
  MeshLoaders.push_back(loader);
}

void CSceneManager::registerSceneNodeFactory(ISceneNodeFactory* factory)
{
  if (!factory)
    return;
  factory->grab();
  NodeFactories.push_back(factory);
}

void CSceneManager::registerSceneNodeAnimatorFactory(ISceneNodeAnimatorFactory* factory)
{
  if (!factory)
    return;
  factory->grab();
  AnimatorFactories.push_back(factory);
}

const char* CSceneManager::getSceneNodeTypeName(u32 type) const
{
  // Asks the newest factory first, as addSceneNodeByTypeName does, so the name and the created
  // node come from the same order of precedence.
  for (auto it = NodeFactories.rbegin(); it != NodeFactories.rend(); ++it)
    if (const char* name = (*it)->getNodeTypeName(type))
      return name;
  return nullptr;
}

const char* CSceneManager::getSceneNodeAnimatorTypeName(u32 type) const
{
  // Animator factories are asked from the oldest to the newest, the reverse of node factories: a
  // later one can add type names but not replace those already answered.
  for (ISceneNodeAnimatorFactory* factory : AnimatorFactories)
    if (const char* name = factory->getAnimatorTypeName(type))
      return name;
  return nullptr;
}

ISceneNode* CSceneManager::addSceneNodeByTypeName(const char* typeName, ISceneNode* parent)
{
  if (!parent)
    parent = Root;
  // A factory that does not know the name returns null and the next older one is tried. Without a
  // given parent the node goes under the root.
  for (auto it = NodeFactories.rbegin(); it != NodeFactories.rend(); ++it)
    if (ISceneNode* node = (*it)->createSceneNodeByName(typeName, parent))
      return node;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Meshes

boost::intrusive_ptr<IAnimatedMesh> CSceneManager::loadMesh(io::IReadFile* file, const char* name)
{
  // The lower-case copy is used only to test the extension. "ROCK.BDAE" is offered to the loaders
  // as "rock.bdae" but cached under its original spelling.
  core::stringc lowerName(name);
  for (char& c : lowerName)
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');

  boost::intrusive_ptr<IAnimatedMesh> mesh;
  for (auto it = MeshLoaders.rbegin(); it != MeshLoaders.rend(); ++it) {
    if (!(*it)->isALoadableFileExtension(lowerName.c_str()))
      continue;
    // An earlier loader may have read part of the file before giving up, so each attempt starts
    // from the beginning.
    file->seek(0);
    mesh = (*it)->createMesh(file);
    if (mesh) {
      MeshCache->addMesh(name, mesh);
      break;
    }
  }
  return mesh;
}

boost::intrusive_ptr<IAnimatedMesh> CSceneManager::getMesh(const char* fileName)
{
  if (!fileName)
    return nullptr;
  // A cached mesh is returned without opening the file.
  if (boost::intrusive_ptr<IAnimatedMesh> cached = MeshCache->findMesh(fileName))
    return cached;

  io::IReadFile* file = FileSystem ? FileSystem->createAndOpenFile(fileName) : nullptr;
  if (!file) {
    core::logTextWithHint("Could not load mesh, because file could not be opened.", fileName, ELL_ERROR);
    return nullptr;
  }
  boost::intrusive_ptr<IAnimatedMesh> mesh = loadMesh(file, fileName);
  // The file was opened here, so its reference is released here whether or not the load worked.
  file->drop();
  if (mesh)
    core::logTextWithHint("Loaded mesh", fileName, ELL_INFORMATION);
  else
    core::logTextWithHint("Could not load mesh, file format seems to be unsupported", fileName, ELL_ERROR);
  return mesh;
}

boost::intrusive_ptr<IAnimatedMesh> CSceneManager::getMeshFromData(const char* fileName)
{
  if (!fileName)
    return nullptr;
  // This check runs before the cache lookup in getMesh, so a path outside the resource tree is
  // refused even if its mesh is already loaded.
  if (!io::isResourceTreePath(fileName)) {
    core::logTextWithHint("Could not load mesh, because file could not be opened.", fileName, ELL_ERROR);
    return nullptr;
  }
  return getMesh(fileName);
}

boost::intrusive_ptr<IAnimatedMesh> CSceneManager::getMesh(io::IReadFile* file)
{
  if (!file)
    return nullptr;
  // The file's name is the cache key. The file still belongs to the caller and is not dropped
  // here, in contrast to the overload that takes a name.
  const char* name = file->getFileName();
  if (boost::intrusive_ptr<IAnimatedMesh> cached = MeshCache->findMesh(name))
    return cached;
  boost::intrusive_ptr<IAnimatedMesh> mesh = loadMesh(file, name);
  if (mesh)
    core::logTextWithHint("Loaded mesh", name, ELL_INFORMATION);
  else
    core::logTextWithHint("Could not load mesh, file format seems to be unsupported", name, ELL_ERROR);
  return mesh;
}

// ---------------------------------------------------------------------------
// Camera, lighting, animation and events

void CSceneManager::setActiveCamera(ICameraSceneNode* camera)
{
  // Setting the same camera again must not raise CameraChanged. For a real change the new camera
  // is grabbed before the old one is dropped, and null is allowed.
  if (camera == ActiveCamera)
    return;
  if (camera)
    camera->grab();
  if (ActiveCamera)
    ActiveCamera->drop();
  ActiveCamera = camera;
  CameraChanged = true;
}

void CSceneManager::setShadowColor(video::SColor color)
{
  for (video::SColor& corner : ShadowColors)
    corner = color;
}

void CSceneManager::animate(f32 timeMs, bool useTimeControllers)
{
  // The value -123456 is a marker, not a duration: it sets the scene time from the virtual clock.
  // Other values are added to it, so 16 takes a scene time of 1000 to 1016.
  if (timeMs == -123456.0f)
    SceneTime = f32(core::getVirtualTime());
  else
    SceneTime += timeMs;

  u32 time;
  // Converting a float outside the range of u32 is undefined in C++, so the time is clamped first.
  // The negated comparison also sends a NaN to 0; within range the fraction is cut off, 250.7
  // becoming 250.
  if (!(SceneTime > 0.f))
    time = 0;
  else if (SceneTime >= 4294967296.f)
    time = 0xFFFFFFFFu;
  else
    time = u32(SceneTime);

  // The tree gets one kind of update per call, either time controllers or onAnimate, not both.
  if (useTimeControllers)
    Root->updateTimeControllers(time);
  else
    Root->onAnimate(time);
}

bool CSceneManager::forwardEventToCamera(const SEvent& event)
{
  return ActiveCamera ? ActiveCamera->OnEvent(event) : false;
}

void CSceneManager::clear()
{
  // The root itself stays. The active camera, mesh cache and deletion queue are left alone, so a
  // camera removed from the tree lives on through the manager's own reference.
  Root->removeAll();
  ShadowReceiverTargets.clear();
}

CSceneManager* CSceneManager::createSceneManagerCopy(bool cloneContent)
{
  // The copy shares the driver, file system, cursor, mesh cache and GUI with this manager, and its
  // constructor takes its own references. The caller receives the copy's first reference and has
  // to drop it.
  CSceneManager* copy =
      new (memory::EMH_DEFAULT) CSceneManager(CurrentDriver, FileSystem, CursorControl, MeshCache, GUIEnvironment);
  if (cloneContent) {
    if (ISceneNode* clone = Root->clone()) {
      // The copy's root must stay a scene-manager root node: the clone's
      // members and children move onto it.
      copy->Root->cloneMembers(clone);
      copy->Root->setSceneManager(copy);
      clone->drop();
    }
  }
  return copy;
}

// ---------------------------------------------------------------------------
// Deletion queue and shadow receiver targets

void CSceneManager::queueNodeDeletion(ISceneNode* node)
{
  if (!node)
    return;
  // The reference keeps the node alive until the flush, even if its parent lets go of it earlier.
  // A node queued twice is grabbed twice and dropped twice.
  node->grab();
  DeletionQueue.push_back(node);
}

void CSceneManager::flushDeletionQueue()
{
  NodeList queued;
  // The queue is swapped into a local list so that a node queued during remove() cannot disturb
  // this loop; it waits for the next flush.
  queued.swap(DeletionQueue);
  for (ISceneNode* node : queued) {
    // remove() may release the parent's reference, so the queue's own reference is dropped only
    // afterwards.
    node->remove();
    node->drop();
  }
}

void CSceneManager::addShadowReceiverTarget(const boost::intrusive_ptr<IShadowReceiverTarget>& target)
{
  if (!target)
    return;
  // Each target is stored once, so the single erase in removeShadowReceiverTarget is enough to
  // take it out.
  if (std::find(ShadowReceiverTargets.begin(), ShadowReceiverTargets.end(), target) == ShadowReceiverTargets.end())
    ShadowReceiverTargets.push_back(target);
}

void CSceneManager::removeShadowReceiverTarget(IShadowReceiverTarget* target)
{
  auto it = std::find_if(ShadowReceiverTargets.begin(), ShadowReceiverTargets.end(),
                         [target](const auto& t) { return t.get() == target; });
  if (it != ShadowReceiverTargets.end())
    ShadowReceiverTargets.erase(it);
}

void CSceneManager::removeShadowReceiverTargetFor(IReferenceCounted* object)
{
  // Erases just the first target tied to the object. Every stored target can be dereferenced
  // because addShadowReceiverTarget turns null away.
  auto it = std::find_if(ShadowReceiverTargets.begin(), ShadowReceiverTargets.end(),
                         [object](const auto& t) { return t->getAssociatedObject() == object; });
  if (it != ShadowReceiverTargets.end())
    ShadowReceiverTargets.erase(it);
}

} // namespace zorvex::scene
