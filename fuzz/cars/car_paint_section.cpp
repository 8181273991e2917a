// A car's paint section from arbitrary bytes: the section is read, and every
// decal group's layers (all but the first) are prepared from a 16 x 16 decal
// image, filled from a custom decal, shaded by and blended onto a 64 x 64
// body through its mask, as the custom paint does: nothing is read or
// written outside the images, whatever the slots, records and groups say.
//
// Input: the paint section bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cars/CarPaint.h"
#include "cars/PaintImage.h"
#include "ui/UiHost.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/video/IImageLoader.h"

// The paint code opens images by name through the game's file system; here
// there is none, and the images are handed over from memory.
namespace uihost {
zorvex::io::IFileSystem* FileSystem() { return nullptr; }
} // namespace uihost

namespace {

// An uncompressed top-to-bottom TGA of w x h pixels of `depth` bits.
std::vector<std::uint8_t> Tga(int w, int h, int depth, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                                       static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8),
                                       static_cast<std::uint8_t>(depth), 0x20};
    const int count = w * h * depth / 8;
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(seed + i * 37));
    return bytes;
}

bool Load(PaintImage& image, std::vector<std::uint8_t>& bytes, const zorvex::video::IImageLoader& loader) {
    auto* file = new zorvex::io::CMemoryReadFile(bytes.data(), static_cast<std::int32_t>(bytes.size()), "i.tga", false);
    const bool loaded = image.Load("i.tga", file, loader);
    file->drop();
    return loaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 16)) return 0;
    static zorvex::video::IImageLoader* loader = zorvex::video::createImageLoaderTGA();
    static std::vector<std::uint8_t> decalBytes = Tga(16, 16, 32, 3);
    static std::vector<std::uint8_t> bodyBytes = Tga(64, 64, 32, 11);
    static std::vector<std::uint8_t> maskBytes = Tga(64, 64, 24, 250);
    PaintImage body, mask;
    if (!Load(body, bodyBytes, *loader) || !Load(mask, maskBytes, *loader)) return 0;
    std::vector<std::uint8_t> custom(64 * 64 * 4);
    for (std::size_t i = 0; i < custom.size(); ++i) custom[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 0 : i);

    std::vector<std::uint8_t> section(data, data + size);
    auto* file = new zorvex::io::CMemoryReadFile(section.data(), static_cast<std::int32_t>(section.size()), "p", false);
    PaintImageSet images;
    carpaint::PaintData paint;
    carpaint::ReadPaintSection(file, images, paint);
    file->drop();

    std::vector<std::uint32_t> texture(64 * 64, 0xFF808080u);
    for (std::vector<DecalLayer>& group : paint.layers) {
        for (std::size_t i = 1; i < group.size(); ++i) {
            DecalLayer& layer = group[i];
            if (!layer.slot) continue;
            // The slot's image, as the set would load it.
            if (images.HasName(layer.slot->imageIndex)) {
                Load(images.GetImage(), decalBytes, *loader);
                images.SetCurrentId(layer.slot->imageIndex);
            }
            if (!carpaint::PrepareLayer(layer, images, *loader, 0, 0)) continue;
            PaintRect target, source;
            layer.ClipToSize(64, 64, target, source);
            carpaint::FillFromCustomDecal(layer, target, source, custom.data(), 64, 64);
            carpaint::ShadeLayer(layer, target, source, body);
        }
        for (std::size_t i = 1; i < group.size(); ++i) {
            const DecalLayer& layer = group[i];
            if (!layer.slot || layer.slot->outOfBounds) break;
            PaintRect target, source;
            layer.ClipToSize(64, 64, target, source);
            carpaint::BlendLayer(layer, target, source, texture.data(), 64, 64, mask);
        }
    }
    return 0;
}
