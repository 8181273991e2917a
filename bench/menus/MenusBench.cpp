// A flat-mode menu page of 40 stub widgets updated and drawn through the
// menu manager (its command queue, event clearing, transition and fade
// steps, the page's 2D bracket), against the floor: the same widgets'
// Update and Draw called directly. The game runs on the null driver.
#include <benchmark/benchmark.h>

#include <vector>

#include "../BenchGameApp.h"
#include "application/Game.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"

namespace {

constexpr int kWidgets = 40;

// A widget whose update and draw do a little arithmetic the compiler keeps.
class StubWidget : public MenuItem {
public:
    explicit StubWidget(MenuItem* parent) : MenuItem(parent, -1, 12) {}
    void Update(int dtMs) override { m_sum += static_cast<unsigned>(dtMs) * 2654435761u; }
    void Draw() override { benchmark::DoNotOptimize(m_sum ^= m_sum >> 7); }

private:
    unsigned m_sum = 0;
};

// The game once for the whole run, with a flat-mode page of stub widgets.
class MenuBenchGame {
public:
    MenuBenchGame() {
        app.Create();
        menus = Game::GetInstance()->CreateMenuManager();
        menus->SetInGame(true);
        auto* page = new MenuPage(1, true, MenuItem::kKindPage);
        page->SetLayout("slot0", -1, 6, 2, 0, -1, -1, -1, -1, -1);
        for (int i = 0; i < kWidgets; ++i) widgets.push_back(new StubWidget(page));
        menus->ShowPage(1);
    }
    BenchGameApp app;
    MenuManager* menus = nullptr;
    std::vector<MenuItem*> widgets;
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

} // namespace

BENCHMARK_MAIN();
