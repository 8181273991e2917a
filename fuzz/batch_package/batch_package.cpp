// Batch-mesh packages from arbitrary bytes: loaded into an empty mesh (the
// last byte picks a mesh with 8 extra bytes a segment or the plain one), and a mesh that loads is saved again.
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

namespace {

// Segment records with extra bytes, which the hooks read and write as they are.
class ExtraBatchMesh : public scene::CBatchMesh {
public:
    explicit ExtraBatchMesh(u32 stride) : CBatchMesh(stride) {}
    void saveSegmentExtraData(const u8* extra, io::IWriteFile* file, bool) const override {
        file->write(extra, getSegmentStride() - 44);
    }
    void loadSegmentExtraData(u8* extra, io::IReadFile* file, bool) override {
        file->read(extra, getSegmentStride() - 44);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    static video::IVideoDriver* driver = video::createNullDriver(nullptr, {64, 64});
    static const boost::intrusive_ptr<io::CFileSystem> fileSystem(new io::CFileSystem());
    auto* manager = new collada::CResFileManager(fileSystem.get(), nullptr);
    std::vector<std::uint8_t> bytes(data, data + size);
    auto* file = new io::CMemoryReadFile(bytes.data(), std::int32_t(bytes.size()), "package.zip", false);
    {
        boost::intrusive_ptr<scene::CBatchMesh> mesh((data[size - 1] & 1) ? new ExtraBatchMesh(52) : new scene::CBatchMesh(44));
        if (mesh->load(file, driver, nullptr, nullptr, nullptr)) {
            io::CMemoryWriteFile out(0);
            mesh->save(&out, nullptr, data[size - 1] & 2 ? 1 : 0, 0, true);
        }
    }
    file->drop();
    manager->drop();
    return 0;
}
