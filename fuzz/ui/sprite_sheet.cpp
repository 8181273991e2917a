// A ".bsprite" sheet from arbitrary bytes with one or two textures (the
// first byte chooses): every frame, frame module, module and animation frame
// is painted on screen and into a quad batch, and measured.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzVideoDriver.h"
#include "ui/QuadSceneNodes.h"
#include "ui/Sprite.h"
#include "zorvex/io/CMemoryReadFile.h"

namespace {
// Large sheets are painted in part (each painting call of a nested frame
// may visit thousands of frame modules).
constexpr int kMostPainted = 32;
// Also caps the animation frames visited per animation, not just the modules of a frame.
constexpr int kMostFrameModules = 4;

int Limited(int count) { return count < kMostPainted ? count : kMostPainted; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    auto* driver = fuzzsupport::VideoDriver();
    std::vector<SpriteTexture> textures;
    // Runs once for an even first byte and twice for an odd one: a 16 by 8 texture, then one 32 by
    // 8.
    for (int t = 0; t <= (data[0] & 1); ++t)
        textures.push_back(driver->getTextureManager()->addTexture({16u << t, 8u}, t ? "fuzz1" : "fuzz0",
                                                                   zorvex::video::EPF_R8G8B8A8, true));
    {
        // This scope destroys the sprite before the texture list is cleared and the driver forgets
        // the input.
        Sprite sprite;
        auto* file = new zorvex::io::CMemoryReadFile(const_cast<std::uint8_t*>(data + 1),
                                                     static_cast<std::int32_t>(size - 1), "fuzz.bsprite", false);
        // The outcome of the load is not checked: the loops below follow whatever counts the
        // sprite then reports, so a refused sheet must still answer them consistently.
        sprite.Load(file, textures);
        file->drop();
        auto* batch = new QuadBatchSceneNode(nullptr, 8, true);
        zorvex::core::rect<std::int16_t> box;
        float position[4], coordinates[4];
        for (int frame = 0; frame < Limited(sprite.GetFrameCount()); ++frame) {
            for (unsigned flags : {0u, 3u}) {
                sprite.PaintFrame(frame, 5, -7, flags, 0, 0, 200);
                // Emptied before each painting, so the batch holds one frame's quads at a time
                // instead of growing over the whole sheet.
                batch->Clear();
                sprite.PaintFrameToQuads(batch, frame, 5, -7, flags, 0, 0, 255);
                sprite.GetFrameRect(box, frame, 1, 2, flags, 3, 4);
            }
            // Both limits are needed: the sheet's own count keeps the index valid, the constant
            // keeps the time bounded. With 10 modules only 0 to 3 are visited, with 2 only 0 and
            // 1.
            for (int i = 0; i < sprite.GetFrameModuleCount(frame) && i < kMostFrameModules; ++i) {
                sprite.PaintFModule(frame, i, 0, 0, 1, 0, 0, 255, i & 1 ? 0 : -1);
                sprite.GetFModuleRect(box, frame, i, 0, 0, 2);
            }
            sprite.GetFrameWidth(frame);
            sprite.GetFrameHeight(frame);
            sprite.GetFrameFirstModule(frame);
        }
        for (int m = 0; m < Limited(sprite.GetModuleCount()); ++m) {
            sprite.PaintModule(m, 1, 1, 2, 255, m & 1 ? 1 : -1);
            sprite.GetModuleTexCoords(m, coordinates, 1, -1);
            sprite.GetFModuleQuad(m, position, coordinates, 3);
        }
        for (int a = 0; a < Limited(sprite.GetAnimCount()); ++a) {
            for (int i = 0; i < sprite.GetAnimFrameCount(a) && i < kMostFrameModules; ++i) {
                sprite.PaintAnimFrame(a, i, 3, 3, 1, 0, 0, 255);
                batch->Clear();
                sprite.PaintAnimFrameToQuads(batch, a, i, 3, 3, 0x20, 0, 0, 255);
                sprite.GetAnimFrameRect(box, a, i, 0, 0, 1, 0, 0);
            }
            // The player keeps a pointer to the sprite, so it must not outlive it. Eight steps
            // with looping on carry a short animation past its last frame and back to the start.
            SpriteAnimPlayer player(0, 0, &sprite);
            player.flags = SpriteAnimPlayer::kLoop | SpriteAnimPlayer::kApplyOffsets;
            player.SetAnim(a);
            for (int step = 0; step < 8; ++step) {
                player.Update();
                player.Paint();
            }
            sprite.GetAnimDuration(a);
        }
        batch->drop();
    }
    textures.clear();
    // The driver is shared by all inputs, so this comes last, once the sprite, the batch and the
    // local texture references are gone.
    fuzzsupport::ForgetInput();
    return 0;
}
