// Sprite banks: frame choice, centring, texture entries, and the
// environment's sprite bank cache.
#include "GUITestSupport.h"
#include "support/TestSupport.h"
#include "support/engine/RecordingLogger.h"
#include "zorvex/gui/IGUISpriteBank.h"

namespace {

using namespace guitest;

// The bank made here has one texture and one sprite of four frames. drawnFrame() plays the sprite
// at a given time and reads the frame back from the recorded rectangle. The environment looks
// after the bank, so the fixture keeps a plain pointer.
class SpriteBankTest : public GUITest
{
protected:
  SpriteBankTest()
  {
    Bank = Env->addEmptySpriteBank("frames");
    Texture = Video->getTextureManager()->addTexture(core::dimension2d<u32>(64, 64), "sprites",
                                                     video::EPF_R8G8B8A8, false);
    Bank->addTexture(Texture);
    // Rectangle i is 5 + i pixels wide, so the drawn width names the frame.
    SGUISprite sprite;
    // Four frames of 100 make one round of 400.
    sprite.frameTime = 100;
    for (u32 i = 0; i < 4; ++i)
    {
      Bank->getRectangles().push_back(Rect(0, 0, 5 + s32(i), 5));
      sprite.frames.push_back(SGUISpriteFrame{0, i});
    }
    Bank->getSprites().push_back(sprite);
  }

  // The frame drawn, or -1 when nothing was drawn.
  int drawnFrame(u32 start, u32 now, bool loop)
  {
    Video->clearCalls();
    Bank->drawSprite(0, core::position2d<s32>(0, 0), nullptr, video::SColor(255, 255, 255, 255), start, now, loop,
                     false);
    const auto calls = rectangles();
    // Turns the width back into the frame number: a rectangle 8 wide means frame 3.
    return calls.empty() ? -1 : calls.back().Rect.getWidth() - 5;
  }

  IGUISpriteBank* Bank;
  boost::intrusive_ptr<video::ITexture> Texture;
};

TEST_F(SpriteBankTest, FramesFollowTheClock)
{
  ASSERT_TRUE(Texture);
  struct Case
  {
    u32 start, now;
    bool loop;
    int frame;
  };
  // The frame is the elapsed time divided by the frame time, rounded down: 1299 - 1000 = 299 gives
  // 2. At 450 the quotient 4 is past the last frame, so a looping sprite wraps to 0 and any other
  // stays on 3.
  const Case cases[] = {
      {1000, 1000, true, 0}, {1000, 1350, true, 3},  {1000, 1450, true, 0},  {1000, 1300, false, 3},
      {1000, 1450, false, 3}, {1000, 9000, false, 3}, {1000, 1299, false, 2}, {1000, 1199, true, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(drawnFrame(c.start, c.now, c.loop), c.frame) << c.now << (c.loop ? " looping" : "");

  // A frame time of 0 cannot be divided by; such a sprite stays on its first frame.
  Bank->getSprites()[0].frameTime = 0;
  EXPECT_EQ(drawnFrame(1000, 5000, true), 0);
}

TEST_F(SpriteBankTest, CentringAndColour)
{
  // This becomes rectangle 4, after the four from the constructor, and the sprite that uses it
  // becomes sprite 1.
  Bank->getRectangles().push_back(Rect(10, 20, 25, 29)); // 15 x 9
  SGUISprite sprite;
  sprite.frames.push_back(SGUISpriteFrame{0, 4});
  Bank->getSprites().push_back(sprite);
  const Rect clip(0, 0, 300, 300);
  Bank->drawSprite(1, core::position2d<s32>(100, 100), &clip, video::SColor(255, 1, 2, 3), 0, 0, false, true);
  const auto calls = rectangles();
  ASSERT_EQ(calls.size(), 1u);
  // Centring takes off half the size, rounded down: 100 - 15 / 2 = 93 and 100 - 9 / 2 = 96. The
  // full 15 x 9 is then added for the lower right corner.
  EXPECT_EQ(calls[0].Rect, Rect(93, 96, 108, 105));
  // The first two values are the upper left corner of the source rectangle inside the texture.
  EXPECT_EQ(calls[0].Values[0], 10u);
  EXPECT_EQ(calls[0].Values[1], 20u);
  EXPECT_EQ(calls[0].Colors[0], video::SColor(255, 1, 2, 3));
  EXPECT_TRUE(calls[0].HasClip);
}

TEST_F(SpriteBankTest, MissingTexturesAndIndicesDrawNothing)
{
  IGUISpriteBank* bank = Env->addEmptySpriteBank("empty");
  // Setting entry 2 of an empty bank lengthens the list to three; the entries skipped stay null.
  bank->setTexture(2, Texture);
  EXPECT_EQ(bank->getTextureCount(), 3u);
  EXPECT_FALSE(bank->getTexture(0));
  EXPECT_FALSE(bank->getTexture(1));
  EXPECT_EQ(bank->getTexture(2), Texture);
  EXPECT_FALSE(bank->getTexture(5));

  bank->getRectangles().push_back(Rect(0, 0, 4, 4));
  SGUISprite onEmpty;
  onEmpty.frames.push_back(SGUISpriteFrame{1, 0});
  SGUISprite onTexture;
  onTexture.frames.push_back(SGUISpriteFrame{2, 0});
  SGUISprite badRectangle;
  badRectangle.frames.push_back(SGUISpriteFrame{2, 9});
  bank->getSprites() = {onEmpty, onTexture, badRectangle, SGUISprite{}};
  const core::position2d<s32> at(0, 0);
  // In turn: a null texture, a rectangle index past the list, a sprite without frames, and a
  // sprite index past the list.
  for (u32 index : {0u, 2u, 3u, 4u})
    bank->drawSprite(index, at, nullptr, video::SColor(), 0, 0, false, false);
  EXPECT_TRUE(rectangles().empty());
  // The one complete sprite does draw, so the silence above comes from the bad entries and not
  // from the bank.
  bank->drawSprite(1, at, nullptr, video::SColor(), 0, 0, false, false);
  EXPECT_EQ(rectangles().size(), 1u);
}

TEST_F(SpriteBankTest, TheCacheFindsLowerCaseNamesOnly)
{
  testsupport::RecordingLogger log;
  IGUISpriteBank* icons = Env->addEmptySpriteBank("icons");
  ASSERT_NE(icons, nullptr);
  EXPECT_EQ(Env->addEmptySpriteBank("icons"), nullptr);
  EXPECT_EQ(Env->getSpriteBank("ICONS"), icons);
  EXPECT_EQ(Env->getSpriteBank("Icons"), icons);

  // Names are stored as given but looked up in lower case, so this bank cannot be found by its own
  // name. The search then goes on to the disk and reports the name as the caller wrote it.
  ASSERT_NE(Env->addEmptySpriteBank("Mixed"), nullptr);
  EXPECT_EQ(Env->getSpriteBank("Mixed"), nullptr);
  EXPECT_TRUE(log.has("Could not load sprite bank because the file does not exist: Mixed", ELL_ERROR));
}

TEST_F(SpriteBankTest, TheFileIsLookedForUnderTheLowerCaseName)
{
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.file("Upper.bank"), std::string("u"));
  testsupport::WriteFile(dir.file("lower.bank"), std::string("l"));
  io::IFileSystem* fs = FileSystem.get();
  // The names below are relative, and the working directory belongs to the whole process, so it is
  // put back at the end for the tests that follow.
  const std::string previous = fs->getWorkingDirectory();
  ASSERT_TRUE(fs->changeWorkingDirectoryTo(dir.path().c_str()));
  {
    testsupport::RecordingLogger log;
    EXPECT_EQ(Env->getSpriteBank("Upper.bank"), nullptr);
    EXPECT_TRUE(log.has("Could not load sprite bank because the file does not exist: Upper.bank", ELL_ERROR))
        << "only upper.bank is looked for";
  }
  {
    // Here lower.bank does exist. The result is still null, so the missing message is the only
    // sign that the file was found under its lower-case name.
    testsupport::RecordingLogger log;
    EXPECT_EQ(Env->getSpriteBank("LOWER.bank"), nullptr);
    EXPECT_FALSE(log.has("Could not load sprite bank because the file does not exist: LOWER.bank", ELL_ERROR));
  }
  EXPECT_TRUE(fs->changeWorkingDirectoryTo(previous.c_str()));
}

} // namespace
