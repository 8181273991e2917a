#pragma once
// The loader of .bdae files: it builds the file's whole scene, attaches it
// under the scene manager's root node and answers with no mesh (so nothing
// is cached and every request attaches a new copy).
#include <boost/intrusive_ptr.hpp>

#include "zorvex/io/IFileSystem.h"
#include "zorvex/scene/IMeshLoader.h"

namespace zorvex::scene {

class CSceneManager;

class CBdaeMeshLoader : public IMeshLoader
{
public:
  // The scene manager owns the loader and is not counted.
  CBdaeMeshLoader(CSceneManager* sceneManager, const boost::intrusive_ptr<io::IFileSystem>& fileSystem);

  // ".bdae" anywhere in the name, case-sensitive.
  bool isALoadableFileExtension(const char* fileName) const override;
  // Always null; the scene goes under the root node when the file loads and
  // builds a root.
  boost::intrusive_ptr<IAnimatedMesh> createMesh(io::IReadFile* file) override;
  u32 getLoaderFlags() const override { return 0; }

private:
  CSceneManager* SceneManager;
  boost::intrusive_ptr<io::IFileSystem> FileSystem;
};

} // namespace zorvex::scene
