// Sprites painted on the recording driver of the running game, and the
// sprite manager's loading rules, over generated sheets.
#include <gtest/gtest.h>

#include <algorithm>

#include "CRecordingVideoDriver.h"
#include "support/SpriteSheetWriter.h"
#include "support/game/GameTestKit.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

using testsupport::CRecordingVideoDriver;
using testsupport::SpriteSheetWriter;
using Module = SpriteSheetWriter::Module;
using FM = SpriteSheetWriter::FrameModule;
using Rect = zorvex::core::rect<std::int32_t>;

namespace {

// A 1440 x 960 screen: both scale factors 1.5.
class SpritePaintingTest : public gametest::GameKitTest {
protected:
    // Overrides the kit's screen size. Divided by 1.5, it makes a drawing space of 960 x 640
    // units; the pixel values expected below are those units times 1.5, cut to whole numbers.
    gametest::KitOptions Options() const override {
        gametest::KitOptions options;
        options.width = 1440;
        options.height = 960;
        return options;
    }
    // Names are relative to the kit's resource folder, the same names LoadSprite is given later.
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes));
    }
    SpriteManager& sprites() { return *kit.game().GetSpriteManager(); }
    // Also clears the recorder, so each call covers the painting since the previous one.
    std::vector<CRecordingVideoDriver::SCall> Rectangles() {
        auto calls = kit.driver().callsOf(CRecordingVideoDriver::ECall::Draw2DRectangle);
        kit.driver().clearCalls();
        return calls;
    }
    // The four values are left, top, right and bottom of the source. They are kept as recorded, so
    // a mirrored image shows up with left greater than right.
    static Rect Source(const CRecordingVideoDriver::SCall& call) {
        return Rect(static_cast<int>(call.Values[0]), static_cast<int>(call.Values[1]), static_cast<int>(call.Values[2]),
                    static_cast<int>(call.Values[3]));
    }
};

// Modules: 0 a 10 x 6 image at (4, 2); 1 of kind 0xF9; 2 a 2 x 2 image on
// texture 1. Frame 0: module 0 at (2, 3), module 1. Frame 1: module 2.
SpriteSheetWriter PaintSheet(std::uint16_t flags) {
    // The fifth module field is the texture and the sixth the kind. Frames refer to modules by the
    // order in which they were added, so reordering the modules changes what the frames show.
    SpriteSheetWriter sheet;
    sheet.flags(flags).textures(2);
    sheet.addModule(Module{4, 2, 10, 6});
    sheet.addModule(Module{0, 0, 4, 4, 0, 0xF9});
    sheet.addModule(Module{0, 0, 2, 2, 1});
    sheet.addFrame({FM{0, 2, 3}, FM{1, 0, 0}});
    sheet.addFrame({FM{2, 0, 0}});
    return sheet;
}

} // namespace

TEST_F(SpritePaintingTest, ModulesOnScreenScaledMirroredClippedAndTinted) {
    // Two sheets that differ in header bit 0 alone, so a difference in what they paint comes from
    // that bit.
    Write("Sprites/paint.bsprite", PaintSheet(1).bytes());
    Write("Sprites/plainpaint.bsprite", PaintSheet(0).bytes());
    Write("Sprites/paint0.tga", testsupport::SheetPictureTga(32, 16));
    Write("Sprites/paint1.tga", testsupport::SheetPictureTga(8, 8));
    // The order of the pictures gives the texture indices: paint0 is texture 0, paint1 is texture
    // 1.
    ASSERT_EQ(sprites().LoadSprite("Sprites/paint.bsprite", {"Sprites/paint0.tga", "Sprites/paint1.tga"}, false), 1);
    ASSERT_EQ(sprites().LoadSprite("Sprites/plainpaint.bsprite", {"Sprites/paint0.tga", "Sprites/paint1.tga"}, false),
              1);
    Sprite* sprite = sprites().FindSprite("Sprites/paint.bsprite");
    Sprite* plain = sprites().FindSprite("Sprites/plainpaint.bsprite");
    ASSERT_NE(sprite, nullptr);
    Sprite::ResetDrawSettings();
    kit.driver().clearCalls();

    sprite->PaintModule(0, 3, 4, 0, 255, -1);
    auto calls = Rectangles();
    ASSERT_EQ(calls.size(), 1u);
    // Vertically, 4 * 1.5 = 6 and (4 + 6) * 1.5 = 15. The source stays in sheet pixels, unscaled:
    // 4 + 10 = 14 and 2 + 6 = 8.
    EXPECT_EQ(calls[0].Rect, Rect(4, 6, 19, 15)) << "x 3 at scale 1.5: pixels 4 to 19";
    EXPECT_EQ(Source(calls[0]), Rect(4, 2, 14, 8));
    EXPECT_TRUE(calls[0].HasClip);
    // After ResetDrawSettings the clip is the whole screen.
    EXPECT_EQ(calls[0].Clip, Rect(0, 0, 1440, 960));

    // Mirror X: the module at x - offset - width, the source edges swapped;
    // the kind-0xF9 module paints nothing with header bit 0.
    sprite->SetColor(zorvex::video::SColor(255, 10, 20, 30));
    // Takes position and size, not two corners: the right edge is (10 + 100) * 1.5 = 165 and the
    // bottom (20 + 50) * 1.5 = 105. The setting is static and stays in force for later painting by
    // any sprite until it is reset.
    Sprite::SetClipRect(10, 20, 100, 50, false);
    sprite->PaintFrame(0, 100, 0, 1, 0, 0, 128);
    calls = Rectangles();
    ASSERT_EQ(calls.size(), 1u);
    // 88 * 1.5 = 132. The frame module's offset of 2 is mirrored too, and so is subtracted.
    EXPECT_EQ(calls[0].Rect.UpperLeftCorner.X, static_cast<int>((100 - 2 - 10) * 1.5f));
    EXPECT_EQ(Source(calls[0]), Rect(14, 2, 4, 8));
    EXPECT_EQ(calls[0].Clip, Rect(15, 30, 165, 105));
    EXPECT_EQ(calls[0].Color, zorvex::video::SColor(128, 10, 20, 30)) << "the sprite's colour with the alpha given";
    plain->PaintFrame(0, 0, 0, 0, 0, 0, 255);
    // The clip set above still applies and the first module, 3 to 9 in y, lies wholly above it.
    // The count holds because the clip is handed to the driver and does not suppress the call.
    EXPECT_EQ(Rectangles().size(), 2u) << "without header bit 0 every module paints";

    // Image -1 paints with the module's own texture (1), image 0 forces
    // texture 0, and a texture the sheet lacks draws nothing.
    sprite->PaintFModule(1, 0, 0, 0, 0, 0, 0, 255, -1);
    sprite->PaintFModule(1, 0, 0, 0, 0, 0, 0, 255, 0);
    // Three calls but two rectangles: this one is dropped without disturbing the others.
    sprite->PaintFModule(1, 0, 0, 0, 0, 0, 0, 255, 5);
    calls = Rectangles();
    ASSERT_EQ(calls.size(), 2u);
    // Both textures must exist, or two null pointers would compare equal below.
    ASSERT_TRUE(sprite->GetTexture(0) && sprite->GetTexture(1));
    EXPECT_EQ(calls[0].Texture, sprite->GetTexture(1)) << "image -1";
    EXPECT_EQ(calls[1].Texture, sprite->GetTexture(0)) << "image 0";
    EXPECT_EQ(Source(calls[0]), Source(calls[1])) << "the same module rectangle on either texture";

    // Filled rectangles ignore the clip rectangle.
    DrawRect2D(zorvex::video::SColor(255, 1, 2, 3), Rect(10, 10, 20, 30));
    calls = Rectangles();
    ASSERT_EQ(calls.size(), 1u);
    // The narrow clip is still set here, which makes the check for no clip meaningful.
    EXPECT_EQ(calls[0].Rect, Rect(15, 15, 30, 45));
    EXPECT_FALSE(calls[0].HasClip);
    EXPECT_FALSE(calls[0].Texture) << "untextured";
    Sprite::ResetDrawSettings();
    DrawLine2D(zorvex::video::SColor(255, 1, 2, 3), 1, 2, 3, 4);
    EXPECT_EQ(kit.driver().countOf(CRecordingVideoDriver::ECall::Draw2DLine), 1u);
}

TEST_F(SpritePaintingTest, ManagerLoadsHighResolutionVariantsAndReusesEntries) {
    // The plain sheet has one frame and the high-resolution one gets two, so the frame count tells
    // which was loaded.
    Write("Sprites/splash.bsprite", SpriteSheetWriter::WholePicture(4, 4).bytes());
    SpriteSheetWriter twoFrames = SpriteSheetWriter::WholePicture(8, 8);
    twoFrames.addFrame({FM{0, 1, 1}});
    Write("Sprites/splash_highres.bsprite", twoFrames.bytes());
    Write("Sprites/splash.tga", testsupport::SheetPictureTga(4, 4));
    Write("Sprites/other.tga", testsupport::SheetPictureTga(8, 8));
    Write("Sprites/interface.tga", testsupport::SheetPictureTga(8, 8));
    Write("Sprites/Storyboard/page.tga", testsupport::SheetPictureTga(8, 8));
    Write("Sprites_highres.v2/x.bsprite", SpriteSheetWriter::WholePicture(4, 4).bytes());

    EXPECT_EQ(sprites().LoadSprite("Sprites/splash.bsprite", "Sprites/splash.tga", false), 1);
    Sprite* splash = sprites().FindSprite("Sprites/splash.bsprite");
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->GetFrameCount(), 2) << "the high-resolution sheet";
    // The entry goes by the name that was asked for, not by that of the file found.
    EXPECT_EQ(sprites().FindSprite("Sprites/splash_highres.bsprite"), nullptr);
    // Loading a known name again reports success and keeps the entry, even though another picture
    // is given.
    EXPECT_EQ(sprites().LoadSprite("Sprites/splash.bsprite", "Sprites/other.tga", false), 1);
    EXPECT_EQ(sprites().FindSprite("Sprites/splash.bsprite"), splash);
    EXPECT_EQ(splash->GetTexture(0)->getName(), "Sprites/splash.tga") << "a second load keeps the first texture";

    std::string resolved;
    bool highRes = false;
    SpriteManager::ResolveHighRes("Sprites.v2/x.bsprite", resolved, highRes);
    EXPECT_EQ(resolved, "Sprites_highres.v2/x.bsprite") << "before the first '.', in the folder name";
    EXPECT_TRUE(highRes);
    SpriteManager::ResolveHighRes("Sprites/none.bsprite", resolved, highRes);
    EXPECT_EQ(resolved, "Sprites/none.bsprite");
    EXPECT_FALSE(highRes);

    EXPECT_EQ(sprites().LoadSprite("Sprites/missing.bsprite", "Sprites/splash.tga", false), -1);
    // Sheet and picture are both absent at this point, and -1 shows that the sheet is looked at
    // first. Once the sheet is written, the same call gives -2 for the picture.
    EXPECT_EQ(sprites().LoadSprite("Sprites/x.bsprite", "Sprites/missing.tga", false), -1);
    Write("Sprites/x.bsprite", SpriteSheetWriter::WholePicture(4, 4).bytes());
    EXPECT_EQ(sprites().LoadSprite("Sprites/x.bsprite", "Sprites/missing.tga", false), -2);
    EXPECT_LT(sprites().FindIndex("Sprites/x.bsprite"), 0) << "nothing registered on failure";

    // Filters: 1 for fonts and the interface sheet, 0 otherwise; the story
    // board's own load sets 1.
    struct Case {
        const char* sprite;
        const char* texture;
        bool font;
        int filter;
    };
    const Case cases[] = {{"Sprites/f.bsprite", "Sprites/other.tga", true, 1},
                          {"Sprites/n.bsprite", "Sprites/other.tga", false, 0},
                          {"Sprites/i.bsprite", "Sprites/interface.tga", false, 1},
                          {"Sprites/s.bsprite", "Sprites/Storyboard/page.tga", false, 1}};
    for (const Case& c : cases) {
        Write(c.sprite, SpriteSheetWriter::WholePicture(4, 4).bytes());
        ASSERT_EQ(sprites().LoadSprite(c.sprite, c.texture, c.font), 1) << c.sprite;
        EXPECT_EQ(sprites().FindSprite(c.sprite)->GetTextureFilter(0), c.filter) << c.sprite;
        // Cases f and n share a picture but expect filters 1 and 0, so each is unloaded before the
        // next one loads. It also lets n be loaded afresh at the end of the test.
        sprites().UnloadSprite(c.sprite);
    }

    // An unloaded entry is reused by the next load; its texture leaves the
    // texture manager.
    const int index = sprites().FindIndex("Sprites/splash.bsprite");
    zorvex::video::CTextureManager* textures = kit.driver().getTextureManager();
    // 0xffff is the id of a name the texture manager does not hold. Checking it beforehand proves
    // that the unload is what removes the texture.
    ASSERT_NE(textures->getTextureId("Sprites/splash.tga"), 0xffff);
    // A raw address and not a counted reference, which could keep the texture alive. After the
    // unload it is compared as a value and must not be dereferenced.
    const zorvex::video::ITexture* splashTexture = sprites().FindSprite("Sprites/splash.bsprite")->GetTexture(0).get();
    sprites().UnloadSprite("Sprites/splash.bsprite");
    EXPECT_EQ(textures->getTextureId("Sprites/splash.tga"), 0xffff);
    // ...and out of the driver's bound slots, where a later texture at the
    // same address would be taken for it.
    const auto& forgotten = kit.driver().forgottenTextures();
    EXPECT_NE(std::find(forgotten.begin(), forgotten.end(), splashTexture), forgotten.end())
        << "the unloaded texture was left in the driver's bound slots";
    EXPECT_EQ(sprites().LoadSprite("Sprites/n.bsprite", "Sprites/other.tga", false), 1);
    EXPECT_EQ(sprites().FindIndex("Sprites/n.bsprite"), index);
}

// A frame that nests itself many times over: one painting call stops after
// a bounded number of frame modules instead of running for ever.
TEST_F(SpritePaintingTest, SelfNestingFanOutPaintsBoundedly) {
    SpriteSheetWriter sheet;
    sheet.addModule(Module{0, 0, 2, 2});
    // Flag 0x10 makes an entry's index name a frame, so these 200 entries all nest frame 0 in
    // itself. One level down that is already 200 * 201 = 40200 entries, so a limit on depth alone
    // would not keep the work small.
    std::vector<FM> modules(200, FM{0, 1, 1, 0x10});
    // The one real module comes last, after all the nested entries.
    modules.push_back(FM{0, 0, 0});
    sheet.addFrame(modules);
    for (int f = 1; f < 64; ++f) sheet.addFrame({FM{0, 0, 0}});
    Write("Sprites/fan.bsprite", sheet.bytes());
    Write("Sprites/fan.tga", testsupport::SheetPictureTga(4, 4));
    ASSERT_EQ(sprites().LoadSprite("Sprites/fan.bsprite", "Sprites/fan.tga", false), 1);
    kit.driver().clearCalls();
    sprites().FindSprite("Sprites/fan.bsprite")->PaintFrame(0, 0, 0, 0, 0, 0, 255);
    const std::size_t painted = Rectangles().size();
    // Both bounds count: stopping must neither paint nothing nor go past 4096 rectangles.
    EXPECT_GT(painted, 0u);
    EXPECT_LE(painted, 4096u);
}

// A frame whose module count runs past the sheet's frame modules holds only
// the ones present: painting walks no missing modules, so a fan-out of such
// frames costs its budget for what it paints.
TEST_F(SpritePaintingTest, FrameModuleCountRunningPastTheSheetIsCutAtLoad) {
    SpriteSheetWriter sheet;
    sheet.addModule(Module{0, 0, 2, 2});
    // Each of the 250 entries nests frame 2, which is added further down; an entry may name a
    // later frame.
    sheet.addFrame(std::vector<FM>(250, FM{2, 1, 1, 0x10}));
    sheet.addFrame({FM{0, 0, 0}, FM{0, 2, 0}});
    // The arguments are the claimed count and the first frame module. Frames 0 and 1 supply 250 +
    // 2 = 252 modules, so a start at 250 leaves two and a start at 300 leaves none.
    sheet.addRawFrame(255, 250);
    sheet.addRawFrame(255, 300);
    Write("Sprites/cut.bsprite", sheet.bytes());
    Write("Sprites/cut.tga", testsupport::SheetPictureTga(4, 4));
    ASSERT_EQ(sprites().LoadSprite("Sprites/cut.bsprite", "Sprites/cut.tga", false), 1);
    const Sprite* sprite = sprites().FindSprite("Sprites/cut.bsprite");
    EXPECT_EQ(sprite->GetFrameModuleCount(1), 2);
    EXPECT_EQ(sprite->GetFrameModuleCount(2), 2) << "frame modules 250 and 251 of the sheet's 252 are there";
    // A start beyond the end gives zero and not a negative count.
    EXPECT_EQ(sprite->GetFrameModuleCount(3), 0);
    // Position 1 of a frame starting at 250 is frame module 251; position 2 is past the cut count
    // and gives -1.
    EXPECT_EQ(sprite->GetFrameModuleIndex(2, 1), 251);
    EXPECT_EQ(sprite->GetFrameModuleIndex(2, 2), -1);
    kit.driver().clearCalls();
    sprite->PaintFrame(2, 0, 0, 0, 0, 0, 255);
    EXPECT_EQ(Rectangles().size(), 2u);
    sprite->PaintFrame(0, 0, 0, 0, 0, 0, 255);
    // 250 nested frames times 2 modules is 500. With the claimed count of 255, the walk would
    // cover 250 * 255 = 63750 entries, and a limit on the work could end it before all real
    // modules were painted.
    EXPECT_EQ(Rectangles().size(), 500u) << "every nested frame paints both its modules";
}
