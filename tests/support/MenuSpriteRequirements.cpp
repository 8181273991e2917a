#include "support/MenuSpriteRequirements.h"

#include <cstdint>

namespace testsupport {

const std::vector<LayoutFrameNeed>& MenuLayoutNeeds(int row) {
    // Frame 2 module 0 is every page's own element.
    static const std::vector<LayoutFrameNeed> kRows[9] = {
        // 0: the front-end elements.
        {{2, 0},     {19, 7},    {20, 6},    {28, 6},    {54, 9},    {55, 10},   {56, 33},   {58, 17},
         {59, 21},   {67, 3},    {100, 1},   {121, 1},   {123, 1},   {124, 4},   {125, 12},  {138, 2},
         {143, 2},   {179, 6},   {180, 8},   {182, 2},   {183, 4},   {184, 3},   {185, 3},   {186, 5},
         {193, 4},   {194, 10},  {195, 3},   {218, 15},  {220, 10},  {267, 4},   {268, 2},   {280, 2},
         {281, 5},   {301, 55},  {303, 57}},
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

LayoutSheetShape MenuSampleSheetShape(int row) {
    // The sliders' bars (frame 125 in the front end, 13 in game), wide
    // enough for their knobs to move.
    const auto sliders = [](LayoutSheetShape& shape, int frame) {
        for (int bar : {1, 4, 7, 10})
            shape.placed.push_back({frame, bar, 0, static_cast<std::int16_t>(20 * bar), 200, 12});
    };
    if (row >= 6) {
        LayoutSheetShape shape{90, 60};
        for (int i = 0; i < 6; ++i)
            shape.placed.push_back({12, i + 1, 330, static_cast<std::int16_t>(100 + 80 * i), 300, 50});
        sliders(shape, 13);
        return shape;
    }
    LayoutSheetShape shape{400, 24};
    // The frames whose modules run past the grid's.
    for (const LayoutFrameNeed& need : MenuLayoutNeeds(0))
        if (need.lastModule >= shape.modulesPerFrame) shape.moduleCounts.push_back({need.frame, need.lastModule + 1});
    for (int i = 0; i < 5; ++i) {
        shape.placed.push_back({281, i + 1, 330, static_cast<std::int16_t>(110 + 90 * i), 300, 60});
        shape.placed.push_back({109 + i, 0, -40, -20, 40, 40, 24, 24});
        shape.handOnly.push_back(109 + i);
    }
    sliders(shape, 125);
    // The underlay runs: each frame one middle width wider than the one
    // before.
    for (auto [first, last] : {std::pair{72, 85}, std::pair{365, 389}})
        for (int f = first; f <= last; ++f) {
            shape.placed.push_back({f, 0, 0, 0, static_cast<std::int16_t>(kLayoutBox * (1 + f - first)), kLayoutBox});
            shape.handOnly.push_back(f);
        }
    // The race-type switch (frame 55 element 9) marks frame 398: its touch
    // box from (0, 0) to (200, 40) and its two caption points.
    shape.placed.push_back({55, 9, 400, 300, 0, 0, 0, 0, 398});
    const std::int16_t marker[4][2] = {{0, 0}, {188, 28}, {40, 10}, {140, 10}};
    for (int m = 0; m < 4; ++m)
        shape.placed.push_back({398, m, marker[m][0], marker[m][1], kLayoutBox, kLayoutBox});
    shape.handOnly.push_back(398);
    if (row == 3) {
        shape.placed.push_back({1, 0, 0, 0, 240, 60});
        shape.handOnly.push_back(1);
    }
    return shape;
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> MenuSpriteSetFiles() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    const auto add = [&](int row, const std::string& base, const std::string& textureSuffix) {
        files.emplace_back("Sprites/" + base + ".bsprite", GridLayoutSheet(MenuSampleSheetShape(row)).bytes());
        files.emplace_back("Sprites/" + base + textureSuffix, SheetPictureTga(64, 64));
    };
    add(0, "2D_menu_elements", ".NOMIPMAP.NOPVR.tga");
    add(1, "language", ".NOMIPMAP.NOPVR.tga");
    add(2, "menu_background", ".NOMIPMAP.tga");
    for (const char* code : {"en", "fr", "de", "sp", "it", "jp", "br", "sc", "kr"})
        add(3, std::string("game_title_") + code, ".NOMIPMAP.NOPVR.tga");
    add(4, "country_flags", ".NOMIPMAP.NOPVR.tga");
    add(5, "2D_track_screens", ".NOMIPMAP.tga");
    add(6, "in_game_menu", ".NOMIPMAP.NOPVR.tga");
    add(7, "in_game_menu_2", ".NOMIPMAP.tga");
    add(8, "question_menu", ".tga");
    return files;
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
