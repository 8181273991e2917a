/*
 * Loads a sprite sheet into parallel arrays carved from one memory block, and paints it on screen
 * or into quad batches. An animation is a run of animation frames, a frame is a run of frame
 * modules, and a frame module places either a module, which is a rectangle of a texture, or
 * another nested frame. Painting walks down that chain, combining positions and mirror flags until
 * PaintModule or PaintModuleToQuads is reached. ReadFile has to run before ReadTextures, which
 * needs the module arrays and the file position it leaves. The clip rectangle and layout scale
 * switch are shared between sprites. SpriteAnimPlayer adds time, counting ticks per animation
 * frame and moving its own position.
 */
#include "ui/Sprite.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ui/QuadSceneNodes.h"
#include "ui/UiHost.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

using zorvex::core::rect;
using zorvex::video::SColor;

namespace {

// Held in screen pixels, after scaling, and shared by every sprite: whoever narrows it must
// restore it, or later PaintModule calls stay clipped.
rect<std::int32_t> s_clip(0, 0, 1280, 720);
std::uint8_t s_layoutScaleSwitch = 1;

// Lays arrays out one after the other, each on a 4-byte boundary and
// rounded up to 4 bytes; the first pass counts, the second hands out.
class BlockCarver {
public:
    // A null base makes this a counting pass: Take then returns null pointers but still adds up
    // the sizes.
    explicit BlockCarver(std::uint8_t* base) : m_base(base) {}
    template <class T>
    T* Take(std::size_t count) {
        // m_used is a multiple of 4 here, so with a base on a 4-byte boundary the 8, 16 and 32-bit
        // arrays all start aligned.
        T* at = m_base ? reinterpret_cast<T*>(m_base + m_used) : nullptr;
        // Three 16-bit values take 6 bytes and are rounded up to 8; five single bytes also take 8.
        m_used += (count * sizeof(T) + 3) & ~std::size_t(3);
        return at;
    }
    std::size_t Used() const { return m_used; }

private:
    std::uint8_t* m_base;
    std::size_t m_used = 0;
};

// (int) floor(value) and (int) ceil(value) for values in the int range,
// without going back through float: painting does this four times a module.
int FloorToInt(float value) {
    // The cast cuts toward zero, so a negative value with a fraction lands one too high: -2.5
    // becomes -2 and is then lowered to -3, while 3.0 stays 3.
    const int truncated = static_cast<int>(value);
    return truncated - (value < static_cast<float>(truncated) ? 1 : 0);
}

int CeilToInt(float value) {
    // Here positive fractions need the correction: 2.1 becomes 2 and is raised to 3, while -2.5 is
    // already right at -2.
    const int truncated = static_cast<int>(value);
    return truncated + (value > static_cast<float>(truncated) ? 1 : 0);
}

template <class T>
void ReadArray(zorvex::io::IReadFile* file, T* array, std::size_t count) {
    if (count) file->read(array, static_cast<std::uint32_t>(count * sizeof(T)));
}

// The two bytes are taken in the machine's own byte order, just as ReadArray takes whole arrays.
std::uint16_t ReadU16(zorvex::io::IReadFile* file) {
    std::uint16_t value = 0;
    file->read(&value, 2);
    return value;
}

} // namespace


// The scale is captured at construction and used by the painters, whereas SetClipRect and
// DrawRect2D ask uihost again on each call.
Sprite::Sprite() : m_scaleY(uihost::ScaleY()), m_scaleX(uihost::ScaleX()) {}

Sprite::~Sprite() {
    // The sprite takes its textures out of the manager when it dies, so they must not be expected
    // there afterwards. Without a driver the manager is null and RemoveTexture merely empties the
    // slots.
    zorvex::video::IVideoDriver* driver = uihost::VideoDriver();
    zorvex::video::CTextureManager* manager = driver ? driver->getTextureManager() : nullptr;
    for (SpriteTexture& texture : m_textures) RemoveTexture(manager, texture);
}

// ---- loading ----------------------------------------------------------------------

int Sprite::Load(zorvex::io::IReadFile* file, const std::vector<SpriteTexture>& textures) {
    // ReadFile leaves the file just behind the last array, where ReadTextures finds the texture
    // count, so the two cannot be swapped.
    const int result = ReadFile(file);
    if (result < 0) return result;
    return ReadTextures(file, textures);
}

int Sprite::ReadFile(zorvex::io::IReadFile* file) {
    if (!file) return -1;
    // Eight 16-bit words: the first is read but not kept, the second holds the flags, and the
    // other six are the counts that size the arrays below.
    std::uint16_t header[8] = {};
    file->read(header, sizeof(header));
    m_flags = header[1];
    m_moduleCount = header[2];
    m_frameModuleCount = header[3];
    m_frameCount = header[4];
    m_frameRectTotal = header[5];
    m_animFrameCount = header[6];
    m_animCount = header[7];
    const std::size_t M = m_moduleCount, F = m_frameModuleCount, R = m_frameCount, C = m_frameRectTotal,
                      A = m_animFrameCount, N = m_animCount;

    // One lambda serves both passes, so the counted size and the pointers handed out cannot drift
    // apart when an array is added. The order here is the layout in memory and need not match the
    // order in the file.
    auto carve = [&](BlockCarver& c) {
        m_moduleKind = c.Take<std::uint8_t>(M);
        m_moduleImage = c.Take<std::uint8_t>(M);
        m_moduleValue = c.Take<std::uint32_t>(M);
        m_moduleWidth = c.Take<std::int16_t>(M);
        m_moduleHeight = c.Take<std::int16_t>(M);
        m_moduleX = c.Take<std::int32_t>(M);
        m_moduleY = c.Take<std::int32_t>(M);
        m_moduleRight = c.Take<std::int32_t>(M);
        m_moduleBottom = c.Take<std::int32_t>(M);
        m_fmModule = c.Take<std::uint16_t>(F);
        m_fmFlags = c.Take<std::uint8_t>(F);
        m_fmX = c.Take<std::int16_t>(F);
        m_fmY = c.Take<std::int16_t>(F);
        m_frameModules = c.Take<std::uint8_t>(R);
        m_frameFirstModule = c.Take<std::uint16_t>(R);
        m_frameFirstRect = c.Take<std::uint16_t>(R);
        m_frameRectCount = c.Take<std::uint8_t>(R);
        m_frameBox = c.Take<std::int16_t>(4 * R);
        for (std::int16_t*& values : m_frameRects) values = c.Take<std::int16_t>(C);
        m_afFrame = c.Take<std::uint16_t>(A);
        m_afTime = c.Take<std::uint8_t>(A);
        m_afFlags = c.Take<std::uint8_t>(A);
        m_afX = c.Take<std::int16_t>(A);
        m_afY = c.Take<std::int16_t>(A);
        m_animFrames = c.Take<std::uint8_t>(N);
        m_animFirstFrame = c.Take<std::uint16_t>(N);
    };
    BlockCarver counter(nullptr);
    carve(counter);
    // Used() is a multiple of 4, so the division loses nothing. The zero fill matters, because
    // ComputeFrameBoxes reads boxes it has not written yet. The assignment may move the block, so
    // the pointers have to be carved again after it.
    m_block.assign(counter.Used() / 4, 0u);
    BlockCarver carver(reinterpret_cast<std::uint8_t*>(m_block.data()));
    carve(carver);

    // From here on the order of the reads is the file format: moving one shifts the contents of
    // the arrays after it.
    ReadArray(file, m_moduleKind, M);
    ReadArray(file, m_moduleImage, M);
    ReadArray(file, m_moduleValue, M);
    // The file stores module positions as 16-bit values but the arrays hold 32-bit ones, so they
    // pass through temporaries and are widened one by one.
    std::vector<std::int16_t> xs(M), ys(M);
    ReadArray(file, xs.data(), M);
    ReadArray(file, ys.data(), M);
    for (std::size_t m = 0; m < M; ++m) {
        m_moduleX[m] = xs[m];
        m_moduleY[m] = ys[m];
    }
    ReadArray(file, m_moduleWidth, M);
    ReadArray(file, m_moduleHeight, M);
    ReadArray(file, m_fmModule, F);
    ReadArray(file, m_fmFlags, F);
    ReadArray(file, m_fmX, F);
    ReadArray(file, m_fmY, F);
    ReadArray(file, m_frameModules, R);
    ReadArray(file, m_frameFirstModule, R);
    ReadArray(file, m_frameRectCount, R);
    for (std::int16_t* values : m_frameRects) ReadArray(file, values, C);
    ReadArray(file, m_afFrame, A);
    ReadArray(file, m_afTime, A);
    ReadArray(file, m_afFlags, A);
    ReadArray(file, m_afX, A);
    ReadArray(file, m_afY, A);
    ReadArray(file, m_animFrames, N);
    ReadArray(file, m_animFirstFrame, N);

    // A frame's module count is cut to the frame modules the sheet holds, so
    // no walk over a frame's modules steps past the table.
    for (std::size_t frame = 0; frame < R; ++frame) {
        // With 10 frame modules in the sheet, a frame that starts at 8 and claims 5 is cut to 2,
        // and one that starts at 12 gets -2, raised to 0. The narrowing cast below cannot lose
        // bits, since it runs when present is smaller than an 8-bit count.
        const int present = std::max(0, static_cast<int>(F) - static_cast<int>(m_frameFirstModule[frame]));
        if (m_frameModules[frame] > present) m_frameModules[frame] = static_cast<std::uint8_t>(present);
    }
    // Needs the module sizes, the frame modules and the cut counts, so it has to follow the reads
    // and the loop above.
    ComputeFrameBoxes();
    // The file holds just the number of rectangles per frame; the start is their running sum.
    // Counts of 2, 0 and 3 give starts 0, 2 and 2.
    std::uint16_t firstRect = 0;
    for (int frame = 0; frame < m_frameCount; ++frame) {
        m_frameFirstRect[frame] = firstRect;
        firstRect = static_cast<std::uint16_t>(firstRect + m_frameRectCount[frame]);
    }
    return 0;
}

// Stores four values per frame, left, top, width and height, as the union of the rectangles of its
// frame modules. GetFrameRect, GetFrameWidth and GetFrameHeight depend on that order.
void Sprite::ComputeFrameBoxes() {
    // Each frame module's rectangle at (0, 0) with flags 0, as
    // GetFModuleRect gives it, written out over local copies of the arrays:
    // loading a large sheet spends most of its time in this loop.
    const std::uint16_t* fmModule = m_fmModule;
    const std::uint8_t* fmFlags = m_fmFlags;
    const std::int16_t* fmX = m_fmX;
    const std::int16_t* fmY = m_fmY;
    const std::int16_t* moduleWidth = m_moduleWidth;
    const std::int16_t* moduleHeight = m_moduleHeight;
    const int moduleCount = m_moduleCount, frameCount = m_frameCount, fmCount = m_frameModuleCount;
    std::int16_t* boxes = m_frameBox;
    for (int frame = 0; frame < frameCount; ++frame) {
        // The seeds lie far outside the 16-bit range, so the first module replaces them. They also
        // settle the empty frame: left and top keep 0x40000000, right - left is -0x80000000, which
        // still fits an int, and the low 16 bits of these are 0, so the box comes out as four
        // zeros.
        int left = 0x40000000, top = 0x40000000;
        int right = static_cast<std::int32_t>(0xC0000000u), bottom = right;
        const int first = m_frameFirstModule[frame];
        const int end = std::min(first + m_frameModules[frame], fmCount);
        for (int fm = first; fm < end; ++fm) {
            const int target = fmModule[fm];
            // An entry whose target is out of range keeps this zero rectangle and still joins the
            // union, which stretches the box to include the origin.
            int l = 0, t = 0, r = 0, b = 0;
            if (fmFlags[fm] & kNestedFrame) {
                // The nested frame's box as it stands: frames of higher index
                // are still zero.
                if (target < frameCount) {
                    const std::int16_t* nested = boxes + 4 * target;
                    const unsigned flags = fmFlags[fm];
                    // Mirroring reflects the nested box about the entry's position. With an entry
                    // at 10 and a nested box of left 2 and width 8, the plain result runs from 12
                    // to 20 and the mirrored one from 0 to 8.
                    l = static_cast<std::int16_t>(flags & kMirrorX ? fmX[fm] - (nested[0] + nested[2])
                                                                   : fmX[fm] + nested[0]);
                    t = static_cast<std::int16_t>(flags & kMirrorY ? fmY[fm] - (nested[1] + nested[3])
                                                                   : fmY[fm] + nested[1]);
                    r = static_cast<std::int16_t>(l + nested[2]);
                    b = static_cast<std::int16_t>(t + nested[3]);
                }
            } else if (target < moduleCount) {
                l = fmX[fm];
                t = fmY[fm];
                r = static_cast<std::int16_t>(l + moduleWidth[target]);
                b = static_cast<std::int16_t>(t + moduleHeight[target]);
            }
            left = std::min(left, l);
            top = std::min(top, t);
            right = std::max(right, r);
            bottom = std::max(bottom, b);
        }
        std::int16_t* box = boxes + 4 * frame;
        // Keeps the low 16 bits, which is what turns the untouched seeds of an empty frame into
        // zero.
        box[0] = static_cast<std::int16_t>(static_cast<std::uint16_t>(left));
        box[1] = static_cast<std::int16_t>(static_cast<std::uint16_t>(top));
        box[2] = static_cast<std::int16_t>(static_cast<std::uint16_t>(right - left));
        box[3] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bottom - top));
    }
}

// The file decides the number of slots. Missing textures leave null slots, which the painters
// skip, and surplus ones are ignored. A null file gives no slots.
int Sprite::ReadTextures(zorvex::io::IReadFile* file, const std::vector<SpriteTexture>& textures) {
    const std::uint16_t count = file ? ReadU16(file) : 0;
    m_textures.assign(count, nullptr);
    for (std::size_t i = 0; i < count && i < textures.size(); ++i) m_textures[i] = textures[i];
    for (int m = 0; m < m_moduleCount; ++m) {
        if (!IsImageModule(m)) continue;
        // Right and bottom are not in the file. They are derived for image modules, the kind
        // PaintModule and GetModuleTexCoords accept; for other modules they stay 0.
        m_moduleRight[m] = m_moduleX[m] + m_moduleWidth[m];
        m_moduleBottom[m] = m_moduleY[m] + m_moduleHeight[m];
    }
    return 0;
}

// ---- accessors ----------------------------------------------------------------------

int Sprite::GetModuleWidth(int module) const { return ValidModule(module) ? m_moduleWidth[module] : 0; }
int Sprite::GetModuleHeight(int module) const { return ValidModule(module) ? m_moduleHeight[module] : 0; }

// An index outside the table yields 0, which the painters add as no offset.
int Sprite::GetFModuleX(int frameModule) const {
    return frameModule >= 0 && frameModule < m_frameModuleCount ? m_fmX[frameModule] : 0;
}

int Sprite::GetFModuleY(int frameModule) const {
    return frameModule >= 0 && frameModule < m_frameModuleCount ? m_fmY[frameModule] : 0;
}

std::uint8_t Sprite::GetFModuleFlags(int frameModule) const {
    return frameModule >= 0 && frameModule < m_frameModuleCount ? m_fmFlags[frameModule] : 0;
}

std::uint8_t Sprite::GetAnimFrameFlags(int animation, int i) const {
    const int af = AnimFrameIndex(animation, i);
    return af >= 0 ? m_afFlags[af] : 0;
}

int Sprite::GetAnimFrameX(int animation, int i) const {
    const int af = AnimFrameIndex(animation, i);
    return af >= 0 ? m_afX[af] : 0;
}

int Sprite::GetAnimFrameY(int animation, int i) const {
    const int af = AnimFrameIndex(animation, i);
    return af >= 0 ? m_afY[af] : 0;
}

// Turns the i-th entry of a frame into an index into the frame module table, or -1. A frame
// starting at 6 with 3 entries maps i = 2 to 8 and rejects i = 3.
int Sprite::FrameModuleIndex(int frame, int i) const {
    if (!ValidFrame(frame) || i < 0 || i >= m_frameModules[frame]) return -1;
    const int fm = m_frameFirstModule[frame] + i;
    return fm < m_frameModuleCount ? fm : -1;
}

// Unlike FrameModuleIndex, this checks i against the end of the table and not against the frame's
// own count, so i may run on into the entries of later frames. GetFModuleQuad relies on that by
// counting from frame 0.
int Sprite::FrameModuleFrom(int frame, int i) const {
    if (!ValidFrame(frame) || i < 0) return -1;
    const int fm = m_frameFirstModule[frame] + i;
    return fm < m_frameModuleCount ? fm : -1;
}

// The table end is checked as well as the animation's own count, because loading cuts the counts
// of frames but not those of animations.
int Sprite::AnimFrameIndex(int animation, int i) const {
    if (animation < 0 || animation >= m_animCount || i < 0 || i >= m_animFrames[animation]) return -1;
    const int af = m_animFirstFrame[animation] + i;
    return af < m_animFrameCount ? af : -1;
}

int Sprite::GetFrameModuleCount(int frame) const { return ValidFrame(frame) ? m_frameModules[frame] : 0; }

int Sprite::GetFModuleModule(int frameModule) const {
    return frameModule >= 0 && frameModule < m_frameModuleCount ? m_fmModule[frameModule] : 0;
}

// Gives the number the frame's first entry points at, not the entry's index in the table. If that
// entry is a nested frame, the number is a frame.
int Sprite::GetFrameFirstModule(int frame) const {
    return ValidFrame(frame) ? GetFModuleModule(m_frameFirstModule[frame]) : 0;
}

int Sprite::GetAnimFrameCount(int animation) const {
    return animation >= 0 && animation < m_animCount ? m_animFrames[animation] : 0;
}

int Sprite::GetAnimFrameTime(int animation, int i) const {
    const int af = AnimFrameIndex(animation, i);
    return af >= 0 ? m_afTime[af] : 0;
}

// An invalid animation or index gives 0, which is also a real frame number, so callers who must
// tell them apart should check the count first.
int Sprite::GetAnimFrameFrame(int animation, int i) const {
    const int af = AnimFrameIndex(animation, i);
    return af >= 0 ? m_afFrame[af] : 0;
}

// Sums the ticks of the frames: times of 3, 5 and 2 give 10. An invalid animation has a count of 0
// and so lasts 0.
int Sprite::GetAnimDuration(int animation) const {
    int total = 0;
    for (int i = 0; i < GetAnimFrameCount(animation); ++i) total += GetAnimFrameTime(animation, i);
    return total;
}

// Bit 0 of the sheet's flags says whether the module kinds count. Without it, every valid module
// is treated as an image.
bool Sprite::IsImageModule(int module) const {
    return ValidModule(module) && (!(m_flags & 1) || m_moduleKind[module] == kImageModuleKind);
}

SpriteTexture Sprite::GetTexture(int index) const {
    return index >= 0 && index < GetTextureCount() ? m_textures[index] : nullptr;
}

SpriteTexture Sprite::GetModuleTexture(int module) const {
    return ValidModule(module) ? GetTexture(m_moduleImage[module]) : nullptr;
}

// Empty slots are skipped, and the same value goes to both the minifying and the magnifying
// filter.
void Sprite::SetTextureFilter(int filter) {
    for (SpriteTexture& texture : m_textures) {
        if (!texture) continue;
        texture->setMinFilter(static_cast<zorvex::u32>(filter));
        texture->setMagFilter(static_cast<zorvex::u32>(filter));
    }
}

int Sprite::GetTextureFilter(int index) const {
    const SpriteTexture texture = GetTexture(index);
    return texture ? static_cast<int>(texture->getMinFilter()) : 0;
}

// The switch must be exactly 1 to apply the UI scale; any other value gives 1.0.
float Sprite::GetLayoutScale() { return s_layoutScaleSwitch == 1 ? uihost::UiScale() : 1.0f; }
void Sprite::SetLayoutScaleSwitch(std::uint8_t on) { s_layoutScaleSwitch = on; }
std::uint8_t Sprite::GetLayoutScaleSwitch() { return s_layoutScaleSwitch; }

// The module index is not checked here, so callers must have validated it. The result points into
// m_textures and holds until that vector changes.
const SpriteTexture* Sprite::ModuleTexture(int module, int image) const {
    // Just the low byte of image counts: -1 and 255 both choose the module's own texture, 3
    // chooses slot 3, and 256 chooses slot 0.
    const int index = static_cast<signed char>(image) == -1 ? m_moduleImage[module]
                                                             : static_cast<unsigned char>(image);
    if (index >= GetTextureCount() || !m_textures[index]) return nullptr;
    return &m_textures[index];
}

// ---- geometry -------------------------------------------------------------------------

void Sprite::GetFrameRect(rect<std::int16_t>& out, int frame, int x, int y, unsigned flags, int extraX,
                          int extraY) const {
    if (!ValidFrame(frame)) {
        out = rect<std::int16_t>();
        return;
    }
    const std::int16_t* box = m_frameBox + 4 * frame;
    // A mirrored box is reflected about x: with x = 100, left 2 and width 8, the plain rectangle
    // runs from 102 to 110 and the mirrored one from 90 to 98. The extra offset is subtracted in
    // both cases, so callers pass it with the opposite sign.
    const auto left = static_cast<std::int16_t>(flags & kMirrorX ? x - (box[0] + box[2]) - extraX : x + box[0] - extraX);
    const auto top = static_cast<std::int16_t>(flags & kMirrorY ? y - (box[1] + box[3]) - extraY : y + box[1] - extraY);
    out = rect<std::int16_t>(left, top, static_cast<std::int16_t>(left + box[2]),
                             static_cast<std::int16_t>(top + box[3]));
}

void Sprite::GetFModuleRect(rect<std::int16_t>& out, int frame, int i, int x, int y, unsigned flags) const {
    const int fm = FrameModuleIndex(frame, i);
    if (fm < 0) {
        out = rect<std::int16_t>();
        return;
    }
    int px = flags & kMirrorX ? x - m_fmX[fm] : x + m_fmX[fm];
    int py = flags & kMirrorY ? y - m_fmY[fm] : y + m_fmY[fm];
    const int target = m_fmModule[fm];
    if (m_fmFlags[fm] & kNestedFrame) {
        GetFrameRect(out, target, px, py, m_fmFlags[fm], 0, 0);
        return;
    }
    if (!ValidModule(target)) {
        out = rect<std::int16_t>();
        return;
    }
    const int width = m_moduleWidth[target], height = m_moduleHeight[target];
    // A mirrored module extends to the left of its reflected position: x = 100, offset 5 and width
    // 20 give 95, then 75 to 95.
    if (flags & kMirrorX) px -= width;
    if (flags & kMirrorY) py -= height;
    out = rect<std::int16_t>(static_cast<std::int16_t>(px), static_cast<std::int16_t>(py),
                             static_cast<std::int16_t>(px + width), static_cast<std::int16_t>(py + height));
}

void Sprite::GetAnimFrameRect(rect<std::int16_t>& out, int animation, int i, int x, int y, unsigned flags,
                              int extraX, int extraY) const {
    const int af = AnimFrameIndex(animation, i);
    if (af < 0) {
        out = rect<std::int16_t>();
        return;
    }
    // GetFrameRect subtracts the extras, hence the reversed sign: an offset of 4 adds -4 here and
    // moves the plain frame right by 4, or a mirrored one left by 4.
    extraX += flags & kMirrorX ? m_afX[af] : -m_afX[af];
    extraY += flags & kMirrorY ? m_afY[af] : -m_afY[af];
    // Exclusive-or lets two mirrorings cancel out. The mask passes on just the low four bits of
    // the animation frame's flags.
    GetFrameRect(out, m_afFrame[af], x, y, flags ^ (m_afFlags[af] & 0x0Fu), extraX, extraY);
}

int Sprite::GetFrameWidth(int frame) const { return ValidFrame(frame) ? m_frameBox[4 * frame + 2] : 0; }
int Sprite::GetFrameHeight(int frame) const { return ValidFrame(frame) ? m_frameBox[4 * frame + 3] : 0; }

// Fills out with left, top, right and bottom as fractions of the texture size, and mirrors by
// exchanging opposite edges. On a 256-wide texture, a module from 64 to 128 gives 0.25 and 0.5, or
// 0.5 and 0.25 when mirrored. When it returns false, out is left untouched.
bool Sprite::GetModuleTexCoords(int module, float out[4], unsigned flags, int image) const {
    if (!IsImageModule(module)) return false;
    const SpriteTexture* texture = ModuleTexture(module, image);
    if (!texture) return false;
    const auto& size = (*texture)->getSize();
    // Guards the divisions below against a texture without width or height.
    if (size.Width == 0 || size.Height == 0) return false;
    const float tw = static_cast<float>(size.Width), th = static_cast<float>(size.Height);
    const float left = static_cast<float>(m_moduleX[module]), right = static_cast<float>(m_moduleRight[module]);
    const float top = static_cast<float>(m_moduleY[module]), bottom = static_cast<float>(m_moduleBottom[module]);
    out[0] = (flags & kMirrorX ? right : left) / tw;
    out[1] = (flags & kMirrorY ? bottom : top) / th;
    out[2] = (flags & kMirrorX ? left : right) / tw;
    out[3] = (flags & kMirrorY ? top : bottom) / th;
    return true;
}

// The index counts from frame 0's first entry through the rest of the table. When it is out of
// range, neither output array is written.
int Sprite::GetFModuleQuad(int frameModule, float position[4], float texCoords[4], unsigned flags) const {
    const int fm = FrameModuleFrom(0, frameModule);
    if (fm < 0) return 1;
    const int target = m_fmModule[fm];
    const float width = static_cast<float>(GetModuleWidth(target));
    const float height = static_cast<float>(GetModuleHeight(target));
    const float x = static_cast<float>(m_fmX[fm]) * m_scaleX, y = static_cast<float>(m_fmY[fm]) * m_scaleY;
    // The offset is scaled but the module's size is not, as in PaintModuleToQuads. A scaled offset
    // of 10 and a width of 20 mirror to -30, with the right edge at -10.
    position[0] = flags & kMirrorX ? -x - width : x;
    position[1] = flags & kMirrorY ? -y - height : y;
    position[2] = position[0] + width;
    position[3] = position[1] + height;
    GetModuleTexCoords(target, texCoords, flags, -1);
    return 1;
}

// ---- painting on screen -----------------------------------------------------------------

void Sprite::PaintFrame(int frame, int x, int y, unsigned flags, int, int, int alpha) const {
    // The budget is shared by the whole tree of nested frames and counts the frame modules
    // visited. The depth limit alone would not do, since a frame containing itself several times
    // multiplies at each level.
    int budget = kPaintBudget;
    PaintFrameAt(frame, x, y, flags, alpha, 0, budget);
}

// Passes image -1 down, so modules reached through a frame use their own textures, even if
// PaintFModule was given another image for the nested entry.
void Sprite::PaintFrameAt(int frame, int x, int y, unsigned flags, int alpha, int depth, int& budget) const {
    // Nested frames are followed at most as deep as there are frames: a
    // frame that contains itself stops there.
    if (!ValidFrame(frame) || depth > m_frameCount) return;
    for (int i = 0; i < m_frameModules[frame] && budget > 0; ++i)
        PaintFModuleAt(frame, i, x, y, flags, alpha, -1, depth, budget);
}

void Sprite::PaintFModule(int frame, int i, int x, int y, unsigned flags, int, int, int alpha, int image) const {
    int budget = kPaintBudget;
    PaintFModuleAt(frame, i, x, y, flags, alpha, image, 0, budget);
}

void Sprite::PaintFModuleAt(int frame, int i, int x, int y, unsigned flags, int alpha, int image, int depth,
                            int& budget) const {
    const int fm = FrameModuleFrom(frame, i);
    if (fm < 0 || budget <= 0) return;
    // Nested entries are charged too, so a chain of frames that draws nothing still uses up the
    // budget.
    --budget;
    const unsigned fmFlags = m_fmFlags[fm];
    const int target = m_fmModule[fm];
    float px = flags & kMirrorX ? static_cast<float>(x) - GetFModuleX(fm) : static_cast<float>(x) + GetFModuleX(fm);
    float py = flags & kMirrorY ? static_cast<float>(y) - GetFModuleY(fm) : static_cast<float>(y) + GetFModuleY(fm);
    if (fmFlags & kNestedFrame) {
        // The nested frame is painted around the reflected position with the combined flags, so a
        // mirrored entry inside a mirrored frame comes out plain again.
        PaintFrameAt(target, static_cast<int>(px), static_cast<int>(py), flags ^ fmFlags, alpha, depth + 1, budget);
        return;
    }
    // The caller's flags move the module, as in GetFModuleRect; the entry's own mirror bits merely
    // flip the picture in place.
    if (flags & kMirrorX) px -= GetModuleWidth(target);
    if (flags & kMirrorY) py -= GetModuleHeight(target);
    PaintModule(target, static_cast<int>(px), static_cast<int>(py), flags ^ fmFlags, alpha, image);
}

void Sprite::PaintModule(int module, int x, int y, unsigned flags, int alpha, int image) const {
    if (!IsImageModule(module)) return;
    const SpriteTexture* texture = ModuleTexture(module, image);
    zorvex::video::IVideoDriver* driver = uihost::VideoDriver();
    if (!texture || !driver) return;
    rect<std::int32_t> source(m_moduleX[module], m_moduleY[module], m_moduleRight[module], m_moduleBottom[module]);
    // Exchanging the corners of the source flips the picture while the destination stays where it
    // is.
    if (flags & kMirrorX) std::swap(source.UpperLeftCorner.X, source.LowerRightCorner.X);
    if (flags & kMirrorY) std::swap(source.UpperLeftCorner.Y, source.LowerRightCorner.Y);
    // The edges are rounded outward, so neighbouring modules meet or overlap instead of leaving a
    // gap. With a scale of 1.5, x = 3 and width 5 start at 4 and end at ceil(7.5 + 4) = 12, where
    // a neighbour at x = 8 begins.
    const int left = FloorToInt(static_cast<float>(x) * m_scaleX);
    const int top = FloorToInt(static_cast<float>(y) * m_scaleY);
    const rect<std::int32_t> destination(
        left, top, CeilToInt(static_cast<float>(m_moduleWidth[module]) * m_scaleX + static_cast<float>(left)),
        CeilToInt(static_cast<float>(m_moduleHeight[module]) * m_scaleY + static_cast<float>(top)));
    SColor colour = m_colour;
    // The alpha argument replaces the one in m_colour and is not multiplied with it.
    colour.setAlpha(static_cast<zorvex::u32>(alpha));
    const SColor corners[4] = {colour, colour, colour, colour};
    driver->set2DMaterial(*texture, false);
    driver->draw2DRectangle(destination, source, corners, &s_clip);
}

void Sprite::PaintAnimFrame(int animation, int i, int x, int y, unsigned flags, int extraX, int extraY,
                            int alpha) const {
    const int af = AnimFrameIndex(animation, i);
    if (af < 0) return;
    if (!(flags & kIgnoreAnimOffsets)) {
        const int ox = static_cast<int>(static_cast<float>(m_afX[af]) * m_scaleX);
        const int oy = static_cast<int>(static_cast<float>(m_afY[af]) * m_scaleY);
        // The extras are subtracted from the position below, so the animation frame's offset goes
        // in with its sign reversed.
        extraX += flags & kMirrorX ? ox : -ox;
        extraY += flags & kMirrorY ? oy : -oy;
    }
    int budget = kPaintBudget;
    PaintFrameAt(m_afFrame[af], x - extraX, y - extraY, flags ^ m_afFlags[af], alpha, 0, budget);
}

// ---- painting into a quad batch ------------------------------------------------------------

void Sprite::PaintFrameToQuads(QuadBatchSceneNode* node, int frame, int x, int y, unsigned flags, int, int,
                               int) const {
    int budget = kPaintBudget;
    PaintFrameToQuadsAt(node, frame, x, y, flags, 0, budget);
}

// Follows PaintFrameAt step for step, with the same depth and budget limits, but ends in quads
// added to the node. A change to one walk usually belongs in the other as well.
void Sprite::PaintFrameToQuadsAt(QuadBatchSceneNode* node, int frame, int x, int y, unsigned flags, int depth,
                                 int& budget) const {
    if (!ValidFrame(frame) || depth > m_frameCount) return;
    for (int i = 0; i < m_frameModules[frame] && budget > 0; ++i)
        PaintFModuleToQuadsAt(node, frame, i, x, y, flags, -1, depth, budget);
}

void Sprite::PaintFModuleToQuads(QuadBatchSceneNode* node, int frame, int i, int x, int y, unsigned flags, int,
                                 int, int, int image) const {
    int budget = kPaintBudget;
    PaintFModuleToQuadsAt(node, frame, i, x, y, flags, image, 0, budget);
}

void Sprite::PaintFModuleToQuadsAt(QuadBatchSceneNode* node, int frame, int i, int x, int y, unsigned flags,
                                   int image, int depth, int& budget) const {
    const int fm = FrameModuleFrom(frame, i);
    if (fm < 0 || budget <= 0) return;
    --budget;
    const unsigned fmFlags = m_fmFlags[fm];
    const int target = m_fmModule[fm];
    float px = flags & kMirrorX ? static_cast<float>(x) - GetFModuleX(fm) : static_cast<float>(x) + GetFModuleX(fm);
    float py = flags & kMirrorY ? static_cast<float>(y) - GetFModuleY(fm) : static_cast<float>(y) + GetFModuleY(fm);
    if (fmFlags & kNestedFrame) {
        PaintFrameToQuadsAt(node, target, static_cast<int>(px), static_cast<int>(py), flags ^ fmFlags, depth + 1,
                            budget);
        return;
    }
    if (flags & kMirrorX) px -= GetModuleWidth(target);
    if (flags & kMirrorY) py -= GetModuleHeight(target);
    PaintModuleToQuads(node, target, static_cast<int>(px), static_cast<int>(py), flags ^ fmFlags, 255, image);
}

void Sprite::PaintModuleToQuads(QuadBatchSceneNode* node, int module, int x, int y, unsigned flags, int,
                                int image) const {
    // The node is checked here, at the end of the walk, so painting with a null node runs through
    // the frames and adds nothing.
    if (!node || !ValidModule(module)) return;
    const SpriteTexture* texture = ModuleTexture(module, image);
    if (!texture) return;
    const rect<float> position(0.0f, 0.0f, static_cast<float>(m_moduleWidth[module]),
                               static_cast<float>(m_moduleHeight[module]));
    // GetModuleTexCoords leaves uv alone when it fails, for example for a module that is not an
    // image; the quad is then added with zero coordinates.
    float uv[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GetModuleTexCoords(module, uv, flags, image);
    // The offset is scaled and y changes sign: x = 10 and y = 20 with both scales at 2 give (20,
    // -40, 0).
    const zorvex::core::vector3df offset(static_cast<float>(x) * m_scaleX, -static_cast<float>(y) * m_scaleY, 0.0f);
    // The first module painted sets the batch's texture and later ones do not change it, so
    // modules that share a batch need to lie on the same texture.
    if (!node->HasTexture()) node->SetTexture(*texture);
    node->AddQuad(position, rect<float>(uv[0], uv[1], uv[2], uv[3]), offset);
}

void Sprite::PaintAnimFrameToQuads(QuadBatchSceneNode* node, int animation, int i, int x, int y, unsigned flags,
                                   int extraX, int extraY, int) const {
    const int af = AnimFrameIndex(animation, i);
    if (af < 0) return;
    if (!(flags & kIgnoreAnimOffsets)) {
        // The offsets stay in sheet units here, because PaintModuleToQuads scales the finished
        // position.
        extraX += flags & kMirrorX ? m_afX[af] : -m_afX[af];
        extraY += flags & kMirrorY ? m_afY[af] : -m_afY[af];
    }
    int budget = kPaintBudget;
    PaintFrameToQuadsAt(node, m_afFrame[af], x - extraX, y - extraY, flags ^ m_afFlags[af], 0, budget);
}

// ---- clip rectangle and shared drawing ---------------------------------------------------------

void Sprite::SetClipRect(int x, int y, int width, int height, bool unscaled) {
    // unscaled means the caller already works in screen pixels.
    const float ax = unscaled ? 1.0f : uihost::ScaleX();
    const float ay = unscaled ? 1.0f : uihost::ScaleY();
    // The far corner is scaled as a sum rather than as a scaled width added to a cut left edge.
    // With a scale of 1.5, x = 3 and width 5 give 4 to 12, not 4 to 11.
    s_clip = rect<std::int32_t>(static_cast<int>(static_cast<float>(x) * ax), static_cast<int>(static_cast<float>(y) * ay),
                                static_cast<int>(static_cast<float>(x + width) * ax),
                                static_cast<int>(static_cast<float>(y + height) * ay));
}

void Sprite::SetClipRect(const rect<std::int32_t>& rectangle, bool unscaled) {
    SetClipRect(rectangle.UpperLeftCorner.X, rectangle.UpperLeftCorner.Y, rectangle.getWidth(), rectangle.getHeight(),
                unscaled);
}

// The screen size is already in pixels, so no scale is applied.
void Sprite::ResetDrawSettings() { s_clip = rect<std::int32_t>(0, 0, uihost::ScreenWidth(), uihost::ScreenHeight()); }

// Returns a reference to the shared rectangle, which follows later changes; to restore the clip
// afterwards, keep a copy.
const rect<std::int32_t>& Sprite::GetClipRect() { return s_clip; }

// Scales by the current UI scale and passes no clip rectangle, so the area set with SetClipRect
// does not limit it.
void DrawRect2D(SColor colour, const rect<std::int32_t>& rectangle) {
    zorvex::video::IVideoDriver* driver = uihost::VideoDriver();
    if (!driver) return;
    const float ax = uihost::ScaleX(), ay = uihost::ScaleY();
    const rect<std::int32_t> destination(static_cast<int>(static_cast<float>(rectangle.UpperLeftCorner.X) * ax),
                                         static_cast<int>(static_cast<float>(rectangle.UpperLeftCorner.Y) * ay),
                                         static_cast<int>(static_cast<float>(rectangle.LowerRightCorner.X) * ax),
                                         static_cast<int>(static_cast<float>(rectangle.LowerRightCorner.Y) * ay));
    const SColor corners[4] = {colour, colour, colour, colour};
    driver->set2DMaterial(nullptr, false);
    driver->draw2DRectangle(destination, destination, corners, nullptr);
}

// The points go to the driver as they are, in screen pixels, unlike the rectangle in DrawRect2D.
void DrawLine2D(SColor colour, int x0, int y0, int x1, int y1) {
    zorvex::video::IVideoDriver* driver = uihost::VideoDriver();
    if (!driver) return;
    driver->set2DMaterial(nullptr, false);
    driver->draw2DLine(zorvex::core::position2d<std::int32_t>(x0, y0), zorvex::core::position2d<std::int32_t>(x1, y1),
                       colour);
}

// Returns true when the manager gave the texture up. A null texture, a null manager or a refused
// removal gives false.
bool RemoveTexture(zorvex::video::CTextureManager* manager, SpriteTexture& texture) {
    if (!texture) return false;
    SpriteTexture taken;
    // The swap empties the caller's slot whatever happens next, while taken keeps a reference so
    // that the texture can still be used for the unbinding below.
    taken.swap(texture);
    if (!manager || !manager->removeTexture(taken)) return false;
    // A texture gone from the manager must not stay bound in the driver's
    // slots, where a later texture at the same address would be taken for it.
    manager->unbindTexture(taken->getType(), taken.get());
    return true;
}

// ---- SpriteAnimPlayer -----------------------------------------------------------------------

void SpriteAnimPlayer::Update() {
    // A stopped or held player keeps its previous position too, as that is recorded after this
    // check.
    if (flags & (kStopped | kHeld)) return;
    previousX = x;
    previousY = y;
    // Without kLoop the player rests on the last tick of the last frame: if that frame lasts 4
    // ticks, tick stays at 3 and Advance, which would wrap to frame 0, is not called.
    if (sprite && animFrame == sprite->GetAnimFrameCount(animation) - 1 &&
        sprite->GetAnimFrameTime(animation, animFrame) == tick + 1 && !(flags & kLoop))
        return;
    Advance();
}

void SpriteAnimPlayer::Advance() {
    // A negative tick marks a still picture, as Paint shows, so there is nothing to step.
    if (!sprite || tick < 0) return;
    const int time = sprite->GetAnimFrameTime(animation, animFrame);
    // A time of 0 holds the frame for good. The sprite also reports 0 for an invalid animation or
    // frame, so the player stays put there as well.
    if (time == 0) return;
    ++tick;
    shownFrame = animFrame;
    // A frame of time 3 passes through ticks 1 and 2 and moves on at the third call, so it lasts
    // three calls.
    if (tick < time) return;
    tick = 0;
    ++animFrame;
    if (animFrame >= sprite->GetAnimFrameCount(animation)) {
        animFrame = 0;
        // Clearing the applied offsets without moving x and y back lets a cycle continue from
        // where the last one ended. With offsets 0, 4 and 8, each round carries the player 8
        // further.
        offsetX = offsetY = 0;
    }
    if (flags & kApplyOffsets) UpdateOffsets();
}

// Moves x and y by the difference from the offset already applied, so calling it twice on the same
// frame changes nothing. Going from 4 to 8 adds 4, or -4 when mirrored.
void SpriteAnimPlayer::UpdateOffsets() {
    if (!sprite) return;
    int newX = sprite->GetAnimFrameX(animation, animFrame);
    int newY = sprite->GetAnimFrameY(animation, animFrame);
    if (flags & Sprite::kMirrorX) newX = -newX;
    if (flags & Sprite::kMirrorY) newY = -newY;
    x += newX - offsetX;
    y += newY - offsetY;
    offsetX = newX;
    offsetY = newY;
}

void SpriteAnimPlayer::SetAnim(int a) {
    // Asking for the current animation does not restart it; the frame and tick carry on.
    if (a == animation) return;
    animation = static_cast<std::int16_t>(a);
    shownFrame = -1;
    animFrame = 0;
    // This also takes the player out of still-picture mode, which a negative tick marks.
    tick = 0;
    // The displacement from the old animation stays in x and y; the new one adds its offsets on
    // top.
    offsetX = offsetY = 0;
    if (flags & kApplyOffsets) UpdateOffsets();
}

int SpriteAnimPlayer::GetCurrentFrame() const {
    return sprite ? sprite->GetAnimFrameFrame(animation, animFrame) : -1;
}

void SpriteAnimPlayer::Paint() {
    if (!sprite) return;
    // kLoop belongs to the player, so its bit is removed before the flags reach the painters.
    const unsigned paintFlags = flags & ~kLoop;
    // tick chooses what the other fields mean. From 0 up, animation and animFrame name an
    // animation frame. Below 0, animation is a module number if it is not negative, and otherwise
    // animFrame is a plain frame number.
    if (tick >= 0)
        sprite->PaintAnimFrame(animation, animFrame, x, y, paintFlags, 0, 0, 255);
    else if (animation >= 0)
        sprite->PaintModule(animation, x, y, paintFlags, 255, -1);
    else if (animFrame >= 0)
        sprite->PaintFrame(animFrame, x, y, paintFlags, 0, 0, 255);
}
