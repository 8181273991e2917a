/*
 * Turns a car's paint section into slots, layers and groups, and carries out the pixel work that
 * puts them on the body texture. ReadPaintSection fills the image names and the PaintData whose
 * layers the other passes take one at a time. PrepareLayer must come first for a layer, since
 * FillFromCustomDecal, ShadeLayer and BlendLayer return at once when it has no pixel buffer. Those
 * three work on 4-byte pixels and test each position against the buffer, so rectangles that reach
 * outside lose only the pixels outside. RecolourPixels stands apart from the layers and mixes the
 * two paint colours into the body through BlendPaintPixel.
 */
#include "cars/CarPaint.h"

#include <algorithm>
#include <string>

#include "zorvex/core/log.h"
#include "zorvex/io/IReadFile.h"

namespace carpaint {

namespace {

void Warn(const std::string& text) { zorvex::core::logText(("Paint section: " + text).c_str(), zorvex::ELL_WARNING); }

// Little-endian reads that fail once the section has ended.
class SectionReader {
public:
    explicit SectionReader(zorvex::io::IReadFile* file) : m_file(file) {}
    bool Bytes(void* out, std::int64_t count) {
        // A failure is sticky: once m_ok is false each later read fails without touching the
        // stream, so a caller may chain reads with || and test once. A count of 0 succeeds while
        // the reader is still good.
        if (!m_ok || count < 0 || count > Remaining()) return m_ok = false;
        if (count > 0 && m_file->read(out, static_cast<zorvex::u32>(count)) != count) m_ok = false;
        return m_ok;
    }
    bool U8(std::uint8_t& v) { return Bytes(&v, 1); }
    bool U16(std::uint16_t& v) {
        std::uint8_t b[2];
        if (!Bytes(b, 2)) return false;
        v = static_cast<std::uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    bool I16(std::int16_t& v) {
        std::uint16_t u = 0;
        if (!U16(u)) return false;
        // The same 16 bits taken as signed: 0xFFFE becomes -2.
        v = static_cast<std::int16_t>(u);
        return true;
    }
    bool U32(std::uint32_t& v) {
        std::uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        // The top byte is widened to unsigned before its shift, because a byte of 0x80 or more
        // shifted by 24 would leave the range of int.
        v = static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16) | static_cast<std::uint32_t>(b[3]) << 24;
        return true;
    }
    std::int64_t Remaining() const { return static_cast<std::int64_t>(m_file->getSize()) - m_file->getPos(); }

private:
    zorvex::io::IReadFile* m_file;
    bool m_ok = true;
};

// Callers check InBuffer and a pixel size of 4 bytes first; the cast is valid only under both
// conditions.
std::uint32_t* Word(PixelBuffer& buffer, int x, int y) { return reinterpret_cast<std::uint32_t*>(buffer.PixelAt(x, y)); }

// The clipped rectangle's pixel (x, y) lies in the buffer.
bool InBuffer(const PixelBuffer& buffer, const PaintRect& source, int x, int y) {
    const int bx = source.x + x, by = source.y + y;
    return bx >= 0 && by >= 0 && bx < buffer.width && by < buffer.height;
}

bool InImage(const PaintImage& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight();
}

} // namespace

// On false, `out` and `images` keep whatever was read up to that point. On true, each layer's slot
// points into out.decals, so adding to that vector afterwards can leave the pointers dangling, and
// the layers of a copied PaintData still point at the slots of the source.
bool ReadPaintSection(zorvex::io::IReadFile* file, PaintImageSet& images, PaintData& out) {
    if (!file) return false;
    SectionReader in(file);
    std::uint16_t header1 = 0;
    std::uint32_t header2 = 0;
    // These six bytes are read only to move past them; the name list starts right after.
    if (!in.U16(header1) || !in.U32(header2)) return false;

    for (;;) {
        std::uint32_t length = 0;
        if (!in.U32(length)) return false;
        // A zero length ends the name list; it has no name bytes and no index behind it.
        if (length == 0) break;
        // The 4 is the image index that follows the name. The sum is made in 64 bits, so a length
        // near the 32-bit maximum cannot wrap round and pass, and the test comes before the string
        // is allocated.
        if (static_cast<std::int64_t>(length) + 4 > in.Remaining()) {
            Warn("an image name runs past the section");
            return false;
        }
        std::string name(length, '\0');
        std::uint32_t index = 0;
        if (!in.Bytes(name.data(), length) || !in.U32(index)) return false;
        // The stored length may include a terminator or padding, so the name is cut at its first
        // zero byte.
        name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
        images.AddName(static_cast<std::int32_t>(index), name);
    }

    std::uint16_t slotCount = 0;
    if (!in.U16(slotCount)) return false;
    for (int i = 0; i < slotCount; ++i) {
        DecalSlot slot;
        slot.id = i;
        if (!in.U8(slot.imageIndex) || !in.I16(slot.x) || !in.I16(slot.y) || !in.I16(slot.width) ||
            !in.I16(slot.height))
            return false;
        // The slot's image index is one byte, so only names registered under 0 to 255 can be
        // reached from here.
        if (!images.HasName(slot.imageIndex)) {
            Warn("decal slot " + std::to_string(i) + " names no image");
            slot.outOfBounds = 1;
        }
        out.decals.push_back(slot);
    }
    if (!out.decals.empty()) {
        out.lastSlotWidth = out.decals.back().width;
        out.lastSlotHeight = out.decals.back().height;
    }

    std::uint16_t recordCount = 0;
    if (!in.U16(recordCount)) return false;
    // The count has 16 bits, so the table takes at most 65535 * 6 = 393210 bytes.
    out.records.resize(static_cast<std::size_t>(recordCount) * 6);
    if (!in.Bytes(out.records.data(), static_cast<std::int64_t>(out.records.size()))) {
        out.records.clear();
        return false;
    }

    std::uint16_t groupCount = 0;
    if (!in.U16(groupCount)) return false;
    for (int g = 0; g < groupCount; ++g) {
        std::uint8_t header[4];
        if (!in.Bytes(header, 4)) return false;
        out.groups.insert(out.groups.end(), header, header + 4);
        const int count = header[0];
        const int first = header[2] | header[3] << 8;
        std::vector<DecalLayer> layers;
        // With first 10 and count 3 the table needs at least 13 records. A group that fails still
        // gets an empty layer list below, which keeps out.layers in step with the group headers.
        if (first + count > recordCount) {
            Warn("decal group " + std::to_string(g) + " runs past the layer records");
        } else {
            for (int r = first; r < first + count; ++r) {
                const std::uint8_t* record = &out.records[static_cast<std::size_t>(r) * 6];
                DecalLayer layer;
                // The top two bits of the flag byte are bits 8 and 9 of the id: record[0] = 5 with
                // record[5] = 0x40 gives 5 + 0x100 = 261. The flags below keep those two bits as
                // well.
                layer.slotId = record[0] | (record[5] & 0xC0) << 2;
                layer.x = static_cast<std::int16_t>(record[1] | record[2] << 8);
                layer.y = static_cast<std::int16_t>(record[3] | record[4] << 8);
                layer.flags = record[5];
                if (layer.slotId >= static_cast<int>(out.decals.size())) {
                    Warn("layer record " + std::to_string(r) + " names no decal slot");
                    // The record is dropped, so a layer's position in its group can be lower than
                    // its record's position.
                    continue;
                }
                layers.push_back(layer);
            }
        }
        out.layers.push_back(std::move(layers));
    }
    // The slots are all read: the layers may point at them now.
    for (auto& group : out.layers)
        for (DecalLayer& layer : group) layer.slot = &out.decals[static_cast<std::size_t>(layer.slotId)];
    std::vector<std::uint8_t> trailer(static_cast<std::size_t>(groupCount) * 4);
    // The result is ignored on purpose: everything that is kept has been read by now, so a short
    // trailer does not fail the section.
    in.Bytes(trailer.data(), static_cast<std::int64_t>(trailer.size()));
    return true;
}

std::uint32_t BlendPaintPixel(std::uint32_t argb, const std::uint8_t weights[3], const std::uint8_t colours[6]) {
    std::uint32_t out = argb & 0xFF000000u;
    // Channel shifts: blue 0, green 8, red 16; colour bytes are red, green, blue.
    for (int channel = 0; channel < 3; ++channel) {
        const int shift = 8 * channel;
        const std::uint32_t v = (argb >> shift) & 0xFFu;
        const std::uint32_t a = colours[2 - channel];
        const std::uint32_t b = colours[5 - channel];
        // The first weight keeps the body's own value, the other two tint it with each colour. For
        // v = 200, weights 0, 255, 0 and a = 128 the sum is 128 * 200 * 255 / 65025 = 100. The
        // largest product sum, 2 * 255 * 255 * 255, still fits in 32 bits.
        const std::uint32_t blended = v * weights[0] / 255u + (a * v * weights[1] + b * v * weights[2]) / 65025u;
        out |= (blended & 0xFFu) << shift;
    }
    return out;
}

void RecolourPixels(std::uint32_t* out, const std::uint32_t* body, const std::uint8_t* mask, std::size_t count,
                    const std::uint8_t colours[6]) {
    std::uint32_t previousBody = 0, previousResult = 0;
    bool havePrevious = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t a = body[i];
        // havePrevious is needed because 0 is a possible body value: without it a leading 0 would
        // match the initial previousBody and never be computed.
        if (!havePrevious || a != previousBody) {
            previousResult = BlendPaintPixel(a, mask + 3 * i, colours);
            previousBody = a;
            havePrevious = true;
        }
        out[i] = previousResult;
    }
}

bool PrepareLayer(DecalLayer& layer, PaintImageSet& images, const zorvex::video::IImageLoader& loader, int ox,
                  int oy) {
    // Dropped first, so that a failed call cannot leave the buffer of an earlier one in place.
    layer.buffer.reset();
    if (!layer.slot) return false;
    DecalSlot& slot = *layer.slot;
    if (!images.Select(slot.imageIndex, loader)) return false;
    const PaintImage& image = images.GetImage();
    // The 16-bit fields are added as int, so a large position plus a large size cannot wrap back
    // into the image. The mark is set on the slot, not the layer: other layers that share the slot
    // get an empty buffer too, and it is not cleared here.
    if (!image.IsLoaded() || slot.x < 0 || slot.y < 0 || slot.width < 0 || slot.height < 0 ||
        slot.x + slot.width > image.GetWidth() || slot.y + slot.height > image.GetHeight())
        slot.outOfBounds = 1;
    auto buffer = std::make_shared<PixelBuffer>();
    const int bpp = image.IsLoaded() ? image.GetBytesPerPixel() : 4;
    // An out-of-bounds slot is never read nor blended: its buffer stays
    // empty, so that no size taken from the section sizes an allocation.
    if (slot.outOfBounds)
        buffer->Create(0, 0, static_cast<std::uint8_t>(bpp));
    else
        buffer->Create(slot.width, slot.height, static_cast<std::uint8_t>(bpp));
    buffer->x = static_cast<std::int16_t>(ox + layer.x);
    buffer->y = static_cast<std::int16_t>(oy + layer.y);
    if (!slot.outOfBounds) {
        const std::int16_t rect[4] = {slot.x, slot.y, slot.width, slot.height};
        buffer->CopyRect(rect, image);
    }
    // The flags take effect only on 4-byte pixels; other formats keep the rectangle as copied.
    if (bpp == 4) {
        if (layer.IsMirrored()) buffer->MirrorHorizontal();
        if (layer.IsFlipped()) buffer->FlipVertical();
        if (layer.IsRotated()) buffer->Rotate();
    }
    layer.buffer = std::move(buffer);
    return true;
}

void FillFromCustomDecal(DecalLayer& layer, const PaintRect& target, const PaintRect& source,
                         const std::uint8_t* custom, int customWidth, int customHeight) {
    if (!layer.buffer || !layer.buffer->pixels || layer.buffer->bytesPerPixel != 4 || !custom) return;
    // The loop covers the smaller of the two sizes, which keeps the reads inside the custom
    // texture; buffer pixels beyond it stay as they were.
    const int w = std::min(target.width, customWidth), h = std::min(target.height, customHeight);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!InBuffer(*layer.buffer, source, x, y)) continue;
            const std::uint8_t* c = custom + 4 * (x + y * customWidth);
            const std::uint32_t rgb = static_cast<std::uint32_t>(c[0]) << 16 | c[1] << 8 | c[2];
            *Word(*layer.buffer, source.x + x, source.y + y) = rgb ? 0xFF000000u | rgb : 0u;
        }
    }
}

void ShadeLayer(DecalLayer& layer, const PaintRect& target, const PaintRect& source, const PaintImage& body) {
    if (!layer.buffer || !layer.buffer->pixels || layer.buffer->bytesPerPixel != 4 || !body.GetPixels() ||
        body.GetBytesPerPixel() != 4)
        return;
    for (int y = 0; y < target.height; ++y) {
        for (int x = 0; x < target.width; ++x) {
            if (!InBuffer(*layer.buffer, source, x, y) || !InImage(body, target.x + x, target.y + y)) continue;
            std::uint32_t& pixel = *Word(*layer.buffer, source.x + x, source.y + y);
            // Fully transparent pixels are left alone, and BlendLayer skips them as well.
            if ((pixel >> 24) == 0) continue;
            const std::uint32_t under = *reinterpret_cast<const std::uint32_t*>(body.PixelAt(target.x + x, target.y + y));
            std::uint32_t shaded = pixel & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                // A body value of 128 is neutral. Buffer 100 over body 200 gives 172; over body 20
                // it gives -8, clamped to 0. The result replaces the buffer pixel, so a second
                // call would shade it again.
                const int value = static_cast<int>((pixel >> shift) & 0xFF) + static_cast<int>((under >> shift) & 0xFF) - 128;
                shaded |= static_cast<std::uint32_t>(std::clamp(value, 0, 255)) << shift;
            }
            pixel = shaded;
        }
    }
}

void BlendLayer(const DecalLayer& layer, const PaintRect& target, const PaintRect& source, std::uint32_t* texture,
                int textureWidth, int textureHeight, const PaintImage& mask) {
    if (!layer.buffer || !layer.buffer->pixels || layer.buffer->bytesPerPixel != 4 || !texture || !mask.GetPixels())
        return;
    const int maskBytes = mask.GetBytesPerPixel();
    // The test below reads byte 1 of a mask pixel, so a one-byte mask cannot be used.
    if (maskBytes < 2) return;
    for (int y = 0; y < target.height; ++y) {
        for (int x = 0; x < target.width; ++x) {
            const int tx = target.x + x, ty = target.y + y;
            if (!InBuffer(*layer.buffer, source, x, y) || tx < 0 || ty < 0 || tx >= textureWidth ||
                ty >= textureHeight || !InImage(mask, tx, ty))
                continue;
            if (mask.PixelAt(tx, ty)[1] != 255) continue;
            const std::uint32_t pixel =
                *reinterpret_cast<const std::uint32_t*>(layer.buffer->PixelAt(source.x + x, source.y + y));
            const std::uint32_t a = pixel >> 24;
            if (a == 0) continue;
            // Texture rows are taken as tightly packed, textureWidth pixels each with no padding.
            std::uint32_t& out = texture[tx + ty * textureWidth];
            std::uint32_t blended = a << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                const std::uint32_t b = (pixel >> shift) & 0xFF, t = (out >> shift) & 0xFF;
                // With a = 128, buffer 200 and texture 100: (25600 + 12700) / 255 = 150.
                blended |= ((a * b + (255 - a) * t) / 255) << shift;
            }
            out = blended;
        }
    }
}

} // namespace carpaint
