#include "support/MenuLayoutSheets.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/MenuSkin.h"
#include "support/TestSupport.h"

namespace testsupport {

namespace {
// Module kinds: with the sheet's flag 1 only image modules paint.
constexpr std::uint8_t kImageModuleKind = 0xFC;
constexpr std::uint8_t kEmptyModuleKind = 0;
} // namespace

SpriteSheetWriter GridLayoutSheet(const LayoutSheetShape& shape) {
    SpriteSheetWriter sheet;
    if (shape.skinPicture ||
        std::any_of(shape.placed.begin(), shape.placed.end(), [](const LayoutModule& m) { return m.empty; }))
        sheet.flags(1);
    // On the skin a grid box only lays out: it paints nothing.
    const int box = sheet.addModule({0, 0, kLayoutBox, kLayoutBox, 0,
                                     shape.skinPicture ? kEmptyModuleKind : kImageModuleKind});
    for (int f = 0; f < shape.frames; ++f) {
        const bool handOnly = std::find(shape.handOnly.begin(), shape.handOnly.end(), f) != shape.handOnly.end();
        int count = shape.modulesPerFrame;
        for (const auto& [frame, own] : shape.moduleCounts)
            if (frame == f) count = own;
        std::vector<SpriteSheetWriter::FrameModule> modules;
        for (int m = 0; m < count; ++m) {
            bool byHand = false;
            SpriteSheetWriter::FrameModule placed{static_cast<std::uint16_t>(box),
                                                  static_cast<std::int16_t>(kLayoutCell * m),
                                                  static_cast<std::int16_t>(kLayoutCell * (f % kLayoutRows))};
            for (const LayoutModule& hand : shape.placed) {
                if (hand.frame != f || hand.module != m) continue;
                if (hand.nested >= 0)
                    placed = {static_cast<std::uint16_t>(hand.nested), hand.x, hand.y, 0x10};
                else
                    placed = {static_cast<std::uint16_t>(sheet.addModule(
                                  {hand.sourceX, hand.sourceY, hand.width, hand.height, 0,
                                   static_cast<std::uint8_t>(hand.empty ? kEmptyModuleKind : kImageModuleKind)})),
                              hand.x, hand.y};
                byHand = true;
            }
            if (byHand || !handOnly) modules.push_back(placed);
        }
        sheet.addFrame(modules);
    }
    for (int a = 0; a < shape.animations; ++a) {
        std::vector<SpriteSheetWriter::AnimFrame> shown = {{static_cast<std::uint16_t>(a % shape.frames), 1, 0, 0, 0}};
        for (const auto& [animation, frames] : shape.animationFrames) {
            if (animation != a) continue;
            shown.clear();
            for (int frame : frames) shown.push_back({static_cast<std::uint16_t>(frame), 1, 0, 0, 0});
        }
        sheet.addAnimation(shown);
    }
    return sheet;
}

std::vector<std::uint8_t> LayoutSheetPicture(const LayoutSheetShape& shape) {
    return shape.skinPicture ? MenuSkinPictureTga() : SheetPictureTga(64, 64);
}

void WriteLayoutSheet(const std::string& resources, const std::string& spriteName, const std::string& textureName,
                      const LayoutSheetShape& shape) {
    WriteFile(resources + spriteName, GridLayoutSheet(shape).bytes());
    WriteFile(resources + textureName, LayoutSheetPicture(shape));
}

} // namespace testsupport
