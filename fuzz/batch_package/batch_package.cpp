// Batch-mesh packages from arbitrary bytes: loaded into an empty mesh (the
// last byte picks the segment stride), and a mesh that loads is saved again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/collada/CResFileManager.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/CMemoryWriteFile.h"
#include "zorvex/scene/CBatchMesh.h"
#include "zorvex/video/CNullDriver.h"

using namespace zorvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    static video::IVideoDriver* driver = video::createNullDriver(nullptr, {64, 64});
    static const boost::intrusive_ptr<io::CFileSystem> fileSystem(new io::CFileSystem());
    auto* manager = new collada::CResFileManager(fileSystem.get(), nullptr);
    std::vector<std::uint8_t> bytes(data, data + size);
    auto* file = new io::CMemoryReadFile(bytes.data(), std::int32_t(bytes.size()), "package.zip", false);
    {
        boost::intrusive_ptr<scene::CBatchMesh> mesh(new scene::CBatchMesh((data[size - 1] & 1) ? 52 : 44));
        if (mesh->load(file, driver, nullptr, nullptr, nullptr)) {
            io::CMemoryWriteFile out(0);
            mesh->save(&out, nullptr, data[size - 1] & 2 ? 1 : 0, 0, true);
        }
    }
    file->drop();
    manager->drop();
    return 0;
}
