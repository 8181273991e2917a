// The scrolling list and its rows in the running game on the recording
// driver, laid out from the widget sheet: a vertical list from (200, 100)
// to (200, 400) (a 300-pixel track) with rows 40 high.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "MenuTestSupport.h"
#include "WidgetSheet.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuVisual.h"
#include "qan/QanEngine.h"
#include "sound/SoundManager.h"
#include "ui/Sprite.h"
#include "ui/TextManager.h"
#include "ui/UiHost.h"

using Call = testsupport::CRecordingVideoDriver::ECall;
using DrawCall = testsupport::CRecordingVideoDriver::SCall;
using zorvex::video::SColor;
namespace sheet = menutest::widgetsheet;

namespace {

constexpr int kRow = menutest::kWidgetRow;
// Passed to SetLayout as the list's sound and counted again through Plays, so both sides of a
// sound check use this one number.
constexpr int kClick = 347;
const SColor kWhite(255, 255, 255, 255);

// Gives each test a page to hang lists on and small helpers to build, measure and tap them. Lists
// and rows are made with new: a list gets the page as its parent, and the tests delete just the
// rows they do not add to a list. Touch takes 0 for a press, 1 for a move and 2 for a release,
// with coordinates in layout units. Drawn hands over the calls recorded so far and starts afresh,
// so it is also called before a Draw to throw away older calls.
class ListTest : public menutest::WidgetPageTest {
protected:
    // A row of the list's sheet, initialised on the list's visual.
    static MenuListRow* Row(MenuList& list) {
        auto* row = new MenuListRow();
        // The row draws through the list's own visual, so the list has to exist first and every
        // row of a list shares one drawing sprite. State left on that sprite by one row is seen by
        // the next.
        row->Init(list.GetVisual(), sheet::kRowFrame, sheet::kSelectedRowFrame, sheet::kRowFrame,
                  sheet::kSelectedRowFrame);
        return row;
    }
    // A vertical list of `rows` rows on the page, placed once.
    MenuList* List(int rows, bool wrap = false, bool keepSelection = false) {
        auto* list = new MenuList(page, -1, 13);
        // Elements 0 and 1 of the layout frame are the start and end anchors, and the distance
        // between them is the track length. Elements 2 and 3 are given twice, and a list that
        // needs neither pair passes -1 instead.
        list->SetLayout(true, wrap, kRow, sheet::kListFrame, 0, 1, 2, 3, 2, 3, kClick);
        list->SetFadeLength(40);
        // Set before the rows go in, because with it on the first row added becomes the selection
        // at once.
        list->SetKeepSelection(keepSelection);
        for (int i = 0; i < rows; ++i) list->AddEntry(Row(*list));
        // No time passes, so nothing eases, but the rows get their positions. Without this call
        // Top and TapRow would read rows that have not been placed yet.
        list->Update(0);
        return list;
    }
    // The top edge of row `i` (layout units).
    static float Top(const MenuList& list, int i) { return list.GetEntry(i)->GetY(); }
    // A tap at the middle of row `i` as it lies now.
    static void TapRow(MenuList& list, int i) {
        // Half of a row's 40 units leads from its top edge to its middle. The position is read at
        // the time of the tap, so a scrolled list has to be updated or placed first.
        const int y = static_cast<int>(Top(list, i)) + 20;
        Touch(list, 0, 200, y);
        Touch(list, 2, 200, y);
    }
    // Compared by address with the texture of each recorded call, which tells the parts painted
    // from the sheet apart from text.
    zorvex::video::ITexture* SheetTexture() { return menus->GetSpriteForSet(kRow)->GetTexture(0).get(); }
};

using DoubleScreenListTest = menutest::DoubleScreen<ListTest>;

} // namespace

// ---- layout and placement ---------------------------------------------------------------

TEST_F(ListTest, NewListIsInertUntilLaidOut) {
    auto* list = new MenuList(page, -1, 13);
    EXPECT_TRUE(list->CapturesTouch());
    EXPECT_EQ(list->GetTouchState(), 0);
    // Rows may be added before the layout is known. The visual they are initialised on already
    // exists at this point.
    list->AddEntry(Row(*list));
    list->Update(16);
    Drawn();
    list->Draw();
    EXPECT_TRUE(Drawn().empty());
    // A press inside the later touch rectangle: with touch state 0 it is neither held nor claimed
    // as the menu's pressed widget.
    Touch(*list, 0, 200, 100);
    EXPECT_FALSE(list->IsHeld());
    EXPECT_EQ(menus->GetPressedId(), -1);

    list->SetLayout(true, false, kRow, sheet::kListFrame, 0, 1, 2, 3, 2, 3, kClick);
    EXPECT_EQ(list->GetTouchState(), 1);
    EXPECT_FLOAT_EQ(list->GetTrackLength(), 300.0f);
    EXPECT_EQ(list->GetDirectionX(), 0.0f);
    EXPECT_EQ(list->GetDirectionY(), 1.0f);
    // The rectangle reaches 20 units past each anchor (100 and 400), half a row, so the first and
    // last rows can be touched over their whole height.
    EXPECT_EQ(list->GetTouchRect(), MenuList::Rect(100, 80, 300, 420));
}

// Scroll is the offset of row 0's centre from the start anchor. Content shorter than the track has
// equal limits and so one resting place; longer content runs from 0 back to the offset that puts
// the last row's centre on the end anchor.
TEST_F(ListTest, ShortContentSitsCentredAndLongContentStartsAtTheStart) {
    MenuList* shortList = List(3);
    // Three rows take 120 of the 300 units, which leaves 90 before the first row. Half a row more
    // gives its centre: 90 + 20 = 110.
    EXPECT_FLOAT_EQ(shortList->GetMinimumScroll(), 110.0f);
    EXPECT_FLOAT_EQ(shortList->GetMaximumScroll(), 110.0f);
    // Row 1's centre is the track's middle (250).
    EXPECT_FLOAT_EQ(Top(*shortList, 1), 230.0f);
    // Across the axis the row is centred on the anchors' x: 200 less half of its width of 160.
    EXPECT_FLOAT_EQ(shortList->GetEntry(1)->GetX(), 120.0f);

    MenuList* longList = List(10);
    // Row 9 lies 9 * 40 = 360 after row 0, and 300 - 360 = -60 brings its centre to the end
    // anchor.
    EXPECT_FLOAT_EQ(longList->GetMinimumScroll(), -60.0f);
    EXPECT_FLOAT_EQ(longList->GetMaximumScroll(), 0.0f);
    EXPECT_FLOAT_EQ(Top(*longList, 0), 80.0f) << "row 0 centred on the start anchor";

    auto* atStart = new MenuList(page, -1, 13);
    atStart->SetLayout(true, false, kRow, sheet::kListFrame, 0, 1, 2, 3, 2, 3, kClick);
    // Alignment 0 pins short content to the start. With the default a single row would rest at
    // 150, in the middle of the track.
    atStart->SetAlignment(0);
    atStart->AddEntry(Row(*atStart));
    EXPECT_EQ(atStart->GetMaximumScroll(), 0.0f);
    EXPECT_EQ(atStart->GetMinimumScroll(), 0.0f);
}

// An update covers dt / 200 of the remaining distance, so 16 ms move 100 units by 8, and from 200
// ms on the target is reached in one go without overshooting. The distances 0.75 and -0.5 are
// covered whole, which lets the scroll come to rest exactly, while 10 still moves by its share of
// 0.8.
TEST_F(ListTest, ScrollEasesTowardItsTarget) {
    // A wrapping list is never pulled back to its limits.
    struct Case {
        float distance;
        int dt;
        float moved;
    };
    for (const Case& c : {Case{100, 16, 8}, Case{-100, 16, -8}, Case{100, 200, 100}, Case{100, 1000, 100},
                          Case{-100, 250, -100}, Case{0.75f, 16, 0.75f}, Case{-0.5f, 16, -0.5f}, Case{10, 16, 0.8f}}) {
        MenuList* list = List(10, true);
        // With true the position and the target are both set at once. The next call, with false,
        // moves just the target and leaves the distance for Update to cover.
        list->SetScrollPosition(20.0f, true);
        list->SetScrollPosition(20.0f + c.distance, false);
        list->Update(c.dt);
        EXPECT_NEAR(list->GetScrollPosition() - 20.0f, c.moved, 1e-4) << c.distance << " in " << c.dt;
    }
}

TEST_F(ListTest, AddingOrHidingARowJumpsToTheStart) {
    MenuList* list = List(10);
    list->SetScrollPosition(-60.0f, true);
    list->AddEntry(Row(*list));
    EXPECT_EQ(list->GetScrollPosition(), 0.0f);
    // Eleven rows: 300 - 10 * 40 = -100. The limits are already up to date without an Update in
    // between.
    EXPECT_FLOAT_EQ(list->GetMinimumScroll(), -100.0f);

    list->SetScrollPosition(-60.0f, true);
    list->SetEntryVisible(2, false);
    EXPECT_EQ(list->GetScrollPosition(), 0.0f);
    // Eleven rows less the hidden one. Indices do not shift: row 3 keeps its number although it
    // moves up into row 2's place.
    EXPECT_EQ(list->GetVisibleEntryCount(), 10);
    list->Update(0);
    EXPECT_FLOAT_EQ(Top(*list, 3), 80.0f + 2 * 40.0f) << "a hidden row takes no room";

    // Rows that do not exist are ignored.
    list->SetScrollPosition(-60.0f, true);
    // Row 11 is one past the last index. The unchanged scroll below shows that such a call does
    // not cause the jump to the start either.
    list->SetEntryVisible(11, false);
    list->SetEntryVisible(-1, false);
    EXPECT_EQ(list->GetScrollPosition(), -60.0f);
    EXPECT_EQ(list->GetEntry(11), nullptr);
    EXPECT_EQ(list->GetEntry(-1), nullptr);
}

// A row whose offset lies within 0 to 300 is opaque. Beyond that, alpha falls linearly over the
// fade length and stops at the minimum, 20 here. Row 8 at scroll 0 has offset 320, 20 past the
// end, so 255 * (1 - 20 / 40) gives 127. At scroll -10 it is 10 past, which gives 191.
TEST_F(ListTest, RowsFadeBeyondTheTrack) {
    // Fade length 40: row i's running offset is the scroll plus 40 i.
    struct Case {
        float scroll;
        int row;
        int alpha;
    };
    MenuList* list = List(12);
    for (const Case& c : {Case{0, 0, 255}, Case{0, 7, 255}, Case{0, 8, 127}, Case{0, 9, 20}, Case{0, 11, 20},
                          Case{-20, 0, 127}, Case{-40, 0, 20}, Case{-10, 8, 191}, Case{-20, 8, 255}}) {
        // Places the rows for the given scroll directly, without easing or limits, so offsets
        // outside the list's range can be tried.
        list->PlaceEntries(c.scroll);
        EXPECT_EQ(list->GetEntry(c.row)->GetAlpha(), c.alpha) << c.scroll << " row " << c.row;
    }
    list->SetMinimumAlpha(0);
    list->PlaceEntries(0.0f);
    EXPECT_EQ(list->GetEntry(9)->GetAlpha(), 0);
    // With fading off, placing the rows leaves their alpha alone, so a value set by hand stays.
    list->SetFadeEdges(false);
    list->GetEntry(9)->SetAlpha(33);
    list->PlaceEntries(0.0f);
    EXPECT_EQ(list->GetEntry(9)->GetAlpha(), 33);
}

TEST_F(ListTest, RowsPastTheFadeAreStillDrawnAtTheMinimumAlpha) {
    // Rows 9 to 11 lie 40 or more beyond the track's end: each row's
    // background is painted at alpha 20, the others' at 127 or 255.
    MenuList* list = List(12);
    // Placing the rows is also what sets their alpha, so this has to come before the Draw that is
    // recorded.
    list->Update(16);
    Drawn();
    list->Draw();
    // Each row's frame paints the same number of modules.
    std::vector<unsigned> alphas;
    for (const DrawCall& call : Drawn())
        if (call.Texture == SheetTexture()) alphas.push_back(call.Colors[0].getAlpha());
    ASSERT_FALSE(alphas.empty());
    // The calls are split evenly into twelve groups below, which relies on rows being painted in
    // index order and on this remainder being zero.
    ASSERT_EQ(alphas.size() % 12, 0u);
    const std::size_t perRow = alphas.size() / 12;
    for (std::size_t i = 0; i < 12; ++i)
        for (std::size_t k = 0; k < perRow; ++k)
            EXPECT_EQ(alphas[i * perRow + k], i < 8 ? 255u : i == 8 ? 127u : 20u) << "row " << i;
}

// Three rows make a run of 120 units, and scrolls that differ by a multiple of it look the same:
// 130 and 250 are 10 plus one and two runs, -110 and -230 are 10 less one and two.
TEST_F(ListTest, WrappingRunRepeatsAlongTheAxis) {
    MenuList* list = List(3, true);
    const auto tops = [&] {
        std::vector<float> out;
        for (int i = 0; i < 3; ++i) out.push_back(Top(*list, i));
        return out;
    };
    list->PlaceEntries(10.0f);
    const std::vector<float> at10 = tops();
    for (float s : {130.0f, 250.0f, -110.0f, -230.0f}) {
        list->PlaceEntries(s);
        EXPECT_EQ(tops(), at10) << s;
    }
    list->PlaceEntries(-30.0f);
    EXPECT_FLOAT_EQ(Top(*list, 0), 50.0f) << "just before the start";
    list->PlaceEntries(-50.0f);
    // Unwrapped, row 0's centre would lie at 100 - 50 = 50. One run further on it is at 170, so
    // its top is 150. Row 1, just 10 before the start anchor, stays where it is.
    EXPECT_FLOAT_EQ(Top(*list, 0), 150.0f) << "row 0 went round behind row 2";
    EXPECT_FLOAT_EQ(Top(*list, 1), 70.0f);

    // A run of no length is placed unwrapped rather than divided by.
    auto* flat = new MenuList(page, -1, 13);
    flat->SetLayout(true, true, kRow, sheet::kListFrame, 0, 1, 2, 3, 2, 3, kClick);
    // A bare entry has no size, so the run length is 0 even though the list holds a row.
    auto* empty = new MenuListEntry();
    flat->AddEntry(empty);
    flat->PlaceEntries(35.0f);
    // The start anchor at 100 plus the scroll of 35, with no half height to take off.
    EXPECT_FLOAT_EQ(empty->GetY(), 135.0f);
}

TEST_F(ListTest, CoincidingAnchorsGiveNoDirection) {
    auto* list = new MenuList(page, -1, 13);
    // Both anchors are element 0. Scaling the zero vector between them to unit length would divide
    // by zero and spread NaN to every row position, so the direction is left at zero.
    list->SetLayout(true, false, kRow, sheet::kListFrame, 0, 0, -1, -1, -1, -1, kClick);
    EXPECT_EQ(list->GetTrackLength(), 0.0f);
    EXPECT_EQ(list->GetDirectionX(), 0.0f);
    EXPECT_EQ(list->GetDirectionY(), 0.0f);
    list->AddEntry(Row(*list));
    list->AddEntry(Row(*list));
    list->Update(16);
    EXPECT_FALSE(std::isnan(Top(*list, 1)));
    // With no direction the offsets have no effect, and row 1 lands on the anchor just as row 0
    // does: 100 - 20 = 80.
    EXPECT_FLOAT_EQ(Top(*list, 1), 80.0f);
}

TEST_F(ListTest, SlantedAndHorizontalAxes) {
    auto* across = new MenuList(page, -1, 13);
    across->SetLayout(false, false, kRow, sheet::kHorizontalListFrame, 0, 1, -1, -1, -1, -1, kClick);
    EXPECT_FLOAT_EQ(across->GetTrackLength(), 600.0f);
    EXPECT_EQ(across->GetDirectionX(), 1.0f);
    across->AddEntry(Row(*across));
    across->AddEntry(Row(*across));
    // On a horizontal list the extent is the row's width, not its height.
    EXPECT_FLOAT_EQ(across->GetEntryExtent(*across->GetEntry(0)), 160.0f);
    across->Update(0);
    // Content 320 centred on the 600-pixel track: row 0's centre at 100 +
    // (600 - 160) / 2.
    EXPECT_FLOAT_EQ(across->GetEntry(0)->GetX(), 100.0f + 220.0f - 80.0f);
    EXPECT_FLOAT_EQ(across->GetEntry(1)->GetX(), 100.0f + 380.0f - 80.0f);
    EXPECT_FLOAT_EQ(across->GetEntry(1)->GetY(), 480.0f);

    // From (100, 500) to (400, 900): direction (0.6, 0.8), slope 4 / 3.
    auto* slanted = new MenuList(page, -1, 13);
    slanted->SetLayout(false, false, kRow, sheet::kHorizontalListFrame, 0, 2, -1, -1, -1, -1, kClick);
    EXPECT_FLOAT_EQ(slanted->GetTrackLength(), 500.0f);
    EXPECT_FLOAT_EQ(slanted->GetDirectionX(), 0.6f);
    EXPECT_FLOAT_EQ(slanted->GetDirectionY(), 0.8f);
    // Distance to travel along the axis to cover a given width: 30 / 0.6 = 50. For a height the
    // other component divides: 40 / 0.8 = 50.
    EXPECT_FLOAT_EQ(slanted->AxisLengthOfWidth(30.0f), 50.0f);
    EXPECT_FLOAT_EQ(slanted->AxisLengthOfHeight(40.0f), 50.0f);
    slanted->AddEntry(Row(*slanted));
    // The row's width of 160 measured along the slanted axis, the same as 160 / 0.6, about 266.7.
    EXPECT_NEAR(slanted->GetEntryExtent(*slanted->GetEntry(0)), std::sqrt(160.0f * 160.0f * (1.0f + 16.0f / 9.0f)),
                1e-3);
}

// Twenty rows give limits of -460 and 0. Centring row r asks for 150 - 40 r and then clamps: row 5
// gives -50, row 0 would give 150 and stops at 0, row 19 would give -610 and stops at -460.
// Without centring the row goes to the start anchor, so row 5 gives -200.
TEST_F(ListTest, ScrollToEntryBringsARowToTheMiddleWithinTheLimits) {
    MenuList* list = List(20);
    struct Case {
        int row;
        bool centre;
        float offset;
    };
    for (const Case& c : {Case{5, true, 150 - 200}, Case{5, false, -200}, Case{0, true, 0}, Case{19, true, -460},
                          Case{10, true, -250}}) {
        list->ScrollToEntry(c.row, c.centre, true);
        EXPECT_FLOAT_EQ(list->GetScrollPosition(), c.offset) << c.row << c.centre;
        EXPECT_FLOAT_EQ(list->GetScrollTarget(), c.offset);
    }
    list->ScrollToEntry(3, false, false);
    EXPECT_FLOAT_EQ(list->GetScrollTarget(), -120.0f);
    // The position is still that of the loop's last case, row 10.
    EXPECT_FLOAT_EQ(list->GetScrollPosition(), -250.0f) << "eased later";
    // Each call shifts the target by 400 and does not clamp it: -120 goes to -520, past the limit
    // of -460, and the two calls back reach 280.
    list->ScrollTowardEnd();
    EXPECT_FLOAT_EQ(list->GetScrollTarget(), -520.0f);
    list->ScrollTowardStart();
    list->ScrollTowardStart();
    EXPECT_FLOAT_EQ(list->GetScrollTarget(), 280.0f);
    // The target beyond the limit is eased toward first, then the list returns. Five seconds of
    // updates are ample for both.
    for (int i = 0; i < 50; ++i) list->Update(100);
    EXPECT_EQ(list->GetScrollPosition(), 0.0f) << "pulled back to the start";
}

// ---- touches ----------------------------------------------------------------------------

TEST_F(ListTest, DragMovesShortContentWhichEasesBack) {
    MenuList* list = List(3);
    Touch(*list, 0, 200, 250);
    EXPECT_TRUE(list->IsHeld());
    EXPECT_EQ(menus->GetPressedId(), list->GetId());
    Touch(*list, 1, 200, 300);
    // The whole move of 50 counts on top of the resting 110. The dead zone swallows small moves
    // but takes nothing off a first move that already leaves it.
    EXPECT_FLOAT_EQ(list->GetScrollPosition(), 160.0f);
    list->Update(16);
    EXPECT_FLOAT_EQ(list->GetScrollPosition(), 160.0f) << "neither eased nor clamped while held";
    EXPECT_FLOAT_EQ(Top(*list, 1), 280.0f);
    Touch(*list, 2, 200, 300);
    EXPECT_FALSE(list->IsHeld());
    EXPECT_EQ(menus->GetPressedId(), -1);
    EXPECT_EQ(list->GetSelectedIndex(), -1) << "a drag is no tap";
    // After the release the flick carries on for a moment before the list is pulled back, so
    // several updates are needed.
    for (int i = 0; i < 100; ++i) list->Update(16);
    EXPECT_FLOAT_EQ(list->GetScrollPosition(), 110.0f);
}

// Moves are ignored while the finger is within 3 units of the press, and a release there is still
// a tap. Once past the zone, each move scrolls by its own step and the ignored ones are not made
// up for.
TEST_F(ListTest, TheFirstThreeUnitsAreADeadZone) {
    MenuList* list = List(10);
    Touch(*list, 0, 200, 220);
    for (int y : {221, 222, 223}) Touch(*list, 1, 200, y);
    EXPECT_EQ(list->GetScrollPosition(), 0.0f);
    Touch(*list, 2, 200, 223);
    list->Update(16);
    EXPECT_TRUE(list->WasTapped());
    EXPECT_EQ(list->GetSelectedIndex(), 3) << "row 3 spans 200 to 240";

    Touch(*list, 0, 200, 200);
    for (int y : {199, 198, 197}) Touch(*list, 1, 200, y);
    Touch(*list, 1, 200, 196);
    EXPECT_FLOAT_EQ(list->GetScrollPosition(), -1.0f) << "only the move past the zone";
    Touch(*list, 1, 200, 190);
    // The step from 196 to 190 adds -6 to the -1 before it.
    EXPECT_FLOAT_EQ(list->GetScrollPosition(), -7.0f);
    Touch(*list, 2, 200, 190);
    list->Update(16);
    EXPECT_FALSE(list->WasTapped());
}

// The list sums the finger's moves and lets the sum decay at updates, so a pause before the
// release weakens the flick. On release the target becomes the scroll plus twice what is left.
TEST_F(ListTest, FlickAddsTwiceTheDecayedMovement) {
    MenuList* list = List(20);
    Touch(*list, 0, 200, 300);
    Touch(*list, 1, 200, 280);
    EXPECT_FLOAT_EQ(list->GetMovement(), -20.0f);
    list->Update(16);
    // An update of 16 ms leaves 16 / 200 of the movement: -20 * 0.08 = -1.6.
    EXPECT_FLOAT_EQ(list->GetMovement(), -1.6f);
    list->Update(250);
    EXPECT_FLOAT_EQ(list->GetMovement(), -1.6f) << "left alone from 200 ms on";
    Touch(*list, 1, 200, 270);
    Touch(*list, 2, 200, 270);
    // The last move of -10 joins the remaining -1.6, while the scroll itself has followed the
    // finger for 20 + 10 units.
    EXPECT_FLOAT_EQ(list->GetScrollTarget(), -30.0f + 2.0f * -11.6f);

    // Near a limit (-460) the rows run past it and come back.
    MenuList* nearEnd = List(20);
    nearEnd->SetScrollPosition(-400.0f, true);
    Touch(*nearEnd, 0, 200, 300);
    Touch(*nearEnd, 1, 200, 260);
    Touch(*nearEnd, 2, 200, 260);
    // The drag leaves the scroll at -440, and twice the movement of -40 is added without clamping.
    EXPECT_FLOAT_EQ(nearEnd->GetScrollTarget(), -520.0f);
    float lowest = 0.0f;
    for (int i = 0; i < 200; ++i) {
        // The lowest position is kept along the way because the overshoot is gone again by the
        // last update.
        nearEnd->Update(16);
        lowest = std::min(lowest, nearEnd->GetScrollPosition());
    }
    EXPECT_LT(lowest, -461.0f);
    EXPECT_FLOAT_EQ(nearEnd->GetScrollPosition(), -460.0f);
}

// A release selects the row and plays the sound at once, but the tapped and reselected flags
// appear with the next update and are dropped by the one after, or earlier by ClearEvents. Code
// that polls them must look once per update.
TEST_F(ListTest, TapsSelectRowsAndRaiseOneFrameEvents) {
    struct Case {
        bool keepSelection;
        int afterEmptyTap;
    };
    for (const Case& c : {Case{false, -1}, Case{true, 1}}) {
        MenuList* list = List(3, false, c.keepSelection);
        EXPECT_EQ(list->GetSelectedIndex(), c.keepSelection ? 0 : -1) << "the first row added";
        // Plays keep adding up over both passes of the loop, so the checks compare with the count
        // before the tap.
        const int before = Plays(kClick);
        TapRow(*list, 1);
        EXPECT_EQ(list->GetSelectedIndex(), 1);
        EXPECT_TRUE(list->GetEntry(1)->IsSelected());
        EXPECT_FALSE(list->GetEntry(0)->IsSelected());
        EXPECT_EQ(Plays(kClick), before + 1);
        EXPECT_FALSE(list->WasTapped()) << "raised at the next update";
        list->Update(16);
        EXPECT_TRUE(list->WasTapped());
        EXPECT_FALSE(list->WasReselected());
        list->ClearEvents();
        EXPECT_FALSE(list->WasTapped());

        TapRow(*list, 1);
        list->Update(16);
        EXPECT_TRUE(list->WasReselected());
        EXPECT_TRUE(list->WasTapped());
        EXPECT_EQ(Plays(kClick), before + 1) << "no sound for the selected row";
        list->Update(16);
        EXPECT_FALSE(list->WasReselected()) << "one frame";
        EXPECT_FALSE(list->WasTapped());

        // Empty space inside the touch rectangle (left of the rows' hit
        // rectangles).
        Touch(*list, 0, 110, 250);
        Touch(*list, 2, 110, 250);
        list->Update(16);
        EXPECT_TRUE(list->WasTapped()) << c.keepSelection;
        EXPECT_EQ(list->GetSelectedIndex(), c.afterEmptyTap) << c.keepSelection;
    }
}

// A row can be tapped when its alpha is at least the threshold, so 100 against 100 selects and 99
// does not.
TEST_F(ListTest, FadedRowsCannotBeTapped) {
    struct Case {
        int alpha;
        int threshold;
        int selected;
    };
    for (const Case& c : {Case{99, 100, -1}, Case{100, 100, 1}, Case{255, 100, 1}, Case{60, 50, 1}}) {
        MenuList* list = List(3);
        // Fading would write the rows' alpha anew at each placement and replace the value under
        // test.
        list->SetFadeEdges(false);
        list->SetTapAlphaThreshold(c.threshold);
        list->GetEntry(1)->SetAlpha(c.alpha);
        TapRow(*list, 1);
        EXPECT_EQ(list->GetSelectedIndex(), c.selected) << c.alpha << " " << c.threshold;
    }
}

TEST_F(ListTest, TouchesOutsideTheRectangleOrAfterAnotherWidgetsPress) {
    MenuList* list = List(10);
    // Outside the touch rectangle (x 100 to 300).
    Touch(*list, 0, 320, 200);
    EXPECT_FALSE(list->IsHeld());
    EXPECT_EQ(menus->GetPressedId(), -1);

    // A drag leaving the rectangle gives up the press but stays held.
    Touch(*list, 0, 200, 200);
    Touch(*list, 1, 200, 180);
    EXPECT_FLOAT_EQ(list->GetScrollPosition(), -20.0f);
    // Leaving the rectangle sideways frees the pressed id for other widgets. The list keeps its
    // hold until the release, which also keeps easing off.
    Touch(*list, 1, 320, 170);
    EXPECT_EQ(menus->GetPressedId(), -1);
    EXPECT_TRUE(list->IsHeld());
    Touch(*list, 1, 200, 100);
    EXPECT_FLOAT_EQ(list->GetScrollPosition(), -20.0f) << "later moves no longer scroll";
    list->Update(16);
    EXPECT_FLOAT_EQ(list->GetScrollPosition(), -20.0f) << "no easing while held";
    Touch(*list, 2, 320, 100);
    EXPECT_FALSE(list->IsHeld());

    // Another widget holds the press: no tap, no scroll.
    menus->SetPressedId(12345);
    Touch(*list, 0, 200, 200);
    Touch(*list, 1, 200, 150);
    Touch(*list, 2, 200, 150);
    list->Update(16);
    EXPECT_FALSE(list->WasTapped());
    EXPECT_EQ(list->GetSelectedIndex(), -1);
    EXPECT_EQ(menus->GetPressedId(), 12345);
    // Freed again, so that the presses below are refused because the list is disabled or hidden
    // and not because of this id.
    menus->SetPressedId(-1);

    // Disabled or hidden lists ignore touches.
    list->SetEnabled(false);
    Touch(*list, 0, 200, 200);
    EXPECT_FALSE(list->IsHeld());
    // Enabled again before hiding, so that each condition is tested alone.
    list->SetEnabled(true);
    list->SetVisible(false);
    Touch(*list, 0, 200, 200);
    EXPECT_FALSE(list->IsHeld());
}

TEST_F(ListTest, HighlightFollowsTheFingerWhenAsked) {
    MenuList* list = List(10);
    list->SetHighlightOnTouch(true);
    // With the rows standing still, moving 120 units is no drag: the finger passes from row 1 (120
    // to 160) to row 4 (240 to 280), and the release selects the row under it.
    list->SetDragScroll(false);
    Touch(*list, 0, 200, 130);
    EXPECT_EQ(list->GetHighlightedIndex(), 1);
    EXPECT_TRUE(list->GetEntry(1)->IsHighlighted());
    Touch(*list, 1, 200, 250);
    EXPECT_EQ(list->GetHighlightedIndex(), 4);
    EXPECT_FALSE(list->GetEntry(1)->IsHighlighted());
    EXPECT_EQ(list->GetScrollPosition(), 0.0f) << "drag scroll is off";
    Touch(*list, 2, 200, 250);
    EXPECT_EQ(list->GetHighlightedIndex(), -1);
    EXPECT_EQ(list->GetSelectedIndex(), 4) << "still a tap: nothing moved the rows";
}

TEST_F(ListTest, SelectionIsStoredAsGivenAndClearEmptiesTheList) {
    MenuList* list = List(3);
    list->GetEntry(2)->SetAlternate(true);
    list->SetSelectedIndex(2);
    EXPECT_TRUE(list->IsSelectedEntryAlternate());
    // The index is stored without a range check, so code that uses it to fetch a row must expect
    // one that does not exist. The old row still loses its selected look.
    list->SetSelectedIndex(7);
    EXPECT_EQ(list->GetSelectedIndex(), 7);
    EXPECT_FALSE(list->GetEntry(2)->IsSelected());
    EXPECT_FALSE(list->IsSelectedEntryAlternate()) << "a selection outside the rows";
    list->SetSelectedIndex(-1);
    EXPECT_FALSE(list->IsSelectedEntryAlternate());

    list->SetSelectedIndex(1);
    list->SetScrollPosition(40.0f, true);
    // Drops the rows, the selection and the scroll but keeps the layout, so the list stays
    // touchable and can be filled again without SetLayout.
    list->Clear();
    EXPECT_EQ(list->GetEntryCount(), 0);
    EXPECT_EQ(list->GetSelectedIndex(), -1);
    EXPECT_EQ(list->GetScrollPosition(), 0.0f);
    EXPECT_EQ(list->GetTouchState(), 1);
    // An update with no rows must be harmless.
    list->Update(16);
    list->AddEntry(Row(*list));
    EXPECT_EQ(list->GetEntryCount(), 1);
    // One row alone rests at (300 - 40) / 2 + 20.
    EXPECT_FLOAT_EQ(list->GetScrollPosition(), 150.0f);

    // Keep selection turned on again picks the first row.
    list->SetKeepSelection(true);
    list->SetKeepSelection(true);
    EXPECT_EQ(list->GetSelectedIndex(), 0);
}

// ---- rows -------------------------------------------------------------------------------

TEST_F(ListTest, RowHitRectangleRunsFromElementTwoToElementThree) {
    // An empty list, needed just for the visual the row is built on. The row is not added to it,
    // so the test deletes the row itself.
    auto* list = List(0);
    MenuListRow* row = Row(*list);
    EXPECT_EQ(row->GetWidth(), 160);
    EXPECT_EQ(row->GetHeight(), 40);
    EXPECT_EQ(row->GetHitRect(), MenuListEntry::Rect(10, 5, 150, 35));
    // The half unit shows the rounding: x counts as 101, so the hit rectangle runs from 111 to 251
    // and from 205 to 235, with all four edges included.
    row->SetPosition(100.5f, 200.0f);
    struct Case {
        int x, y;
        bool hit;
    };
    for (const Case& c : {Case{111, 205, true}, Case{110, 205, false}, Case{251, 235, true}, Case{252, 220, false},
                          Case{180, 236, false}, Case{180, 204, false}, Case{180, 220, true}}) {
        EXPECT_EQ(row->HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
    }
    EXPECT_EQ(row->GetValue(), -1);
    row->SetValue(44);
    EXPECT_EQ(row->GetValue(), 44);
    delete row;
}

TEST_F(ListTest, RowTextsLayersAndIcons) {
    auto* list = List(0);
    MenuListRow* row = Row(*list);
    row->AddText("12 coins", 4, 2, 1, 2, 1.0f, 150);
    row->AddTextById(5, 4, 2, 0, 0, 1.0f, -1);
    EXPECT_EQ(row->GetTexts()[0].x, 20);
    EXPECT_EQ(row->GetTexts()[0].y, 10);
    EXPECT_EQ(row->GetTexts()[0].flags, 0x12);
    EXPECT_EQ(row->GetTextId(0), -1);
    EXPECT_EQ(row->GetTextString(0), "12 coins");
    EXPECT_EQ(row->GetTextId(1), 5);
    // A line holds either a text id or a string of its own. Setting the id empties the string, and
    // setting a string puts the id back to -1.
    row->SetTextId(0, 7);
    EXPECT_EQ(row->GetTextId(0), 7);
    EXPECT_EQ(row->GetTextString(0), "");
    row->SetTextString(1, "x");
    EXPECT_EQ(row->GetTextId(1), -1);
    EXPECT_EQ(row->GetTextString(1), "x");
    // Lines, layers and icons that do not exist are ignored.
    row->SetTextString(2, "y");
    row->SetTextId(-1, 3);
    row->SetTextVisible(9, false);
    EXPECT_EQ(row->GetTextId(2), -1);
    EXPECT_EQ(row->GetTextString(5), "");
    row->AddSpriteLayer(sheet::kIcon, SColor(255, 1, 2, 3));
    row->AddIcon(sheet::kIcon, 5, kWhite);
    EXPECT_EQ(row->GetIcons()[0].x, 130);
    // There is one layer and one icon, so index 3 here and index 1 below lie past the end.
    row->SetSpriteLayerColour(3, kWhite);
    row->SetIconColour(1, kWhite);
    row->SetIconFrame(1, 0);
    EXPECT_EQ(row->GetIcons().size(), 1u);
    // The row's alpha is written into the colours of its layers and icons. Red, green and blue
    // stay, but the alpha they were added with is lost.
    row->SetAlpha(90);
    EXPECT_EQ(row->GetAlpha(), 90);
    EXPECT_EQ(row->GetLayers()[0].colour, SColor(90, 1, 2, 3));
    EXPECT_EQ(row->GetIcons()[0].colour.getAlpha(), 90u);
    delete row;
}

TEST_F(ListTest, RowsOutsideTheClipOrTouchingItAreNotDrawn) {
    auto* list = List(0);
    MenuListRow* row = Row(*list);
    // The clip rectangle belongs to the Sprite class and not to one sprite, so it would reach into
    // later drawing if it were not reset at the end.
    Sprite::SetClipRect(zorvex::core::rect<std::int32_t>(100, 100, 300, 300), true);
    struct Case {
        float x, y;
        bool drawn;
    };
    // The row is 160 x 40.
    for (const Case& c : {Case{120, 150, true}, Case{-60, 150, false}, Case{-59, 150, true}, Case{300, 150, false},
                          Case{299, 150, true}, Case{120, 60, false}, Case{120, 61, true}, Case{120, 300, false},
                          Case{400, 400, false}}) {
        row->SetPosition(c.x, c.y);
        Drawn();
        row->Draw(true);
        EXPECT_EQ(!Drawn().empty(), c.drawn) << c.x << "," << c.y;
    }
    row->SetPosition(120, 150);
    row->SetVisible(false);
    Drawn();
    row->Draw(true);
    EXPECT_TRUE(Drawn().empty()) << "hidden";
    Sprite::ResetDrawSettings();
    delete row;
}

TEST_F(ListTest, RowLooksFollowItsStateAndTheList) {
    MenuList* list = List(1);
    auto* row = static_cast<MenuListRow*>(list->GetEntry(0));
    struct Case {
        bool selected, highlighted, alternate;
        int frame, overlay;
    };
    // The first overlay is for the plain look and the second for the selected one. Both are used
    // just while the row is an alternate, otherwise the overlay is -1.
    row->SetAlternateOverlays(sheet::kRowOverlay, sheet::kIcon);
    for (const Case& c : {Case{false, false, false, sheet::kRowFrame, -1},
                          Case{true, false, false, sheet::kSelectedRowFrame, -1},
                          Case{false, true, false, sheet::kSelectedRowFrame, -1},
                          Case{false, false, true, sheet::kRowFrame, sheet::kRowOverlay},
                          Case{true, false, true, sheet::kSelectedRowFrame, sheet::kIcon}}) {
        row->SetSelected(c.selected);
        row->SetHighlighted(c.highlighted);
        row->SetAlternate(c.alternate);
        EXPECT_EQ(row->CurrentFrame(), c.frame);
        EXPECT_EQ(row->CurrentOverlay(), c.overlay);
    }

    // The overlay comes after the text; a disabled list draws alpha 80.
    row->SetSelected(false);
    row->SetHighlighted(false);
    row->AddText("Row", 4, 0, 0, 0, 1.0f, -1);
    zorvex::video::ITexture* sheetTexture = SheetTexture();
    for (bool enabled : {true, false}) {
        list->SetEnabled(enabled);
        Drawn();
        list->Draw();
        const std::vector<DrawCall> calls = Drawn();
        ASSERT_GE(calls.size(), 4u);
        EXPECT_EQ(calls.front().Texture, sheetTexture);
        EXPECT_EQ(calls.back().Texture, sheetTexture) << "the overlay";
        EXPECT_EQ(calls.back().Rect.getWidth(), 16);
        bool text = false;
        // The first and last calls are left out because they are the background and the overlay.
        // Any other texture in between belongs to the text.
        for (std::size_t i = 1; i + 1 < calls.size(); ++i) text = text || calls[i].Texture != sheetTexture;
        EXPECT_TRUE(text) << "the text before the overlay";
        EXPECT_EQ(calls.front().Colors[0].getAlpha(), enabled ? 255u : 80u);
        EXPECT_EQ(calls.back().Colors[0].getAlpha(), enabled ? 255u : 80u);
        EXPECT_EQ(list->GetVisual()->GetColor(), enabled ? kWhite : SColor(255, 80, 80, 80));
    }
    // A row without icons leaves the shared sprite at the full scale
    // factors too.
    Sprite* sprite = list->GetVisual()->GetDrawingSprite();
    ASSERT_TRUE(row->GetIcons().empty());
    // A scale that is plainly wrong, so that the check fails if drawing leaves the factors
    // untouched.
    sprite->SetScaleX(0.25f);
    sprite->SetScaleY(0.25f);
    list->Draw();
    EXPECT_EQ(sprite->GetScaleX(), uihost::ScaleX());
    EXPECT_EQ(sprite->GetScaleY(), uihost::ScaleY());

    list->SetVisible(false);
    Drawn();
    list->Draw();
    EXPECT_TRUE(Drawn().empty());
}

// On a screen twice the layout's size, track length, row height and scroll are in pixels, while
// positions and touches stay in layout units.
TEST_F(DoubleScreenListTest, RowsSizedInPixelsAndTouchedInLayoutUnits) {
    MenuList* list = List(3);
    EXPECT_FLOAT_EQ(list->GetTrackLength(), 600.0f);
    EXPECT_EQ(list->GetEntry(0)->GetHeight(), 80);
    // The same centring in pixels: (600 - 240) / 2 + 40 = 220. Row 1's centre is then 300 pixels
    // or 150 units after the anchor at 100, which gives the top of 230 below.
    EXPECT_FLOAT_EQ(list->GetMaximumScroll(), 220.0f);
    // Placed in layout units as on a screen of the layout's size.
    EXPECT_FLOAT_EQ(Top(*list, 1), 230.0f);
    EXPECT_FLOAT_EQ(list->GetEntry(1)->GetX(), 120.0f);
    // A tap on row 1 (screen (400, 500)) selects it.
    TapRow(*list, 1);
    EXPECT_EQ(list->GetSelectedIndex(), 1);
    TapRow(*list, 2);
    EXPECT_EQ(list->GetSelectedIndex(), 2);
}

TEST_F(DoubleScreenListTest, RowsAreClippedInScreenPixels) {
    MenuList* list = List(0);
    MenuListRow* row = Row(*list);
    // Puts the clip back to the whole screen, whatever was drawn before.
    Sprite::ResetDrawSettings();
    struct Case {
        float y;
        bool drawn;
    };
    // The screen is 1280 pixels high: layout 640.
    for (const Case& c : {Case{599, true}, Case{639, true}, Case{640, false}, Case{700, false}, Case{-39, true},
                          Case{-40, false}}) {
        row->SetPosition(100.0f, c.y);
        Drawn();
        row->Draw(true);
        EXPECT_EQ(!Drawn().empty(), c.drawn) << c.y;
    }
    delete row;
}
