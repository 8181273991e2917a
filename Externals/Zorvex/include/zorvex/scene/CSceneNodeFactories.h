#pragma once
// The factories every scene manager registers: the engine's stock node kinds
// by type name and code, and the stock animators by type index.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/stringc.h"
#include "zorvex/scene/ISceneNodeFactory.h"

namespace zorvex::gui {
class ICursorControl;
}

namespace zorvex::io {
class IFileSystem;
}

namespace zorvex::scene {

class CSceneManager;

class CDefaultSceneNodeFactory : public ISceneNodeFactory
{
public:
  struct SSceneNodeTypePair
  {
    u32 Type;
    core::stringc Name;
  };

  CDefaultSceneNodeFactory(CSceneManager* manager, gui::ICursorControl* cursorControl,
                           const boost::intrusive_ptr<io::IFileSystem>& fileSystem);

  ISceneNode* createSceneNode(u32 type, ISceneNode* parent) override;
  ISceneNode* createSceneNodeByName(const char* typeName, ISceneNode* parent) override;
  u32 getNodeTypeCount() const override { return u32(Types.size()); }
  u32 getNodeType(u32 index) const override;
  const char* getNodeTypeNameByIndex(u32 index) const override;
  const char* getNodeTypeName(u32 type) const override;
  // The code of the first row whose name equals the text exactly; "unkn"
  // when none does.
  u32 getTypeFromName(const char* name) const;

private:
  std::vector<SSceneNodeTypePair> Types;
  CSceneManager* Manager;
  gui::ICursorControl* CursorControl;
  boost::intrusive_ptr<io::IFileSystem> FileSystem;
};

class CDefaultSceneNodeAnimatorFactory : public ISceneNodeAnimatorFactory
{
public:
  CDefaultSceneNodeAnimatorFactory(CSceneManager* manager, gui::ICursorControl* cursorControl);
  ~CDefaultSceneNodeAnimatorFactory() override;

  ISceneNodeAnimator* createAnimator(u32 type, ISceneNode* target) override;
  ISceneNodeAnimator* createAnimatorByName(const char* typeName, ISceneNode* target) override;
  u32 getAnimatorTypeCount() const override;
  u32 getAnimatorType(u32 index) const override;
  const char* getAnimatorTypeNameByIndex(u32 index) const override;
  const char* getAnimatorTypeName(u32 type) const override;

private:
  CSceneManager* Manager;
  gui::ICursorControl* CursorControl;
};

} // namespace zorvex::scene
