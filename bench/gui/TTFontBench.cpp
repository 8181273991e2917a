// TrueType text with DejaVu Sans at 16 pixels, against FreeType's own glyph
// loading and rendering of the same characters in the same run:
// - a cached 2,000-character text, measured and drawn into the recording
//   driver, at most a quarter of FreeType loading and rendering those
//   characters (the floor every uncached text pays);
// - building the cache for the 95 printable ASCII characters (rendering
//   and textures; the glyph records come with the font) at most four times
//   FreeType rendering them once.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "CRecordingVideoDriver.h"
#include "zorvex/gui/CGUIEnvironment.h"
#include "zorvex/gui/CGUITTFont.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/video/CTextureManager.h"

using namespace zorvex;

namespace {

constexpr u32 PixelSize = 16;

struct SSetup
{
  SSetup()
      : driver(new testsupport::CRecordingVideoDriver(core::dimension2d<s32>(1024, 768)), false),
        fileSystem(new io::CFileSystem())
  {
    driver->getTextureManager()->setFileSystem(fileSystem.get());
    environment = new gui::CGUIEnvironment(fileSystem, driver.get(), nullptr);
    font = static_cast<gui::CGUITTFont*>(environment->getTTFont(DRIVON_BENCH_TTF_FONT, PixelSize));
    const std::wstring alphabet = L"The quick brown fox jumps over the lazy dog, 0123456789! ";
    while (text.size() < 2000)
      text += alphabet;
    text.resize(2000);
    for (wchar_t c = 32; c < 127; ++c)
      printable += c;
  }
  ~SSetup() { static_cast<gui::IGUIEnvironment*>(environment)->drop(); }

  boost::intrusive_ptr<testsupport::CRecordingVideoDriver> driver;
  boost::intrusive_ptr<io::IFileSystem> fileSystem;
  gui::CGUIEnvironment* environment;
  gui::CGUITTFont* font;
  std::wstring text;
  std::wstring printable;
};

SSetup& setup()
{
  static SSetup s;
  return s;
}

// FreeType loading and rendering each character of the text at the size.
void renderWithFreeType(FT_Face face, const std::wstring& text)
{
  FT_Set_Pixel_Sizes(face, 0, PixelSize);
  for (wchar_t c : text)
  {
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, FT_ULong(c)), FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0)
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
  }
}

void freeTypeReference(benchmark::State& state, const std::wstring& text)
{
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, DRIVON_BENCH_TTF_FONT, 0, &face) != 0)
  {
    state.SkipWithError("no font");
    return;
  }
  for (auto _ : state)
    renderWithFreeType(face, text);
  state.SetItemsProcessed(state.iterations() * s64(text.size()));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

void BM_CachedText(benchmark::State& state)
{
  SSetup& s = setup();
  if (!s.font)
  {
    state.SkipWithError("no font");
    return;
  }
  const core::rect<s32> area(0, 0, 1024, 768);
  const video::SColor colour(255, 0, 0, 0);
  s.font->draw(s.text.c_str(), area, colour, false, false, &area);
  for (auto _ : state)
  {
    benchmark::DoNotOptimize(s.font->getDimension(s.text.c_str()));
    s.font->draw(s.text.c_str(), area, colour, false, false, &area);
    s.driver->clearCalls();
  }
  state.SetItemsProcessed(state.iterations() * s64(s.text.size()));
}
BENCHMARK(BM_CachedText);

void BM_FreeTypeText(benchmark::State& state) { freeTypeReference(state, setup().text); }
BENCHMARK(BM_FreeTypeText);

void BM_BuildPrintableCache(benchmark::State& state)
{
  SSetup& s = setup();
  if (!s.font)
  {
    state.SkipWithError("no font");
    return;
  }
  gui::CGUITTFace* face = s.font->getFace();
  for (auto _ : state)
  {
    // Fresh glyph records (made with the font, not while its cache fills),
    // then every printable character once.
    state.PauseTiming();
    s.font->setFace(face, PixelSize, 0, video::SColor(255, 0, 0, 0));
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.font->getDimension(s.printable.c_str()));
  }
  state.SetItemsProcessed(state.iterations() * s64(s.printable.size()));
}
BENCHMARK(BM_BuildPrintableCache);

void BM_FreeTypePrintable(benchmark::State& state) { freeTypeReference(state, setup().printable); }
BENCHMARK(BM_FreeTypePrintable);

} // namespace
