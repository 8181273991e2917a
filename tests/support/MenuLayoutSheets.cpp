#include "support/MenuLayoutSheets.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "support/ImageFileWriters.h"
#include "support/MenuSkin.h"
#include "support/TestSupport.h"

namespace testsupport {

namespace {
// Module kinds: with the sheet's flag 1 only image modules paint.
constexpr std::uint8_t kImageModuleKind = 0xFC;
constexpr std::uint8_t kEmptyModuleKind = 0;

// A rectangle of the skin's texels. The texture repeats, so a module may
// run past the skin's right edge and read its left one again.
struct Area {
    int x, y, width, height;
    long long Size() const { return static_cast<long long>(width) * height; }
    bool operator==(const Area&) const = default;
};

Area Around(const Area& a, const Area& b) {
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    return {left, top, std::max(a.x + a.width, b.x + b.width) - left, std::max(a.y + a.height, b.y + b.height) - top};
}

bool Inside(const Area& inner, const Area& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

int PowerOfTwoAtLeast(int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

// The texels a sheet's modules show, copied from the skin into a picture
// of their own: each module's area with the texel round it (what a draw
// at its edge reads, whatever the filter), areas that overlap enough to
// cost no more as one kept as one, laid in shelves, tallest first, in the
// smallest picture of power-of-two sides they fit (a driver without
// textures of other sides, the engine's null driver among them, refuses
// any other picture).
class SkinPacking {
public:
    explicit SkinPacking(const std::vector<Area>& shown) {
        for (const Area& a : shown) {
            const Area read{a.x - kEdge, a.y - kEdge, a.width + 2 * kEdge, a.height + 2 * kEdge};
            if (std::none_of(m_blocks.begin(), m_blocks.end(), [&](const Block& b) { return b.from == read; }))
                m_blocks.push_back({read, 0, 0});
        }
        for (bool merged = true; merged;) {
            merged = false;
            for (std::size_t i = 0; i < m_blocks.size() && !merged; ++i)
                for (std::size_t j = i + 1; j < m_blocks.size() && !merged; ++j) {
                    const Area both = Around(m_blocks[i].from, m_blocks[j].from);
                    if (both.Size() > m_blocks[i].from.Size() + m_blocks[j].from.Size()) continue;
                    m_blocks[i].from = both;
                    m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
        }
        std::sort(m_blocks.begin(), m_blocks.end(), [](const Block& a, const Block& b) {
            return std::tie(b.from.height, b.from.width, a.from.y, a.from.x) <
                   std::tie(a.from.height, a.from.width, b.from.y, b.from.x);
        });
        // The smallest picture, the squarer of two as large.
        std::tuple<long long, int, int> best{-1, 0, 0};
        for (int width = 1; width <= kLargest; width *= 2) {
            const int used = Shelve(width);
            if (used < 0) continue;
            const int height = PowerOfTwoAtLeast(std::max(used, 1));
            const std::tuple<long long, int, int> size{static_cast<long long>(width) * height, std::max(width, height), width};
            if (std::get<0>(best) < 0 || size < best) best = size;
        }
        m_width = std::get<2>(best);
        m_height = PowerOfTwoAtLeast(std::max(Shelve(m_width), 1));
    }

    // Where the texels of a shown area lie in the picture.
    std::pair<int, int> Place(const Area& shown) const {
        for (const Block& block : m_blocks)
            if (Inside(shown, block.from))
                return {block.x + shown.x - block.from.x, block.y + shown.y - block.from.y};
        return {0, 0};
    }

    std::vector<std::uint8_t> Tga() const {
        TgaFile tga;
        tga.imageType = 10;
        tga.width = static_cast<std::uint16_t>(m_width);
        tga.height = static_cast<std::uint16_t>(m_height);
        tga.pixels.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 4, 0);
        const std::vector<std::uint8_t>& skin = MenuSkinTexels();
        const auto wrap = [](int v, int size) { return ((v % size) + size) % size; };
        for (const Block& block : m_blocks)
            for (int j = 0; j < block.from.height; ++j)
                for (int i = 0; i < block.from.width; ++i) {
                    const std::size_t from = 4 * (static_cast<std::size_t>(wrap(block.from.y + j, skin::kHeight)) * skin::kWidth +
                                                  static_cast<std::size_t>(wrap(block.from.x + i, skin::kWidth)));
                    const std::size_t to = 4 * (static_cast<std::size_t>(block.y + j) * static_cast<std::size_t>(m_width) +
                                                static_cast<std::size_t>(block.x + i));
                    std::copy_n(skin.begin() + static_cast<std::ptrdiff_t>(from), 4,
                                tga.pixels.begin() + static_cast<std::ptrdiff_t>(to));
                }
        return WriteTga(tga);
    }

private:
    static constexpr int kEdge = 1;
    static constexpr int kLargest = 4096;
    struct Block {
        Area from;
        int x, y;
    };

    // Lays the blocks in shelves across `width`; the height used, or -1
    // when a block is wider.
    int Shelve(int width) {
        int x = 0, y = 0, shelf = 0;
        for (Block& block : m_blocks) {
            if (block.from.width > width) return -1;
            if (x + block.from.width > width) {
                y += shelf;
                x = shelf = 0;
            }
            block.x = x;
            block.y = y;
            x += block.from.width;
            shelf = std::max(shelf, block.from.height);
        }
        return y + shelf;
    }

    std::vector<Block> m_blocks;
    int m_width = 1, m_height = 1;
};

// The areas of the skin a sheet's image modules show.
std::vector<Area> ShownAreas(const SpriteSheetWriter& sheet) {
    std::vector<Area> shown;
    for (const SpriteSheetWriter::Module& m : sheet.modules())
        if (m.kind == kImageModuleKind) shown.push_back({m.x, m.y, m.width, m.height});
    return shown;
}

// The sheet with its modules where they lie on the skin (or the ramp).
SpriteSheetWriter LaidOutSheet(const LayoutSheetShape& shape) {
    SpriteSheetWriter sheet;
    if (shape.skinPicture ||
        std::any_of(shape.placed.begin(), shape.placed.end(), [](const LayoutModule& m) { return m.empty; }))
        sheet.flags(1);
    // On the skin a grid box only lays out: it paints nothing.
    const int box = sheet.addModule({0, 0, kLayoutBox, kLayoutBox, 0,
                                     shape.skinPicture ? kEmptyModuleKind : kImageModuleKind});
    for (int f = 0; f < shape.frames; ++f) {
        const bool handOnly = std::find(shape.handOnly.begin(), shape.handOnly.end(), f) != shape.handOnly.end();
        int count = shape.modulesPerFrame;
        for (const auto& [frame, own] : shape.moduleCounts)
            if (frame == f) count = own;
        std::vector<SpriteSheetWriter::FrameModule> modules;
        for (int m = 0; m < count; ++m) {
            bool byHand = false;
            SpriteSheetWriter::FrameModule placed{static_cast<std::uint16_t>(box),
                                                  static_cast<std::int16_t>(kLayoutCell * m),
                                                  static_cast<std::int16_t>(kLayoutCell * (f % kLayoutRows))};
            for (const LayoutModule& hand : shape.placed) {
                if (hand.frame != f || hand.module != m) continue;
                if (hand.nested >= 0)
                    placed = {static_cast<std::uint16_t>(hand.nested), hand.x, hand.y, 0x10};
                else
                    placed = {static_cast<std::uint16_t>(sheet.addModule(
                                  {hand.sourceX, hand.sourceY, hand.width, hand.height, 0,
                                   static_cast<std::uint8_t>(hand.empty ? kEmptyModuleKind : kImageModuleKind)})),
                              hand.x, hand.y};
                byHand = true;
            }
            if (byHand || !handOnly) modules.push_back(placed);
        }
        sheet.addFrame(modules);
    }
    for (int a = 0; a < shape.animations; ++a) {
        std::vector<SpriteSheetWriter::AnimFrame> shown = {{static_cast<std::uint16_t>(a % shape.frames), 1, 0, 0, 0}};
        for (const auto& [animation, frames] : shape.animationFrames) {
            if (animation != a) continue;
            shown.clear();
            for (int frame : frames) shown.push_back({static_cast<std::uint16_t>(frame), 1, 0, 0, 0});
        }
        sheet.addAnimation(shown);
    }
    return sheet;
}

} // namespace

SpriteSheetWriter GridLayoutSheet(const LayoutSheetShape& shape) {
    SpriteSheetWriter sheet = LaidOutSheet(shape);
    if (!shape.skinPicture) return sheet;
    const SkinPacking packing(ShownAreas(sheet));
    for (int m = 0; m < static_cast<int>(sheet.modules().size()); ++m) {
        SpriteSheetWriter::Module& module = sheet.module(m);
        if (module.kind != kImageModuleKind) continue;
        const auto [x, y] = packing.Place({module.x, module.y, module.width, module.height});
        module.x = static_cast<std::int16_t>(x);
        module.y = static_cast<std::int16_t>(y);
    }
    return sheet;
}

std::vector<std::uint8_t> LayoutSheetPicture(const LayoutSheetShape& shape) {
    return shape.skinPicture ? SkinPacking(ShownAreas(LaidOutSheet(shape))).Tga() : SheetPictureTga(64, 64);
}

void WriteLayoutSheet(const std::string& resources, const std::string& spriteName, const std::string& textureName,
                      const LayoutSheetShape& shape) {
    WriteFile(resources + spriteName, GridLayoutSheet(shape).bytes());
    WriteFile(resources + textureName, LayoutSheetPicture(shape));
}

} // namespace testsupport
