#pragma once
// Writes ".bsprite" sprite sheets: eight u16 header values (unused, flags,
// module, frame-module, frame, frame-rectangle, animation-frame and
// animation counts), then the module, frame-module, frame, frame-rectangle,
// animation-frame and animation arrays field by field, then the u16 texture
// count. Spoilers give header counts other than the arrays' or cut the file.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class SpriteSheetWriter {
public:
    struct Module {
        std::int16_t x = 0, y = 0, width = 0, height = 0;
        std::uint8_t image = 0;
        std::uint8_t kind = 0xFC;
        std::uint32_t value = 0;
    };
    struct FrameModule {
        std::uint16_t target = 0; // a module, or a frame with flag 0x10
        std::int16_t x = 0, y = 0;
        std::uint8_t flags = 0;   // 1 mirror X, 2 mirror Y, 0x10 nested frame
    };
    struct AnimFrame {
        std::uint16_t frame = 0;
        std::uint8_t time = 1;
        std::int16_t x = 0, y = 0;
        std::uint8_t flags = 0;
    };
    enum Count { kUnused, kFlags, kModules, kFrameModules, kFrames, kFrameRects, kAnimFrames, kAnims };

    SpriteSheetWriter& flags(std::uint16_t value) {
        m_flags = value;
        return *this;
    }
    SpriteSheetWriter& textures(std::uint16_t count) {
        m_textureCount = count;
        return *this;
    }
    // Indices of what was added.
    int addModule(const Module& module);
    int addFrame(const std::vector<FrameModule>& modules, std::uint8_t rectangleCount = 0);
    // A frame record exactly as given (its modules may lie outside the sheet).
    int addRawFrame(std::uint8_t moduleCount, std::uint16_t firstModule);
    int addAnimation(const std::vector<AnimFrame>& frames);
    // The modules added, and one of them to move.
    const std::vector<Module>& modules() const { return m_modules; }
    Module& module(int index) { return m_modules[static_cast<std::size_t>(index)]; }

    // ---- spoilers ----
    SpriteSheetWriter& withCount(Count which, std::uint16_t value);
    SpriteSheetWriter& truncatedBy(std::size_t count) {
        m_truncate = count;
        return *this;
    }

    std::vector<std::uint8_t> bytes() const;

    // A sheet of one module covering a whole picture, frame 0 showing it.
    static SpriteSheetWriter WholePicture(std::int16_t width, std::int16_t height);

private:
    struct Frame {
        std::uint8_t count;
        std::uint16_t first;
        std::uint8_t rects;
    };
    struct Anim {
        std::uint8_t count;
        std::uint16_t first;
    };
    std::uint16_t m_flags = 0;
    std::uint16_t m_textureCount = 1;
    std::vector<Module> m_modules;
    std::vector<FrameModule> m_frameModules;
    std::vector<Frame> m_frames;
    std::size_t m_rectCount = 0;
    std::vector<AnimFrame> m_animFrames;
    std::vector<Anim> m_anims;
    std::array<int, 8> m_countOverride{-1, -1, -1, -1, -1, -1, -1, -1};
    std::size_t m_truncate = 0;
};

// A 32-bit TGA picture for sheets: texel (x, y) is red 255·x/(w−1), green
// 255·y/(h−1), blue 128 (or the given tint), opaque, so every texel can be
// told apart.
std::vector<std::uint8_t> SheetPictureTga(std::uint16_t width, std::uint16_t height, std::uint8_t blue = 128);

// Writes "<resources>Sprites/<base>.bsprite" and its picture
// "<resources>Sprites/<base><pictureSuffix>" (a SheetPictureTga).
void WriteSpriteSheet(const std::string& resources, const std::string& base, const SpriteSheetWriter& sheet,
                      std::uint16_t pictureWidth, std::uint16_t pictureHeight,
                      const std::string& pictureSuffix = ".NOMIPMAP.NOPVR.tga");
// A font sheet baked from DejaVu Sans at 16 pixels over the latin table
// (support/FontBaker.h), its picture under the ".NOMIPMAP.NOPVR.tga" name the
// game loads fonts by.
void WriteFontSheet(const std::string& resources, const std::string& base);
// Every font sheet the game loads at start, baked.
void WriteFontSheets(const std::string& resources);

// The loading screen's pictures: "Sprites/loading_anim.bsprite" (8 frames,
// frame i showing module i) with its ".NOMIPMAP.NOPVR.tga", and the 18
// splash sheets ("Sprites/splash<code>[43].bsprite" with their
// ".NOMIPMAP.tga", frame 0 the whole picture, tinted per language): pairs
// of an archive name and its bytes.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> LoadingScreenFiles();
// The HUD's "Sprites/interface.bsprite" and its picture
// "Sprites/interface.NOMIPMAP.NOPVR.tga" (256 x 256): 37 modules of
// 32 x 32 texels in rows of eight, frame i showing module i (the wheel is
// modules 0 and 1, the tick strip 18 to 23, the rev-meter quad 30). Each
// cell the race shows is a small picture on a clear ground: 2 the touch
// ring, 4/5 pause, 6/7 camera, 8/9 rewind "<<", 10 to 14 none to four lit
// charge pips up the left edge, 15/16 forward ">>", 17/18 the nitro bottle
// (blue, an orange flame), 19/20 a green play sign, 21 a major tick, 22/23
// the band, 25 the rev meter's hub, 27 the wrong-way sign (a red-edged
// amber triangle with "!"), 29 a white lamp, 30 a white-to-orange tick,
// 34/35 amber and red signal bars, 36 white signal bars; the second of
// each pair is the pressed look. Cells 3, 24, 26, 28 and 31 to 33 are
// clear.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> HudInterfaceFiles();
// The 21 storyboard sheets "Sprites/SoryboardM1_Intro.bsprite" ...
// "Sprites/SoryboardM10_Intro.bsprite", "Sprites/SoryboardM1_Outro.bsprite"
// ... "Sprites/SoryboardM11_Outro.bsprite", each with its picture
// "Sprites/StoryboardM<n>_<Intro|Outro>.NOMIPMAP.tga" (256 x 128, tinted per
// sheet). Frame 0 shows the whole page; frame 1 holds the panels as module
// pairs 1-2 (the overview, the whole page), 3-4 ((0, 0) to (128, 64)), 5-6
// ((128, 0) to (256, 64)) and 7-8 ((0, 64) to (256, 128)), and the caption
// boxes 9 to 21, kStoryCaptionBoxWidth x 24 each, box 9 + k at
// (160 + 320 (k % 2), 72 + 80 (k / 2)): captions are drawn unzoomed, so
// their boxes lie in the 960 x 640 screen layout, on screen whichever panel
// is framed.
inline constexpr std::int16_t kStoryCaptionBoxWidth = 300;
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> StoryboardFiles();

} // namespace testsupport
