// The table selector in the running game on the recording driver, laid
// out from the widget sheet: a table at (100, 200), 200 x 60, with rows 20
// high (three rows fill it).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MenuTestSupport.h"
#include "WidgetSheet.h"
#include "menus/MenuSelector.h"
#include "menus/MenuSlider.h"
#include "menus/MenuVisual.h"
#include "ui/Sprite.h"
#include "ui/UiHost.h"
#include "zorvex/video/ITexture.h"

using Call = testsupport::CRecordingVideoDriver::ECall;
using DrawCall = testsupport::CRecordingVideoDriver::SCall;
namespace sheet = menutest::widgetsheet;

namespace {

// This is the sprite set of the widget sheet, not a row of the table: the same value goes to
// SetLayout() and to GetSpriteForSet().
constexpr int kRow = menutest::kWidgetRow;

class SelectorTest : public menutest::WidgetPageTest {
protected:
    // Three columns, rows 20 high; cells named "r<row>c<column>".
    MenuSelector* Table(int rows, int columns = 3) {
        auto* table = new MenuSelector(page, -1, 9);
        table->SetLayout(columns, kRow, sheet::kTableFrame, 0, -1, sheet::kSquare, sheet::kTableRow,
                         sheet::kTableSelectedRow, -1, 0, 0);
        // The rows have to exist before the cells are filled, because SetCellText() ignores a row
        // or column outside the table.
        table->SetRowCount(rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                table->SetCellText(r, c, "r" + std::to_string(r) + "c" + std::to_string(c));
        return table;
    }
    Sprite* Sheet() { return menus->GetSpriteForSet(kRow); }
};

} // namespace

// Covers what SetLayout() leaves behind before any row exists, then the per-column setters.
// Columns start 100 wide with alignment 1 and offset 0.
TEST_F(SelectorTest, LayoutSetsColumnsAndRowHeight) {
    MenuSelector* table = Table(0);
    EXPECT_TRUE(table->CapturesTouch());
    EXPECT_EQ(table->GetColumnCount(), 3);
    EXPECT_EQ(table->GetRowHeight(), 20);
    EXPECT_EQ(table->GetState(), 0);
    EXPECT_EQ(table->GetSelected(), -1);
    EXPECT_EQ(table->GetMarkVisual()->GetAnimation(), menus->GetCellMarkFrame());
    EXPECT_TRUE(table->GetMarkVisual()->IsLooping());
    const MenuSelector::Column* column = table->GetColumn(1);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->headerTextId, 0x40000);
    EXPECT_EQ(column->width, 100);
    EXPECT_EQ(column->alignment, 1);
    EXPECT_EQ(column->offset, 0);

    table->SetColumnWidth(1, 150);
    // SetColumnWidth() stores twice its argument, so 150 reads back as 300. Expected positions
    // elsewhere have to use the doubled width.
    EXPECT_EQ(table->GetColumn(1)->width, 300);
    table->SetColumnHeader(2, 5);
    table->SetColumnOffset(2, 7);
    EXPECT_EQ(table->GetColumn(2)->headerTextId, 5);
    EXPECT_EQ(table->GetColumn(2)->offset, 7);
    // Columns that do not exist are left alone.
    for (int c : {-1, 3, 7}) {
        // With three columns, 3 is the first index past the end. The alignment 2 and width 10 used
        // here differ from every value set before, so a write that landed in a real column would
        // show in the checks after the loop.
        table->SetColumnAlignment(c, 2);
        table->SetColumnWidth(c, 10);
        table->SetColumnHeader(c, 9);
        table->SetColumnOffset(c, 9);
        EXPECT_EQ(table->GetColumn(c), nullptr);
    }
    for (int c = 0; c < 3; ++c) EXPECT_EQ(table->GetColumn(c)->alignment, 1);
    EXPECT_EQ(table->GetColumn(0)->width, 100);
}

// The two counts behave differently. A new row count keeps the cells of the rows that remain,
// while a new column count resets every cell, even those whose row and column exist both before
// and after.
TEST_F(SelectorTest, RowAndColumnCountsKeepOrResetCells) {
    MenuSelector* table = Table(3);
    table->SetCellFrame(1, 1, sheet::kIcon, true);
    table->SetRowCount(5);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(table->GetCellText(r, 2), "r" + std::to_string(r) + "c2");
    for (int r : {3, 4}) {
        // Rows 3 and 4 come from growing the table from three rows to five. Their cells have no
        // text and no icon, but they already hold the sprite of the layout's set.
        const MenuSelector::Cell cell = table->GetCell(r, 0);
        EXPECT_EQ(cell.text, "");
        EXPECT_EQ(cell.iconFrame, -1);
        EXPECT_EQ(cell.fontIndex, 0);
        EXPECT_EQ(cell.sprite, Sheet());
    }
    EXPECT_EQ(table->GetCellFrame(1, 1), sheet::kIcon);
    table->SetRowCount(2);
    table->SetRowCount(3);
    EXPECT_EQ(table->GetCellText(1, 0), "r1c0");
    EXPECT_EQ(table->GetCellText(2, 0), "") << "a row dropped and added again is new";

    table->SetColumnCount(3);
    EXPECT_EQ(table->GetCellText(1, 0), "r1c0") << "the same count changes nothing";
    table->SetColumnCount(4);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(table->GetCellText(r, c), "") << r << c;
    // The icon put into this cell at the start outlived all the row changes and the repeated
    // column count; only the real change from 3 to 4 columns clears it.
    EXPECT_EQ(table->GetCellFrame(1, 1), -1);
}

TEST_F(SelectorTest, CellsOutsideTheTableAreIgnored) {
    MenuSelector* table = Table(2);
    struct Case {
        int row, column;
    };
    // The table is 2 x 3, so {2, 0} and {0, 3} are the first places past its ends. The column
    // needs a check of its own: {0, 3} would otherwise work out as 0 * 3 + 3 = 3, which is the
    // number of cell (1, 0).
    for (const Case& c : {Case{2, 0}, Case{-1, 0}, Case{0, 3}, Case{0, -1}, Case{100, 100}}) {
        EXPECT_EQ(table->CellNumber(c.row, c.column), -1);
        table->SetCellText(c.row, c.column, "x");
        table->SetCellFrame(c.row, c.column, 1, true);
        table->SetCellAnimation(c.row, c.column, 1, true);
        table->SetCellTexture(c.row, c.column, Sheet()->GetTexture(0), true);
        table->SetCellSprite(c.row, c.column, nullptr);
        table->ResetCell(c.row, c.column);
        table->SetCell(c.row, c.column, MenuSelector::Cell());
        // Reading outside the table gives the same answers as an empty cell: no text, -1 for frame
        // and animation, and no texture.
        EXPECT_EQ(table->GetCellText(c.row, c.column), "");
        EXPECT_EQ(table->GetCellFrame(c.row, c.column), -1);
        EXPECT_EQ(table->GetCellAnimation(c.row, c.column), -1);
        EXPECT_FALSE(table->GetCellTexture(c.row, c.column));
    }
    table->SetRowFont(5, 3);
    // Cells are numbered row by row: 1 * 3 + 2 = 5, the last one here. Its text must have survived
    // all the ignored calls.
    EXPECT_EQ(table->CellNumber(1, 2), 5);
    EXPECT_EQ(table->GetCellText(1, 2), "r1c2");
}

TEST_F(SelectorTest, CellIconsAreMeasured) {
    MenuSelector* table = Table(2);
    // The last argument decides whether the icon is measured. With true the 16 x 16 frame gives
    // the cell its icon size; with false, as in the next cell, the width stays 0.
    table->SetCellFrame(0, 0, sheet::kIcon, true);
    EXPECT_EQ(table->GetCell(0, 0).iconWidth, 16);
    EXPECT_EQ(table->GetCell(0, 0).iconHeight, 16);
    table->SetCellFrame(0, 1, sheet::kIcon, false);
    EXPECT_EQ(table->GetCell(0, 1).iconWidth, 0);
    table->SetCellAnimation(1, 0, 2, true);
    EXPECT_EQ(table->GetCell(1, 0).iconWidth, 40) << "the body shown by animation 2";
    EXPECT_EQ(table->GetCell(1, 0).iconHeight, 20);

    const SpriteTexture picture = Sheet()->GetTexture(0);
    // A cell shows one kind of icon at a time, so the texture clears the animation set above. Its
    // measured size is 20 x 20, a square as high as a row.
    table->SetCellTexture(1, 0, picture, true);
    EXPECT_EQ(table->GetCellAnimation(1, 0), -1);
    EXPECT_EQ(table->GetCellTexture(1, 0), picture);
    EXPECT_EQ(table->GetCell(1, 0).iconWidth, 20);
    EXPECT_EQ(table->GetCell(1, 0).iconHeight, 20);
    table->SetCellFrame(1, 0, 0, false);
    EXPECT_FALSE(table->GetCellTexture(1, 0)) << "a frame drops the texture";
    // SetCellText() measures the text itself; nothing but the text was set in this cell.
    EXPECT_GT(table->GetCell(0, 2).textWidth, 0);
}

// IconX() takes the text and icon widths, TextX() only the icon width. The x of the text is the
// point it is aligned to, so it is its left edge only for alignment 0.
TEST_F(SelectorTest, TextAndIconPlacesByAlignment) {
    MenuSelector* table = Table(1);
    table->SetColumnWidth(0, 50); // 100 units
    table->SetColumnOffset(0, 6);
    struct Case {
        int alignment;
        int iconX, textX;
    };
    // Text 30 wide, icon 10 wide.
    for (const Case& c : {Case{0, 6, 16}, Case{1, 6 + 50 - 15 - 5, 6 + 50 + 5}, Case{2, 96, 96}}) {
        table->SetColumnAlignment(0, c.alignment);
        const MenuSelector::Column& column = *table->GetColumn(0);
        EXPECT_EQ(table->IconX(column, 30, 10), c.iconX) << c.alignment;
        EXPECT_EQ(table->TextX(column, 10), c.textX) << c.alignment;
    }
    MenuSelector::Column column;
    // The alignment is added to 0x10. A value outside 0 to 2, such as 5, gives the flags of
    // alignment 0.
    for (const auto& [alignment, flags] : std::vector<std::pair<int, int>>{{0, 0x10}, {1, 0x11}, {2, 0x12}, {5, 0x10}}) {
        column.alignment = alignment;
        EXPECT_EQ(MenuSelector::ColumnFlags(column), flags);
    }
}

TEST_F(SelectorTest, TapsSelectRowsAndDragsScroll) {
    struct Case {
        int down, up;
        int selected;
        float offset;
    };
    // Rows span 200-220, 220-240, 240-260; a table of five rows.
    for (const Case& c : {Case{250, 254, 2, 0}, Case{250, 246, 2, 0}, Case{242, 247, -1, 5}, Case{250, 245, -1, -5},
                          Case{205, 205, 0, 0}}) {
        MenuSelector* table = Table(5);
        // The second argument is the phase of the touch: 0 presses, 1 moves, 2 releases.
        Touch(*table, 0, 150, c.down);
        EXPECT_EQ(table->GetState(), 1);
        EXPECT_EQ(menus->GetPressedId(), table->GetId());
        Touch(*table, 1, 150, c.up);
        Touch(*table, 2, 150, c.up);
        EXPECT_EQ(menus->GetPressedId(), -1);
        EXPECT_FALSE(table->IsHeld());
        EXPECT_EQ(table->GetSelected(), c.selected) << c.down << " to " << c.up;
        EXPECT_EQ(table->GetScrollOffset(), c.offset) << c.down << " to " << c.up;
        // The release changes the selection at once, but the event is raised only by the next
        // Update() and then stays until ClearEvents(). Code that polls WasSelected() has to do so
        // between those two calls.
        EXPECT_FALSE(table->WasSelected());
        table->Update(16);
        EXPECT_EQ(table->WasSelected(), c.selected >= 0) << c.down << " to " << c.up;
        table->ClearEvents();
        EXPECT_FALSE(table->WasSelected());
        // Each case makes a new table at the same place on the same page, so the used one is
        // hidden.
        table->SetVisible(false);
    }
}

TEST_F(SelectorTest, TapsBelowTheRowsOrAboveTheFirstOne) {
    MenuSelector* table = Table(2);
    // A row is selected first, so that the -1 below shows the tap clearing it. The tap at 250 is
    // inside the table, but (250 - 200) / 20 = 2 is past the last row, 1.
    table->SetSelected(1);
    Touch(*table, 0, 150, 250);
    Touch(*table, 2, 150, 250);
    table->Update(16);
    EXPECT_EQ(table->GetSelected(), -1);
    EXPECT_TRUE(table->WasSelected()) << "the event is raised all the same";

    // Pulled down by 10: less than a row above the first row is row 0.
    struct Case {
        int y;
        int selected;
    };
    // With the pull the rows start at 210. For 205 the distance is -5, and -5 / 20 cut toward zero
    // is row 0; 231 gives 21 / 20 = 1; 251 gives 41 / 20 = 2, which is past the last row.
    for (const Case& c : {Case{205, 0}, Case{231, 1}, Case{251, -1}}) {
        table->SetScroll(10.0f, false);
        Touch(*table, 0, 150, c.y);
        Touch(*table, 2, 150, c.y);
        EXPECT_EQ(table->GetSelected(), c.selected) << c.y;
    }
    // Outside the table: no tap at all.
    table->SetSelected(1);
    Touch(*table, 0, 150, 270);
    Touch(*table, 2, 150, 270);
    // The table ends at 260, so the press at 270 is not taken and the old selection stays, unlike
    // a tap on the empty part inside.
    EXPECT_EQ(table->GetSelected(), 1);
    EXPECT_EQ(table->GetState(), 0);
}

TEST_F(SelectorTest, SelectedCommandTruncatesItsArgument) {
    MenuSelector* table = Table(5);
    table->OnCommand("SetSelected", 3.9f);
    EXPECT_EQ(table->GetSelected(), 3);
    // The command name has to match as a whole and in case. The argument 1 would select another
    // row than 3 if one of these were accepted.
    for (const char* other : {"SetSelected ", "xSetSelected", "setselected", ""}) {
        table->OnCommand(other, 1.0f);
        EXPECT_EQ(table->GetSelected(), 3) << other;
    }
}

TEST_F(SelectorTest, PulledTableSpringsBack) {
    MenuSelector* table = Table(10); // 200 of content in a 60 view
    table->SetScroll(40.0f, false);
    table->Update(16);
    // The pull is time times overshoot times 0.0001, against the overshoot: 16 * 40 gives -0.064.
    // Damping then takes 16 * 0.0098 of it, leaving about -0.054, and the offset moves with this
    // new velocity to about 39.14.
    const float pull = 16 * 40 * -0.0001f;
    const float velocity = pull - pull * (16 * 0.0098f);
    EXPECT_NEAR(table->GetVelocity(), velocity, 1e-6);
    EXPECT_NEAR(table->GetScrollOffset(), 40.0f + 16 * velocity, 1e-4);
    // It comes back with speed and glides on into the table, where it
    // comes to rest (the last page starts at -140).
    float highest = 40.0f;
    for (int i = 0; i < 300; ++i) {
        table->Update(16);
        // Despite its name, highest holds the offset of the previous update, so any step back up
        // fails. The first round has no such offset yet and is skipped.
        if (i > 0) EXPECT_LE(table->GetScrollOffset(), highest) << "no bounce at " << i;
        highest = table->GetScrollOffset();
    }
    // Exactly 0 is expected. Damping by a factor alone would leave a small remainder after 300
    // updates, so a slow table has to be stopped outright.
    EXPECT_EQ(table->GetVelocity(), 0.0f);
    EXPECT_LT(table->GetScrollOffset(), 0.0f);
    EXPECT_GT(table->GetScrollOffset(), -140.0f);

    // Beyond the end it springs back toward the last page.
    table->SetScroll(-160.0f, false);
    table->Update(16);
    // The last page starts at 60 - 200 = -140, so -160 is 20 too far and the pull is upward:
    // 0.032, or about 0.027 after damping.
    EXPECT_NEAR(table->GetVelocity(), 16 * 20 * 0.0001f * (1 - 16 * 0.0098f), 1e-6);
    EXPECT_GT(table->GetScrollOffset(), -160.0f);
    for (int i = 0; i < 300; ++i) table->Update(16);
    EXPECT_EQ(table->GetVelocity(), 0.0f);
    EXPECT_GT(table->GetScrollOffset(), -140.0f);
    EXPECT_LT(table->GetScrollOffset(), 0.0f);

    // A table that does not scroll stays where it is.
    table->SetScrollable(false);
    table->SetScroll(40.0f, false);
    table->Update(16);
    // SetScroll() still moves such a table, even out of its range; only the spring in Update() is
    // off.
    EXPECT_EQ(table->GetScrollOffset(), 40.0f);
}

TEST_F(SelectorTest, FlickGlidesAndAGlidingTableIsNoTap) {
    MenuSelector* table = Table(20);
    Touch(*table, 0, 150, 250);
    Touch(*table, 1, 150, 230);
    EXPECT_EQ(table->GetScrollOffset(), -20.0f);
    table->Update(16);
    // The velocity is measured in Update() while the finger is down: -20 units in 16 ms is -1.25
    // per ms. The updates with 0 and -5 ms must not replace it, since dividing by them would give
    // no usable speed.
    EXPECT_FLOAT_EQ(table->GetVelocity(), -1.25f);
    table->Update(0);
    table->Update(-5);
    EXPECT_FLOAT_EQ(table->GetVelocity(), -1.25f) << "no time, no measurement";
    Touch(*table, 2, 150, 230);
    table->Update(16);
    // Inside its range the table loses only 0.001 of its speed per ms, against 0.0098 when pulled
    // beyond an end. The step is 16 * -1.23, which takes the offset from -20 to about -39.7.
    EXPECT_FLOAT_EQ(table->GetVelocity(), -1.25f * (1 - 0.016f));
    EXPECT_LT(table->GetScrollOffset(), -39.0f);

    Touch(*table, 0, 150, 250);
    // A press on a table that still glides catches it, so releasing at the same spot must not
    // select the row that happened to be there.
    EXPECT_FALSE(table->IsTapPossible());
    Touch(*table, 2, 150, 250);
    EXPECT_EQ(table->GetSelected(), -1);

    // A slow table can be tapped.
    table->SetScroll(-40.0f, false);
    Touch(*table, 0, 150, 250);
    EXPECT_TRUE(table->IsTapPossible());
}

TEST_F(SelectorTest, AnotherWidgetsPressLeavesTheTableIdleButHeld) {
    MenuSelector* table = Table(5);
    // Any id other than the table's own will do, as the manager keeps a single pressed id. The
    // table must neither take it over on the press nor clear it on the release.
    menus->SetPressedId(12345);
    Touch(*table, 0, 150, 250);
    EXPECT_EQ(table->GetState(), 0);
    EXPECT_TRUE(table->IsHeld());
    Touch(*table, 1, 150, 240);
    // The finger moved 10 units, twice what a drag needs, yet the table does not scroll because
    // the press is not its own.
    EXPECT_EQ(table->GetScrollOffset(), 0.0f);
    EXPECT_FALSE(table->IsTapPossible());
    Touch(*table, 2, 150, 240);
    EXPECT_EQ(menus->GetPressedId(), 12345);
    EXPECT_EQ(table->GetSelected(), -1);
    menus->SetPressedId(-1);
}

TEST_F(SelectorTest, DrawsTheVisibleRowsInsideItsClip) {
    MenuSelector* table = Table(6);
    const SpriteTexture picture = Sheet()->GetTexture(0);
    zorvex::video::ITexture* sheetTexture = picture.get();
    table->SetSelected(1);
    table->SetScroll(-25.0f, true);
    // Drawn() hands over the calls recorded so far, so calling it before Draw() keeps earlier
    // drawing out of the result.
    Drawn();
    table->Draw();
    std::vector<DrawCall> calls = Drawn();
    std::vector<int> rowTops;
    // Rows are told from the other drawing by their width of 200. With the offset of -25, row 0
    // ends at 195 and row 5 starts at 275, so both lie outside the view and are not drawn at all.
    for (const DrawCall& call : calls)
        if (call.Texture == sheetTexture && call.Rect.getWidth() == 200) rowTops.push_back(call.Rect.UpperLeftCorner.Y);
    // Rows 1 (195) to 4 (255) reach into 200-260.
    EXPECT_EQ(rowTops, (std::vector<int>{195, 215, 235, 255}));
    for (const DrawCall& call : calls)
        if (call.Texture == sheetTexture && call.Rect.getWidth() == 200) {
            EXPECT_TRUE(call.HasClip);
            // Rows 1 and 4 stick out above and below, so the clip has to cut them at exactly 200
            // and 260. Its right edge at 500 lies well beyond the rows, which end at 300.
            EXPECT_EQ(call.Clip, zorvex::core::rect<zorvex::s32>(100, 200, 500, 260));
        }
    // Draw() has to put the clip back to the whole target, or whatever is drawn next would be cut
    // to the table.
    EXPECT_EQ(Sprite::GetClipRect(),
              zorvex::core::rect<std::int32_t>(0, 0, menus->GetRenderTargetWidth(), menus->GetRenderTargetHeight()));

    // A texture cell draws its picture into a row-sized box.
    table->SetCellTexture(2, 1, picture, true);
    table->SetScroll(0.0f, true);
    Drawn();
    table->Draw();
    // The 20 x 20 box less the inset of 4 (one pixel wider for the edge).
    int pictures = 0;
    for (const DrawCall& call : Drawn()) {
        if (call.Texture != sheetTexture || call.Rect.getWidth() != 17) continue;
        ++pictures;
        // Row 2 starts at 200 + 2 * 20 = 240 once the scroll is back at 0. The inset makes the box
        // smaller but does not move its top.
        EXPECT_EQ(call.Rect.UpperLeftCorner.Y, 240);
        EXPECT_EQ(call.Rect.getHeight(), 17);
    }
    EXPECT_EQ(pictures, 1);

    // No rows: headers only.
    MenuSelector* empty = Table(0);
    Drawn();
    empty->Draw();
    for (const DrawCall& call : Drawn()) EXPECT_NE(call.Rect.getWidth(), 200);

    // A background (the 16 x 16 square) stands at the layout's place while
    // the rows move with the visual's offset.
    auto* backed = new MenuSelector(page, -1, 9);
    // Unlike in Table(), the sixth argument is -1 and the ninth, the background, is a frame.
    backed->SetLayout(1, kRow, sheet::kTableFrame, 0, -1, -1, sheet::kTableRow, sheet::kTableSelectedRow, sheet::kIcon,
                      0, 0);
    backed->SetRowCount(1);
    backed->GetVisual()->SetOffset(30, 40);
    Drawn();
    backed->Draw();
    std::vector<zorvex::core::position2d<zorvex::s32>> squares;
    std::vector<zorvex::core::position2d<zorvex::s32>> rows;
    for (const DrawCall& call : Drawn()) {
        if (call.Texture != sheetTexture) continue;
        if (call.Rect.getWidth() == 16) squares.push_back(call.Rect.UpperLeftCorner);
        if (call.Rect.getWidth() == 200) rows.push_back(call.Rect.UpperLeftCorner);
    }
    EXPECT_EQ(squares, (std::vector<zorvex::core::position2d<zorvex::s32>>{{100, 200}}));
    EXPECT_EQ(rows, (std::vector<zorvex::core::position2d<zorvex::s32>>{{130, 240}}));
}

TEST_F(SelectorTest, DisabledTableTurnsItsVisualsBlack) {
    MenuSelector* table = Table(1);
    table->SetEnabled(false);
    EXPECT_FALSE(table->IsEnabled());
    // Black here has full alpha, so a disabled table is darkened, not faded out. Both the table's
    // own visual and the mark have to follow.
    EXPECT_EQ(table->GetVisual()->GetColor(), zorvex::video::SColor(255, 0, 0, 0));
    EXPECT_EQ(table->GetMarkVisual()->GetColor(), zorvex::video::SColor(255, 0, 0, 0));
    table->SetEnabled(true);
    EXPECT_EQ(table->GetMarkVisual()->GetColor(), zorvex::video::SColor(255, 255, 255, 255));
    EXPECT_TRUE(table->IsEnabled());
}

TEST_F(SelectorTest, AnAttachedSliderFollowsTheTableAndLeadsWhileDragged) {
    MenuSelector* table = Table(10); // 140 units of scroll
    auto* slider = new MenuSlider(page, -1, 6);
    slider->SetLayout(kRow, sheet::kSliderFrame, 0, 1, 2, sheet::kTrackAnim, sheet::kTrackAnim, sheet::kKnobAnim,
                      sheet::kKnobAnim, 0, 100, 0x40114, 2, -1, -1);
    table->SetSlider(slider);
    table->SetScroll(-70.0f, false);
    table->Update(16);
    // The slider runs from 0 to 100 over 140 units of scroll, so -70 is 50. The table's offset
    // must come through unchanged, without being rounded by way of the slider.
    EXPECT_NEAR(slider->GetValue(), 50.0f, 1.0f);
    EXPECT_FLOAT_EQ(table->GetScrollOffset(), -70.0f);
    EXPECT_FALSE(table->IsHeld());

    // A drag state other than 0 turns the direction round: the table takes its offset from the
    // slider, 100 giving -140, and counts as held meanwhile.
    slider->SetDragState(1);
    slider->SetValue(100.0f);
    table->Update(16);
    EXPECT_NEAR(table->GetScrollOffset(), -140.0f, 1.0f);
    EXPECT_TRUE(table->IsHeld());
    slider->SetDragState(0);

    // At an end of its range the slider leads as well.
    slider->SetValue(0.0f);
    table->SetScroll(-30.0f, false);
    table->Update(16);
    EXPECT_NEAR(table->GetScrollOffset(), -30.0f, 1.0f) << "the slider follows first";
    EXPECT_NEAR(slider->GetValue(), 30.0f * 100 / 140, 1.0f);
}
