#pragma once
// Lets an application keep data of its own per node in scene files.
namespace zorvex::io {
class IAttributes;
}

namespace zorvex::scene {

class ISceneNode;

class ISceneUserDataCallback
{
public:
  virtual ~ISceneUserDataCallback() = default;
  // A node's element has been read completely.
  virtual void onNodeCreated(ISceneNode* node) = 0;
  // One "attributes" element of the node's "userData".
  virtual void onUserDataRead(ISceneNode* node, io::IAttributes* data) = 0;
  // The data to write for a node (one reference for the caller), or null.
  virtual io::IAttributes* createUserData(ISceneNode* node) = 0;
};

} // namespace zorvex::scene
