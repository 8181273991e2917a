// drawAll of a window holding 40 buttons, 40 word-wrapped texts and 40
// check boxes into the recording driver. The reference replays the 2D
// calls that one such frame recorded, straight into the driver (the floor:
// what the widgets add is layout, skin and font work); the target is at
// most three times the reference.
#include <benchmark/benchmark.h>

#include <vector>

#include "CRecordingVideoDriver.h"
#include "zorvex/gui/CGUIEnvironment.h"
#include "zorvex/gui/IGUIWindow.h"
#include "zorvex/io/CFileSystem.h"

using namespace zorvex;

namespace {

using Driver = testsupport::CRecordingVideoDriver;

struct SWidgets
{
  SWidgets()
      : driver(new Driver(core::dimension2d<s32>(1024, 768)), false), fileSystem(new io::CFileSystem())
  {
    environment = new gui::CGUIEnvironment(fileSystem, driver.get(), nullptr);
    gui::IGUIWindow* window = environment->addWindow(core::rect<s32>(0, 0, 1024, 768), false, L"Widgets");
    for (s32 i = 0; i < 40; ++i)
    {
      const s32 x = 10 + (i % 4) * 250;
      const s32 y = 30 + (i / 4) * 72;
      environment->addButton(core::rect<s32>(x, y, x + 80, y + 20), window, i, L"Button");
      environment->addStaticText(L"A short text that wraps over lines", core::rect<s32>(x + 90, y, x + 240, y + 40),
                                 true, true, window);
      environment->addCheckBox(i % 2 == 0, core::rect<s32>(x, y + 24, x + 80, y + 44), window, -1, L"Check");
    }
    driver->clearCalls();
    environment->drawAll();
    recorded = driver->callsOf(Driver::ECall::Draw2DRectangle);
    driver->clearCalls();
  }
  ~SWidgets() { static_cast<gui::IGUIEnvironment*>(environment)->drop(); }

  boost::intrusive_ptr<Driver> driver;
  boost::intrusive_ptr<io::IFileSystem> fileSystem;
  gui::CGUIEnvironment* environment;
  std::vector<Driver::SCall> recorded;
};

SWidgets& widgets()
{
  static SWidgets s;
  return s;
}

void BM_WidgetsDrawAll(benchmark::State& state)
{
  SWidgets& s = widgets();
  for (auto _ : state)
  {
    s.environment->drawAll();
    s.driver->clearCalls();
  }
  state.counters["calls"] = double(s.recorded.size());
}
BENCHMARK(BM_WidgetsDrawAll);

void BM_WidgetsReplayReference(benchmark::State& state)
{
  SWidgets& s = widgets();
  for (auto _ : state)
  {
    for (const Driver::SCall& c : s.recorded)
    {
      const core::rect<s32> source(s32(c.Values[0]), s32(c.Values[1]), s32(c.Values[2]), s32(c.Values[3]));
      s.driver->draw2DRectangle(c.Rect, source, c.Colors, c.HasClip ? &c.Clip : nullptr);
    }
    s.driver->clearCalls();
  }
  state.counters["calls"] = double(s.recorded.size());
}
BENCHMARK(BM_WidgetsReplayReference);

} // namespace
