// Pixel-format descriptor table and the size, mask and byte-order queries.
#include "zorvex/video/EPixelFormat.h"

namespace zorvex::video::pixel_format {

namespace {
// Any value above 3 would do, since getSwizzleMap accepts only positions below 4.
constexpr u8 N = 255; // channel without a component of its own
// These are component-type codes for the table's type column, not the integer types u8, u16 and
// u32 with similar names.
constexpr u8 U8 = EPCT_UNSIGNED_BYTE, U16 = EPCT_UNSIGNED_SHORT, U32 = EPCT_UNSIGNED_INT,
             H = EPCT_HALF_FLOAT, F = EPCT_FLOAT, NONE = EPCT_NONE;

// Indexed by format value, so the order must stay in step with the enum and with the rows of
// Descs. A new format needs an entry at the same position in all three.
const char* const Names[EPF_COUNT] = {
    "L8", "L16", "A8", "A8L8", "L8A8", "R5G6B5", "A4R4G4B4", "R4G4B4A4", "A1R5G5B5", "R5G5B5A1",
    "R8G8B8", "B8G8R8", "A8R8G8B8", "B8G8R8A8", "R8G8B8A8", "A8B8G8R8", "A2B10G10R10",
    "COMPRESSED_RGB_S3TC_DXT1", "COMPRESSED_RGBA_S3TC_DXT1", "COMPRESSED_RGBA_S3TC_DXT3",
    "COMPRESSED_RGBA_S3TC_DXT5", "COMPRESSED_RGB_PVRTC_2BPP", "COMPRESSED_RGBA_PVRTC_2BPP",
    "COMPRESSED_RGB_PVRTC_4BPP", "COMPRESSED_RGBA_PVRTC_4BPP", "RGB16F", "RGBA16F", "RGB32F", "RGBA32F",
    "DEPTH16", "DEPTH24", "DEPTH32", "DEPTH24_STENCIL8", "STENCIL1", "STENCIL4", "STENCIL8"};
} // namespace

// clang-format off
const SPixelFormatDesc Descs[EPF_UNKNOWN + 1] = {
    // Flags, masks R G B A, type, bytes, bits, channels, bits, shifts, indices, block, min
    {0x04, {0xFF, 0xFF, 0xFF, 0}, U8, 1, 8, 1, {8, 8, 8, 0}, {0, 0, 0, 0}, {0, 0, 0, N}, 1, 1, 1, 0},
    {0x04, {0xFFFF, 0xFFFF, 0xFFFF, 0}, U16, 2, 16, 1, {16, 16, 16, 0}, {0, 0, 0, 0}, {0, 0, 0, N}, 1, 1, 1, 0},
    {0x01, {0, 0, 0, 0xFF}, U8, 1, 8, 1, {0, 0, 0, 8}, {0, 0, 0, 0}, {N, N, N, 0}, 1, 1, 1, 0},
    {0x05, {0xFF00, 0xFF00, 0xFF00, 0xFF}, U8, 2, 16, 2, {8, 8, 8, 8}, {8, 8, 8, 0}, {1, 1, 1, 0}, 1, 1, 1, 0},
    {0x05, {0xFF, 0xFF, 0xFF, 0xFF00}, U8, 2, 16, 2, {8, 8, 8, 8}, {0, 0, 0, 8}, {0, 0, 0, 1}, 1, 1, 1, 0},
    {0x40, {0xF800, 0x7E0, 0x1F, 0}, U16, 2, 16, 3, {5, 6, 5, 0}, {11, 5, 0, 0}, {N, N, N, N}, 1, 1, 1, 0},
    {0x41, {0xF00, 0xF0, 0xF, 0xF000}, U16, 2, 16, 4, {4, 4, 4, 4}, {8, 4, 0, 12}, {N, N, N, N}, 1, 1, 1, 0},
    {0x41, {0xF000, 0xF00, 0xF0, 0xF}, U16, 2, 16, 4, {4, 4, 4, 4}, {12, 8, 4, 0}, {N, N, N, N}, 1, 1, 1, 0},
    {0x41, {0x7C00, 0x3E0, 0x1F, 0x8000}, U16, 2, 16, 4, {5, 5, 5, 1}, {10, 5, 0, 15}, {N, N, N, N}, 1, 1, 1, 0},
    {0x41, {0xF800, 0x7C0, 0x3E, 0x1}, U16, 2, 16, 4, {5, 5, 5, 1}, {11, 6, 1, 0}, {N, N, N, N}, 1, 1, 1, 0},
    {0x00, {0xFF, 0xFF00, 0xFF0000, 0}, U8, 3, 24, 3, {8, 8, 8, 0}, {0, 8, 16, 0}, {0, 1, 2, N}, 1, 1, 1, 0},
    {0x00, {0xFF0000, 0xFF00, 0xFF, 0}, U8, 3, 24, 3, {8, 8, 8, 0}, {16, 8, 0, 0}, {2, 1, 0, N}, 1, 1, 1, 0},
    {0x01, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}, U8, 4, 32, 4, {8, 8, 8, 8}, {8, 16, 24, 0}, {1, 2, 3, 0}, 1, 1, 1, 0},
    {0x01, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, U8, 4, 32, 4, {8, 8, 8, 8}, {16, 8, 0, 24}, {2, 1, 0, 3}, 1, 1, 1, 0},
    {0x01, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, U8, 4, 32, 4, {8, 8, 8, 8}, {0, 8, 16, 24}, {0, 1, 2, 3}, 1, 1, 1, 0},
    {0x01, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, U8, 4, 32, 4, {8, 8, 8, 8}, {24, 16, 8, 0}, {3, 2, 1, 0}, 1, 1, 1, 0},
    {0x41, {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000}, U32, 4, 32, 4, {10, 10, 10, 2}, {0, 10, 20, 30}, {N, N, N, N}, 1, 1, 1, 0},
    {0x08, {0, 0, 0, 0}, U8, 8, 4, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 0},
    {0x09, {0, 0, 0, 0}, U8, 8, 4, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 0},
    {0x09, {0, 0, 0, 0}, U8, 16, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 0},
    {0x09, {0, 0, 0, 0}, U8, 16, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 0},
    {0x08, {0, 0, 0, 0}, U8, 8, 2, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 8, 4, 1, 32},
    {0x09, {0, 0, 0, 0}, U8, 8, 2, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 8, 4, 1, 32},
    {0x08, {0, 0, 0, 0}, U8, 8, 4, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 32},
    {0x09, {0, 0, 0, 0}, U8, 8, 4, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 32},
    {0x02, {0, 0, 0, 0}, H, 6, 48, 3, {16, 16, 16, 0}, {0, 0, 0, 0}, {0, 1, 2, N}, 1, 1, 1, 0},
    {0x03, {0, 0, 0, 0}, H, 8, 64, 4, {16, 16, 16, 16}, {0, 0, 0, 0}, {0, 1, 2, 3}, 1, 1, 1, 0},
    {0x02, {0, 0, 0, 0}, F, 12, 96, 3, {32, 32, 32, 0}, {0, 0, 0, 0}, {0, 1, 2, N}, 1, 1, 1, 0},
    {0x03, {0, 0, 0, 0}, F, 16, 128, 4, {32, 32, 32, 32}, {0, 0, 0, 0}, {0, 1, 2, 3}, 1, 1, 1, 0},
    {0x10, {0xFFFF, 0, 0, 0}, U16, 2, 16, 1, {16, 0, 0, 0}, {0, 0, 0, 0}, {0, N, N, N}, 1, 1, 1, 0},
    {0x50, {0xFFFFFF00, 0, 0, 0}, U32, 4, 32, 1, {24, 0, 0, 0}, {8, 0, 0, 0}, {0, N, N, N}, 1, 1, 1, 0},
    {0x10, {0xFFFFFFFF, 0, 0, 0}, U32, 4, 32, 1, {32, 0, 0, 0}, {0, 0, 0, 0}, {0, N, N, N}, 1, 1, 1, 0},
    {0x70, {0xFFFFFF00, 0xFF, 0, 0}, U32, 4, 32, 2, {24, 8, 0, 0}, {8, 0, 0, 0}, {N, N, N, N}, 1, 1, 1, 0},
    {0x60, {0xFFFFFFFE, 0, 0, 0}, NONE, 1, 1, 1, {1, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 1, 1, 1, 0},
    {0x60, {0xFFFFFFF8, 0, 0, 0}, NONE, 1, 4, 1, {4, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 1, 1, 1, 0},
    {0x20, {0xFFFFFFF0, 0, 0, 0}, U8, 1, 8, 1, {8, 0, 0, 0}, {0, 0, 0, 0}, {0, N, N, N}, 1, 1, 1, 0},
    {0x00, {0, 0, 0, 0}, U8, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 0, 0, 0, 0},
};
// clang-format on

const char* const* getNames() { return Names; }

// Takes a plain integer so that out-of-range values can be passed; anything from EPF_COUNT upwards
// yields "unknown" instead of reading past the array.
const char* getName(u32 format) { return format < EPF_COUNT ? Names[format] : "unknown"; }

// Finds a type that covers a whole pixel. Packed and single-channel formats already name it as
// their component type. Otherwise channels are combined: A8L8 becomes an unsigned short and
// R8G8B8A8 an unsigned int.
u8 getUnitType(E_PIXEL_FORMAT format) {
    const SPixelFormatDesc& d = getDesc(format);
    if ((d.Flags & EPFF_PACKED) || d.ChannelCount == 1)
        return d.ComponentType;
    if (d.ComponentType == EPCT_UNSIGNED_BYTE)
        return d.ChannelCount <= 2 ? EPCT_UNSIGNED_SHORT : EPCT_UNSIGNED_INT;
    if (d.ComponentType == EPCT_UNSIGNED_SHORT && d.ChannelCount == 2)
        return EPCT_UNSIGNED_INT;
    // Reached, for example, by RGBA16F and RGBA32F, whose pixels are wider than the listed unit
    // types.
    return EPCT_NONE;
}

// Fills map so that map[destination position] is the source position to read. From A8R8G8B8 to
// B8G8R8A8 the result is {3, 2, 1, 0}. Positions that are not set keep the caller's values, so map
// should be initialised beforehand. A stored value can be 255 when the source lacks that channel.
u8* getSwizzleMap(E_PIXEL_FORMAT srcFormat, E_PIXEL_FORMAT dstFormat, u8* map) {
    const SPixelFormatDesc& s = getDesc(srcFormat);
    const SPixelFormatDesc& d = getDesc(dstFormat);
    // Only component positions 0 to 3 exist; a 255 index (no component) is
    // never used as a position.
    auto set = [&](int channel) {
        if (d.ChannelIndices[channel] < 4)
            map[d.ChannelIndices[channel]] = s.ChannelIndices[channel];
    };
    set(0);
    // In a luminance destination red, green and blue share one position. Setting all three would
    // leave blue's index there, so only red is used.
    if (!(d.Flags & EPFF_LUMINANCE)) {
        set(1);
        set(2);
    }
    // Without alpha on both sides, the caller's entry for the alpha position stays in place.
    if ((s.Flags & EPFF_ALPHA) && (d.Flags & EPFF_ALPHA))
        set(3);
    return map;
}

// Linear search in which all four masks must match and the first row wins, so a later row with the
// same masks is never returned. Masks count the first byte in memory as the lowest: 0xFF, 0xFF00,
// 0xFF0000 with alpha 0xFF000000 gives R8G8B8A8, and with alpha 0 gives R8G8B8.
E_PIXEL_FORMAT getFormatFromMasks(u32 red, u32 green, u32 blue, u32 alpha) {
    for (u32 f = 0; f <= EPF_UNKNOWN; ++f) {
        const u32* m = Descs[f].Masks;
        if (m[0] == red && m[1] == green && m[2] == blue && m[3] == alpha)
            return static_cast<E_PIXEL_FORMAT>(f);
    }
    return EPF_UNKNOWN;
}

u32 computePitch(E_PIXEL_FORMAT format, u32 width) {
    const SPixelFormatDesc& d = getDesc(format);
    // Also catches the unknown format, whose block width of 0 would otherwise be a divisor below.
    // The product is 64-bit because width times 128 bits can exceed 32 bits.
    if (d.BlockWidth <= 1)
        return static_cast<u32>((static_cast<u64>(width) * d.BitsPerPixel) >> 3);
    // Partial blocks count as whole ones: a DXT1 image 10 pixels wide needs 3 blocks, so 24 bytes
    // per block row.
    return (width + d.BlockWidth - 1) / d.BlockWidth * d.BytesPerBlock;
}

// Repeats the pitch formula in 64 bits instead of calling computePitch, whose result is cut to 32
// bits.
u64 computeImageSize64(E_PIXEL_FORMAT format, u32 width, u32 height) {
    const SPixelFormatDesc& d = getDesc(format);
    u64 pitch;
    if (d.BlockWidth <= 1)
        pitch = (static_cast<u64>(width) * d.BitsPerPixel) >> 3;
    else
        pitch = (static_cast<u64>(width) + d.BlockWidth - 1) / d.BlockWidth * d.BytesPerBlock;
    // For block formats the pitch covers a row of blocks, so height is counted in blocks too: 10
    // pixels with 4-pixel blocks make 3 rows.
    const u64 rows = d.BlockHeight <= 1 ? height : (static_cast<u64>(height) + d.BlockHeight - 1) / d.BlockHeight;
    const u64 size = pitch * rows;
    // A 4x4 PVRTC 4BPP image works out at 8 bytes but is raised to 32. The minimum applies even
    // when a side is 0.
    return size < d.MinDataSize ? d.MinDataSize : size;
}

// Keeps only the low 32 bits, so sizes of 4 GiB or more wrap. Use computeImageSize64 where such
// sizes must be detected.
u32 computeImageSize(E_PIXEL_FORMAT format, u32 width, u32 height) {
    return static_cast<u32>(computeImageSize64(format, width, height));
}

// The minimum data size applies to each slice, not to the volume as a whole.
u32 computeVolumeSize(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth) {
    return depth * computeImageSize(format, width, height);
}

namespace {
u32 levelSide(u32 side, u8 level) {
    // Shifting a 32-bit value by 32 or more is undefined, hence the guard. Sides never drop below
    // 1: a side of 5 runs 5, 2, 1, 1.
    const u32 v = level < 32 ? side >> level : 0;
    return v ? v : 1;
}
} // namespace

// With keepWidth set, only the height shrinks from level to level.
u32 computeLevelSize(E_PIXEL_FORMAT format, u32 width, u32 height, u8 level, bool keepWidth) {
    const u32 w = keepWidth ? width : levelSide(width, level);
    return computeImageSize(format, w, levelSide(height, level));
}

// Depth is halved along with the other sides, so level 1 of a 4x4x4 R8G8B8A8 volume takes 2 * 16 =
// 32 bytes.
u32 computeVolumeLevelSize(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth, u8 level,
                           bool keepWidth) {
    return levelSide(depth, level) * computeLevelSize(format, width, height, level, keepWidth);
}

u32 computeMipChainSize(E_PIXEL_FORMAT format, u32 width, u32 height, u8 levelCount, bool keepWidth) {
    u32 size = 0;
    // The counter is signed so that the loop can end below 0; a levelCount of 0 yields size 0.
    // Three levels of a 4x4 R8G8B8A8 image add up to 4 + 16 + 64 = 84 bytes.
    for (int l = static_cast<int>(levelCount) - 1; l >= 0; --l)
        size += computeLevelSize(format, width, height, static_cast<u8>(l), keepWidth);
    return size;
}

u32 computeVolumeMipChainSize(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth, u8 levelCount,
                              bool keepWidth) {
    u32 size = 0;
    // The same 4x4x4 volume with three levels gives 4 + 32 + 256 = 292 bytes.
    for (int l = static_cast<int>(levelCount) - 1; l >= 0; --l)
        size += computeVolumeLevelSize(format, width, height, depth, static_cast<u8>(l), keepWidth);
    return size;
}

// Returns false without touching dst when no swap is made, so the caller must then go on using
// src. Otherwise the swapped data is in dst, which needs room for the bytes written.
bool swapToHostByteOrder(E_PIXEL_FORMAT format, const u8* src, u32 size, bool isLittleEndian, u8* dst) {
    const SPixelFormatDesc& d = getDesc(format);
    if ((d.Flags & EPFF_COMPRESSED) || isLittleEndian || d.ComponentType == EPCT_UNSIGNED_BYTE)
        return false;
    const u32 whole = size & ~3u;
    if (d.ComponentType == EPCT_UNSIGNED_SHORT || d.ComponentType == EPCT_HALF_FLOAT) {
        u32 end = whole;
        // Picks up a last 16-bit value that does not fill a group of four: size 6 gives end = 6.
        // With size 7 the end is also 6, and the odd byte is not written to dst.
        if (size != whole && whole + 2 <= size)
            end += 2;
        for (u32 i = 0; i < end; i += 2) {
            // Both bytes are read before either is written, so the swap also works with dst equal
            // to src.
            const u8 a = src[i], b = src[i + 1];
            dst[i] = b;
            dst[i + 1] = a;
        }
    } else {
        // Reverses groups of four bytes, so RGBA32F is swapped per component, not per pixel. Up to
        // three trailing bytes are left out.
        for (u32 i = 0; i < whole; i += 4) {
            const u8 a = src[i], b = src[i + 1], c = src[i + 2], e = src[i + 3];
            dst[i] = e;
            dst[i + 1] = c;
            dst[i + 2] = b;
            dst[i + 3] = a;
        }
    }
    return true;
}

// Subtracting 1 flips the lowest set bit and those below it, so the AND is zero only if no other
// bit was set: 16 & 15 = 0, but 12 & 11 = 8. Zero is excluded explicitly, which makes decompress
// reject PVRTC images with an empty side.
bool isPowerOfTwo(u32 value) { return value != 0 && (value & (value - 1)) == 0; }

} // namespace zorvex::video::pixel_format
