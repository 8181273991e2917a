#include "support/SpriteSheetWriter.h"

#include "support/Canvas.h"
#include "support/GamePictures.h"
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
    files.emplace_back("Sprites/loading_anim.NOMIPMAP.NOPVR.tga", LoadingWheelPictureTga());
    const char* codes[] = {"_us", "_fr", "_de", "_sp", "_it", "_br", "_kr", "_international", ""};
    for (const char* code : codes)
        for (const bool wide : {true, false}) {
            const std::int16_t width = wide ? splash::kWideWidth : splash::kNarrowWidth;
            const std::string base = std::string("Sprites/splash") + code + (wide ? "" : "43");
            files.emplace_back(base + ".bsprite", SpriteSheetWriter::WholePicture(width, splash::kHeight).bytes());
            files.emplace_back(base + ".NOMIPMAP.tga", SplashPictureTga(width, code));
        }
    return files;
}

namespace {

// The HUD sheet's picture: 256 x 256 straight-alpha texels, each 32 x 32
// cell painted soft (support/Canvas.h) with simple shapes.
class HudCanvas {
public:
    HudCanvas() : m_canvas(256, 256) {}

    // Paints, over cell `cell`, `colour` (alpha 0..1) where `inside(x, y)`
    // holds; x and y run from 0 to 32 across the cell.
    template <class Inside>
    void paint(int cell, Rgbaf colour, Inside inside) {
        paintArea(32 * (cell % 8), 32 * (cell / 8), 32, 32, colour, inside);
    }
    // The same over the texels of a rectangle: x and y run from 0 across it.
    template <class Inside>
    void paintArea(int left, int top, int width, int height, Rgbaf colour, Inside inside) {
        m_canvas.Soft(left, top, width, height, colour, inside);
    }

    std::vector<std::uint8_t> tga() const { return m_canvas.Tga(Canvas::Packing::Raw); }

private:
    Canvas m_canvas;
};

// The HUD's colours are full precision.
using Rgba = Rgbaf;

auto Disc(float cx, float cy, float r) {
    return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
auto Ring(float cx, float cy, float inner, float outer) {
    return [=](float x, float y) {
        const float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d >= inner * inner && d <= outer * outer;
    };
}
auto Box(float x0, float y0, float x1, float y1) {
    return [=](float x, float y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}
// A triangle given by its corners, either winding.
auto Triangle(float ax, float ay, float bx, float by, float cx, float cy) {
    return [=](float x, float y) {
        auto side = [&](float px, float py, float qx, float qy) { return (qx - px) * (y - py) - (qy - py) * (x - px); };
        const float s0 = side(ax, ay, bx, by), s1 = side(bx, by, cx, cy), s2 = side(cx, cy, ax, ay);
        return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
    };
}
// A stroke of half-width `half` from (ax, ay) to (bx, by), round ends.
auto Stroke(float ax, float ay, float bx, float by, float half) {
    return [=](float x, float y) {
        const float dx = bx - ax, dy = by - ay;
        float t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const float ex = x - (ax + t * dx), ey = y - (ay + t * dy);
        return ex * ex + ey * ey <= half * half;
    };
}

constexpr Rgba kWhiteInk{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Rgba kShadow{0.0f, 0.0f, 0.0f, 0.55f};

// A round touch button: a dark disc with a light rim, lit amber when pressed.
void Button(HudCanvas& canvas, int cell, bool pressed, Rgba face) {
    canvas.paint(cell, pressed ? Rgba{0.95f, 0.55f, 0.1f, 0.9f} : face, Disc(16, 16, 15));
    canvas.paint(cell, Rgba{1.0f, 1.0f, 1.0f, 0.85f}, Ring(16, 16, 13.5f, 15));
}

// Two arrow heads side by side, pointing left (`left`) or right.
void ArrowPair(HudCanvas& canvas, int cell, bool left) {
    for (const float tip : {7.0f, 15.0f}) {
        const float t = left ? tip : 32.0f - tip, back = left ? tip + 9.0f : 32.0f - tip - 9.0f;
        canvas.paint(cell, kWhiteInk, Triangle(t, 16, back, 9, back, 23));
    }
}

// The nitro bottle: a blue cylinder with a silver valve, an orange flame
// blowing from its nozzle.
void NitroBottle(HudCanvas& canvas, int cell, bool pressed) {
    canvas.paint(cell, pressed ? Rgba{0.95f, 0.55f, 0.1f, 0.9f} : Rgba{0.05f, 0.08f, 0.2f, 0.75f}, Disc(16, 16, 15.5f));
    canvas.paint(cell, Rgba{1.0f, 0.45f, 0.0f, 1.0f}, Triangle(16, 31, 10, 22, 22, 22));
    canvas.paint(cell, Rgba{1.0f, 0.9f, 0.2f, 1.0f}, Triangle(16, 28, 12.5f, 22, 19.5f, 22));
    canvas.paint(cell, Rgba{0.1f, 0.35f, 0.95f, 1.0f}, Box(11, 8, 21, 22));
    canvas.paint(cell, Rgba{0.1f, 0.35f, 0.95f, 1.0f}, Disc(16, 8.5f, 5));
    canvas.paint(cell, Rgba{0.55f, 0.75f, 1.0f, 1.0f}, Box(13, 9, 14.5f, 20));
    canvas.paint(cell, Rgba{0.8f, 0.8f, 0.85f, 1.0f}, Box(14, 1.5f, 18, 4.5f));
    canvas.paint(cell, Rgba{0.8f, 0.8f, 0.85f, 1.0f}, Box(12, 1.5f, 20, 2.8f));
}

// `filled` of four charge pips stacked up the cell's left edge, the lowest
// first: the rewind charges are drawn over the rewind button, three units
// left of it, so the pips keep clear of its picture.
void ChargeBars(HudCanvas& canvas, int cell, int filled) {
    for (int k = 0; k < 4; ++k) {
        const float bottom = 31.5f - 8.0f * static_cast<float>(k);
        canvas.paint(cell, kShadow, Box(0, bottom - 6.5f, 5.5f, bottom));
        if (k < filled) canvas.paint(cell, Rgba{1.0f, 0.75f, 0.1f, 1.0f}, Box(1, bottom - 5.5f, 4.5f, bottom - 1));
    }
}

// Three rising signal bars, `lit` of them in `ink` and the rest faint.
void SignalBars(HudCanvas& canvas, int cell, int lit, Rgba ink) {
    for (int k = 0; k < 3; ++k) {
        const float x = 6.0f + 7.5f * static_cast<float>(k), top = 20.0f - 7.0f * static_cast<float>(k);
        canvas.paint(cell, kShadow, Box(x - 1, top - 1, x + 6, 28));
        canvas.paint(cell, k < lit ? ink : Rgba{ink.r, ink.g, ink.b, 0.25f}, Box(x, top, x + 5, 27));
    }
}

// The rev meter: the HUD paints its face (frame 25) at twice the sheet's
// size with the frame's origin on the meter's centre, and lays the arc's
// segments (module 30) round that centre from 158 to 126 pixels out over
// the upper half-turn. The face is a dark half-disc a little wider than the
// arc, standing on the centre line with a short base under it for the gear,
// a faint track under the arc's whole sweep, red over its last sixth, and a
// rim; its module lies in the sheet's free rows below the 32-texel cells.
constexpr int kRevFaceModule = 37;
constexpr int kRevFaceLeft = 0, kRevFaceTop = 160, kRevFaceWidth = 176, kRevFaceHeight = 96;
constexpr float kRevFaceCentreX = 88.0f, kRevFaceCentreY = 85.0f;

void RevMeterFace(HudCanvas& c) {
    const float cx = kRevFaceCentreX, cy = kRevFaceCentreY;
    const auto area = [&](Rgba colour, auto inside) {
        c.paintArea(kRevFaceLeft, kRevFaceTop, kRevFaceWidth, kRevFaceHeight, colour, inside);
    };
    const auto upper = [cy](auto inside) { return [=](float x, float y) { return y <= cy && inside(x, y); }; };
    area(Rgba{0.06f, 0.07f, 0.1f, 0.8f}, upper(Disc(cx, cy, 84)));
    area(Rgba{0.06f, 0.07f, 0.1f, 0.8f}, Box(cx - 84, cy, cx + 84, cy + 10));
    // The arc's track (63 to 79 texels out), its last sixth red.
    area(Rgba{1.0f, 1.0f, 1.0f, 0.12f}, upper(Ring(cx, cy, 63, 79)));
    area(Rgba{0.85f, 0.1f, 0.08f, 0.7f}, [=](float x, float y) {
        return y <= cy && x > cx && (y - cy) * 1.7320508f > -(x - cx) && Ring(cx, cy, 63, 79)(x, y);
    });
    area(Rgba{0.8f, 0.8f, 0.85f, 1.0f}, upper(Ring(cx, cy, 81.5f, 84)));
    area(Rgba{0.8f, 0.8f, 0.85f, 1.0f}, Box(cx - 84, cy + 8, cx + 84, cy + 10));
}

std::vector<std::uint8_t> HudSheetPicture() {
    HudCanvas c;
    const Rgba face{0.08f, 0.1f, 0.16f, 0.7f};
    // 0 and 1: the steering wheel, a rim on three spokes (1 held).
    for (const int cell : {0, 1}) {
        const Rgba rim = cell == 0 ? Rgba{0.75f, 0.75f, 0.78f, 1.0f} : Rgba{1.0f, 0.7f, 0.2f, 1.0f};
        c.paint(cell, rim, Ring(16, 16, 11.5f, 15.5f));
        c.paint(cell, rim, Stroke(4, 16, 28, 16, 1.8f));
        c.paint(cell, rim, Stroke(16, 16, 16, 28, 1.8f));
        c.paint(cell, Rgba{0.2f, 0.2f, 0.22f, 1.0f}, Disc(16, 16, 4));
    }
    // 2: where the finger is, a soft white ring round a dot.
    c.paint(2, Rgba{1.0f, 1.0f, 1.0f, 0.8f}, Ring(16, 16, 11, 14));
    c.paint(2, Rgba{1.0f, 1.0f, 1.0f, 0.6f}, Disc(16, 16, 4));
    // 4 and 5: pause, two bars.
    for (const int cell : {4, 5}) {
        Button(c, cell, cell == 5, face);
        c.paint(cell, kWhiteInk, Box(10.5f, 9, 14, 23));
        c.paint(cell, kWhiteInk, Box(18, 9, 21.5f, 23));
    }
    // 6 and 7: the camera, a body with a lens.
    for (const int cell : {6, 7}) {
        Button(c, cell, cell == 7, face);
        c.paint(cell, kWhiteInk, Box(7, 11, 25, 23));
        c.paint(cell, kWhiteInk, Box(11, 8.5f, 17, 11));
        c.paint(cell, Rgba{0.1f, 0.1f, 0.12f, 1.0f}, Disc(16, 17, 4.5f));
        c.paint(cell, kWhiteInk, Disc(16, 17, 2.5f));
    }
    // 8 and 9: rewind, "<<" on blue; 15 and 16: forward, ">>".
    const Rgba rewindFace{0.12f, 0.3f, 0.75f, 0.85f};
    for (const int cell : {8, 9, 15, 16}) {
        Button(c, cell, cell == 9 || cell == 16, rewindFace);
        ArrowPair(c, cell, cell < 10);
    }
    // 10 to 14: none to four charges left.
    for (int count = 0; count <= 4; ++count) ChargeBars(c, 10 + count, count);
    // 17 and 18: the nitro bottle.
    NitroBottle(c, 17, false);
    NitroBottle(c, 18, true);
    // 19 and 20: carry on driving, a green play sign.
    for (const int cell : {19, 20}) {
        Button(c, cell, cell == 20, Rgba{0.1f, 0.55f, 0.2f, 0.85f});
        c.paint(cell, kWhiteInk, Triangle(12, 8, 12, 24, 25, 16));
    }
    // 21: a major tick; 22 and 23: the halves of the tick strip's band.
    c.paint(21, kWhiteInk, Box(14, 4, 18, 28));
    c.paint(22, kShadow, Box(0, 8, 32, 24));
    c.paint(23, kShadow, Box(0, 8, 32, 24));
    // The rev meter's face (frame 25, module kRevFaceModule): see RevMeterFace.
    RevMeterFace(c);
    // 27: wrong way, a red-edged amber warning triangle with "!".
    c.paint(27, Rgba{0.85f, 0.05f, 0.05f, 1.0f}, Triangle(16, 1, 1, 30, 31, 30));
    c.paint(27, Rgba{1.0f, 0.72f, 0.0f, 1.0f}, Triangle(16, 7.5f, 5.5f, 27, 26.5f, 27));
    c.paint(27, Rgba{0.1f, 0.05f, 0.0f, 1.0f}, Stroke(16, 12.5f, 16, 19.5f, 1.7f));
    c.paint(27, Rgba{0.1f, 0.05f, 0.0f, 1.0f}, Disc(16, 23.5f, 1.8f));
    // 29: the shift light, a white lamp the HUD tints.
    c.paint(29, Rgba{0.35f, 0.35f, 0.35f, 1.0f}, Disc(16, 16, 14));
    c.paint(29, Rgba{0.85f, 0.85f, 0.85f, 1.0f}, Disc(16, 16, 11.5f));
    c.paint(29, kWhiteInk, Disc(13, 13, 5));
    // 30: one segment of the rev meter's arc, a thin radial tick from white
    // (inside) to amber (outside); its module is the tick's band alone.
    for (int x = 0; x < 32; ++x) {
        const float k = static_cast<float>(x) / 31.0f;
        c.paint(30, Rgba{1.0f, 1.0f - 0.25f * k, 1.0f - 0.9f * k, 1.0f},
                Box(static_cast<float>(x), 12.5f, static_cast<float>(x) + 1.0f, 19.5f));
    }
    // 34 and 35: a rival's connection is fair (amber) or poor (red).
    c.paint(34, face, Disc(16, 16, 15));
    SignalBars(c, 34, 2, Rgba{1.0f, 0.7f, 0.0f, 1.0f});
    c.paint(35, face, Disc(16, 16, 15));
    SignalBars(c, 35, 1, Rgba{0.95f, 0.1f, 0.1f, 1.0f});
    // 36: the latency icon, white bars the HUD tints by the lag.
    SignalBars(c, 36, 3, kWhiteInk);
    return c.tga();
}

} // namespace

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> HudInterfaceFiles() {
    SpriteSheetWriter sheet;
    for (int i = 0; i < 37; ++i) {
        const auto left = static_cast<std::int16_t>(32 * (i % 8)), top = static_cast<std::int16_t>(32 * (i / 8));
        // The arc's segment is its tick's band: the quads stand 8 texels
        // wide along the arc, about one step of it at its outer edge.
        if (i == 30)
            sheet.addModule(SpriteSheetWriter::Module{left, static_cast<std::int16_t>(top + 12), 32, 8});
        else
            sheet.addModule(SpriteSheetWriter::Module{left, top, 32, 32});
        // The rev meter's face hangs round its frame's origin, the meter's centre.
        if (i == 25)
            sheet.addFrame({SpriteSheetWriter::FrameModule{kRevFaceModule, static_cast<std::int16_t>(-kRevFaceCentreX),
                                                           static_cast<std::int16_t>(-kRevFaceCentreY)}});
        // The shift light hangs centred above its frame's origin, which the
        // drag race puts 20 pixels over the rev meter's centre: the gear
        // digit at that centre stays in sight under the lamp.
        else if (i == 29)
            sheet.addFrame({SpriteSheetWriter::FrameModule{29, -16, -32}});
        else
            sheet.addFrame({SpriteSheetWriter::FrameModule{static_cast<std::uint16_t>(i), 0, 0}});
    }
    sheet.addModule(SpriteSheetWriter::Module{kRevFaceLeft, kRevFaceTop, kRevFaceWidth, kRevFaceHeight});
    return {{"Sprites/interface.bsprite", sheet.bytes()},
            {"Sprites/interface.NOMIPMAP.NOPVR.tga", HudSheetPicture()}};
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
        files.emplace_back("Sprites/Storyboard" + name + ".NOMIPMAP.tga", StoryboardPictureTga(intro ? i : i - 10, intro));
    }
    return files;
}

} // namespace testsupport
