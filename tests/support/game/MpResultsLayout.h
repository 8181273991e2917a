#pragma once
// What the multiplayer results page (in-game page 10) draws, as boxes in
// layout units and on screen: the position line shown while the results
// wait, the continue button's face, the results list's area (where it clips
// its rows), its column titles and each row's texts, each where its widget
// says it draws it. A test reads these to
// see that the page lies inside the screen at a window's size.
#include <algorithm>
#include <string>
#include <vector>

#include "menus/MenuButton.h"
#include "menus/MenuManager.h"
#include "menus/MenuSelector.h"
#include "menus/MenuText.h"
#include "menus/MenuVisual.h"
#include "menus/MenuWidgetSupport.h"
#include "menuscreens/InGameMenuScreens.h"
#include "support/game/MenuFrame.h"
#include "ui/SpriteFont.h"
#include "ui/UiHost.h"

namespace gametest {

struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Inside(const Box& outer) const { return x0 >= outer.x0 && y0 >= outer.y0 && x1 <= outer.x1 && y1 <= outer.y1; }
    bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    Box Around(const Box& o) const {
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    std::string Text() const {
        return "(" + std::to_string(static_cast<int>(x0)) + ", " + std::to_string(static_cast<int>(y0)) + ")-(" +
               std::to_string(static_cast<int>(x1)) + ", " + std::to_string(static_cast<int>(y1)) + ")";
    }
};

// The box a text takes drawn in `font` at (x, y) with the font's alignment
// flags (layout units).
inline Box AlignedTextBox(const SpriteFont& font, const char* text, int x, int y, int flags) {
    int w = 0, h = 0;
    font.MeasureString(text ? text : "", w, h, nullptr);
    h = std::max(h, font.GetLineHeight());
    float left = static_cast<float>(x), top = static_cast<float>(y);
    if (flags & SpriteFont::kAlignCentreX) left -= static_cast<float>(w) / 2.0f;
    else if (flags & SpriteFont::kAlignRight) left -= static_cast<float>(w);
    if (flags & SpriteFont::kAlignCentreY) top -= static_cast<float>(h) / 2.0f;
    else if (flags & SpriteFont::kAlignBottom) top -= static_cast<float>(h);
    return {left, top, left + static_cast<float>(w), top + static_cast<float>(h)};
}

// A layout box of an item's page where it shows on screen (game pixels);
// false when a corner does not show.
inline bool BoxOnScreen(const MenuManager& menus, const MenuItem& item, const Box& box, Box& out) {
    bool first = true;
    for (float lx : {box.x0, box.x1})
        for (float ly : {box.y0, box.y1}) {
            int x = 0, y = 0;
            if (!MenuPointOnScreen(menus, item, lx, ly, x, y)) return false;
            const Box p{static_cast<float>(x), static_cast<float>(y), static_cast<float>(x), static_cast<float>(y)};
            out = first ? p : out.Around(p);
            first = false;
        }
    return true;
}

struct DrawnPart {
    std::string what;  // "position", "continue", "list", "titles", "row<n>"
    const MenuItem* item = nullptr;
    Box layout;
};

// What the page draws now of its shown widgets.
inline std::vector<DrawnPart> MpResultsDrawn(const InGameMenuScreens& pages) {
    std::vector<DrawnPart> out;
    if (const MenuText* line = pages.m_mpResultsTitle; line && line->IsVisible())
        if (const SpriteFont* font = line->GetFont())
            out.push_back({"position", line,
                           AlignedTextBox(*font, line->GetDisplayText(), line->GetAnchorX(), line->GetAnchorY(),
                                          line->GetAlignFlags())});
    if (const MenuButton* button = pages.m_mpResultsContinue; button && button->IsVisible()) {
        const auto& r = button->GetTouchRect().getWidth() > 0 ? button->GetTouchRect() : button->GetTextRect();
        out.push_back({"continue", button,
                       {static_cast<float>(r.UpperLeftCorner.X), static_cast<float>(r.UpperLeftCorner.Y),
                        static_cast<float>(r.LowerRightCorner.X), static_cast<float>(r.LowerRightCorner.Y)}});
    }
    const MenuSelector* table = pages.m_mpResultsTable;
    if (!table || !table->IsVisible() || !table->GetVisual()) return out;
    const auto r = table->GetVisual()->GetRect();
    const float x0 = r.UpperLeftCorner.X, y0 = r.UpperLeftCorner.Y;
    const float u = uihost::UiScale();
    float width = 0;
    for (int c = 0; c < table->GetColumnCount(); ++c) width += static_cast<float>(table->GetColumn(c)->width) * u;
    const float rh = static_cast<float>(table->GetRowHeight());
    out.push_back({"list", table, {x0, y0, static_cast<float>(r.LowerRightCorner.X), static_cast<float>(r.LowerRightCorner.Y)}});
    // The column titles where the list draws them: each in the header font
    // at its column's title anchor.
    if (const SpriteFont* font = menuwidgets::MenuFont(table->GetHeaderFont()); font && table->GetColumnCount() > 0) {
        Box titles;
        for (int c = 0; c < table->GetColumnCount(); ++c) {
            int x = 0, y = 0;
            table->HeaderAnchor(c, x, y);
            const MenuSelector::Column& column = *table->GetColumn(c);
            const Box title = AlignedTextBox(*font, menuwidgets::Text(column.headerTextId), x, y,
                                             MenuSelector::ColumnFlags(column));
            titles = c == 0 ? title : titles.Around(title);
        }
        out.push_back({"titles", table, titles});
    }
    for (int row = 0; row < table->GetRowCount(); ++row) {
        const float top = y0 + table->GetScrollOffset() + static_cast<float>(row) * rh;
        Box box{x0, top, x0 + width, top + rh};
        float start = 0;
        for (int c = 0; c < table->GetColumnCount(); ++c) {
            const MenuSelector::Column& column = *table->GetColumn(c);
            const MenuSelector::Cell cell = table->GetCell(row, c);
            if (const SpriteFont* font = menuwidgets::MenuFont(cell.fontIndex); font && !cell.text.empty())
                box = box.Around(AlignedTextBox(*font, cell.text.c_str(),
                                                static_cast<int>(x0 + start) + table->TextX(column, cell.iconWidth),
                                                static_cast<int>(top + rh / 2), MenuSelector::ColumnFlags(column)));
            start += static_cast<float>(column.width) * u;
        }
        out.push_back({"row" + std::to_string(row), table, box});
    }
    return out;
}

} // namespace gametest
