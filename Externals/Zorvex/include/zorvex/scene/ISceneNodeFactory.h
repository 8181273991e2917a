#pragma once
// Factories that make scene nodes and animators from a type name or a type
// code, and tell the names of the types they make. A created node given a
// parent belongs to the parent (the returned pointer is borrowed); without a
// parent the caller gets the creation reference. A created animator given a
// target node is added to it and the caller keeps the creation reference.
#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::scene {

class ISceneNode;
class ISceneNodeAnimator;

class ISceneNodeFactory : public virtual IReferenceCounted
{
public:
  virtual ISceneNode* createSceneNode(u32 type, ISceneNode* parent) = 0;
  virtual ISceneNode* createSceneNodeByName(const char* typeName, ISceneNode* parent) = 0;
  virtual u32 getNodeTypeCount() const = 0;
  virtual u32 getNodeType(u32 index) const = 0;
  virtual const char* getNodeTypeNameByIndex(u32 index) const = 0;
  virtual const char* getNodeTypeName(u32 type) const = 0;
};

class ISceneNodeAnimatorFactory : public virtual IReferenceCounted
{
public:
  virtual ISceneNodeAnimator* createAnimator(u32 type, ISceneNode* target) = 0;
  virtual ISceneNodeAnimator* createAnimatorByName(const char* typeName, ISceneNode* target) = 0;
  virtual u32 getAnimatorTypeCount() const = 0;
  virtual u32 getAnimatorType(u32 index) const = 0;
  virtual const char* getAnimatorTypeNameByIndex(u32 index) const = 0;
  virtual const char* getAnimatorTypeName(u32 type) const = 0;
};

} // namespace zorvex::scene
