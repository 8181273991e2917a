// Sprite sheets read from generated files: frame boxes, rectangles, texture
// coordinates, painting into quad batches, the clip rectangle and the
// animation player.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "application/Game.h"
#include "support/SpriteSheetWriter.h"
#include "ui/QuadSceneNodes.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"

using testsupport::SpriteSheetWriter;
using Module = SpriteSheetWriter::Module;
using FM = SpriteSheetWriter::FrameModule;
using AF = SpriteSheetWriter::AnimFrame;
using Box = zorvex::core::rect<std::int16_t>;

namespace {

// Modules: 0 a 10 x 6 image at (0, 0); 1 a 4 x 4 module of kind 0xFE;
// 2 an 8 x 8 image on texture 1. Frames: 0 two modules, 1 frame 0 nested
// (mirrored), 2 frame 3 nested (higher index), 3 one module, 4 empty,
// 5 itself nested and one module. Animations: 0 frames 0 and 3.
SpriteSheetWriter TestSheet(std::uint16_t flags) {
    SpriteSheetWriter sheet;
    sheet.flags(flags).textures(2);
    sheet.addModule(Module{0, 0, 10, 6});
    sheet.addModule(Module{10, 0, 4, 4, 0, 0xFE});
    sheet.addModule(Module{0, 0, 8, 8, 1});
    // Frame modules are numbered through the whole sheet: this frame holds 0 and 1, the next three
    // hold 2, 3 and 4, the empty frame none, so the last frame starts at 5.
    sheet.addFrame({FM{0, 2, 3}, FM{1, -5, 1, 1}});
    sheet.addFrame({FM{0, 10, 20, 0x11}});
    sheet.addFrame({FM{3, 0, 0, 0x10}});
    sheet.addFrame({FM{0, 0, 0}});
    sheet.addFrame({});
    sheet.addFrame({FM{5, 1, 1, 0x10}, FM{0, 0, 0}});
    // An animation frame lists frame, time, x offset, y offset and flags, so this animation shows
    // frame 0 for two steps, mirrored and moved by (3, -1), and then frame 3 for one step.
    sheet.addAnimation({AF{0, 2, 3, -1, 1}, AF{3, 1, -2, 4, 0}});
    return sheet;
}

class SpriteTest : public uitest::UiGameFixture {
protected:
    void SetUp() override {
        UiGameFixture::SetUp();
        // The screen size is set before the game starts, and later expectations go with it: layout
        // scales of 2 and 1.5, and a full clip rectangle of 1920 x 960.
        g_screenWidth = 1920;
        g_screenHeight = 960;
        WriteStandardTables();
        WriteResource("Sprites/a.tga", testsupport::SheetPictureTga(32, 16));
        WriteResource("Sprites/b.tga", testsupport::SheetPictureTga(64, 64));
        WriteResource("Sprites/test.bsprite", TestSheet(1).bytes());
        WriteResource("Sprites/plain.bsprite", TestSheet(0).bytes());
        StartGame();
        ASSERT_EQ(sprites().LoadSprite("Sprites/test.bsprite", {"Sprites/a.tga", "Sprites/b.tga"}, false), 1);
        ASSERT_EQ(sprites().LoadSprite("Sprites/plain.bsprite", {"Sprites/a.tga", "Sprites/b.tga"}, false), 1);
        sheet = sprites().FindSprite("Sprites/test.bsprite");
        plain = sprites().FindSprite("Sprites/plain.bsprite");
    }
    SpriteManager& sprites() { return *game().GetSpriteManager(); }
    static Box Rect(int l, int t, int r, int b) {
        return Box(static_cast<std::int16_t>(l), static_cast<std::int16_t>(t), static_cast<std::int16_t>(r),
                   static_cast<std::int16_t>(b));
    }
    Sprite* sheet = nullptr;
    Sprite* plain = nullptr;
};

// The batch's quads as (left, bottom) of the position and the left u.
std::vector<std::array<float, 3>> Quads(const QuadBatchSceneNode& batch) {
    std::vector<std::array<float, 3>> out;
    for (int v = 0; v < batch.GetVertexCount(); v += 4)
        out.push_back({batch.GetVertices()[v].x, batch.GetVertices()[v].y, batch.GetVertices()[v].u});
    return out;
}

} // namespace

TEST_F(SpriteTest, FrameBoxesAndRectangles) {
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->GetFrameCount(), 6);
    Box box;
    sheet->GetFrameRect(box, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(box, Rect(-5, 1, 12, 9));
    // Frame 0's box runs from -5 to 12 in x. Mirrored it runs from -12 to 5, and the offset of 10
    // moves that to -2 to 15.
    sheet->GetFrameRect(box, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(box, Rect(-2, 21, 15, 29)) << "a lower-index nested frame counts with its own mirroring";
    EXPECT_EQ(sheet->GetFrameWidth(2), 0) << "a higher-index nested frame had no box yet";
    EXPECT_EQ(sheet->GetFrameWidth(3), 10);
    EXPECT_EQ(sheet->GetFrameWidth(4), 0);
    EXPECT_EQ(sheet->GetFrameHeight(4), 0);
    // Mirrored in both axes, the far edges 12 and 9 become the near ones, and the last two
    // arguments are subtracted too: left is 100 - 12 - 1 = 87, top is 50 - 9 - 2 = 39, and the
    // size stays 17 x 8.
    sheet->GetFrameRect(box, 0, 100, 50, 3, 1, 2);
    EXPECT_EQ(box, Rect(100 - 12 - 1, 50 - 9 - 2, 100 - 12 - 1 + 17, 50 - 9 - 2 + 8));

    // A nested frame module measures with its own flags only.
    sheet->GetFModuleRect(box, 1, 0, 0, 0, 1);
    EXPECT_EQ(box, Rect(-22, 21, -5, 29));
    sheet->GetFModuleRect(box, 0, 0, 0, 0, 1);
    EXPECT_EQ(box, Rect(-12, 3, -2, 9)) << "mirror X: x - offset - width";
    sheet->GetAnimFrameRect(box, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(box, Rect(-9, 0, 8, 8)) << "offset (3, -1), mirrored by the animation frame";

    // Indices outside the sheet measure as empty and read as 0.
    sheet->GetFrameRect(box, 6, 5, 5, 0, 0, 0);
    EXPECT_EQ(box, Rect(0, 0, 0, 0));
    sheet->GetFModuleRect(box, 0, 2, 5, 5, 0);
    EXPECT_EQ(box, Rect(0, 0, 0, 0));
    EXPECT_EQ(sheet->GetModuleWidth(3), 0);
    EXPECT_EQ(sheet->GetAnimFrameTime(1, 0), 0);
    EXPECT_EQ(sheet->GetAnimDuration(0), 3);
    EXPECT_EQ(sheet->GetFrameFirstModule(5), 5);
}

TEST_F(SpriteTest, TextureCoordinatesByKindImageAndMirror) {
    float uv[4] = {-1, -1, -1, -1};
    EXPECT_FALSE(sheet->GetModuleTexCoords(1, uv, 0)) << "kind 0xFE with header bit 0";
    EXPECT_EQ(uv[0], -1.0f);
    EXPECT_TRUE(plain->GetModuleTexCoords(1, uv, 0)) << "every module is an image without header bit 0";
    EXPECT_TRUE(sheet->GetModuleTexCoords(0, uv, 1));
    // The array holds left, top, right and bottom, and mirroring swaps a pair: the module, 10
    // texels wide and starting at 0, gets 10/32 on the left and 0 on the right.
    EXPECT_FLOAT_EQ(uv[0], 10.0f / 32.0f);
    EXPECT_FLOAT_EQ(uv[2], 0.0f);
    EXPECT_FLOAT_EQ(uv[3], 6.0f / 16.0f);
    ASSERT_TRUE(sheet->GetModuleTexCoords(2, uv, 0, -1));
    EXPECT_FLOAT_EQ(uv[2], 8.0f / 64.0f) << "image -1: the module's own texture";
    ASSERT_TRUE(sheet->GetModuleTexCoords(2, uv, 2, 0));
    EXPECT_FLOAT_EQ(uv[2], 8.0f / 32.0f) << "image 0 forces texture 0";
    EXPECT_FLOAT_EQ(uv[1], 8.0f / 16.0f);
    EXPECT_FALSE(sheet->GetModuleTexCoords(2, uv, 0, 7)) << "no texture 7";

    float position[4];
    EXPECT_EQ(sheet->GetFModuleQuad(0, position, uv, 1), 1);
    // Here the offset is scaled but the module's size is not: with scales of 2 and 1.5 the left
    // edge is -2 * 2 - 10 = -14 and the bottom edge 3 * 1.5 + 6 = 10.5.
    EXPECT_FLOAT_EQ(position[0], -2.0f * sheet->GetScaleX() - 10.0f);
    EXPECT_FLOAT_EQ(position[3], 3.0f * sheet->GetScaleY() + 6.0f);
}

TEST_F(SpriteTest, PaintingIntoAQuadBatch) {
    auto* batch = new QuadBatchSceneNode(nullptr, 16, true);
    sheet->SetScaleX(2.0f);
    sheet->SetScaleY(3.0f);

    sheet->PaintModuleToQuads(batch, 0, 5, 7, 0, 255, -1);
    ASSERT_EQ(batch->GetVertexCount(), 4);
    EXPECT_TRUE(batch->HasTexture());
    EXPECT_EQ(batch->GetVertices()[0].x, 10.0f) << "offset x * scale";
    EXPECT_EQ(batch->GetVertices()[3].y, -21.0f) << "offset -y * scale, quad top at 0";
    EXPECT_EQ(batch->GetVertices()[1].x, 20.0f) << "the quad keeps the module's texel size";

    // Mirror X: modules at x - offset - width with the source edges swapped;
    // the kind-0xFE module still adds a quad, with zero coordinates.
    batch->Clear();
    sheet->PaintFrameToQuads(batch, 0, 100, 0, 1, 0, 0, 255);
    auto quads = Quads(*batch);
    ASSERT_EQ(quads.size(), 2u);
    // The mirrored position is worked out in layout units before scaling, width included: 88 * 2 =
    // 176. GetFModuleQuad, in contrast, subtracts the width unscaled.
    EXPECT_EQ(quads[0][0], (100 - 2 - 10) * 2.0f);
    EXPECT_FLOAT_EQ(quads[0][2], 10.0f / 32.0f);
    EXPECT_EQ(quads[1][2], 0.0f);

    // A nested frame paints with the caller's flags combined with its own:
    // mirror X twice is no mirror.
    batch->Clear();
    sheet->PaintFrameToQuads(batch, 1, 0, 0, 1, 0, 0, 255);
    quads = Quads(*batch);
    ASSERT_EQ(quads.size(), 2u);
    // The caller's mirror turns the nested offset 10 into -10. The module's own offset of 2 is
    // then added unmirrored, so the left edge is -8 * 2 = -16.
    EXPECT_EQ(quads[0][0], (-10 + 2) * 2.0f);
    EXPECT_EQ(quads[0][2], 0.0f);

    // A frame that contains itself paints and returns.
    batch->Clear();
    sheet->PaintFrameToQuads(batch, 5, 0, 0, 0, 0, 0, 255);
    // Each level adds the one quad of module 0: the first call plus six nested ones, as many as
    // the sheet has frames, make 7 quads.
    EXPECT_EQ(batch->GetVertexCount(), 4 * 7) << "followed as deep as the sheet has frames";

    // Animation frames add their offsets unscaled; 0x20 ignores them.
    batch->Clear();
    sheet->PaintAnimFrameToQuads(batch, 0, 0, 0, 0, 0, 0, 0, 255);
    sheet->PaintAnimFrameToQuads(batch, 0, 0, 0, 0, 0x20, 0, 0, 255);
    quads = Quads(*batch);
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_EQ(quads[0][0], (3 - 2 - 10) * 2.0f);
    // The second call's quads start at index 2. Without the offset of 3 the left edge moves from
    // -18 to -24, while the animation frame's mirror flag still applies.
    EXPECT_EQ(quads[2][0], (0 - 2 - 10) * 2.0f);
    EXPECT_FLOAT_EQ(quads[0][2], 10.0f / 32.0f) << "the animation frame's mirror flag";
    batch->drop();
}

TEST_F(SpriteTest, ClipRectangleAndLayoutScale) {
    EXPECT_FLOAT_EQ(sheet->GetScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(sheet->GetScaleY(), 1.5f);
    // With false as the last argument, position and size are layout units: the right edge is (10 +
    // 100) * 2 = 220 and the bottom (20 + 50) * 1.5 = 105. With true, the edges are taken as they
    // are.
    Sprite::SetClipRect(10, 20, 100, 50, false);
    EXPECT_EQ(Sprite::GetClipRect(), zorvex::core::rect<std::int32_t>(20, 30, 220, 105));
    Sprite::SetClipRect(zorvex::core::rect<std::int32_t>(10, 20, 110, 70), true);
    EXPECT_EQ(Sprite::GetClipRect(), zorvex::core::rect<std::int32_t>(10, 20, 110, 70));
    Sprite::ResetDrawSettings();
    EXPECT_EQ(Sprite::GetClipRect(), zorvex::core::rect<std::int32_t>(0, 0, 1920, 960));

    EXPECT_FLOAT_EQ(Sprite::GetLayoutScale(), app().GetScale());
    Sprite::SetLayoutScaleSwitch(0);
    EXPECT_FLOAT_EQ(Sprite::GetLayoutScale(), 1.0f);
    // The switch is static and outlives this test, so it is turned on again.
    Sprite::SetLayoutScaleSwitch(1);
}

TEST_F(SpriteTest, AnimationPlayerStepsLoopsAndMovesByOffsets) {
    SpriteAnimPlayer player(50, 60, sheet);
    player.flags = SpriteAnimPlayer::kLoop | SpriteAnimPlayer::kApplyOffsets;
    player.SetAnim(1);
    player.SetAnim(0);
    // The sheet has no animation 1. After both calls x is 50 + 3, so the offset has been added
    // once.
    EXPECT_EQ(player.x, 53) << "offsets of the first animation frame";
    EXPECT_EQ(player.GetCurrentFrame(), 0);
    std::vector<int> frames;
    for (int step = 0; step < 6; ++step) {
        player.Update();
        frames.push_back(player.GetCurrentFrame());
    }
    // Frame 0 lasts two steps, and the first of them is the state before any update. One update
    // therefore still shows 0 and the next shows 3; after that the loop gives 0 its two full
    // steps.
    EXPECT_EQ(frames, (std::vector<int>{0, 3, 0, 0, 3, 0}));

    SpriteAnimPlayer once(0, 0, sheet);
    for (int step = 0; step < 5; ++step) once.Update();
    EXPECT_EQ(once.animFrame, 1) << "without the loop flag the last frame holds";
    EXPECT_EQ(SpriteAnimPlayer().GetCurrentFrame(), -1);
}
