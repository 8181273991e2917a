// A flat-mode menu page of 40 stub widgets updated and drawn through the
// menu manager (its command queue, event clearing, transition and fade
// steps, the page's 2D bracket), against the floor: the same widgets'
// Update and Draw called directly. And 50 buttons drawn (their underlay,
// shadow, text and corner decorations, the font's settings saved and put
// back), against the floor: the same underlays, shadows and texts drawn
// through the font directly. The game runs on the null driver.
#include <benchmark/benchmark.h>

#include <vector>

#include "../BenchGameApp.h"
#include "application/Game.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "support/SpriteSheetWriter.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

constexpr int kWidgets = 40;
constexpr int kButtons = 50;
constexpr int kRow = 6;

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
// 85), frame 1 laying out a button box per row of the page, animation 0
// showing frame 0.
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
    }
    BenchGameApp app;
    MenuManager* menus = nullptr;
    Sprite* sheet = nullptr;
    std::vector<MenuItem*> widgets;
    std::vector<MenuButton*> buttons;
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

} // namespace

BENCHMARK_MAIN();
