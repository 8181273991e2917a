#pragma once
// The menu sprite set the widget tests lay their widgets out with, written
// into the resource folder and loaded under a sprite-set row's names.
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "menus/MenuManager.h"
#include "support/SpriteSheetWriter.h"
#include "ui/SpriteManager.h"

namespace menutest {

// Layout frames and elements of the widget sheet (layout units):
//   frame 1: element 0, the label box (10, 20) 7 x 10;
//   frame 2: element 0, the button and sprite button box (100, 100) 40 x 20;
//   frame 4: the slider, element 0 the track (100, 300) 200 x 10, element 1
//            the knob (a marker at (200, 305), 20 x 10 around it), element 2
//            the caption box (100, 280) 7 x 10;
//   frame 6: the toggle, element 0 the switch (a marker at (300, 400), 60 x
//            30, caption points (10, 8) and (40, 8)), element 1 the label
//            box (300, 380) 7 x 10;
//   frame 7: element 0, a picture's place (50, 60);
//   frame 10: elements 0 to 2, three more button boxes, 40 x 20 at (500, 60),
//            (500, 140) and (500, 220);
//   frame 11: a second toggle as frame 6, its switch at (700, 400);
//   frame 15: element 0, a marker at (100, 160) of a 40 x 20 box whose
//            inner rectangle is the box;
//   frame 56: element 18, the picture place drawn at half size (50, 60).
//   frame 87: a vertical list, elements 0 and 1 the anchors (200, 100) and
//            (200, 400), elements 2 and 3 the corners of its touch
//            rectangle (100, 80) to (300, 420);
//   frame 88: a list row, 160 x 40: element 2's top-left (10, 5) and
//            element 3's bottom-right (150, 35) its hit rectangle, element
//            4 the text box (20, 10), element 5 the icon spot (130, 10);
//   frame 89: the selected row, frame 90 a row overlay (16 x 16);
//   frame 91: a horizontal list, anchors (100, 500) and (700, 500), and
//            element 2 at (400, 900), a slanted end for the first anchor;
//   frame 92: element 0 a table (100, 200) 200 x 60;
//   frame 93: a table row 200 x 18 (rows 20 high), 94 the selected one;
//   frame 95: element 0 a second table (560, 120) 200 x 60.
// Painted frames: 0 a 8 x 8 square, 8 a 16 x 16 square, 9 the 40 x 20
// button body, 86 a 200 x 5 strip (the sizing underlay).
// Animations: 0 normal, 1 pressed (looped, one tick), 2 activation (two
// ticks) of the body; 13 the slider's track and 14 its knob (centred on
// the position); 3 to 6 the toggle's normal on, pressed on, normal off
// and pressed off; 7, 8, 9 the button corners' normal, pressed and
// activation (two ticks); 10 to 12 more of the body.
namespace widgetsheet {
constexpr int kLabelFrame = 1;
constexpr int kBoxFrame = 2;
constexpr int kSliderFrame = 4;
constexpr int kToggleFrame = 6;
constexpr int kPictureFrame = 7;
constexpr int kButtonsFrame = 10;
constexpr int kSecondToggleFrame = 11;
constexpr int kMarkedBoxFrame = 15;
constexpr int kTrackAnim = 13;
constexpr int kKnobAnim = 14;
constexpr int kSquare = 0;
constexpr int kIcon = 8;
constexpr int kBody = 9;
constexpr int kStrip = 86;
constexpr int kListFrame = 87;
constexpr int kRowFrame = 88;
constexpr int kSelectedRowFrame = 89;
constexpr int kRowOverlay = 90;
constexpr int kHorizontalListFrame = 91;
constexpr int kTableFrame = 92;
constexpr int kTableRow = 93;
constexpr int kTableSelectedRow = 94;
constexpr int kSecondTableFrame = 95;
} // namespace widgetsheet

inline testsupport::SpriteSheetWriter WidgetSheet() {
    using W = testsupport::SpriteSheetWriter;
    W sheet;
    const auto module = [&](std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h) {
        return static_cast<std::uint16_t>(sheet.addModule({x, y, w, h}));
    };
    const std::uint16_t square = module(0, 0, 8, 8);
    const std::uint16_t box = module(8, 0, 7, 10);
    const std::uint16_t body = module(16, 0, 40, 20);
    const std::uint16_t track = module(0, 32, 200, 10);
    const std::uint16_t knob = module(56, 0, 20, 10);
    const std::uint16_t toggle = module(80, 0, 60, 30);
    const std::uint16_t icon = module(144, 0, 16, 16);
    const std::uint16_t strip = module(0, 48, 200, 5);
    sheet.addFrame({{square, 0, 0, 0}});                                          // 0
    sheet.addFrame({{box, 10, 20, 0}});                                           // 1
    sheet.addFrame({{body, 100, 100, 0}});                                        // 2
    sheet.addFrame({{knob, -10, -5, 0}, {knob, -10, -5, 0}});                     // 3
    sheet.addFrame({{track, 100, 300, 0}, {3, 200, 305, 0x10}, {box, 100, 280, 0}}); // 4
    sheet.addFrame({{toggle, 0, 0, 0}, {toggle, 0, 0, 0}, {square, 10, 8, 0}, {square, 40, 8, 0}}); // 5
    sheet.addFrame({{5, 300, 400, 0x10}, {box, 300, 380, 0}});                    // 6
    sheet.addFrame({{icon, 50, 60, 0}});                                          // 7
    sheet.addFrame({{icon, 0, 0, 0}});                                            // 8
    sheet.addFrame({{body, 0, 0, 0}});                                            // 9
    sheet.addFrame({{body, 500, 60, 0}, {body, 500, 140, 0}, {body, 500, 220, 0}}); // 10
    sheet.addFrame({{5, 700, 400, 0x10}, {box, 700, 380, 0}});                     // 11
    sheet.addFrame({{track, 0, 0, 0}});                                           // 12
    sheet.addFrame({{knob, -10, -5, 0}});                                         // 13
    sheet.addFrame({{body, 0, 0, 0}, {body, 0, 0, 0}, {body, 0, 0, 0}});          // 14
    sheet.addFrame({{14, 100, 160, 0x10}});                                       // 15
    for (int f = 16; f < widgetsheet::kStrip; ++f) {
        if (f == 56) {
            std::vector<W::FrameModule> modules(18, W::FrameModule{square, 0, 0, 0});
            modules.push_back({icon, 50, 60, 0});
            sheet.addFrame(modules);
        } else {
            sheet.addFrame({{square, 0, 0, 0}});
        }
    }
    sheet.addFrame({{strip, 0, 0, 0}}); // 86
    const std::uint16_t row = module(0, 0, 160, 40);
    const std::uint16_t selectedRow = module(64, 24, 160, 40);
    const std::uint16_t table = module(0, 0, 200, 60);
    const std::uint16_t tableRow = module(0, 40, 200, 18);
    const std::uint16_t selectedTableRow = module(32, 0, 200, 18);
    sheet.addFrame({{square, 196, 96, 0}, {square, 196, 396, 0}, {square, 100, 80, 0}, {square, 292, 412, 0}}); // 87
    sheet.addFrame({{row, 0, 0, 0}, {square, 0, 0, 0}, {square, 10, 5, 0}, {square, 142, 27, 0}, {box, 20, 10, 0},
                    {square, 130, 10, 0}});                                            // 88
    sheet.addFrame({{selectedRow, 0, 0, 0}});                                          // 89
    sheet.addFrame({{icon, 0, 0, 0}});                                                 // 90
    sheet.addFrame({{square, 96, 496, 0}, {square, 696, 496, 0}, {square, 396, 896, 0}}); // 91
    sheet.addFrame({{table, 100, 200, 0}});                                            // 92
    sheet.addFrame({{tableRow, 0, 0, 0}});                                             // 93
    sheet.addFrame({{selectedTableRow, 0, 0, 0}});                                     // 94
    sheet.addFrame({{table, 560, 120, 0}});                                            // 95
    const auto anim = [&](std::uint16_t frame, int ticks, std::int16_t x = 0) {
        std::vector<W::AnimFrame> frames;
        for (int i = 0; i < ticks; ++i) frames.push_back({frame, 1, x, 0, 0});
        sheet.addAnimation(frames);
    };
    anim(widgetsheet::kBody, 1);       // 0
    anim(widgetsheet::kBody, 1, 2);    // 1
    anim(widgetsheet::kBody, 2);       // 2
    anim(widgetsheet::kIcon, 1);       // 3
    anim(widgetsheet::kIcon, 1, 2);    // 4
    anim(widgetsheet::kSquare, 1);     // 5
    anim(widgetsheet::kSquare, 1, 2);  // 6
    anim(widgetsheet::kSquare, 1);     // 7
    anim(widgetsheet::kSquare, 1, 2);  // 8
    anim(widgetsheet::kSquare, 2);     // 9
    for (int a = 10; a <= 12; ++a) anim(widgetsheet::kBody, 1);
    anim(12, 1); // 13
    anim(13, 1); // 14
    return sheet;
}

// Writes the widget sheet under the names of sprite-set row `row` and loads
// it.
inline void LoadWidgetRow(const std::string& resources, MenuManager& menus, SpriteManager& sprites, int row) {
    std::string sprite;
    std::string texture;
    menus.GetSpriteSetName(sprite, row);
    menus.GetSpriteSetTextureName(texture, row);
    const std::size_t prefix = std::strlen("Sprites/");
    const std::string base = sprite.substr(prefix, sprite.size() - prefix - std::strlen(".bsprite"));
    testsupport::WriteSpriteSheet(resources, base, WidgetSheet(), 256, 64, texture.substr(prefix + base.size()));
    ASSERT_EQ(sprites.LoadSprite(sprite.c_str(), texture.c_str(), false), 1);
}

} // namespace menutest
