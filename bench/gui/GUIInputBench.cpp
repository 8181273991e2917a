// Input widgets on the recording driver with the built-in font.
// drawAll of a list box of 10,000 items against the same box with 20 items
// and the same visible rows (both with their scroll bar): rows outside the
// box cost nothing, so the large list is at most 1.5 times the small one.
// Breaking a 50,000-character word-wrapped edit box text against measuring
// each of its words once with getDimension (the floor of any line
// breaking); the target is at most three times the reference.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "CRecordingVideoDriver.h"
#include "zorvex/gui/CGUIEnvironment.h"
#include "zorvex/gui/IGUIEditBox.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUIListBox.h"
#include "zorvex/io/CFileSystem.h"

using namespace zorvex;

namespace {

using Driver = testsupport::CRecordingVideoDriver;

struct SEnvironment
{
  SEnvironment() : driver(new Driver(core::dimension2d<s32>(1024, 768)), false), fileSystem(new io::CFileSystem())
  {
    environment = new gui::CGUIEnvironment(fileSystem, driver.get(), nullptr);
  }
  ~SEnvironment() { static_cast<gui::IGUIEnvironment*>(environment)->drop(); }

  boost::intrusive_ptr<Driver> driver;
  boost::intrusive_ptr<io::IFileSystem> fileSystem;
  gui::CGUIEnvironment* environment;
};

void BM_ListBoxDrawAll(benchmark::State& state)
{
  SEnvironment s;
  gui::IGUIListBox* list = s.environment->addListBox(core::rect<s32>(10, 10, 300, 200), nullptr, -1, true);
  for (s64 i = 0; i < state.range(0); ++i)
    list->addItem((L"Item number " + std::to_wstring(i)).c_str());
  list->setSelected(3);
  for (auto _ : state)
  {
    s.environment->drawAll();
    s.driver->clearCalls();
  }
}
BENCHMARK(BM_ListBoxDrawAll)->Arg(20)->Arg(10000);

const std::wstring& wrappedText()
{
  static const std::wstring text = [] {
    const std::wstring words = L"the quick brown fox jumps over the lazy dog while seven wizards box ";
    std::wstring t;
    while (t.size() < 50000)
      t += words;
    t.resize(50000);
    return t;
  }();
  return text;
}

void BM_EditBoxWrapBreak(benchmark::State& state)
{
  SEnvironment s;
  gui::IGUIEditBox* box = s.environment->addEditBox(L"", core::rect<s32>(0, 0, 400, 300));
  box->setWordWrap(true);
  for (auto _ : state)
    box->setText(wrappedText().c_str());
  state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_EditBoxWrapBreak);

// Each word measured once, as a line breaking at least must.
void BM_MeasureWordsReference(benchmark::State& state)
{
  SEnvironment s;
  gui::IGUIFont* font = s.environment->getBuiltInFont();
  std::vector<std::wstring> words;
  std::wstring word;
  for (wchar_t c : wrappedText())
  {
    if (c == L' ')
    {
      words.push_back(word);
      word.clear();
    }
    else
      word += c;
  }
  words.push_back(word);
  for (auto _ : state)
  {
    s32 width = 0;
    for (const std::wstring& w : words)
      width += font->getDimension(w.c_str()).Width;
    benchmark::DoNotOptimize(width);
  }
  state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_MeasureWordsReference);

} // namespace
