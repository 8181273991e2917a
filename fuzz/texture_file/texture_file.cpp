// Arbitrary bytes as a texture file handed to the texture manager: the
// loader chosen by content, then by extension (the last byte picks the file
// name), a one-member zip wrapping the file, the whole-image and the
// header-then-data paths, and the conversion into the texture's format.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzVideoDriver.h"
#include "zorvex/core/memory.h"
#include "zorvex/io/CMemoryReadFile.h"

using namespace zorvex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 22)) return 0;
    static const char* const names[] = {"fuzz.tga", "fuzz.bmp", "fuzz.png", "fuzz.jpg", "fuzz.dds", "fuzz.pvr"};
    const char* name = names[size ? data[size - 1] % 6 : 0];
    video::CTextureManager* manager = fuzzsupport::VideoDriver()->getTextureManager();
    manager->setTextureCreationFlag(video::CTextureManager::ETCF_KEEP_CLIENT_DATA, size > 1 && (data[size - 2] & 1));
    void* copy = memory::allocate(size + 1);
    if (size) std::memcpy(copy, data, size);
    io::IReadFile* file = new io::CMemoryReadFile(copy, static_cast<std::int32_t>(size), name, true);
    boost::intrusive_ptr<video::ITexture> texture = manager->getTexture(file, nullptr, false);
    file->drop();
    if (texture && texture->map(0, 0, 0)) texture->unmap();
    texture.reset();
    fuzzsupport::ForgetInput();
    return 0;
}
