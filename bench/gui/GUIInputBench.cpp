// Input widgets on the recording driver with the built-in font.
// drawAll of a list box of 10,000 items against the same box with 20 items
// and the same visible rows (both with their scroll bar): rows outside the
// box cost nothing, so the large list is at most 1.5 times the small one.
// Breaking a 50,000-character word-wrapped edit box text against measuring
// each of its words once with getDimension (the floor of any line
// breaking); the target is at most three times the reference.
// The table: drawAll of 10,000 rows against 20 rows (at most 1.5 times, the
// rows outside the table cost nothing), and orderRows of 2,000 rows of
// random 8-letter texts against std::stable_sort of the same texts with the
// same comparison (at most twice the reference).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>

#include <string>
#include <vector>

#include "CRecordingVideoDriver.h"
#include "zorvex/gui/CGUIEnvironment.h"
#include "zorvex/gui/IGUIEditBox.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUIListBox.h"
#include "zorvex/gui/IGUITable.h"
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

void BM_TableDrawAll(benchmark::State& state)
{
  SEnvironment s;
  gui::IGUITable* table = s.environment->addTable(core::rect<s32>(10, 10, 300, 200), nullptr, -1, true);
  table->addColumn(L"Number");
  table->addColumn(L"Name");
  for (s64 i = 0; i < state.range(0); ++i)
  {
    table->addRow(u32(i));
    table->setCellText(u32(i), 0, std::to_wstring(i).c_str());
    table->setCellText(u32(i), 1, (L"Row number " + std::to_wstring(i)).c_str());
  }
  for (auto _ : state)
  {
    s.environment->drawAll();
    s.driver->clearCalls();
  }
}
BENCHMARK(BM_TableDrawAll)->Arg(20)->Arg(10000);

// Two columns of random 8-letter texts; sorting by each in turn keeps every
// sort's input unordered for its key.
std::vector<std::wstring> randomWords(u32 seed)
{
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> letter(0, 25);
  std::vector<std::wstring> words(2000);
  for (std::wstring& w : words)
    for (int i = 0; i < 8; ++i)
      w += wchar_t(L'a' + letter(random));
  return words;
}

void BM_TableOrderRows(benchmark::State& state)
{
  SEnvironment s;
  gui::IGUITable* table = s.environment->addTable(core::rect<s32>(10, 10, 300, 200), nullptr, -1, true);
  table->addColumn(L"A");
  table->addColumn(L"B");
  const std::vector<std::wstring> a = randomWords(1), b = randomWords(2);
  for (u32 i = 0; i < 2000; ++i)
  {
    table->addRow(i);
    table->setCellText(i, 0, a[i].c_str());
    table->setCellText(i, 1, b[i].c_str());
  }
  s32 column = 0;
  for (auto _ : state)
  {
    table->orderRows(column, gui::EGOM_ASCENDING);
    column = 1 - column;
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_TableOrderRows);

// The floor: a stable sort of indices by the same texts with the same
// comparison, from the same unordered start each time.
void BM_StableSortReference(benchmark::State& state)
{
  const std::vector<std::wstring> texts = randomWords(1);
  std::vector<u32> start(texts.size());
  std::iota(start.begin(), start.end(), 0u);
  std::vector<u32> order;
  for (auto _ : state)
  {
    order = start;
    std::stable_sort(order.begin(), order.end(), [&](u32 x, u32 y) {
      return std::lexicographical_compare(texts[x].begin(), texts[x].end(), texts[y].begin(), texts[y].end());
    });
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_StableSortReference);

} // namespace
