// A 2,000-character text drawn with the built-in font into the recording
// driver. The reference issues the same draw2DImage calls directly (the
// floor: what the font adds is the character lookup and the sprite bank's
// frame choice); the target is at most twice the reference.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "CRecordingVideoDriver.h"
#include "zorvex/gui/CGUIEnvironment.h"
#include "zorvex/gui/CGUIFont.h"
#include "zorvex/gui/IGUISpriteBank.h"
#include "zorvex/io/CFileSystem.h"

using namespace zorvex;

namespace {

struct SSetup
{
  SSetup()
      : driver(new testsupport::CRecordingVideoDriver(core::dimension2d<s32>(1024, 768)), false),
        fileSystem(new io::CFileSystem())
  {
    environment = new gui::CGUIEnvironment(fileSystem, driver.get(), nullptr);
    font = static_cast<gui::CGUIFont*>(environment->getBuiltInFont());
    const std::wstring alphabet = L"The quick brown fox jumps over the lazy dog, 0123456789! ";
    while (text.size() < 2000)
      text += alphabet;
    text.resize(2000);
  }
  ~SSetup() { static_cast<gui::IGUIEnvironment*>(environment)->drop(); }

  boost::intrusive_ptr<testsupport::CRecordingVideoDriver> driver;
  boost::intrusive_ptr<io::IFileSystem> fileSystem;
  gui::CGUIEnvironment* environment;
  gui::CGUIFont* font;
  std::wstring text;
};

SSetup& setup()
{
  static SSetup s;
  return s;
}

void BM_BuiltInFontText(benchmark::State& state)
{
  SSetup& s = setup();
  const core::rect<s32> area(0, 0, 1024, 768);
  const video::SColor colour(255, 0, 0, 0);
  for (auto _ : state)
  {
    s.font->draw(s.text.c_str(), area, colour, false, false, &area);
    s.driver->clearCalls();
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_BuiltInFontText);

// The same sprites at the same positions, drawn straight through the driver.
void BM_DirectImages(benchmark::State& state)
{
  SSetup& s = setup();
  gui::IGUISpriteBank* bank = s.font->getSpriteBank();
  const boost::intrusive_ptr<video::ITexture> texture = bank->getTexture(0);
  struct SDraw
  {
    core::position2d<s32> at;
    core::rect<s32> source;
  };
  std::vector<SDraw> draws;
  s32 x = 0;
  for (wchar_t c : s.text)
  {
    const u32 sprite = s.font->getSpriteIndex(&c);
    const core::rect<s32>& source = bank->getRectangles()[bank->getSprites()[sprite].frames[0].rectangleIndex];
    draws.push_back({core::position2d<s32>(x, 0), source});
    x += source.getWidth();
  }
  const core::rect<s32> area(0, 0, 1024, 768);
  const video::SColor colour(255, 0, 0, 0);
  for (auto _ : state)
  {
    for (const SDraw& d : draws)
      s.driver->draw2DImage(texture, d.at, d.source, &area, colour, true);
    s.driver->clearCalls();
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_DirectImages);

} // namespace
