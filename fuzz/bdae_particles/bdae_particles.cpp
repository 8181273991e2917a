// .bdae files with particle systems and forces from arbitrary bytes: loaded
// through the resource-file manager, the scene constructed (particle nodes
// with their descriptions, shapes, materials, tracks and the system's init;
// force nodes; late binding of the force references), then ten animation
// steps with registration and drawing through a scene manager over the
// recording driver, and the scene dropped (nodes and forces unlinking).
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FuzzVideoDriver.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CParticleSystemSceneNode.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/scene/CSceneManager.h"

using namespace zorvex;
using namespace zorvex::collada;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    static const boost::intrusive_ptr<io::IFileSystem> fileSystem(new io::CFileSystem());
    static const bool heap = core::resizeProcessBufferHeap(1u << 22) == 0;
    (void)heap;
    std::vector<std::uint8_t> copy(data, data + size);
    video::IVideoDriver* driver = fuzzsupport::VideoDriver();
    CResFileManager* manager = new CResFileManager(fileSystem.get(), nullptr);
    io::IReadFile* file = fileSystem->createMemoryReadFile(copy.data(), static_cast<std::int32_t>(copy.size()),
                                                           "fuzz-particles.bdae", false);
    if (CResFile* loaded = manager->get(file, false)) {
        boost::intrusive_ptr<scene::CSceneManager> smgr(new scene::CSceneManager(driver, fileSystem), false);
        if (CRootSceneNode* root = CColladaDatabase(loaded, nullptr).constructScene(driver)) {
            smgr->getRootSceneNode()->addChild(root);
            root->drop();
            for (int step = 0; step < 10; ++step) {
                smgr->animate(100.f);
                smgr->drawAll();
            }
            smgr->clear();
        }
    }
    file->drop();
    manager->drop();
    fuzzsupport::ForgetInput();
    return 0;
}
