// Text lookups, module painting, sheet loading and font texts, each against
// a reference doing the same work without the ui layer: a plain array of text
// pointers, the driver's own 2D rectangle calls, reading the sheet's bytes,
// painting a text's glyphs at positions known beforehand and measuring a
// text once. The
// game runs on the null driver with its saves in a temporary folder.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "application/Application.h"
#include "application/Game.h"
#include "profile/ProfileSeams.h"
#include "support/BarWriter.h"
#include "support/FontBaker.h"
#include "support/SpriteSheetWriter.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/TextManager.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

// Joins the folder and the file name with nothing in between, so the folder passed in has to end
// with a slash.
class BenchShell : public ShellSeam {
public:
    explicit BenchShell(std::string folder) : m_folder(std::move(folder)) {}
    std::string GetSaveFilePath(const char* name) const override { return m_folder + name; }

private:
    std::string m_folder;
};

// The application on the null driver, created once for the whole run.
class BenchGame {
public:
    BenchGame() {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/drivon-ui-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_folder = made ? std::string(made) + "/" : std::string("/tmp/");
        m_shell = std::make_unique<BenchShell>(m_folder);
        // The seam and the device hook go in before Create, so that they already hold while the
        // application and its device are being made.
        SetShellSeam(m_shell.get());
        Game::SetDeviceParameterHook([](zorvex::SDeviceCreationParameters& params) { params.DriverType = 0; });
        Application::Create(m_folder.c_str(), 0, 0, 960, 640);
    }
    ~BenchGame() {
        // The reverse of the constructor: the application goes while its shell still exists, and
        // the seam is cleared before m_shell is freed, since members are destroyed after this
        // body.
        Application::Destroy();
        Game::SetDeviceParameterHook(nullptr);
        SetShellSeam(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::string m_folder;
    std::unique_ptr<BenchShell> m_shell;
};

// Built by the first benchmark that asks for it, not at program start, and destroyed after main
// returns.
BenchGame& Bench() {
    static BenchGame game;
    return game;
}

// The file gets a pointer into the vector, so the vector must outlive it and must not be resized
// meanwhile. The caller owns the file and releases it with drop().
zorvex::io::IReadFile* MemoryFile(const std::vector<std::uint8_t>& bytes) {
    return new zorvex::io::CMemoryReadFile(const_cast<std::uint8_t*>(bytes.data()),
                                           static_cast<std::int32_t>(bytes.size()), "bench", false);
}

// Lookups in one timed iteration: a result of 1 ms means 1 ns per lookup.
constexpr int kLookups = 1000000;

void BM_GetString(benchmark::State& state) {
    TextManager texts;
    for (int s = 0; s < TextManager::kSectionCount; ++s) texts.SetSectionWanted(s);
    const std::vector<std::uint8_t> bytes = testsupport::BarWriter::Placeholders().bytes();
    zorvex::io::IReadFile* file = MemoryFile(bytes);
    texts.LoadSectionsFrom(file, false, 1);
    file->drop();
    // k % 517 stays within 0 to 516 and shares no bits with 0x40000, so the OR acts as an
    // addition: k = 518 asks for 0x40001 again.
    for (auto _ : state)
        for (int k = 0; k < kLookups; ++k) benchmark::DoNotOptimize(texts.GetString(0x40000 | (k % 517)));
}
BENCHMARK(BM_GetString)->Unit(benchmark::kMillisecond);

void BM_GetStringPlainArrayFloor(benchmark::State& state) {
    // Sized once and never grown: a reallocation would move the strings and could leave the
    // pointers taken below dangling.
    std::vector<std::string> storage(517);
    std::vector<const char*> texts;
    for (int k = 0; k < 517; ++k) {
        storage[k] = "[4." + std::to_string(k) + "]";
        texts.push_back(storage[k].c_str());
    }
    // Keeps the same k % 517 as the measured loop, so the division's cost is on both sides and
    // cancels out in the comparison.
    for (auto _ : state)
        for (int k = 0; k < kLookups; ++k) benchmark::DoNotOptimize(texts[static_cast<std::size_t>(k % 517)]);
}
BENCHMARK(BM_GetStringPlainArrayFloor)->Unit(benchmark::kMillisecond);

// Paints in one timed iteration: 10000 microseconds reported means 1 microsecond per paint.
constexpr int kPaints = 10000;

SpriteTexture BenchTexture() {
    // Called only for its effect: the application must exist before its video driver can be asked
    // for.
    Bench();
    return GetVideoDriver()->getTextureManager()->addTexture({64u, 64u}, "ui-bench", zorvex::video::EPF_R8G8B8A8,
                                                              true);
}

// Positions reach at most x 899 and y 599, so a 16 x 16 module ends by 915 and 615, inside the 960
// x 640 screen, and no paint is cut at an edge.
void BM_PaintModules(benchmark::State& state) {
    const SpriteTexture texture = BenchTexture();
    Sprite sprite;
    const std::vector<std::uint8_t> bytes = testsupport::SpriteSheetWriter::WholePicture(16, 16).bytes();
    zorvex::io::IReadFile* file = MemoryFile(bytes);
    sprite.Load(file, {texture});
    file->drop();
    for (auto _ : state)
        for (int k = 0; k < kPaints; ++k) sprite.PaintModule(0, k % 900, k % 600, 0, 255, -1);
}
BENCHMARK(BM_PaintModules)->Unit(benchmark::kMicrosecond);

void BM_PaintModulesDriverReference(benchmark::State& state) {
    const SpriteTexture texture = BenchTexture();
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    const zorvex::video::SColor colours[4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255},
                                              {255, 255, 255, 255}};
    const zorvex::core::rect<std::int32_t> clip(0, 0, 960, 640), source(0, 0, 16, 16);
    for (auto _ : state)
        for (int k = 0; k < kPaints; ++k) {
            const int x = k % 900, y = k % 600;
            // Set again for every rectangle, not once before the loop, so the reference also
            // carries the cost of the material call.
            driver->set2DMaterial(texture, false);
            driver->draw2DRectangle(zorvex::core::rect<std::int32_t>(x, y, x + 16, y + 16), source, colours, &clip);
        }
}
BENCHMARK(BM_PaintModulesDriverReference)->Unit(benchmark::kMicrosecond);

// 200 modules and 2000 frames of two modules each. The second index wraps: frame 199 pairs module
// 199 with module 0.
std::vector<std::uint8_t> LargeSheet() {
    testsupport::SpriteSheetWriter sheet;
    for (int m = 0; m < 200; ++m)
        sheet.addModule({static_cast<std::int16_t>(m), 0, 8, 8});
    for (int f = 0; f < 2000; ++f)
        sheet.addFrame({{static_cast<std::uint16_t>(f % 200), 1, 2}, {static_cast<std::uint16_t>((f + 1) % 200), -3, 4}});
    return sheet.bytes();
}

// The sprite is made and destroyed inside the loop, so its allocations and teardown are timed with
// the load. Frame 1999 is the last one in the sheet, and reading its width gives the load a used
// result.
void BM_LoadSheet(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = LargeSheet();
    for (auto _ : state) {
        Sprite sprite;
        zorvex::io::IReadFile* file = MemoryFile(bytes);
        sprite.Load(file, {});
        file->drop();
        benchmark::DoNotOptimize(sprite.GetFrameWidth(1999));
    }
}
BENCHMARK(BM_LoadSheet)->Unit(benchmark::kMicrosecond);

void BM_LoadSheetReadBytesReference(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = LargeSheet();
    for (auto _ : state) {
        // Allocated in every iteration, as a freshly loaded sprite has to find its own memory too;
        // the zero fill before the read is part of the time.
        std::vector<std::uint8_t> copy(bytes.size());
        zorvex::io::IReadFile* file = MemoryFile(bytes);
        file->read(copy.data(), static_cast<std::uint32_t>(copy.size()));
        file->drop();
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_LoadSheetReadBytesReference)->Unit(benchmark::kMicrosecond);

// A paragraph of 200 characters in the 16-pixel baked font, drawn on the
// null driver.
const char kParagraph[] =
    "The quick brown fox jumps over the lazy dog, then races along the coast road at dawn while "
    "gulls circle overhead; every corner shows a new bay, and the old engine hums a steady, happy song to all. Fin";
// 200 ASCII characters of one byte each, plus the terminator. An edit that changes the length
// stops the build.
static_assert(sizeof(kParagraph) == 201);

// Baked once, on the first call, and shared by all the font benchmarks, however often the library
// reruns them. The sheet's bytes are static because the file only points at them.
SpriteFont& BenchFont() {
    static SpriteFont* font = [] {
        const SpriteTexture texture = BenchTexture();
        static const testsupport::BakedFont baked = testsupport::BakeFont(testsupport::GlyphTable("latin"), 16);
        static const std::vector<std::uint8_t> bytes = baked.sheet.bytes();
        auto* made = new SpriteFont();
        zorvex::io::IReadFile* file = MemoryFile(bytes);
        made->Load(file, {texture});
        file->drop();
        return made;
    }();
    return *font;
}

void BM_DrawString(benchmark::State& state) {
    // Fetched before the loop, so that baking the font is never timed.
    SpriteFont& font = BenchFont();
    for (auto _ : state) benchmark::DoNotOptimize(font.DrawString(kParagraph, 10, 300, 0x11, 255, 0, 65536, nullptr));
}
BENCHMARK(BM_DrawString)->Unit(benchmark::kMicrosecond);

// The glyphs and pen positions worked out beforehand: only their painting.
void BM_DrawStringPaintFModuleFloor(benchmark::State& state) {
    SpriteFont& font = BenchFont();
    std::vector<std::array<int, 3>> glyphs;
    int x = 10;
    // No increment here: DecodeUtf8 moves pos past the character it read, and the loop ends at the
    // terminator.
    for (int pos = 0; kParagraph[pos];) {
        const int glyph = font.FindGlyph(SpriteFont::DecodeUtf8(kParagraph, pos));
        glyphs.push_back({glyph, x, 300});
        // The pen moves by the module's width plus the glyph's own x offset: from x 10, a width of
        // 9 and an offset of 1 put the next glyph at 20.
        x += font.GetModuleWidth(font.GetFModuleModule(glyph)) + font.GetFModuleX(glyph);
    }
    for (auto _ : state)
        for (const auto& [glyph, gx, gy] : glyphs) font.PaintFModule(0, glyph, gx, gy, 0, 0, 0, 255, 0);
}
BENCHMARK(BM_DrawStringPaintFModuleFloor)->Unit(benchmark::kMicrosecond);

// Five copies of the paragraph with a space after each make 1005 bytes; a sixth would pass the
// limit, so 19 x's fill it up to exactly 1024.
std::string KilobyteOfText() {
    std::string text;
    while (text.size() + sizeof(kParagraph) < 1024) text += std::string(kParagraph) + " ";
    while (text.size() < 1024) text += "x";
    return text;
}

void BM_WrapText(benchmark::State& state) {
    SpriteFont& font = BenchFont();
    const std::string text = KilobyteOfText();
    // Twice the size of the text, leaving room for the terminator. The source text is const, so
    // every iteration wraps the same input.
    std::vector<char> out(2048);
    for (auto _ : state) {
        font.WrapText(text.c_str(), out.data(), static_cast<int>(out.size()), 300, ' ');
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_WrapText)->Unit(benchmark::kMicrosecond);

// Wrapping depends on the widths of this same text, so a single measuring pass over it serves as
// the floor.
void BM_WrapTextMeasureOnceFloor(benchmark::State& state) {
    SpriteFont& font = BenchFont();
    const std::string text = KilobyteOfText();
    for (auto _ : state) {
        int width = 0, height = 0;
        benchmark::DoNotOptimize(font.MeasureString(text.c_str(), width, height, nullptr));
    }
}
BENCHMARK(BM_WrapTextMeasureOnceFloor)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
