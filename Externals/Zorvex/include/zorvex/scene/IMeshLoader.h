#pragma once
// A loader of one mesh file format, asked by the scene manager's getMesh.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/scene/SAnimatedMesh.h"

namespace zorvex::io {
class IReadFile;
}

namespace zorvex::scene {

class IMeshLoader : public virtual IReferenceCounted
{
public:
  // Whether the (lower-cased) file name has an extension this loader reads.
  virtual bool isALoadableFileExtension(const char* fileName) const = 0;
  // The mesh of the file, read from its start; null on failure.
  virtual boost::intrusive_ptr<IAnimatedMesh> createMesh(io::IReadFile* file) = 0;
  // A further query each loader answers; the stock loaders answer 0.
  virtual u32 getLoaderFlags() const = 0;
};

} // namespace zorvex::scene
