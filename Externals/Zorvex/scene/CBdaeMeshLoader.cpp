/*
 * Recognises .bdae files by name and loads them as scene nodes rather than as a mesh. createMesh
 * builds a node tree from the file's collada database and hangs it under the scene manager's root
 * node. It returns null on every path, so the outcome is found in the scene and not in the return
 * value.
 */
#include "zorvex/scene/CBdaeMeshLoader.h"

#include <cstring>

#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/scene/CSceneManager.h"

namespace zorvex::scene {

CBdaeMeshLoader::CBdaeMeshLoader(CSceneManager* sceneManager, const boost::intrusive_ptr<io::IFileSystem>& fileSystem)
    : SceneManager(sceneManager), FileSystem(fileSystem)
{
}

bool CBdaeMeshLoader::isALoadableFileExtension(const char* fileName) const
{
  return fileName && std::strstr(fileName, ".bdae") != nullptr;
}

boost::intrusive_ptr<IAnimatedMesh> CBdaeMeshLoader::createMesh(io::IReadFile* file)
{
  collada::CResFileManager* manager = collada::CResFileManager::getInstance();
  if (!file || !manager || !SceneManager)
    return nullptr;
  collada::CResFile* resource = manager->get(file, false);
  if (!resource)
    return nullptr;
  collada::CColladaDatabase database(resource, nullptr);
  // Files with animations get their animator on the root.
  collada::CRootSceneNode* root = database.constructScene(SceneManager->getVideoDriver(), true);
  if (!root)
    return nullptr;
  SceneManager->getRootSceneNode()->addChild(root);
  // Gives up the local reference, which must wait until the parent has taken the child.
  root->drop();
  return nullptr;
}

} // namespace zorvex::scene
