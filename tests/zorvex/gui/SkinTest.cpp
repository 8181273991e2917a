// The skin: default values of the four types, the exact driver calls of
// every drawing operation, and its attributes.
#include "GUITestSupport.h"
#include "zorvex/gui/CGUISkin.h"
#include "zorvex/io/CAttributes.h"

namespace {

using namespace guitest;
using video::SColor;

// One expected rectangle fill: the rectangle and its four corner colours
// (upper-left, lower-left, lower-right, upper-right).
struct Fill
{
  Rect rect;
  SColor colours[4];
};

// Each test makes skins through make(), draws with them on the recording driver Video, and
// compares the recorded rectangles through expectFills(). That check also empties the record, so
// several drawing operations can follow each other in one test and each is compared alone.
class SkinTest : public GUITest
{
protected:
  // The skin's first reference passes to Skins: the false keeps the smart pointer from adding
  // another. The raw pointer handed back stays valid until the fixture ends, even when the vector
  // grows, because growing moves the smart pointers and not the skins.
  CGUISkin* make(E_GUI_SKIN_TYPE type)
  {
    Skins.emplace_back(new CGUISkin(type, Video.get()), false);
    return Skins.back().get();
  }
  // A one-colour fill with a skin colour.
  static Fill F(const Rect& r, SColor c) { return Fill{r, {c, c, c, c}}; }
  // Takes the four corners in the order in which the driver call holds them, so an index k means
  // the same corner in both.
  static Fill S(const Rect& r, SColor ul, SColor ll, SColor lr, SColor ur) { return Fill{r, {ul, ll, lr, ur}}; }

  // Compares the fills one by one and in order, because later fills paint over earlier ones. The
  // ASSERT leaves only this helper: after a count mismatch the calls are not cleared, and the next
  // check in the same test sees them too.
  void expectFills(const std::vector<Fill>& expected)
  {
    const auto calls = rectangles();
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i)
    {
      SCOPED_TRACE(i);
      EXPECT_EQ(calls[i].Rect, expected[i].rect);
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(calls[i].Colors[k].color, expected[i].colours[k].color) << "corner " << k;
    }
    Video->clearCalls();
  }

  std::vector<boost::intrusive_ptr<CGUISkin>> Skins;
  // 100 wide and 200 high, with a different left and top, so that swapped axes or sides show up as
  // wrong numbers.
  const Rect R{10, 20, 110, 220};
};

TEST_F(SkinTest, DefaultsOfTheFourTypes)
{
  CGUISkin* classic = make(EGST_WINDOWS_CLASSIC);
  CGUISkin* metallic = make(EGST_WINDOWS_METALLIC);
  CGUISkin* burning = make(EGST_BURNING_SKIN);
  CGUISkin* unknown = make(EGST_UNKNOWN);
  // The four types share two colour tables: classic and metallic have one, burning and unknown the
  // other.
  for (s32 i = 0; i < EGDC_COUNT; ++i)
  {
    EXPECT_EQ(classic->getColor(E_GUI_DEFAULT_COLOR(i)), metallic->getColor(E_GUI_DEFAULT_COLOR(i)));
    EXPECT_EQ(burning->getColor(E_GUI_DEFAULT_COLOR(i)), unknown->getColor(E_GUI_DEFAULT_COLOR(i)));
  }
  EXPECT_EQ(classic->getColor(EGDC_3D_DARK_SHADOW), SColor(101, 50, 50, 50));
  EXPECT_EQ(classic->getColor(EGDC_ICON_HIGH_LIGHT), SColor(200, 8, 36, 107));
  EXPECT_EQ(burning->getColor(EGDC_3D_FACE), SColor(192, 203, 210, 217));
  EXPECT_EQ(burning->getColor(EGDC_TOOLTIP), SColor(240, 15, 32, 51));
  // 21 is the first index after the colours. Reading there gives a default-constructed colour
  // instead of failing; sizes (10) and icons (23) give 0 in the same way.
  EXPECT_EQ(classic->getColor(E_GUI_DEFAULT_COLOR(21)), SColor());

  EXPECT_EQ(classic->getSize(EGDS_MENU_HEIGHT), 30);
  EXPECT_EQ(unknown->getSize(EGDS_MENU_HEIGHT), 48);
  EXPECT_EQ(unknown->getSize(EGDS_TEXT_DISTANCE_X), 3);
  EXPECT_EQ(metallic->getSize(EGDS_TEXT_DISTANCE_Y), 0);
  EXPECT_EQ(burning->getSize(EGDS_MESSAGE_BOX_WIDTH), 500);
  EXPECT_EQ(burning->getSize(E_GUI_DEFAULT_SIZE(10)), 0);

  EXPECT_STREQ(classic->getDefaultText(EGDT_WINDOW_RESTORE), L"Restore");
  // Texts behave differently from the other tables: reading at index 8, just past the last text,
  // gives the OK text, while a write at that index is dropped and leaves the OK text as it was.
  EXPECT_STREQ(classic->getDefaultText(E_GUI_DEFAULT_TEXT(8)), L"OK");
  classic->setDefaultText(E_GUI_DEFAULT_TEXT(8), L"ignored");
  EXPECT_STREQ(classic->getDefaultText(EGDT_MSG_BOX_OK), L"OK");

  EXPECT_EQ(classic->getIcon(EGDI_MENU_MORE), 232u);
  EXPECT_EQ(classic->getIcon(EGDI_CURSOR_RIGHT), 232u);
  EXPECT_EQ(classic->getIcon(EGDI_WINDOW_RESIZE), 242u);
  EXPECT_EQ(classic->getIcon(EGDI_DIRECTORY), 246u);
  EXPECT_EQ(classic->getIcon(E_GUI_DEFAULT_ICON(23)), 0u);

  IGUIFont* font = Env->getBuiltInFont();
  // Only the default font is set here. A kind of font that was never set, and an index past the
  // kinds, both fall back to it.
  unknown->setFont(font);
  EXPECT_EQ(unknown->getFont(menuFont), font);
  EXPECT_EQ(unknown->getFont(E_GUI_DEFAULT_FONT(9)), font);
}

TEST_F(SkinTest, PanesOfTheClassicAndMetallicTypes)
{
  for (E_GUI_SKIN_TYPE type : {EGST_WINDOWS_CLASSIC, EGST_WINDOWS_METALLIC})
  {
    SCOPED_TRACE(type);
    CGUISkin* s = make(type);
    // Both types make the same calls with the same rectangles; they differ only in the corner
    // colours of the face fills.
    const bool gradient = type == EGST_WINDOWS_METALLIC;
    const SColor dark = s->getColor(EGDC_3D_DARK_SHADOW), shadow = s->getColor(EGDC_3D_SHADOW),
                 face = s->getColor(EGDC_3D_FACE), high = s->getColor(EGDC_3D_HIGH_LIGHT),
                 light = s->getColor(EGDC_3D_LIGHT);
    const SColor m(101, 114, 114, 114);
    // The face fill is flat for classic. For metallic the left corners keep the face colour and
    // the right corners take the given one, so the colour runs from left to right.
    auto faceFill = [&](const Rect& r, SColor right) { return gradient ? S(r, face, face, right, right) : F(r, face); };

    s->drawButtonPane(nullptr, R);
    // The edges come from overlap, so the order counts. Dark covers the whole of R, high stops one
    // pixel short at the right and bottom and leaves a dark line there, shadow starts one pixel in
    // and leaves a high line at the left and top, and the face covers the rest.
    expectFills({F(R, dark), F(Rect(10, 20, 109, 219), high), F(Rect(11, 21, 109, 219), shadow),
                 faceFill(Rect(11, 21, 108, 218), m)});

    s->drawPressedButtonPane(nullptr, R);
    // Dark and high change places, and the face moves one pixel right and down while keeping its
    // size: 109 - 12 = 108 - 11 = 97 wide.
    expectFills({F(R, high), F(Rect(10, 20, 109, 219), dark), F(Rect(11, 21, 109, 219), shadow),
                 faceFill(Rect(12, 22, 109, 219), m)});

    const SColor bg(255, 1, 2, 3);
    s->drawSunkenPane(nullptr, bg, true, true, R);
    // With both flags true the background comes first and four one-pixel lines go over it. The
    // high lines are drawn last, so they win at the corners they share with the shadow lines.
    expectFills({F(R, bg), F(Rect(10, 20, 110, 21), shadow), F(Rect(10, 20, 11, 220), shadow),
                 F(Rect(109, 20, 110, 220), high), F(Rect(10, 219, 110, 220), high)});
    s->drawSunkenPane(nullptr, bg, false, false, R);
    // With both flags false there are no separate lines: each fill covers part of the one before,
    // and the background colour comes last, inside the edges.
    expectFills({F(Rect(10, 20, 109, 219), shadow), F(Rect(11, 21, 109, 219), light),
                 F(Rect(11, 21, 108, 218), dark), F(Rect(12, 22, 108, 218), bg)});

    const SColor title(255, 100, 50, 0);
    // The returned rectangle is the title bar, the same one that the last fill of the window
    // paints: two pixels inside R at the left, top and right, and 39 - 22 = 17 high.
    EXPECT_EQ(s->drawWindowBackground(nullptr, true, title, R), Rect(12, 22, 108, 39));
    // The border shared by windows and menus: one high line at the top and left, and at the right
    // and bottom a dark outer line with a shadow line inside it.
    const std::vector<Fill> frame = {F(Rect(10, 20, 110, 21), high),  F(Rect(10, 20, 11, 220), high),
                                     F(Rect(109, 20, 110, 220), dark), F(Rect(108, 21, 109, 219), shadow),
                                     F(Rect(10, 219, 110, 220), dark), F(Rect(11, 218, 109, 219), shadow)};
    std::vector<Fill> window = frame;
    // A metallic window darkens towards its upper-right corner only, so faceFill, which changes
    // both right corners, does not fit here.
    window.push_back(gradient ? S(Rect(11, 21, 108, 218), face, face, face, shadow) : F(Rect(11, 21, 108, 218), face));
    // A fifth of each colour channel of the title, with the alpha kept: 100, 50, 0 become 20, 10,
    // 0.
    const SColor darkTitle(255, 20, 10, 0);
    window.push_back(S(Rect(12, 22, 108, 39), title, darkTitle, title, darkTitle));
    expectFills(window);

    s->drawMenuPane(nullptr, R);
    std::vector<Fill> menu = frame;
    menu.push_back(faceFill(Rect(11, 21, 108, 218), shadow));
    expectFills(menu);

    s->drawToolBarPane(nullptr, R);
    // The shadow line takes the bottom row, 219 to 220, and the face ends at 219 so that it does
    // not cover the line.
    expectFills({F(Rect(10, 219, 110, 220), shadow), faceFill(Rect(10, 20, 110, 219), shadow)});

    s->drawTabButton(nullptr, true, R);
    // The top line runs from 11 to 108 and the left line starts at 21, which leaves the corners
    // open. The face reaches 220 without a bottom line, so the tab runs on into the body below it.
    expectFills({F(Rect(11, 20, 108, 21), high), F(Rect(10, 21, 11, 220), high), F(Rect(11, 21, 108, 220), face),
                 F(Rect(108, 21, 109, 220), shadow), F(Rect(109, 22, 110, 220), dark)});
    s->drawTabButton(nullptr, false, R, nullptr, EGUIA_LOWERRIGHT);
    // The same tab turned upside down: the high line is at the bottom, and the face starts at 19,
    // one pixel above R, to meet a body that lies above.
    expectFills({F(Rect(11, 219, 108, 220), high), F(Rect(10, 20, 11, 219), high), F(Rect(11, 19, 108, 219), face),
                 F(Rect(108, 19, 109, 219), shadow), F(Rect(109, 19, 110, 218), dark)});

    s->drawTabBody(nullptr, true, true, R);
    // The body begins below the tabs, at the top plus the tab height plus 2: 20 + 30 + 2 = 52 for
    // the default height. With the tabs at the bottom and a height of 10, the next call ends at
    // 220 - 10 - 2 = 208.
    expectFills({F(Rect(10, 52, 11, 220), high), F(Rect(109, 52, 110, 220), shadow),
                 F(Rect(10, 219, 110, 220), shadow), faceFill(Rect(11, 52, 109, 219), shadow)});
    s->drawTabBody(nullptr, true, true, R, nullptr, 10, EGUIA_LOWERRIGHT);
    expectFills({F(Rect(10, 20, 11, 208), high), F(Rect(109, 20, 110, 208), shadow), F(Rect(10, 20, 110, 21), high),
                 faceFill(Rect(11, 19, 109, 208), shadow)});

    const SColor plain(128, 4, 5, 6);
    const Rect clip(0, 0, 50, 50);
    s->drawRectangle(nullptr, plain, R, &clip);
    // The clip is checked here because expectFills does not compare it. The driver gets the uncut
    // rectangle and the clip side by side.
    const auto calls = rectangles();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].HasClip);
    EXPECT_EQ(calls[0].Clip, clip);
    expectFills({F(R, plain)});
  }
}

TEST_F(SkinTest, BurningHasItsSpecialCasesAndUnknownHasNone)
{
  CGUISkin* burning = make(EGST_BURNING_SKIN);
  const SColor dark = burning->getColor(EGDC_3D_DARK_SHADOW), shadow = burning->getColor(EGDC_3D_SHADOW),
               face = burning->getColor(EGDC_3D_FACE), high = burning->getColor(EGDC_3D_HIGH_LIGHT),
               light = burning->getColor(EGDC_3D_LIGHT);
  const SColor window1(241, 241, 241, 241), window2(243, 243, 243, 243);

  // Burning draws its buttons as a sunken pane that starts one pixel outside R on each side, hence
  // 9, 19 to 111, 221, and it needs five fills where the classic way needs four.
  const std::vector<Fill> sunkenButton = {F(Rect(9, 19, 111, 221), high), F(Rect(9, 19, 110, 220), shadow),
                                          F(Rect(10, 20, 110, 220), light), F(Rect(10, 20, 109, 219), dark),
                                          F(Rect(11, 21, 109, 219), window1)};
  burning->drawButtonPane(nullptr, R);
  expectFills(sunkenButton);

  // A burning menu pane raises its top by 3, so a top of 23 gives the button's rectangle, with its
  // top at 20, and the same fills.
  burning->drawMenuPane(nullptr, Rect(10, 23, 110, 220));
  expectFills(sunkenButton);

  // Burning lightens the title by a fifth of the way to white, where the other types darken it:
  // 100 * 0.8 + 255 * 0.2 = 131, and likewise 50 gives 91 and 0 gives 51.
  const SColor title(255, 100, 50, 0), lightTitle(255, 131, 91, 51);
  EXPECT_EQ(burning->drawWindowBackground(nullptr, true, title, R), Rect(12, 22, 108, 39));
  auto calls = rectangles();
  // Six border lines come first, then the body as call 6 and the title bar as call 7.
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[6].Rect, Rect(11, 21, 108, 218));
  EXPECT_EQ(calls[6].Colors[0], window1);
  EXPECT_EQ(calls[6].Colors[2], window2);
  EXPECT_EQ(calls[7].Colors[1], title);
  EXPECT_EQ(calls[7].Colors[2], lightTitle);
  Video->clearCalls();

  SColor f = face, s = shadow;
  // The tool bar raises the alpha to at least 240 and leaves the colour channels alone: the face's
  // 192 is 0xC0, and 0xC0 | 0xF0 = 0xF0.
  f.setAlpha(f.getAlpha() | 0xF0);
  s.setAlpha(s.getAlpha() | 0xF0);
  burning->drawToolBarPane(nullptr, R);
  // Unlike in the other types, the face fill covers the whole of R, including the shadow line
  // drawn just before it.
  expectFills({F(Rect(10, 219, 110, 220), shadow), S(R, f, s, f, s)});

  // "unknown": the burning colours drawn the classic way.
  CGUISkin* unknown = make(EGST_UNKNOWN);
  unknown->drawButtonPane(nullptr, R);
  expectFills({F(R, dark), F(Rect(10, 20, 109, 219), high), F(Rect(11, 21, 109, 219), shadow),
               F(Rect(11, 21, 108, 218), face)});
  unknown->drawWindowBackground(nullptr, true, title, R);
  calls = rectangles();
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[6].Colors[2], face);
  EXPECT_EQ(calls[7].Colors[1], SColor(255, 20, 10, 0));
  Video->clearCalls();
  unknown->drawToolBarPane(nullptr, R);
  expectFills({F(Rect(10, 219, 110, 220), shadow), F(Rect(10, 20, 110, 219), face)});
}

// Each drawing method has to cope with a null driver by itself, and drawIcon also with a missing
// sprite bank and with an icon index past the table.
TEST_F(SkinTest, WithoutADriverNothingIsDrawn)
{
  CGUISkin skin(EGST_WINDOWS_CLASSIC, nullptr);
  skin.setSpriteBank(nullptr);
  // Nothing was drawn, so the rectangle comes back whole and not cut down to a title bar.
  EXPECT_EQ(skin.drawWindowBackground(nullptr, true, SColor(), R), R);
  skin.drawButtonPane(nullptr, R);
  skin.drawTabBody(nullptr, true, true, R);
  skin.drawIcon(nullptr, EGDI_FILE, core::position2d<s32>(0, 0));
  skin.drawIcon(nullptr, E_GUI_DEFAULT_ICON(40), core::position2d<s32>(0, 0));
  EXPECT_TRUE(rectangles().empty());
}

TEST_F(SkinTest, AllSixtyTwoAttributesCarryIntoAnotherType)
{
  CGUISkin* source = make(EGST_BURNING_SKIN);
  // One value of each table is moved off its default, so the comparison below also covers values
  // that no skin type starts with.
  source->setColor(EGDC_WINDOW, SColor(1, 2, 3, 4));
  source->setSize(EGDS_BUTTON_HEIGHT, 44);
  source->setDefaultText(EGDT_MSG_BOX_NO, L"Nope");
  source->setIcon(EGDI_FILE, 7);
  boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes(), false);
  source->serializeAttributes(attributes.get(), nullptr);
  // 21 colours, 10 sizes, 8 texts and 23 icons.
  EXPECT_EQ(attributes->getAttributeCount(), 62u);

  CGUISkin* target = make(EGST_WINDOWS_CLASSIC);
  target->deserializeAttributes(attributes.get(), nullptr);
  for (s32 i = 0; i < EGDC_COUNT; ++i)
    EXPECT_EQ(target->getColor(E_GUI_DEFAULT_COLOR(i)), source->getColor(E_GUI_DEFAULT_COLOR(i))) << i;
  for (s32 i = 0; i < EGDS_COUNT; ++i)
    EXPECT_EQ(target->getSize(E_GUI_DEFAULT_SIZE(i)), source->getSize(E_GUI_DEFAULT_SIZE(i))) << i;
  for (s32 i = 0; i < EGDT_COUNT; ++i)
    EXPECT_STREQ(target->getDefaultText(E_GUI_DEFAULT_TEXT(i)), source->getDefaultText(E_GUI_DEFAULT_TEXT(i)));
  for (s32 i = 0; i < EGDI_COUNT; ++i)
    EXPECT_EQ(target->getIcon(E_GUI_DEFAULT_ICON(i)), source->getIcon(E_GUI_DEFAULT_ICON(i))) << i;
  // The type is not among the attributes. The target therefore takes over burning's values but
  // still draws a button with the classic four fills, not burning's five.
  EXPECT_EQ(target->getType(), EGST_WINDOWS_CLASSIC);
  Video->clearCalls();
  target->drawButtonPane(nullptr, R);
  EXPECT_EQ(rectangles().size(), 4u) << "drawn the classic way";

  boost::intrusive_ptr<io::CAttributes> none(new io::CAttributes(), false);
  // Reading replaces each value instead of merging: a missing attribute counts as 0 or as an empty
  // text, and the value held before is lost.
  target->deserializeAttributes(none.get(), nullptr);
  EXPECT_EQ(target->getSize(EGDS_BUTTON_HEIGHT), 0);
  EXPECT_STREQ(target->getDefaultText(EGDT_MSG_BOX_OK), L"");
}

TEST_F(SkinTest, TheEnvironmentMakesAndKeepsSkins)
{
  IGUISkin* created = Env->createSkin(EGST_BURNING_SKIN);
  EXPECT_EQ(created->getFont(), Env->getBuiltInFont());
  EXPECT_NE(created->getSpriteBank(), nullptr);
  Env->setSkin(created);
  // createSkin hands its reference to the caller and setSkin takes one of its own, so the skin
  // outlives this drop and the environment goes on using it.
  created->drop();
  EXPECT_EQ(Env->getSkin(), created);

  boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes(), false);
  Env->serializeAttributes(attributes.get(), nullptr);
  // The skin's 62 attributes and the name of its type.
  EXPECT_EQ(attributes->getAttributeCount(), 63u);
  EXPECT_STREQ(attributes->getEnum("Skin"), "burning");
  // Only the type name changes. The environment makes a skin of the named type and then loads the
  // saved values into it, which gives a classic skin with the burning face colour.
  attributes->setEnum("Skin", "windowsClassic", GUISkinTypeNames);
  Env->deserializeAttributes(attributes.get(), nullptr);
  EXPECT_EQ(Env->getSkin()->getType(), EGST_WINDOWS_CLASSIC);
  EXPECT_EQ(Env->getSkin()->getColor(EGDC_3D_FACE), SColor(192, 203, 210, 217));
}

} // namespace
