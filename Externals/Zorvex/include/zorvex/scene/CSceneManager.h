#pragma once
// The engine's scene manager: the scene graph under its root node, the
// active camera, the scene's lighting values, the registries that turn
// files and type names into meshes, nodes and animators, and one frame's
// drawing: registration into per-pass render lists, culling against the
// active camera, sorting and drawing pass by pass.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IAttributeExchangingObject.h"
#include "zorvex/core/stringc.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IXMLReader.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/ISceneManager.h"
#include "zorvex/scene/SAnimatedMesh.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/SColor.h"

namespace zorvex::gui {
class ICursorControl;
class IGUIEnvironment;
}

namespace zorvex::io {
class IReadFile;
class IWriteFile;
class IXMLWriter;
}

namespace zorvex::video {
class CBatchDriver;
class IVideoDriver;
}

namespace zorvex::scene {

class CBatchSceneNode;
class CSceneCollisionManager;
class CSceneManager;
class ISegmentCompileCallback;
class ICameraSceneNode;
class IMeshCache;
class IMeshLoader;
class ISceneNodeAnimatorFactory;
class ISceneNodeFactory;
class ISceneUserDataCallback;
class IShadowReceiverTarget;

enum E_SCENE_NODE_RENDER_PASS : u32
{
  ESNRP_CAMERA = 0,
  ESNRP_LIGHT,
  ESNRP_SKY_BOX,
  // Solid or transparent by the entry's material.
  ESNRP_AUTOMATIC,
  ESNRP_SOLID,
  ESNRP_SHADOW,
  ESNRP_POST_SHADOW,
  ESNRP_SHADOW_RECEIVER,
  ESNRP_TRANSPARENT,
  // One past the engine's passes: the current pass outside drawing. A
  // deriving manager may use codes from here up for passes of its own.
  ESNRP_COUNT
};

// The driver option that lets transparent materials write depth.
constexpr u32 EVDO_ALLOW_ZWRITE_ON_TRANSPARENT = 0x80;

// Whether a material draws in the transparent pass: blending is enabled in
// the first pass of the technique it renders.
bool isTransparentMaterial(video::CMaterial& material);

// The root of a scene manager's graph: an empty node whose attributes are
// the scene's.
class CSceneManagerRootNode : public CEmptySceneNode
{
public:
  explicit CSceneManagerRootNode(CSceneManager* manager);
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
  u32 getType() const override;

private:
  CSceneManager* Manager;
};

class CSceneManager : public ISceneManager, public io::IAttributeExchangingObject
{
public:
  using NodeList = std::vector<ISceneNode*>;

  // Render-list entries. They hold no reference to their node, which must
  // live until the frame has been drawn; material references are counted.
  struct SUnsortedNodeEntry
  {
    ISceneNode* Node = nullptr;
    void* RenderData = nullptr;
  };
  struct SRenderDataSortNodeEntry
  {
    ISceneNode* Node = nullptr;
    void* RenderData = nullptr;
    bool operator<(const SRenderDataSortNodeEntry& other) const;
  };
  struct SDistanceNodeEntry
  {
    ISceneNode* Node = nullptr;
    void* RenderData = nullptr;
    f64 Distance = 0.0;
    bool operator<(const SDistanceNodeEntry& other) const { return Distance < other.Distance; }
  };
  struct SDefaultNodeEntry
  {
    ISceneNode* Node = nullptr;
    void* RenderData = nullptr;
    // One reference, taken when the entry is queued and given back when it
    // leaves its list (a plain pointer keeps the entries cheap to sort).
    video::CMaterial* Material = nullptr;
    s32 SortKey = 0;
    // Taken when the list is sorted, so that sorting compares plain
    // values: the material's sort key for the technique it renders and
    // the node's render-data sort value.
    u32 MaterialKey = 0;
    s32 SortValue = 0;
    // Higher sort key first; then entries without material, two of those
    // by their nodes' creation order (lower first; not by node address,
    // which changes from run to run); then material key, then sort value.
    bool operator<(const SDefaultNodeEntry& other) const;
  };
  struct STransparentNodeEntry
  {
    ISceneNode* Node = nullptr;
    void* RenderData = nullptr;
    // Counted as in SDefaultNodeEntry.
    video::CMaterial* Material = nullptr;
    s32 SortKey = 0;
    f32 Distance = 0.f;
    bool operator<(const STransparentNodeEntry& other) const;
  };
  // The entry being drawn and the one after it.
  struct SRenderEntry
  {
    ISceneNode* Node = nullptr;
    void* RenderData = nullptr;
    s32 SortKey = 0;
  };

  // Any argument may be null; without a mesh cache the manager makes one.
  explicit CSceneManager(video::IVideoDriver* driver = nullptr,
                         const boost::intrusive_ptr<io::IFileSystem>& fileSystem = nullptr,
                         gui::ICursorControl* cursorControl = nullptr, IMeshCache* meshCache = nullptr,
                         gui::IGUIEnvironment* guiEnvironment = nullptr);
  ~CSceneManager() override;

  // "Name" and "Id" of the root node and "AmbientLight"; reading them also
  // puts the root back at the origin, unrotated, unscaled and visible.
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

  // Depth-first, pre-order searches from start (the root when null).
  virtual ISceneNode* getSceneNodeFromId(s32 id, ISceneNode* start = nullptr);
  virtual ISceneNode* getSceneNodeFromUID(const char* uid, ISceneNode* start = nullptr);
  // Names compare ignoring case.
  virtual ISceneNode* getSceneNodeFromName(const char* name, ISceneNode* start = nullptr);
  // ESNT_ANY matches every node.
  virtual ISceneNode* getSceneNodeFromType(u32 type, ISceneNode* start = nullptr);
  virtual void getSceneNodesFromType(u32 type, NodeList& out, ISceneNode* start = nullptr);

  // Queues one render entry; false for an unknown pass or a camera already
  // queued. A sort key of 0x7FFFFFFF stands for the node's rendering layer;
  // a null position for the node's absolute position.
  virtual bool registerNodeForRendering(ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material,
                                        void* renderData, u32 pass, const core::vector3df* position = nullptr,
                                        s32 sortKey = 0x7FFFFFFF);
  virtual void registerSceneNodes(ISceneNode* start);
  virtual void registerSceneNodes(const NodeList& nodes);
  virtual void preRegisterSceneNodes(ISceneNode* start);
  virtual void preRegisterSceneNodes(const NodeList& nodes);
  virtual void drawAll(const NodeList& nodes);
  virtual void drawAll(ISceneNode* start = nullptr);
  virtual void beginDraw(video::IVideoDriver* driver);
  virtual void updateCameraPosition();
  virtual void renderAll(video::IVideoDriver* driver);
  virtual void renderShadowReceiverTargets();

  // Moves the scene time on by timeMs (-123456.0: to the virtual timer's
  // time) and animates the tree, or runs its time controllers.
  virtual void animate(f32 timeMs, bool useTimeControllers = false);
  // The active camera's answer; false without one.
  virtual bool forwardEventToCamera(const SEvent& event);
  // Removes every node below the root and every shadow receiver target.
  virtual void clear();
  // The parent defaults to the root; the node belongs to it.
  virtual ISceneNode* addSceneNodeByTypeName(const char* typeName, ISceneNode* parent = nullptr);
  // A manager sharing this one's driver, files and mesh cache; with
  // cloneContent its root is a clone of this one's.
  virtual CSceneManager* createSceneManagerCopy(bool cloneContent);

  // Scene files ("zov_scene").
  virtual bool saveScene(const char* fileName, ISceneUserDataCallback* callback = nullptr);
  virtual bool saveScene(io::IWriteFile* file, ISceneUserDataCallback* callback = nullptr);
  virtual bool loadScene(const char* fileName, ISceneUserDataCallback* callback = nullptr);
  virtual bool loadScene(io::IReadFile* file, ISceneUserDataCallback* callback = nullptr);
  // A query kept for deriving managers; this one answers 0.
  virtual u32 getReservedQuery() const { return 0; }

  // The device's entry for events nobody else consumed.
  bool postEventFromUser(const SEvent& event) override { return forwardEventToCamera(event); }

  ISceneNode* getRootSceneNode() const { return Root; }
  video::IVideoDriver* getVideoDriver() const { return CurrentDriver; }
  io::IFileSystem* getFileSystem() const { return FileSystem.get(); }
  IMeshCache* getMeshCache() const { return MeshCache; }
  CSceneCollisionManager* getSceneCollisionManager() const { return CollisionManager; }
  ICameraSceneNode* getActiveCamera() const { return ActiveCamera; }
  void setActiveCamera(ICameraSceneNode* camera);

  // Cached meshes, else the last registered loader that reads the file.
  boost::intrusive_ptr<IAnimatedMesh> getMesh(const char* fileName);
  boost::intrusive_ptr<IAnimatedMesh> getMesh(io::IReadFile* file);
  // getMesh for a name read from a data file: a name outside the resource
  // tree (absolute or with a ".." step) fails like a file that cannot be opened.
  boost::intrusive_ptr<IAnimatedMesh> getMeshFromData(const char* fileName);

  void setAmbientLight(const video::SColorf& color) { AmbientLight = color; }
  const video::SColorf& getAmbientLight() const { return AmbientLight; }
  void setShadowColor(video::SColor color);
  video::SColor getShadowColor() const { return ShadowColors[0]; }

  void markSceneChanged()
  {
    SceneChanged = true;
    CameraChanged = true;
  }
  void markCameraChanged() { CameraChanged = true; }

  // Null arguments are ignored; otherwise grabbed and appended.
  void registerMeshLoader(IMeshLoader* loader);
  void registerSceneNodeFactory(ISceneNodeFactory* factory);
  void registerSceneNodeAnimatorFactory(ISceneNodeAnimatorFactory* factory);
  u32 getRegisteredSceneNodeFactoryCount() const { return u32(NodeFactories.size()); }
  ISceneNodeFactory* getSceneNodeFactory(u32 index) const
  {
    return index < NodeFactories.size() ? NodeFactories[index] : nullptr;
  }
  u32 getRegisteredSceneNodeAnimatorFactoryCount() const { return u32(AnimatorFactories.size()); }
  ISceneNodeAnimatorFactory* getSceneNodeAnimatorFactory(u32 index) const
  {
    return index < AnimatorFactories.size() ? AnimatorFactories[index] : nullptr;
  }
  const char* getSceneNodeTypeName(u32 type) const;
  const char* getSceneNodeAnimatorTypeName(u32 type) const;

  // Nodes removed from their parents after the frame has been drawn.
  void queueNodeDeletion(ISceneNode* node);
  void flushDeletionQueue();

  void addShadowReceiverTarget(const boost::intrusive_ptr<IShadowReceiverTarget>& target);
  void removeShadowReceiverTarget(IShadowReceiverTarget* target);
  void removeShadowReceiverTargetFor(IReferenceCounted* object);

  // Culling against the active camera's frustum, counted in the statistics.
  bool isCulled(const ISceneNode* node);
  bool isBoxCulled(const core::aabbox3d<f32>& box, u32 mode);
  bool isCullingEnabled() const { return CullingEnabled; }
  void setCullingEnabled(bool enabled) { CullingEnabled = enabled; }

  // The render-entry window.
  ISceneNode* getCurrentRenderEntry(void** renderData = nullptr, s32* sortKey = nullptr) const;
  ISceneNode* getNextRenderEntry(void** renderData = nullptr, s32* sortKey = nullptr) const;
  u32 getCurrentRenderPass() const { return CurrentRenderPass; }
  // Returns the previous pass.
  u32 setCurrentRenderPass(u32 pass);

  bool isCompilingBatch() const { return CompilingBatch; }

  // Draws the nodes (or the tree under start) once into the batch driver
  // and turns what it records into the batches of a batch scene node (a
  // new one, id -1, when none is given; returned with its creation
  // reference). The vector forms cut every draw into grid cells of that
  // size, the u32 forms into groups of about that many bytes of vertices.
  virtual CBatchSceneNode* compileBatch(const NodeList& nodes, CBatchSceneNode* node, bool skipStateSetup,
                                        ISegmentCompileCallback* extra, ISegmentCompileCallback* filter,
                                        const core::vector3df& segmentCell);
  virtual CBatchSceneNode* compileBatch(const NodeList& nodes, CBatchSceneNode* node, bool skipStateSetup,
                                        ISegmentCompileCallback* extra, ISegmentCompileCallback* filter,
                                        u32 segmentBudget);
  virtual CBatchSceneNode* compileBatch(ISceneNode* start, CBatchSceneNode* node, bool skipStateSetup,
                                        ISegmentCompileCallback* extra, ISegmentCompileCallback* filter,
                                        const core::vector3df& segmentCell);
  virtual CBatchSceneNode* compileBatch(ISceneNode* start, CBatchSceneNode* node, bool skipStateSetup,
                                        ISegmentCompileCallback* extra, ISegmentCompileCallback* filter,
                                        u32 segmentBudget);
  // The recording driver of compileBatch, made with the manager; its
  // buffer sizes come from the video driver's creation parameters.
  video::CBatchDriver* getBatchDriver() const { return BatchDriver; }
  f32 getSceneTime() const { return SceneTime; }
  const core::vector3df& getCameraPosition() const { return CameraPosition; }
  // Options read while drawing and the statistics of the last frame.
  io::CAttributes& getParameters() { return Parameters; }

protected:
  // Draws one list: the window moves along it, each node renders its entry
  // (unless culled when cull is set), and the list is emptied when clear is set.
  template <class Entry>
  void renderList(std::vector<Entry>& list, u32 pass, bool clear, bool cull);
  // Empties a list, giving back the material references of its entries.
  template <class Entry>
  void releaseEntries(std::vector<Entry>& list);

  // Read and cleared by deriving managers, never by this class.
  bool SceneChanged = true;
  bool CameraChanged = true;
  // True while a batch is compiled: transparent entries go to the solid list.
  bool CompilingBatch = false;

  // The render lists of passes 0 to 8 and the render-entry window. A
  // deriving manager that draws its own frame fills, draws and empties them.
  std::vector<SUnsortedNodeEntry> CameraList;
  std::vector<SDistanceNodeEntry> LightList;
  std::vector<SUnsortedNodeEntry> SkyBoxList;
  std::vector<SDefaultNodeEntry> SolidList;
  std::vector<SRenderDataSortNodeEntry> ShadowList;
  std::vector<SRenderDataSortNodeEntry> PostShadowList;
  std::vector<SUnsortedNodeEntry> ShadowReceiverList;
  std::vector<STransparentNodeEntry> TransparentList;
  SRenderEntry CurrentEntry;
  SRenderEntry NextEntry;

private:
  template <bool Cull>
  void walkAndRegister(ISceneNode* start);
  // One frame from a start node or a node list, each step virtual.
  template <class Start>
  void drawFrame(video::IVideoDriver* driver, const Start& start);
  bool boxCulled(const core::aabbox3d<f32>& box, u32 mode) const;
  void writeSceneNode(io::IXMLWriter* writer, ISceneNode* node, ISceneUserDataCallback* callback);
  // False when the document ended before the element closed.
  bool readSceneNode(io::IXMLReader* reader, ISceneNode* parent, ISceneUserDataCallback* callback);
  void readMaterials(io::IXMLReader* reader, ISceneNode* node);
  void readAnimators(io::IXMLReader* reader, ISceneNode* node);
  void readUserData(io::IXMLReader* reader, ISceneNode* node, ISceneUserDataCallback* callback);
  boost::intrusive_ptr<IAnimatedMesh> loadMesh(io::IReadFile* file, const char* name);
  template <class Start>
  CBatchSceneNode* compileBatchFrom(const Start& start, CBatchSceneNode* node, bool skipStateSetup,
                                    ISegmentCompileCallback* extra, ISegmentCompileCallback* filter);

  CSceneManagerRootNode* Root = nullptr;
  video::IVideoDriver* CurrentDriver = nullptr;
  video::IVideoDriver* Driver = nullptr;
  boost::intrusive_ptr<io::IFileSystem> FileSystem;
  gui::IGUIEnvironment* GUIEnvironment = nullptr;
  gui::ICursorControl* CursorControl = nullptr;
  CSceneCollisionManager* CollisionManager = nullptr;

  std::vector<boost::intrusive_ptr<IShadowReceiverTarget>> ShadowReceiverTargets;
  std::vector<IMeshLoader*> MeshLoaders;
  NodeList DeletionQueue;
  std::vector<ISceneNodeFactory*> NodeFactories;
  std::vector<ISceneNodeAnimatorFactory*> AnimatorFactories;
  ICameraSceneNode* ActiveCamera = nullptr;
  core::vector3df CameraPosition;
  video::SColor ShadowColors[4];
  video::SColorf AmbientLight = video::SColorf(0.f, 0.f, 0.f, 0.f);
  io::CAttributes Parameters;
  IMeshCache* MeshCache = nullptr;
  u32 CurrentRenderPass = ESNRP_COUNT;
  core::stringw SceneElementName;
  core::stringw NodeElementName;
  core::stringw TypeAttributeName;
  bool CullingEnabled = true;
  f32 SceneTime = 0.f;
  u32 CallCount = 0;
  u32 CulledCount = 0;
  u32 TraversedCount = 0;
  video::CBatchDriver* BatchDriver = nullptr; // owned
};

template <class Entry>
void CSceneManager::releaseEntries(std::vector<Entry>& list)
{
  if constexpr (requires(Entry e) { e.Material; }) {
    for (const Entry& entry : list)
      if (entry.Material)
        intrusive_ptr_release(entry.Material);
  }
  list.clear();
}

} // namespace zorvex::scene
