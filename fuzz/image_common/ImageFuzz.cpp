// One libFuzzer entry for every image loader; IMAGE_FUZZ_LOADER names the
// creating function of the loader under test. The input is loaded as an
// image and, for texture files, also as a texture (header, then data).
#include <cstddef>
#include <cstdint>

#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/video/IImageLoader.h"
#include "zorvex/video/ITexture.h"

using namespace zorvex;
using namespace zorvex::video;

namespace {

class FuzzTexture : public ITexture {
public:
    explicit FuzzTexture(const STextureDesc& desc) : ITexture("fuzz", nullptr, desc) {}

protected:
    bool bindImpl(bool) override { return false; }
    void unbindImpl() override {}
    void* mapImpl(u32, u32, u32) override { return nullptr; }
    void unmapImpl() override {}
    void* getMappedPointerImpl(u32, u32, u32) override { return nullptr; }
    void generateMipmapsImpl() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 24))
        return 0;
    static IImageLoader* loader = IMAGE_FUZZ_LOADER();
    io::CMemoryReadFile* file =
        new io::CMemoryReadFile(const_cast<std::uint8_t*>(data), static_cast<std::int32_t>(size), "fuzz", false);
    loader->isLoadableFile(file);
    file->seek(0);
    boost::intrusive_ptr<CImage> image = loader->loadImage(file);
    if (image && image->getData() && image->getWidth() && image->getHeight())
        (void)image->getPixel(image->getWidth() - 1, image->getHeight() - 1);
    if (loader->hasTextureLoadInterface()) {
        STextureDesc desc;
        file->seek(0);
        // Textures of sizes the fuzzer can afford.
        if (loader->loadTextureHeader(file, desc) && desc.Size.Width <= 512 && desc.Size.Height <= 512 &&
            desc.Depth <= 16) {
            boost::intrusive_ptr<ITexture> texture(new FuzzTexture(desc));
            loader->loadTextureData(file, texture, desc, nullptr, 0xFFFFFFFF);
            // The same data converted into another format.
            STextureDesc rgba = desc;
            rgba.PixelFormat = 14; // EPF_R8G8B8A8
            boost::intrusive_ptr<ITexture> converted(new FuzzTexture(rgba));
            loader->loadTextureData(file, converted, desc, nullptr, 0xFFFFFFFF);
        }
    }
    file->drop();
    return 0;
}
