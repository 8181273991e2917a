#pragma once
// Pixel formats: the enumeration, the constant descriptor table and the
// queries every image, texture and file loader asks about a format (sizes,
// pitches, unit types, masks, byte order), plus the pixel operations that
// read the same table (conversion, palette expansion, conversion to
// luminance and decompression).
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::video {

enum E_PIXEL_FORMAT : u32 {
    EPF_L8 = 0,
    EPF_L16,
    EPF_A8,
    EPF_A8L8,
    EPF_L8A8,
    EPF_R5G6B5,
    EPF_A4R4G4B4,
    EPF_R4G4B4A4,
    EPF_A1R5G5B5,
    EPF_R5G5B5A1,
    EPF_R8G8B8,
    EPF_B8G8R8,
    EPF_A8R8G8B8,
    EPF_B8G8R8A8,
    EPF_R8G8B8A8,
    EPF_A8B8G8R8,
    EPF_A2B10G10R10,
    EPF_COMPRESSED_RGB_S3TC_DXT1,
    EPF_COMPRESSED_RGBA_S3TC_DXT1,
    EPF_COMPRESSED_RGBA_S3TC_DXT3,
    EPF_COMPRESSED_RGBA_S3TC_DXT5,
    EPF_COMPRESSED_RGB_PVRTC_2BPP,
    EPF_COMPRESSED_RGBA_PVRTC_2BPP,
    EPF_COMPRESSED_RGB_PVRTC_4BPP,
    EPF_COMPRESSED_RGBA_PVRTC_4BPP,
    EPF_RGB16F,
    EPF_RGBA16F,
    EPF_RGB32F,
    EPF_RGBA32F,
    EPF_DEPTH16,
    EPF_DEPTH24,
    EPF_DEPTH32,
    EPF_DEPTH24_STENCIL8,
    EPF_STENCIL1,
    EPF_STENCIL4,
    EPF_STENCIL8,
    EPF_UNKNOWN,
    EPF_COUNT = EPF_UNKNOWN
};

enum E_PIXEL_FORMAT_FLAG : u32 {
    EPFF_ALPHA = 0x01,
    EPFF_FLOAT = 0x02,
    EPFF_LUMINANCE = 0x04,
    EPFF_COMPRESSED = 0x08,
    EPFF_DEPTH = 0x10,
    EPFF_STENCIL = 0x20,
    EPFF_PACKED = 0x40
};

enum E_PIXEL_COMPONENT_TYPE : u8 {
    EPCT_UNSIGNED_BYTE = 0,
    EPCT_UNSIGNED_SHORT = 1,
    EPCT_UNSIGNED_INT = 2,
    EPCT_HALF_FLOAT = 3,
    EPCT_FLOAT = 4,
    EPCT_NONE = 255
};

// How one format stores its pixels. Channel arrays are red, green, blue,
// alpha.
struct SPixelFormatDesc {
    u32 Flags;
    u32 Masks[4];
    u8 ComponentType;
    u8 BytesPerBlock;
    u8 BitsPerPixel;
    u8 ChannelCount;
    u8 ChannelBits[4];
    u8 ChannelShifts[4];
    u8 ChannelIndices[4];
    u8 BlockWidth;
    u8 BlockHeight;
    u8 BlockDepth;
    u8 MinDataSize;
};

namespace pixel_format {

// The descriptor table: EPF_UNKNOWN + 1 rows.
extern const SPixelFormatDesc Descs[EPF_UNKNOWN + 1];

// The descriptor of a format; values past EPF_UNKNOWN read the EPF_UNKNOWN row.
inline const SPixelFormatDesc& getDesc(u32 format) {
    return Descs[format < EPF_UNKNOWN ? format : EPF_UNKNOWN];
}

inline bool hasFlag(u32 format, u32 flag) { return (getDesc(format).Flags & flag) != 0; }
inline bool isCompressed(u32 format) { return hasFlag(format, EPFF_COMPRESSED); }

// The 36 names of the real formats, indexed by the format.
const char* const* getNames();
// The name of a format; "unknown" for EPF_UNKNOWN and anything beyond.
const char* getName(u32 format);

// Type of the unsigned integer that holds one whole pixel (0 8-bit, 1 16-bit,
// 2 32-bit), 255 when there is none.
u8 getUnitType(E_PIXEL_FORMAT format);
// Destination component i takes source component map[i]; returns map.
u8* getSwizzleMap(E_PIXEL_FORMAT srcFormat, E_PIXEL_FORMAT dstFormat, u8* map);
// First format whose four masks equal the arguments, EPF_UNKNOWN when none.
E_PIXEL_FORMAT getFormatFromMasks(u32 red, u32 green, u32 blue, u32 alpha);

u32 computePitch(E_PIXEL_FORMAT format, u32 width);
u32 computeImageSize(E_PIXEL_FORMAT format, u32 width, u32 height);
u32 computeVolumeSize(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth);
u32 computeLevelSize(E_PIXEL_FORMAT format, u32 width, u32 height, u8 level, bool keepWidth);
u32 computeVolumeLevelSize(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth, u8 level,
                           bool keepWidth);
u32 computeMipChainSize(E_PIXEL_FORMAT format, u32 width, u32 height, u8 levelCount, bool keepWidth);
u32 computeVolumeMipChainSize(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth, u8 levelCount,
                              bool keepWidth);

// 64-bit image size, for callers that must check sizes before allocating
// (file loaders): the same rule as computeImageSize without wrap-around.
u64 computeImageSize64(E_PIXEL_FORMAT format, u32 width, u32 height);

// Swaps big-endian pixel data into host order; true when bytes were swapped.
bool swapToHostByteOrder(E_PIXEL_FORMAT format, const u8* src, u32 size, bool isLittleEndian, u8* dst);

bool isPowerOfTwo(u32 value);

// Copies a rectangle of pixels from one format into another (or the same)
// format, optionally flipping rows, optionally in place (src == dst). Pitches
// of 0 stand for the natural pitch of their format.
bool convert(E_PIXEL_FORMAT srcFormat, const u8* src, u32 srcPitch, E_PIXEL_FORMAT dstFormat, u8* dst,
             u32 dstPitch, u32 width, u32 height, bool flip);

// Expands packed palette indices (1, 2, 4 or 8 bits) into palette entries.
// The palette must hold 2^bitsPerIndex entries.
bool unpackPalettized(const u8* src, u32 srcPitch, u8 bitsPerIndex, E_PIXEL_FORMAT paletteFormat,
                      const u8* palette, u8* dst, u32 dstPitch, u32 width, u32 height, bool flip);

// Colour to grey (L8, L16, A8L8, L8A8); pitches already resolved.
bool convertToLuminance(E_PIXEL_FORMAT srcFormat, const u8* src, u32 srcPitch, E_PIXEL_FORMAT dstFormat,
                        u8* dst, u32 dstPitch, u32 width, u32 height, bool flip);

// Compressed source to a plain format (PVRTC only); pitches already resolved.
bool decompress(E_PIXEL_FORMAT srcFormat, const u8* src, u32 srcPitch, E_PIXEL_FORMAT dstFormat, u8* dst,
                u32 dstPitch, u32 width, u32 height, bool flip);

// Decodes PVRTC blocks into R8G8B8A8 pixels with a pitch of 4 x width.
// srcSize is the number of bytes available at src; blocks beyond it read
// as zero.
void decompressPVRTC(const u8* src, u32 srcSize, bool is2bpp, u32 width, u32 height, u8* dst);

} // namespace pixel_format
} // namespace zorvex::video
