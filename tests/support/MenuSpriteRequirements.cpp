#include "support/MenuSpriteRequirements.h"

#include <cstdint>

namespace testsupport {

const std::vector<LayoutFrameNeed>& MenuLayoutNeeds(int row) {
    // Frame 2 module 0 is every page's own element.
    static const std::vector<LayoutFrameNeed> kRows[9] = {
        // 0: the front-end elements.
        {{2, 0},
         {19, 7},
         {54, 9},
         {55, 10},
         {59, 21},
         {67, 3},
         {125, 12},
         {138, 2},
         {143, 2},
         {179, 6},
         {180, 8},
         {195, 3},
         {268, 2},
         {281, 5}},
        {},
        {},
        {},
        {},
        {},
        // 6: the in-game menu.
        {{2, 0}, {12, 11}, {13, 12}, {14, 46}, {15, 57}, {21, 3}, {22, 2}, {32, 1}, {33, 3}, {35, 2}},
        // 7: the in-game results.
        {{6, 0}, {7, 0}},
        // 8: the question sheet.
        {{5, 7}},
    };
    static const std::vector<LayoutFrameNeed> kNone;
    return row >= 0 && row < 9 ? kRows[row] : kNone;
}

SpriteSheetWriter NeededLayoutSheet(const std::vector<LayoutFrameNeed>& needs, const LayoutSheetShape& shape) {
    SpriteSheetWriter sheet;
    const int box = sheet.addModule({0, 0, kLayoutBox, kLayoutBox});
    for (int f = 0; f < shape.frames; ++f) {
        int last = -1;
        for (const LayoutFrameNeed& need : needs)
            if (need.frame == f) last = need.lastModule;
        std::vector<SpriteSheetWriter::FrameModule> modules;
        for (int m = 0; m <= last; ++m)
            modules.push_back({static_cast<std::uint16_t>(box), static_cast<std::int16_t>(kLayoutCell * m),
                               static_cast<std::int16_t>(kLayoutCell * (1 + f % kLayoutRows))});
        if (modules.empty()) sheet.addRawFrame(0, 0);
        else sheet.addFrame(modules);
    }
    for (int a = 0; a < shape.animations; ++a)
        sheet.addAnimation({{static_cast<std::uint16_t>(a % shape.frames), 1, 0, 0, 0}});
    return sheet;
}

} // namespace testsupport
