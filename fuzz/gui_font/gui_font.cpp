// Loads arbitrary bytes as a GUI font. The first byte chooses: with bit 1
// set, a TrueType font through getTTFont of a memory file, its pixel size in
// the second byte and the font's bytes after it; otherwise bit 0 chooses an
// XML font file or a font image for getFont, the rest being the file. A
// loaded font is then measured and drawn on a null driver; a TrueType font
// also draws the input's last bytes as UTF-8 text and drops its glyphs.
//
// The files live in a folder of their own next to one valid texture image
// ("tex.bmp") that XML fonts may name; relative texture names resolve in
// that folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "zorvex/gui/CGUIEnvironment.h"
#include "zorvex/gui/CGUITTFont.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/video/CNullDriver.h"
#include "zorvex/video/CTextureManager.h"

namespace {

struct Setup {
    boost::intrusive_ptr<zorvex::io::IFileSystem> fileSystem{new zorvex::io::CFileSystem()};
    boost::intrusive_ptr<zorvex::video::CNullDriver> driver{
        new zorvex::video::CNullDriver(nullptr, zorvex::core::dimension2d<zorvex::s32>(320, 240)), false};
    std::string folder;

    Setup() {
        char pattern[] = "/tmp/gui_font_XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "/tmp";
        driver->getTextureManager()->setFileSystem(fileSystem.get());
        // A 2 x 2, 24-bit bitmap: header, then two padded rows.
        std::vector<std::uint8_t> texture = {'B', 'M'};
        auto put32 = [&texture](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                texture.push_back(std::uint8_t(v >> (8 * i)));
        };
        put32(54 + 16);
        put32(0);
        put32(54);
        put32(40);
        put32(2);
        put32(2);
        put32(1 | (24u << 16));
        for (std::uint32_t v : {0u, 16u, 0u, 0u, 0u, 0u})
            put32(v);
        texture.resize(texture.size() + 16, 0x80);
        write("tex.bmp", texture.data(), texture.size());
    }
    // The folder goes with the process.
    ~Setup() {
        for (const char* name : {"tex.bmp", "font.xml", "font.img"})
            std::remove((folder + "/" + name).c_str());
        rmdir(folder.c_str());
    }
    std::string write(const char* name, const void* data, std::size_t size) {
        const std::string path = folder + "/" + name;
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        return path;
    }
};

void exercise(zorvex::gui::IGUIFont* font) {
    const wchar_t* texts[] = {L"", L"Hello, world", L"ab\r\ncd\n", L"\x00e9\x2190\xffff"};
    const zorvex::core::rect<zorvex::s32> box(0, 0, 200, 50);
    for (const wchar_t* text : texts) {
        font->getDimension(text);
        font->getCharacterFromPixel(text, 7);
        font->getKerningWidth(text, L"a");
        font->draw(text, box, zorvex::video::SColor(255, 255, 255, 255), true, true, &box);
    }
}

void exerciseTrueType(const Setup& setup, const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return;
    // Sizes up to 63 pixels keep the glyph textures small.
    const zorvex::u32 pixels = data[1] & 63;
    std::vector<std::uint8_t> bytes(data + 2, data + size);
    auto* environment = new zorvex::gui::CGUIEnvironment(setup.fileSystem, setup.driver.get(), nullptr);
    zorvex::io::IReadFile* file =
        setup.fileSystem->createMemoryReadFile(bytes.data(), zorvex::s32(bytes.size()), "font.ttf", false);
    if (zorvex::gui::IGUITTFont* font = environment->getTTFont(file, pixels)) {
        // The face keeps its own copy of the bytes.
        file->drop();
        file = nullptr;
        bytes.assign(bytes.size(), 0);
        exercise(font);
        const std::size_t tail = size > 18 ? 16 : size - 2;
        const std::string text(reinterpret_cast<const char*>(data + size - tail), tail);
        const zorvex::core::rect<zorvex::s32> box(0, 0, 200, 50);
        font->setBorder(1, zorvex::video::SColor(255, 0, 0, 0));
        font->getDimension(text.c_str());
        font->getMaxGlyphHeight(text.c_str());
        font->getCharacterFromPixel(text.c_str(), 9);
        font->draw(text.c_str(), box, zorvex::video::SColor(128, 255, 255, 255), true, false, &box);
        font->clearGlyphs();
        font->getDimension(text.c_str());
        environment->removeTTFont("font.ttf", pixels);
    }
    if (file)
        file->drop();
    static_cast<zorvex::gui::IGUIEnvironment*>(environment)->drop();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    if (size < 1)
        return 0;
    if (data[0] & 2) {
        exerciseTrueType(setup, data, size);
        return 0;
    }
    const bool xml = (data[0] & 1) != 0;
    const std::string path = setup.write(xml ? "font.xml" : "font.img", data + 1, size - 1);

    auto* environment = new zorvex::gui::CGUIEnvironment(setup.fileSystem, setup.driver.get(), nullptr);
    if (zorvex::gui::IGUIFont* font = environment->getFont(path.c_str()))
        exercise(font);
    static_cast<zorvex::gui::IGUIEnvironment*>(environment)->drop();
    return 0;
}
