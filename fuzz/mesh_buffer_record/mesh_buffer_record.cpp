// Mesh-buffer records from arbitrary bytes: the first byte picks the byte
// order; the rest is read as a whole record and as a layout only, and a
// record that reads is written back and read again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/CMemoryWriteFile.h"
#include "zorvex/scene/MeshBufferRecords.h"
#include "zorvex/video/CNullDriver.h"

using namespace zorvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    static video::IVideoDriver* driver = video::createNullDriver(nullptr, {64, 64});
    const bool swap = data[0] & 1;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    auto* file = new io::CMemoryReadFile(bytes.data(), std::int32_t(bytes.size()), "record", false);
    boost::intrusive_ptr<scene::CMeshBuffer> buffer = scene::readMeshBuffer(file, swap, driver);
    file->seek(0);
    io::SPrimitiveStreamHeader header;
    scene::readVertexLayout(file, header, swap);
    file->drop();
    if (buffer) {
        io::CMemoryWriteFile out(0);
        scene::writeMeshBuffer(*buffer, &out, swap);
        std::vector<std::uint8_t> again(out.getData(), out.getData() + out.getSize());
        auto* back = new io::CMemoryReadFile(again.data(), std::int32_t(again.size()), "again", false);
        if (!scene::readMeshBuffer(back, swap, driver)) __builtin_trap();
        back->drop();
    }
    return 0;
}
