#include "support/SpriteSheetWriter.h"

#include "support/ImageFileWriters.h"
#include "support/TestSupport.h"

namespace testsupport {

int SpriteSheetWriter::addModule(const Module& module) {
    m_modules.push_back(module);
    return static_cast<int>(m_modules.size()) - 1;
}

int SpriteSheetWriter::addFrame(const std::vector<FrameModule>& modules, std::uint8_t rectangleCount) {
    m_frames.push_back(Frame{static_cast<std::uint8_t>(modules.size()), static_cast<std::uint16_t>(m_frameModules.size()),
                             rectangleCount});
    m_frameModules.insert(m_frameModules.end(), modules.begin(), modules.end());
    m_rectCount += rectangleCount;
    return static_cast<int>(m_frames.size()) - 1;
}

int SpriteSheetWriter::addRawFrame(std::uint8_t moduleCount, std::uint16_t firstModule) {
    m_frames.push_back(Frame{moduleCount, firstModule, 0});
    return static_cast<int>(m_frames.size()) - 1;
}

int SpriteSheetWriter::addAnimation(const std::vector<AnimFrame>& frames) {
    m_anims.push_back(Anim{static_cast<std::uint8_t>(frames.size()), static_cast<std::uint16_t>(m_animFrames.size())});
    m_animFrames.insert(m_animFrames.end(), frames.begin(), frames.end());
    return static_cast<int>(m_anims.size()) - 1;
}

SpriteSheetWriter& SpriteSheetWriter::withCount(Count which, std::uint16_t value) {
    m_countOverride[which] = value;
    return *this;
}

std::vector<std::uint8_t> SpriteSheetWriter::bytes() const {
    const std::array<std::size_t, 8> counts = {0,
                                               m_flags,
                                               m_modules.size(),
                                               m_frameModules.size(),
                                               m_frames.size(),
                                               m_rectCount,
                                               m_animFrames.size(),
                                               m_anims.size()};
    ByteWriter out;
    for (int k = 0; k < 8; ++k)
        out.u16(static_cast<std::uint16_t>(m_countOverride[k] >= 0 ? static_cast<std::size_t>(m_countOverride[k])
                                                                   : counts[k]));
    auto s16 = [&](std::int16_t v) { out.u16(static_cast<std::uint16_t>(v)); };
    for (const Module& m : m_modules) out.u8(m.kind);
    for (const Module& m : m_modules) out.u8(m.image);
    for (const Module& m : m_modules) out.u32(m.value);
    for (const Module& m : m_modules) s16(m.x);
    for (const Module& m : m_modules) s16(m.y);
    for (const Module& m : m_modules) s16(m.width);
    for (const Module& m : m_modules) s16(m.height);
    for (const FrameModule& f : m_frameModules) out.u16(f.target);
    for (const FrameModule& f : m_frameModules) out.u8(f.flags);
    for (const FrameModule& f : m_frameModules) s16(f.x);
    for (const FrameModule& f : m_frameModules) s16(f.y);
    for (const Frame& f : m_frames) out.u8(f.count);
    for (const Frame& f : m_frames) out.u16(f.first);
    for (const Frame& f : m_frames) out.u8(f.rects);
    out.zeros(4 * 2 * m_rectCount);
    for (const AnimFrame& a : m_animFrames) out.u16(a.frame);
    for (const AnimFrame& a : m_animFrames) out.u8(a.time);
    for (const AnimFrame& a : m_animFrames) out.u8(a.flags);
    for (const AnimFrame& a : m_animFrames) s16(a.x);
    for (const AnimFrame& a : m_animFrames) s16(a.y);
    for (const Anim& a : m_anims) out.u8(a.count);
    for (const Anim& a : m_anims) out.u16(a.first);
    out.u16(m_textureCount);
    std::vector<std::uint8_t> data = out.data();
    data.resize(data.size() > m_truncate ? data.size() - m_truncate : 0);
    return data;
}

SpriteSheetWriter SpriteSheetWriter::WholePicture(std::int16_t width, std::int16_t height) {
    SpriteSheetWriter writer;
    writer.addModule(Module{0, 0, width, height});
    writer.addFrame({FrameModule{0, 0, 0}});
    return writer;
}

std::vector<std::uint8_t> SheetPictureTga(std::uint16_t width, std::uint16_t height, std::uint8_t blue) {
    TgaFile tga;
    tga.width = width;
    tga.height = height;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const auto red = static_cast<std::uint8_t>(width > 1 ? 255 * x / (width - 1u) : 0);
            const auto green = static_cast<std::uint8_t>(height > 1 ? 255 * y / (height - 1u) : 0);
            tga.pixels.insert(tga.pixels.end(), {blue, green, red, 255});
        }
    return WriteTga(tga);
}

void WriteSpriteSheet(const std::string& resources, const std::string& base, const SpriteSheetWriter& sheet,
                      std::uint16_t pictureWidth, std::uint16_t pictureHeight, const std::string& pictureSuffix) {
    WriteFile(resources + "Sprites/" + base + ".bsprite", sheet.bytes());
    WriteFile(resources + "Sprites/" + base + pictureSuffix, SheetPictureTga(pictureWidth, pictureHeight));
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> LoadingScreenFiles() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    SpriteSheetWriter animation;
    std::vector<std::uint8_t> frames;
    for (int i = 0; i < 8; ++i) {
        animation.addModule(SpriteSheetWriter::Module{static_cast<std::int16_t>(16 * i), 0, 16, 16});
        animation.addFrame({SpriteSheetWriter::FrameModule{static_cast<std::uint16_t>(i), 0, 0}});
    }
    files.emplace_back("Sprites/loading_anim.bsprite", animation.bytes());
    files.emplace_back("Sprites/loading_anim.NOMIPMAP.NOPVR.tga", SheetPictureTga(128, 16));
    const char* codes[] = {"_us", "_fr", "_de", "_sp", "_it", "_br", "_kr", "_international", ""};
    for (int row = 0; row < 9; ++row) {
        const auto tint = static_cast<std::uint8_t>(16 + 28 * row);
        for (const bool wide : {true, false}) {
            const std::int16_t width = wide ? 256 : 128;
            const std::string base = std::string("Sprites/splash") + codes[row] + (wide ? "" : "43");
            files.emplace_back(base + ".bsprite", SpriteSheetWriter::WholePicture(width, 128).bytes());
            files.emplace_back(base + ".NOMIPMAP.tga", SheetPictureTga(static_cast<std::uint16_t>(width), 128, tint));
        }
    }
    return files;
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> HudInterfaceFiles() {
    SpriteSheetWriter sheet;
    for (int i = 0; i < 37; ++i) {
        sheet.addModule(SpriteSheetWriter::Module{static_cast<std::int16_t>(32 * (i % 8)),
                                                  static_cast<std::int16_t>(32 * (i / 8)), 32, 32});
        sheet.addFrame({SpriteSheetWriter::FrameModule{static_cast<std::uint16_t>(i), 0, 0}});
    }
    return {{"Sprites/interface.bsprite", sheet.bytes()},
            {"Sprites/interface.NOMIPMAP.NOPVR.tga", SheetPictureTga(256, 256, 200)}};
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> StoryboardFiles() {
    using W = SpriteSheetWriter;
    W sheet;
    const auto page = static_cast<std::uint16_t>(sheet.addModule({0, 0, 256, 128}));
    const auto corner = static_cast<std::uint16_t>(sheet.addModule({0, 0, 8, 8}));
    const auto box = static_cast<std::uint16_t>(sheet.addModule({0, 0, kStoryCaptionBoxWidth, 24}));
    sheet.addFrame({{page, 0, 0, 0}});
    std::vector<W::FrameModule> marks{{corner, 0, 0, 0},   {corner, 0, 0, 0},    {corner, 248, 120, 0},
                                      {corner, 0, 0, 0},   {corner, 120, 56, 0}, {corner, 128, 0, 0},
                                      {corner, 248, 56, 0}, {corner, 0, 64, 0},   {corner, 248, 120, 0}};
    // A caption is drawn unzoomed over the framed panel, so its box lies in
    // the screen's 960 x 640 layout rather than on the small page: two
    // columns of boxes a third of the screen wide, left clear of the page's
    // shift when the view frames the right or the bottom panel. The box is
    // placed in layout units but drawn in pixels: on a 640-wide screen a
    // full box about the right column's middle still ends inside it.
    for (int k = 0; k < 13; ++k)
        marks.push_back({box, static_cast<std::int16_t>(160 + 320 * (k % 2)), static_cast<std::int16_t>(72 + 80 * (k / 2)),
                         0});
    sheet.addFrame(marks);
    const std::vector<std::uint8_t> description = sheet.bytes();
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (int i = 0; i < 21; ++i) {
        const bool intro = i < 10;
        const std::string name = "M" + std::to_string(intro ? i + 1 : i - 9) + (intro ? "_Intro" : "_Outro");
        files.emplace_back("Sprites/Soryboard" + name + ".bsprite", description);
        files.emplace_back("Sprites/Storyboard" + name + ".NOMIPMAP.tga",
                           SheetPictureTga(256, 128, static_cast<std::uint8_t>(40 + 10 * i)));
    }
    return files;
}

} // namespace testsupport
