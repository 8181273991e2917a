// In-place edits of a texture's top level: height map to normal map, and a
// key colour to transparency. Both work on A1R5G5B5 and A8R8G8B8 textures.
#include <cmath>
#include <cstring>
#include <vector>

#include "zorvex/core/log.h"
#include "zorvex/video/CTextureManager.h"

namespace zorvex::video {

namespace {

// Edits the top level of a texture directly in mapped memory, turning heights into normals or a
// key colour into transparent texels. Each operation checks the format, maps the texture, walks
// the rows by pitch and unmaps it at the end. The 16-bit and 32-bit formats have separate paths,
// because channel positions and texel size differ. Texels are read and written through small copy
// helpers, so no pointer has to be aligned for the wider type.
u16 load16(const u8* p)
{
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}

void store16(u8* p, u16 v)
{
    std::memcpy(p, &v, 2);
}

u32 load32(const u8* p)
{
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

void store32(u8* p, u32 v)
{
    std::memcpy(p, &v, 4);
}

bool supportedFormat(u32 format)
{
    return format == EPF_A1R5G5B5 || format == EPF_A8R8G8B8;
}

// Maps -1 to 1 onto 0 to 255 and cuts off the fraction: -1 gives 0, 0 gives 127 and 1 gives 255.
// The input must be normalised, or the result leaves the byte range.
u8 toByte(f32 c)
{
    return u8(s32((c * 0.5f + 0.5f) * 255.f));
}

} // namespace

void CTextureManager::makeNormalMapTexture(const boost::intrusive_ptr<ITexture>& texture, f32 amplitude)
{
    if (!texture)
        return;
    const u32 format = texture->getPixelFormat();
    if (!supportedFormat(format)) {
        core::logText("Error: Unsupported texture color format for making normal map.", ELL_ERROR);
        return;
    }
    // The parameter is only a reference to the caller's pointer; this counted copy keeps the
    // texture alive until it is unmapped.
    boost::intrusive_ptr<ITexture> held = texture;
    u8* data = static_cast<u8*>(held->map(4, 0, 0));
    if (!data) {
        core::logText("Could not lock texture for making normal map.", ELL_ERROR);
        return;
    }
    const s32 W = s32(held->getSize().Width);
    const s32 H = s32(held->getSize().Height);
    const u32 pitch = pixel_format::computePitch(E_PIXEL_FORMAT(format), u32(W));
    const bool wide = format == EPF_A8R8G8B8;
    const u32 texelBytes = wide ? 4 : 2;
    // Heights range up to 255, so a full step between two neighbours yields exactly the amplitude.
    const f32 s = amplitude / 255.f;
    // These two factors carry the aspect ratio, and their product is 4 for every size. A 256 by
    // 128 texture gives a = -4 and d = -1.
    const f32 a = -2.f * f32(W) / f32(H);
    const f32 d = -2.f * f32(H) / f32(W);

    // Heights are read from this copy, because the loop overwrites the texture while later texels
    // still need the old values of their neighbours.
    std::vector<u8> copy(data, data + std::size_t(H) * pitch);
    auto height = [&](s32 x, s32 y) -> s32 {
        // Coordinates wrap around, so the edges tile. Adding W corrects the negative remainder: x
        // = -1 with W = 256 gives 255.
        x = (x % W + W) % W;
        y = (y % H + H) % H;
        const u8* p = copy.data() + std::size_t(y) * pitch + std::size_t(x) * texelBytes;
        if (wide)
            return p[2];
        const u16 t = load16(p);
        // Averages the three five-bit channels after scaling each by 8. White gives 3 * 248 / 3 =
        // 248, so heights here stop short of 255.
        return (8 * ((t >> 10) & 0x1F) + 8 * ((t >> 5) & 0x1F) + 8 * (t & 0x1F)) / 3;
    };

    for (s32 y = 0; y < H; ++y) {
        for (s32 x = 0; x < W; ++x) {
            const f32 dL = s * f32(height(x - 1, y) - height(x + 1, y));
            const f32 dV = wide ? s * f32(height(x, y + 1) - height(x, y - 1))
                                : s * f32(height(x, y - 1) - height(x, y + 1));
            f32 n[3] = {d * dL, -a * d, a * dV};
            const f32 lengthSq = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            // Guards the division below against a vector of length zero.
            if (lengthSq != 0.f) {
                const f32 length = std::sqrt(lengthSq);
                for (f32& c : n)
                    c /= length;
            }
            const u8 nx = toByte(n[0]);
            const u8 ny = toByte(n[1]);
            const u8 nz = toByte(n[2]);
            u8* out = data + std::size_t(y) * pitch + std::size_t(x) * texelBytes;
            if (wide) {
                const u8* in = copy.data() + std::size_t(y) * pitch + std::size_t(x) * 4;
                out[0] = in[2]; // alpha keeps the height
                out[1] = nx;
                out[2] = nz;
                out[3] = ny;
            } else {
                // Each component loses its low three bits to fit five, and the top bit makes the
                // texel opaque. This format has no room to keep the height.
                store16(out, u16(0x8000 | ((nx >> 3) << 10) | ((nz >> 3) << 5) | (ny >> 3)));
            }
        }
    }
    held->generateMipmaps();
    held->unmap();
}

void CTextureManager::makeColorKeyTexture(const boost::intrusive_ptr<ITexture>& texture, SColor color)
{
    // The position is a mere placeholder here, since false selects the colour as the key.
    applyColorKey(texture, false, color, core::position2d<s32>(0, 0));
}

void CTextureManager::makeColorKeyTexture(const boost::intrusive_ptr<ITexture>& texture,
                                          const core::position2d<s32>& position)
{
    applyColorKey(texture, true, SColor(), position);
}

void CTextureManager::applyColorKey(const boost::intrusive_ptr<ITexture>& texture, bool fromPosition, SColor color,
                                    const core::position2d<s32>& position)
{
    if (!texture)
        return;
    const u32 format = texture->getPixelFormat();
    if (!supportedFormat(format)) {
        core::logText("Error: Unsupported texture color format for making color key channel.", ELL_ERROR);
        return;
    }
    boost::intrusive_ptr<ITexture> held = texture;
    const u32 W = held->getSize().Width;
    const u32 H = held->getSize().Height;
    // A key position outside the texture would read beyond level 0.
    if (fromPosition && (position.X < 0 || position.Y < 0 || u32(position.X) >= W || u32(position.Y) >= H)) {
        core::logText("Error: Color key position lies outside the texture.", ELL_ERROR);
        return;
    }
    u8* data = static_cast<u8*>(held->map(4, 0, 0));
    if (!data) {
        core::logText("Could not lock texture for making color key channel.", ELL_ERROR);
        return;
    }
    const u32 pitch = pixel_format::computePitch(E_PIXEL_FORMAT(format), W);
    const std::size_t keyOffset = std::size_t(position.Y) * pitch;
    if (format == EPF_A1R5G5B5) {
        // The alpha bit is forced on in the key as it is in every texel below, so only colour
        // decides a match. Eight-bit channels are cut to five bits: red 255, green 0, blue 255
        // becomes 0xFC1F, and so does any colour that differs only in the low three bits.
        const u16 key = fromPosition ? u16(load16(data + keyOffset + std::size_t(position.X) * 2) | 0x8000)
                                     : u16(((color.getRed() >> 3) << 10) | ((color.getGreen() >> 3) << 5) |
                                           (color.getBlue() >> 3) | 0x8000);
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x) {
                u8* p = data + std::size_t(y) * pitch + std::size_t(x) * 2;
                const u16 t = u16(load16(p) | 0x8000);
                // A match becomes 0, which is transparent black, and all other texels become
                // opaque. Existing transparency is not kept: a texel already at 0 turns opaque
                // black unless black is the key.
                store16(p, t == key ? 0 : t);
            }
    } else {
        // Bytes alpha, red, green, blue: alpha is the low byte of the word.
        u32 key;
        if (fromPosition) {
            // Setting the alpha byte makes the comparison depend on colour alone, even if the
            // chosen texel was transparent.
            key = load32(data + keyOffset + std::size_t(position.X) * 4) | 0xFFu;
        } else {
            // The key is laid out in the texels' byte order and loaded the same way, so the two
            // words can be compared directly.
            const u8 bytes[4] = {0xFF, u8(color.getRed()), u8(color.getGreen()), u8(color.getBlue())};
            key = load32(bytes);
        }
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x) {
                u8* p = data + std::size_t(y) * pitch + std::size_t(x) * 4;
                const u32 t = load32(p) | 0xFFu;
                store32(p, t == key ? 0 : t);
            }
    }
    held->unmap();
}

} // namespace zorvex::video
