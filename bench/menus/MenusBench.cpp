// A flat-mode menu page of 40 stub widgets updated and drawn through the
// menu manager (its command queue, event clearing, transition and fade
// steps, the page's 2D bracket), against the floor: the same widgets'
// Update and Draw called directly. And 50 buttons drawn (their underlay,
// shadow, text and corner decorations, the font's settings saved and put
// back), against the floor: the same underlays, shadows and texts drawn
// through the font directly. A 200-row scrolling list and a 100-row table
// updated and drawn, each against its floor: the rows it shows painted
// directly (their frames and texts). The game runs on the null driver.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../BenchGameApp.h"
#include "application/Game.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuManager.h"
#include "menus/MenuSelector.h"
#include "support/SpriteSheetWriter.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

constexpr int kWidgets = 40;
constexpr int kButtons = 50;
constexpr int kRow = 6;
constexpr int kListRows = 200;
constexpr int kTableRows = 100;
constexpr int kTableColumns = 3;
// Frames of the sheet past the button frames.
constexpr int kListRowFrame = 90;
constexpr int kTableFrame = 91;
constexpr int kTableRowFrame = 92;
constexpr int kMenuFont = 2;

// A widget whose update and draw do a little arithmetic the compiler keeps.
class StubWidget : public MenuItem {
public:
    explicit StubWidget(MenuItem* parent) : MenuItem(parent, -1, 12) {}
    void Update(int dtMs) override { m_sum += static_cast<unsigned>(dtMs) * 2654435761u; }
    void Draw() override { benchmark::DoNotOptimize(m_sum ^= m_sum >> 7); }

private:
    unsigned m_sum = 0;
};

// The in-game menu sheet: 90 frames of 16 x 16 (the underlays are 72 to
// 85), frame 1 laying out a button box per row of the page (element 0 at
// (20, 0), element 48 at (20, 576), both 120 x 12: the list's anchors),
// animation 0 showing frame 0; frame 90 a list row 200 x 40, frame 91 a
// table (100, 40) 600 x 560, frame 92 a table row 600 x 18.
testsupport::SpriteSheetWriter ButtonSheet() {
    testsupport::SpriteSheetWriter sheet;
    sheet.addModule({0, 0, 16, 16});
    sheet.addModule({0, 0, 120, 12});
    for (int f = 0; f < 90; ++f) {
        if (f == 1) {
            std::vector<testsupport::SpriteSheetWriter::FrameModule> boxes;
            for (int i = 0; i < kButtons; ++i)
                boxes.push_back({1, static_cast<std::int16_t>(20 + 200 * (i % 4)), static_cast<std::int16_t>(12 * i), 0});
            sheet.addFrame(boxes);
        } else {
            sheet.addFrame({{0, 0, 0, 0}});
        }
    }
    const auto listRow = static_cast<std::uint16_t>(sheet.addModule({0, 0, 200, 40}));
    const auto table = static_cast<std::uint16_t>(sheet.addModule({0, 0, 600, 560}));
    const auto tableRow = static_cast<std::uint16_t>(sheet.addModule({0, 0, 600, 18}));
    sheet.addFrame({{listRow, 0, 0, 0}});
    sheet.addFrame({{table, 100, 40, 0}});
    sheet.addFrame({{tableRow, 0, 0, 0}});
    sheet.addAnimation({{0, 1, 0, 0, 0}});
    return sheet;
}

// The game once for the whole run, with a flat-mode page of stub widgets
// and a page of buttons.
class MenuBenchGame {
public:
    MenuBenchGame() {
        testsupport::WriteFontSheets(app.folder() + "res/");
        app.Create();
        menus = Game::GetInstance()->CreateMenuManager();
        menus->SetInGame(true);
        auto* page = new MenuPage(1, true, MenuItem::kKindPage);
        page->SetLayout("slot0", -1, 6, 2, 0, -1, -1, -1, -1, -1);
        for (int i = 0; i < kWidgets; ++i) widgets.push_back(new StubWidget(page));
        menus->ShowPage(1);

        std::string sprite, texture;
        menus->GetSpriteSetName(sprite, kRow);
        menus->GetSpriteSetTextureName(texture, kRow);
        const std::string base = sprite.substr(8, sprite.size() - 8 - 8);
        testsupport::WriteSpriteSheet(app.folder() + "res/", base, ButtonSheet(), 128, 32, texture.substr(8 + base.size()));
        Game::GetInstance()->GetSpriteManager()->LoadSprite(sprite.c_str(), texture.c_str(), false);
        sheet = menus->GetSpriteForSet(kRow);
        auto* buttonPage = new MenuPage(2, true, MenuItem::kKindPage);
        for (int i = 0; i < kButtons; ++i) {
            auto* button = new MenuButton(buttonPage, -1, MenuItem::kKindButton);
            button->SetButtonLayout(-1, kRow, 1, i, 0, 0, 0, 1, 1, 2, 0, 347);
            button->SetString(i % 2 ? "Options" : "Resume race");
            button->SetUnderlay(sheet, 72, 5, 7);
            button->SetPressedUnderlay(sheet, 79, 6, 8);
            button->Update(0);
            buttons.push_back(button);
        }

        auto* listPage = new MenuPage(3, true, MenuItem::kKindPage);
        list = new MenuList(listPage, -1, 13);
        list->SetLayout(true, false, kRow, 1, 0, 48, -1, -1, -1, -1, -1);
        list->SetFadeLength(40);
        for (int i = 0; i < kListRows; ++i) {
            auto* row = new MenuListRow();
            row->Init(list->GetVisual(), kListRowFrame, kListRowFrame, kListRowFrame, kListRowFrame);
            row->AddText(i % 2 ? "Circuit" : "Desert run", 0, kMenuFont, 1, 0, 1.0f, -1);
            list->AddEntry(row);
        }
        list->ScrollToEntry(100, true, true);

        auto* tablePage = new MenuPage(4, true, MenuItem::kKindPage);
        table = new MenuSelector(tablePage, -1, 9);
        table->SetLayout(kTableColumns, kRow, kTableFrame, 0, -1, 0, kTableRowFrame, kTableRowFrame, -1, kMenuFont,
                         kMenuFont);
        table->SetRowCount(kTableRows);
        for (int r = 0; r < kTableRows; ++r)
            for (int c = 0; c < kTableColumns; ++c) table->SetCellText(r, c, c == 0 ? "Player" : "12:34.5");
        table->SetScroll(-600.0f, false);
    }
    BenchGameApp app;
    MenuManager* menus = nullptr;
    Sprite* sheet = nullptr;
    std::vector<MenuItem*> widgets;
    std::vector<MenuButton*> buttons;
    MenuList* list = nullptr;
    MenuSelector* table = nullptr;
};

MenuBenchGame& Bench() {
    static MenuBenchGame game;
    return game;
}

void BM_MenuPageUpdateAndRender(benchmark::State& state) {
    MenuManager* menus = Bench().menus;
    for (auto _ : state) {
        menus->Update(16, true);
        menus->Render();
    }
}
BENCHMARK(BM_MenuPageUpdateAndRender);

// Reference: the floor, the widgets' own update and draw.
void BM_WidgetsUpdateAndDrawDirectly(benchmark::State& state) {
    const std::vector<MenuItem*>& widgets = Bench().widgets;
    for (auto _ : state) {
        for (MenuItem* widget : widgets) widget->Update(16);
        for (MenuItem* widget : widgets) widget->Draw();
    }
}
BENCHMARK(BM_WidgetsUpdateAndDrawDirectly);

// The 2D bracket of the null driver around a draw loop.
template <class Draw>
void In2D(Draw&& draw) {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    driver->beginScene2D();
    draw();
    driver->endScene2D();
}

void BM_ButtonsDraw(benchmark::State& state) {
    const std::vector<MenuButton*>& buttons = Bench().buttons;
    if (!buttons.front()->GetFont()) state.SkipWithError("no menu font");
    for (auto _ : state)
        In2D([&] {
            for (MenuButton* button : buttons) button->Draw();
        });
}
BENCHMARK(BM_ButtonsDraw);

// Reference: the floor, each button's underlay, shadow and text drawn
// through the font.
void BM_ButtonTextsThroughTheFont(benchmark::State& state) {
    MenuBenchGame& game = Bench();
    SpriteFont* font = game.buttons.front()->GetFont();
    if (!font) state.SkipWithError("no menu font");
    for (auto _ : state)
        In2D([&] {
            for (MenuButton* button : game.buttons) {
                font->SetUnderlay(game.sheet, 72, 5, 7);
                font->SetUnderlayEnabled(true);
                font->SetShadowEnabled(true);
                font->DrawString(button->GetDisplayText(), button->GetAnchorX(), button->GetAnchorY(),
                                 button->GetAlignFlags(), 255, 0, 0x10000, nullptr);
            }
        });
    font->SetUnderlay(nullptr, -1, -1, -1);
    font->SetShadowEnabled(false);
}
BENCHMARK(BM_ButtonTextsThroughTheFont);

void BM_ListUpdateAndDraw(benchmark::State& state) {
    MenuList* list = Bench().list;
    if (!Bench().menus->GetFont(kMenuFont)) state.SkipWithError("no menu font");
    for (auto _ : state)
        In2D([&] {
            list->Update(16);
            list->Draw();
        });
}
BENCHMARK(BM_ListUpdateAndDraw);

// Reference: the floor, the rows on screen painted directly (frame and
// text at the places the list gave them).
void BM_ListRowsPaintedDirectly(benchmark::State& state) {
    MenuBenchGame& game = Bench();
    SpriteFont* font = game.menus->GetFont(kMenuFont);
    if (!font) state.SkipWithError("no menu font");
    std::vector<MenuListRow*> shown;
    const int height = game.menus->GetRenderTargetHeight();
    for (int i = 0; i < game.list->GetEntryCount(); ++i) {
        auto* row = static_cast<MenuListRow*>(game.list->GetEntry(i));
        if (row->GetY() + static_cast<float>(row->GetHeight()) > 0.0f && row->GetY() < static_cast<float>(height))
            shown.push_back(row);
    }
    for (auto _ : state)
        In2D([&] {
            for (MenuListRow* row : shown) {
                const int x = static_cast<int>(row->GetX());
                const int y = static_cast<int>(row->GetY());
                game.sheet->PaintFrame(kListRowFrame, x, y, 0, 0, 0, row->GetAlpha());
                const MenuListText& line = row->GetTexts().front();
                font->DrawStringEllipsis(line.text.c_str(), x + line.x, y + line.y, line.flags, line.maxWidth,
                                         row->GetAlpha(), 0, 0x10000, nullptr);
            }
        });
    state.counters["rows"] = static_cast<double>(shown.size());
}
BENCHMARK(BM_ListRowsPaintedDirectly);

void BM_TableUpdateAndDraw(benchmark::State& state) {
    MenuSelector* table = Bench().table;
    if (!Bench().menus->GetFont(kMenuFont)) state.SkipWithError("no menu font");
    for (auto _ : state)
        In2D([&] {
            table->Update(16);
            table->Draw();
        });
}
BENCHMARK(BM_TableUpdateAndDraw);

// Reference: the floor, the rows in view painted directly (row frame and
// the cells' texts).
void BM_TableRowsPaintedDirectly(benchmark::State& state) {
    MenuBenchGame& game = Bench();
    SpriteFont* font = game.menus->GetFont(kMenuFont);
    if (!font) state.SkipWithError("no menu font");
    const int rowHeight = game.table->GetRowHeight();
    const int top = 40;
    const int first = static_cast<int>(-game.table->GetScrollOffset()) / rowHeight;
    const int count = 560 / rowHeight + 1;
    std::vector<std::string> texts;
    for (int r = 0; r < kTableRows; ++r)
        for (int c = 0; c < kTableColumns; ++c) texts.push_back(game.table->GetCellText(r, c));
    for (auto _ : state)
        In2D([&] {
            for (int r = first; r < first + count && r < kTableRows; ++r) {
                const int y = top + r * rowHeight + static_cast<int>(game.table->GetScrollOffset());
                game.sheet->PaintFrame(kTableRowFrame, 100, y, 0, 0, 0, 255);
                for (int c = 0; c < kTableColumns; ++c)
                    font->DrawStringEllipsis(texts[static_cast<std::size_t>(r * kTableColumns + c)].c_str(),
                                             200 + 200 * c, y + rowHeight / 2, 0x11, 80, 255, 0, 0x10000, nullptr);
            }
        });
    state.counters["rows"] = count;
}
BENCHMARK(BM_TableRowsPaintedDirectly);

} // namespace

BENCHMARK_MAIN();
