// Pixel conversion between formats: same-format copies, component
// reordering, and the bit-field rules for everything else.
#include <vector>

#include "ImageInternal.h"
#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/video/EPixelFormat.h"

namespace zorvex::video::detail {

// Converts rectangles of pixels between formats, with optional vertical flip and, where row sizes
// agree, in place. convert is the entry point: it fills in missing pitches, then tries the cases
// from the most specific to the most general, namely plain copy, decompression, luminance,
// component reordering and finally bit fields. Most of them supply a per-row function to runRows,
// which handles row order. The bit-field path first builds an SPlan of masks and shifts and then
// applies it to every pixel. The scope object here switches heap fallback for process buffers on
// and restores the previous setting at its end, so scopes can nest.
SProcessBufferFallbackScope::SProcessBufferFallbackScope() : m_saved(core::getProcessBufferHeapFallback()) {
    core::setProcessBufferHeapFallback(true);
}
SProcessBufferFallbackScope::~SProcessBufferFallbackScope() { core::setProcessBufferHeapFallback(m_saved); }

} // namespace zorvex::video::detail

namespace zorvex::video::pixel_format {

using detail::SProcessBufferFallbackScope;

namespace {

// Builds the 2- and 3-byte values with the lowest byte first, so masks apply to them as they do to
// a 4-byte pixel on a little-endian host. The 3-byte case never touches a fourth byte, which for
// the last pixel could lie outside the buffer; memcpy avoids an alignment requirement.
template <u32 Bytes>
inline u32 loadPixel(const u8* p) {
    if constexpr (Bytes == 1)
        return p[0];
    else if constexpr (Bytes == 2)
        return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8);
    else if constexpr (Bytes == 3)
        return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16);
    else {
        u32 v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

// Inverse of loadPixel: bits above the pixel size are discarded, and exactly Bytes bytes are
// written.
template <u32 Bytes>
inline void storePixel(u8* p, u32 v) {
    if constexpr (Bytes == 4) {
        std::memcpy(p, &v, 4);
    } else {
        p[0] = static_cast<u8>(v);
        if constexpr (Bytes >= 2)
            p[1] = static_cast<u8>(v >> 8);
        if constexpr (Bytes >= 3)
            p[2] = static_cast<u8>(v >> 16);
    }
}

// Size chosen at run time. Anything outside 1 to 3 reads four bytes, so callers must check the
// size first, as convertToLuminance does.
inline u32 loadPixelN(const u8* p, u32 bytes) {
    switch (bytes) {
    case 1: return loadPixel<1>(p);
    case 2: return loadPixel<2>(p);
    case 3: return loadPixel<3>(p);
    default: return loadPixel<4>(p);
    }
}

// Runs a row function over the rectangle. The row function converts `width`
// pixels and must tolerate its source and destination being the same row.
// In place with flip, rows are exchanged pairwise through a temporary row.
template <class RowFn>
bool runRows(const RowFn& rowFn, const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width, u32 height,
             bool flip, u32 dstRowBytes) {
    // Leaves early because height - 1 below would wrap round for an empty rectangle.
    if (height == 0)
        return true;
    const bool inPlace = src == dst;
    // Except when flipping in place, each source row has its own target row and one pass is
    // enough. In place without a flip, the row function gets the same row twice.
    if (!inPlace || !flip) {
        for (u32 y = 0; y < height; ++y) {
            u8* d = flip ? dst + static_cast<std::size_t>(height - 1 - y) * dstPitch
                         : dst + static_cast<std::size_t>(y) * dstPitch;
            rowFn(src + static_cast<std::size_t>(y) * srcPitch, d, width);
        }
        return true;
    }
    // Holds one converted row. Flipping in place needs source and destination rows of equal size
    // and pitch, which convert checks beforehand.
    std::vector<u8> temp(dstRowBytes ? dstRowBytes : 1);
    u32 top = 0, bottom = height - 1;
    while (top < bottom) {
        u8* t = dst + static_cast<std::size_t>(top) * dstPitch;
        u8* b = dst + static_cast<std::size_t>(bottom) * dstPitch;
        // The bottom row is converted into temp first, which frees its place for the converted top
        // row; temp then goes to the top. Any other order would overwrite pixels not yet read.
        rowFn(b, temp.data(), width);
        rowFn(t, b, width);
        std::memcpy(t, temp.data(), dstRowBytes);
        ++top;
        --bottom;
    }
    // With an odd height the middle row has no partner but must still be converted. For height 3,
    // rows 0 and 2 are exchanged and row 1 is handled here.
    if (top == bottom) {
        u8* m = dst + static_cast<std::size_t>(top) * dstPitch;
        rowFn(m, m, width);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Same format
bool copySameFormat(E_PIXEL_FORMAT format, const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width,
                    u32 height, bool flip) {
    // Compressed data cannot be flipped by moving rows, because each block row holds several pixel
    // rows whose order inside the block would stay as it was.
    const SPixelFormatDesc& d = getDesc(format);
    if ((d.Flags & EPFF_COMPRESSED) && flip) {
        core::logText("flipping compressed pixel format not supported", ELL_ERROR);
        return false;
    }
    const u32 rowBytes = computePitch(format, width);
    // Counts block rows for compressed formats, rounding up: height 10 with blocks 4 high gives
    // (10 + 3) / 4 = 3 rows.
    const u32 rows = (d.Flags & EPFF_COMPRESSED) ? (height + d.BlockHeight - 1) / d.BlockHeight : height;
    if (src == dst) {
        if (srcPitch != dstPitch) {
            core::logTextWithHint("Bad conversion parameters", "in-place conversion with different pitch",
                                  ELL_ERROR);
            return false;
        }
        // The pixels are already in place and in the right format, so without a flip, or with
        // fewer than two rows, nothing has to move. This also keeps rows - 1 below from wrapping
        // at zero.
        if (!flip || rows < 2)
            return true;
        SProcessBufferFallbackScope scope;
        u8* temp = static_cast<u8*>(core::allocProcessBuffer(rowBytes ? rowBytes : 1));
        if (!temp)
            return false;
        // Swaps rows from both ends towards the centre. With an odd count the middle row stays,
        // which is right as no conversion is needed.
        for (u32 top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
            u8* t = dst + static_cast<std::size_t>(top) * dstPitch;
            u8* b = dst + static_cast<std::size_t>(bottom) * dstPitch;
            std::memcpy(temp, t, rowBytes);
            std::memcpy(t, b, rowBytes);
            std::memcpy(b, temp, rowBytes);
        }
        core::freeProcessBuffer(temp);
        return true;
    }
    if (flip) {
        for (u32 y = 0; y < rows; ++y)
            std::memcpy(dst + static_cast<std::size_t>(rows - 1 - y) * dstPitch,
                        src + static_cast<std::size_t>(y) * srcPitch, rowBytes);
    } else if (srcPitch == dstPitch && dstPitch == rowBytes) {
        // One copy for the whole image is possible only when neither side has padding. Otherwise
        // each row copies rowBytes and leaves the destination's padding untouched.
        std::memcpy(dst, src, static_cast<std::size_t>(dstPitch) * rows);
    } else {
        for (u32 y = 0; y < rows; ++y)
            std::memcpy(dst + static_cast<std::size_t>(y) * dstPitch, src + static_cast<std::size_t>(y) * srcPitch,
                        rowBytes);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Component reordering
template <class T>
bool swizzle(const SPixelFormatDesc& s, const SPixelFormatDesc& d, const u8* map, const u8* src, u32 srcPitch,
             u8* dst, u32 dstPitch, u32 width, u32 height, bool flip) {
    // map[i] names the source component that goes to destination component i. With map {2, 1, 0,
    // 3}, the components B, G, R, A come out as R, G, B, A. T is just a carrier of the component's
    // size, so half floats travel as u16 and floats as u32.
    const u32 dstCount = d.ChannelCount;
    const u32 srcCount = s.BytesPerBlock / sizeof(T);
    if (dstCount < 2 || dstCount > 4)
        return false;
    // Refuses a map that points past the source pixel; the row loop would otherwise read elements
    // of in that were never filled.
    for (u32 i = 0; i < dstCount; ++i)
        if (map[i] >= srcCount)
            return false;
    const u32 srcStep = s.BytesPerBlock;
    const u32 dstStep = dstCount * sizeof(T);
    u8 m[4] = {map[0], map[1], map[2], map[3]};
    auto row = [&](const u8* sp, u8* dp, u32 w) {
        for (u32 x = 0; x < w; ++x, sp += srcStep, dp += dstStep) {
            // The whole pixel is copied out before anything is written, so source and destination
            // may be the same memory.
            T in[4];
            std::memcpy(in, sp, srcCount * sizeof(T));
            T out[4];
            for (u32 i = 0; i < dstCount; ++i)
                out[i] = in[m[i]];
            std::memcpy(dp, out, dstStep);
        }
    };
    return runRows(row, src, srcPitch, dst, dstPitch, width, height, flip, width * dstStep);
}

// ---------------------------------------------------------------------------
// Bit-field rules
const u16 Expand1[2] = {0x0000, 0xFFFF};
// The tables spread a narrow value over 16 bits by repeating its pattern, so zero stays zero and
// the maximum becomes 0xFFFF. A narrower destination takes the top bits: a 2-bit 1 gives 0x5555,
// and for 8 bits 0x5555 >> 8 = 0x55.
const u16 Expand2[4] = {0x0000, 0x5555, 0xAAAA, 0xFFFF};
const u16 Expand4[16] = {0x0000, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777,
                         0x8888, 0x9999, 0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD, 0xEEEE, 0xFFFF};

// How a channel changes width: Shift when it keeps its width or loses low bits, Replicate when it
// grows to at most double, Expand beyond that. So 8 to 5 bits shifts, 5 to 8 replicates and 1 to 8
// expands.
enum EMethod { Shift, Replicate, Expand };

// The steps for one destination channel. Without a table the result combines two moves of the
// source pixel, the main one and the hi one that fills the low bits left empty by widening. With a
// table, the field becomes an index and the hi members are ignored. outMask finally limits the
// result to the channel's own bits.
struct SChannelOp {
    u32 inMask = 0, shr = 0, shl = 0;
    u32 hiMask = 0, hiShr = 0, hiShl = 0;
    u32 outMask = 0;
    const u16* table = nullptr;
    u32 tableShr = 0;
};

// Holds operations only for channels present in the destination, packed at the front of ch. orMask
// is set in every output pixel whatever the source holds.
struct SPlan {
    SChannelOp ch[4];
    u32 count = 0;
    u32 orMask = 0;
};

// Shifting a 32-bit value by 32 or more, or by a negative amount, is undefined in C++, so those
// cases give 0 instead.
inline u32 safeShl(u32 m, int s) { return (s < 0 || s >= 32) ? 0 : (m << s); }

SPlan makePlan(const SPixelFormatDesc& s, const SPixelFormatDesc& d) {
    auto choose = [](u32 src, u32 dst) {
        if (dst > src)
            return dst > 2 * src ? Expand : Replicate;
        return Shift;
    };
    // The green channel decides the method for all three colour channels. When the source has no
    // green, the destination's own width stands in for it, which selects Shift.
    const u32 gs = s.ChannelBits[1] ? s.ChannelBits[1] : d.ChannelBits[1];
    const EMethod colour = choose(gs, d.ChannelBits[1]);
    const bool srcAlpha = (s.Flags & EPFF_ALPHA) != 0;
    // The same substitution for a missing source alpha. Whatever that operation then moves into
    // the alpha bits is covered by orMask, which sets them all.
    const u32 as = srcAlpha ? s.ChannelBits[3] : d.ChannelBits[3];
    const EMethod alpha = choose(as, d.ChannelBits[3]);

    SPlan plan;
    for (int c = 0; c < 4; ++c) {
        const u32 md = d.Masks[c];
        if (!md)
            continue;
        const int sb = s.ChannelBits[c], db = d.ChannelBits[c];
        const u32 ms = s.Masks[c];
        int ss = s.ChannelShifts[c], sd = d.ChannelShifts[c];
        EMethod method = c == 3 ? alpha : colour;
        if (method == Expand) {
            // The tables serve source widths of 1, 2 and 4 bits and, with their 16-bit entries,
            // destinations of at most 16 bits. Other widths fall back to one of the remaining
            // methods.
            const bool table = (sb == 1 || sb == 2 || sb == 4) && db <= 16 && ms != 0;
            if (!table)
                method = 2 * sb >= db ? Replicate : Shift;
        }
        SChannelOp op;
        op.outMask = md;
        if (method == Expand) {
            op.inMask = ms;
            op.shr = ss;
            op.table = sb == 1 ? Expand1 : sb == 2 ? Expand2 : Expand4;
            op.tableShr = 16 - db;
            op.shl = sd;
        } else {
            int ssa = ss, sda = sd;
            // Narrowing drops the low bits: from 8 bits at shift 0 to 5 bits at shift 10, ssa is 3
            // and sda is 10, so 0xFF ends as 0x1F << 10. Widening up to double aligns the highest
            // bits of both fields: from 5 to 8 bits the value moves 3 further left.
            if (db < sb)
                ssa = ss + sb - db;
            else if (2 * sb >= db)
                sda = sd + db - sb;
            // Shift lets all source bits through; neighbouring bits that come along are removed by
            // outMask. Replicate has to mask first, because its two parts are combined and a stray
            // bit could land inside the channel.
            op.inMask = method == Shift ? 0xFFFFFFFFu : ms;
            op.shr = ssa;
            op.shl = sda;
            // Shifts this large would be undefined in applyPlan, so the operation is reduced to
            // one that contributes nothing.
            if (ssa >= 32 || sda >= 32)
                op.inMask = 0, op.shr = 0, op.shl = 0;
            if (method == Replicate && 2 * sb - db >= 0) {
                // Selects the top db - sb bits of the field to fill the gap at the bottom. From 5
                // to 8 bits k is 2 and three bits are taken: the value 22 (10110) gives 22 << 3 =
                // 176, plus its top bits 101 = 5, together 181. The maximum 31 thus reaches 255
                // exactly.
                const int k = 2 * sb - db;
                op.hiMask = ms & safeShl(ms, k);
                op.hiShr = ss + k;
                op.hiShl = sd;
                if (op.hiShr >= 32 || op.hiShl >= 32)
                    op.hiMask = 0, op.hiShr = 0, op.hiShl = 0;
            }
        }
        plan.ch[plan.count++] = op;
    }
    // A source without alpha becomes fully opaque.
    if ((d.Flags & EPFF_ALPHA) && !(s.Flags & EPFF_ALPHA))
        plan.orMask = d.Masks[3];
    return plan;
}

// Starts from the forced bits and adds the channels one by one. Because each contribution is cut
// to its outMask, one channel cannot spill into another. A table index stays in range because
// inMask leaves just the field's 1, 2 or 4 bits.
inline u32 applyPlan(const SPlan& plan, u32 p) {
    u32 out = plan.orMask;
    for (u32 i = 0; i < plan.count; ++i) {
        const SChannelOp& op = plan.ch[i];
        u32 v;
        if (op.table)
            v = (static_cast<u32>(op.table[(p & op.inMask) >> op.shr]) >> op.tableShr) << op.shl;
        else
            v = (((p & op.inMask) >> op.shr) << op.shl) | (((p & op.hiMask) >> op.hiShr) << op.hiShl);
        out |= v & op.outMask;
    }
    return out;
}

// Each pixel is loaded completely before its result is stored, as runRows requires when both rows
// are the same memory.
template <u32 SB, u32 DB>
bool runKernel(const SPlan& plan, const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width, u32 height,
               bool flip) {
    auto row = [&plan](const u8* sp, u8* dp, u32 w) {
        for (u32 x = 0; x < w; ++x, sp += SB, dp += DB)
            storePixel<DB>(dp, applyPlan(plan, loadPixel<SB>(sp)));
    };
    return runRows(row, src, srcPitch, dst, dstPitch, width, height, flip, width * DB);
}

// Turns the destination size into a template argument. Together with the switch in
// convertBitFields this gives one kernel per pair of pixel sizes, so the inner loops contain no
// test on size. Other sizes report failure.
template <u32 SB>
bool dispatchDst(u32 db, const SPlan& plan, const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width,
                 u32 height, bool flip) {
    switch (db) {
    case 1: return runKernel<SB, 1>(plan, src, srcPitch, dst, dstPitch, width, height, flip);
    case 2: return runKernel<SB, 2>(plan, src, srcPitch, dst, dstPitch, width, height, flip);
    case 3: return runKernel<SB, 3>(plan, src, srcPitch, dst, dstPitch, width, height, flip);
    case 4: return runKernel<SB, 4>(plan, src, srcPitch, dst, dstPitch, width, height, flip);
    default: return false;
    }
}

inline bool isIntegerUnit(u8 unit) { return unit == EPCT_UNSIGNED_BYTE || unit == EPCT_UNSIGNED_SHORT || unit == EPCT_UNSIGNED_INT; }

// The per-pixel bit-field conversion, dispatched by the pixel sizes of the
// two formats (the 24-bit formats read and write three bytes).
bool convertBitFields(E_PIXEL_FORMAT srcFormat, const u8* src, u32 srcPitch, E_PIXEL_FORMAT dstFormat, u8* dst,
                      u32 dstPitch, u32 width, u32 height, bool flip) {
    // The plan works on integer fields within 32 bits. Units of any other kind are refused here,
    // and pixels larger than four bytes by the switches.
    if (!isIntegerUnit(getUnitType(srcFormat)) || !isIntegerUnit(getUnitType(dstFormat)))
        return false;
    const SPixelFormatDesc& s = getDesc(srcFormat);
    const SPixelFormatDesc& d = getDesc(dstFormat);
    const SPlan plan = makePlan(s, d);
    switch (s.BytesPerBlock) {
    case 1: return dispatchDst<1>(d.BytesPerBlock, plan, src, srcPitch, dst, dstPitch, width, height, flip);
    case 2: return dispatchDst<2>(d.BytesPerBlock, plan, src, srcPitch, dst, dstPitch, width, height, flip);
    case 3: return dispatchDst<3>(d.BytesPerBlock, plan, src, srcPitch, dst, dstPitch, width, height, flip);
    case 4: return dispatchDst<4>(d.BytesPerBlock, plan, src, srcPitch, dst, dstPitch, width, height, flip);
    default: return false;
    }
}

} // namespace

// Returns false without writing pixels for an unknown format or a null pointer. The order of the
// cases below matters, since a later and more general case would often accept, but handle
// differently, what an earlier one is meant for.
bool convert(E_PIXEL_FORMAT srcFormat, const u8* src, u32 srcPitch, E_PIXEL_FORMAT dstFormat, u8* dst,
             u32 dstPitch, u32 width, u32 height, bool flip) {
    if (srcFormat >= EPF_UNKNOWN || dstFormat >= EPF_UNKNOWN || !src || !dst)
        return false;
    // A pitch of 0 means rows of computePitch bytes. Both pitches are settled before any
    // comparison, so the functions called below never see this shorthand.
    if (srcPitch == 0)
        srcPitch = computePitch(srcFormat, width);
    if (dstPitch == 0)
        dstPitch = computePitch(dstFormat, width);

    if (srcFormat == dstFormat)
        return copySameFormat(srcFormat, src, srcPitch, dst, dstPitch, width, height, flip);

    const SPixelFormatDesc& s = getDesc(srcFormat);
    const SPixelFormatDesc& d = getDesc(dstFormat);
    // In place, a row must not be longer or shorter after conversion, or writing it would run into
    // pixels of the next row that are still unread.
    if (src == dst && (computePitch(srcFormat, width) != computePitch(dstFormat, width) || srcPitch != dstPitch)) {
        core::logText("in place conversion with different format pitches not supported", ELL_ERROR);
        return false;
    }
    // Compressed data can be copied in its own format, handled above, but it is not produced from
    // other formats.
    if (d.Flags & EPFF_COMPRESSED) {
        core::logTextWithHint("Compressed destination format not supported", getName(dstFormat), ELL_ERROR);
        return false;
    }
    if (s.Flags & EPFF_COMPRESSED)
        return decompress(srcFormat, src, srcPitch, dstFormat, dst, dstPitch, width, height, flip);
    // Has to precede the reordering below, which moves components but cannot mix them; grey needs
    // a weighted sum of red, green and blue. A source that is already luminance goes on to the
    // later cases.
    if ((d.Flags & EPFF_LUMINANCE) && !(s.Flags & EPFF_LUMINANCE))
        return convertToLuminance(srcFormat, src, srcPitch, dstFormat, dst, dstPitch, width, height, flip);

    // Reordering whole components works only if both sides use the same component type, neither
    // packs channels into shared units and no alpha has to be invented. An alpha-less source with
    // an alpha destination therefore goes to the bit fields, where orMask makes it opaque.
    if (s.ComponentType == d.ComponentType && !(s.Flags & EPFF_PACKED) && !(d.Flags & EPFF_PACKED) &&
        (!(d.Flags & EPFF_ALPHA) || (s.Flags & EPFF_ALPHA)) && srcFormat != EPF_A8 && dstFormat != EPF_A8) {
        u8 map[4] = {0, 1, 2, 3};
        getSwizzleMap(srcFormat, dstFormat, map);
        switch (s.ComponentType) {
        case EPCT_UNSIGNED_BYTE:
            return swizzle<u8>(s, d, map, src, srcPitch, dst, dstPitch, width, height, flip);
        case EPCT_UNSIGNED_SHORT:
        case EPCT_HALF_FLOAT:
            return swizzle<u16>(s, d, map, src, srcPitch, dst, dstPitch, width, height, flip);
        case EPCT_UNSIGNED_INT:
        case EPCT_FLOAT:
            return swizzle<u32>(s, d, map, src, srcPitch, dst, dstPitch, width, height, flip);
        default:
            return false;
        }
    }
    // Placed after the reordering so that float formats with the same component type can still
    // exchange or drop channels. What remains would need arithmetic on floats, which the bit-field
    // plan cannot do.
    if ((s.Flags & EPFF_FLOAT) || (d.Flags & EPFF_FLOAT)) {
        core::logText("handling floating point conversion (except swizzle from RGBA to RGB with same component "
                      "type) not implemented yet",
                      ELL_ERROR);
        return false;
    }
    return convertBitFields(srcFormat, src, srcPitch, dstFormat, dst, dstPitch, width, height, flip);
}

// ---------------------------------------------------------------------------
// Palette expansion and luminance

bool unpackPalettized(const u8* src, u32 srcPitch, u8 bitsPerIndex, E_PIXEL_FORMAT paletteFormat, const u8* palette,
                      u8* dst, u32 dstPitch, u32 width, u32 height, bool flip) {
    // Indices are narrower than or as wide as the entries they turn into, so writing over the
    // source would destroy indices not yet read. Unlike in convert, pitches must be real values
    // here; 0 is not replaced.
    if (src == dst) {
        core::logText("in-place unpacking of palettized image not supported", ELL_ERROR);
        return false;
    }
    // With 1, 2, 4 or 8 bits an index never crosses a byte boundary, which the loop below depends
    // on.
    if (bitsPerIndex == 0 || bitsPerIndex > 8 || !isPowerOfTwo(bitsPerIndex)) {
        core::logTextWithHint("invalid bpp value", "should be 1, 2, 4 or 8", ELL_ERROR);
        return false;
    }
    const u32 entry = paletteFormat < EPF_UNKNOWN ? getDesc(paletteFormat).BytesPerBlock : 0;
    if (entry != 1 && entry != 2 && entry != 4) {
        core::logTextWithHint("palette format not supported", getName(paletteFormat), ELL_ERROR);
        return false;
    }
    // Keeps one index, for example 0x0F at 4 bits. Indices are not checked against the palette's
    // length, so the caller must supply an entry for every index that occurs.
    const u32 mask = (1u << bitsPerIndex) - 1;
    for (u32 y = 0; y < height; ++y) {
        const u8* s = src + static_cast<std::size_t>(y) * srcPitch;
        u8* d = flip ? dst + static_cast<std::size_t>(height - 1 - y) * dstPitch
                     : dst + static_cast<std::size_t>(y) * dstPitch;
        // Indices are stored from the high bits down: at 4 bits the byte 0x2F gives 2, then 15.
        // When shift drops below zero, the next byte begins. Since every row restarts at its
        // pitch, unused bits at the end of a row are skipped.
        int shift = 8 - bitsPerIndex;
        for (u32 x = 0; x < width; ++x, d += entry) {
            const u32 index = (*s >> shift) & mask;
            std::memcpy(d, palette + index * entry, entry);
            shift -= bitsPerIndex;
            if (shift < 0) {
                shift = 8 - bitsPerIndex;
                ++s;
            }
        }
    }
    return true;
}

// Computes grey as 0.3 red + 0.59 green + 0.11 blue for integer sources of one to four bytes and
// writes 8- or 16-bit luminance. It does not replace a pitch of 0, which convert has already done
// when it calls this.
bool convertToLuminance(E_PIXEL_FORMAT srcFormat, const u8* src, u32 srcPitch, E_PIXEL_FORMAT dstFormat, u8* dst,
                        u32 dstPitch, u32 width, u32 height, bool flip) {
    const u8 unit = getUnitType(srcFormat);
    const SPixelFormatDesc& s = getDesc(srcFormat);
    const SPixelFormatDesc& d = getDesc(dstFormat);
    const bool srcOk = (unit == EPCT_UNSIGNED_SHORT || unit == EPCT_UNSIGNED_INT) && s.BytesPerBlock >= 1 &&
                       s.BytesPerBlock <= 4 && !(s.Flags & EPFF_FLOAT);
    const bool dstOk = (d.Flags & EPFF_LUMINANCE) &&
                       (d.ComponentType == EPCT_UNSIGNED_BYTE || d.ComponentType == EPCT_UNSIGNED_SHORT);
    if (!srcOk || !dstOk) {
        core::logText("conversion to luminance from float format not implemented yet", ELL_ERROR);
        return false;
    }
    struct SCh {
        u32 mask, shift;
        f32 weight;
    };
    auto channel = [&](int c, f32 w) {
        const u32 mask = s.Masks[c];
        const u32 shift = s.ChannelShifts[c];
        // The largest value the field can hold. Dividing the weight by it makes channels of
        // different widths comparable: red contributes 0.3 at full strength whether its maximum is
        // 31 or 255. An absent channel has maximum 0 and gets weight 0, which avoids a division by
        // zero.
        const u32 max = shift < 32 ? mask >> shift : 0;
        return SCh{mask, shift, max ? w / static_cast<f32>(max) : 0.f};
    };
    const SCh r = channel(0, 0.3f), g = channel(1, 0.59f), b = channel(2, 0.11f);
    const bool srcAlpha = (s.Flags & EPFF_ALPHA) != 0;
    // Weighted with 255 rather than a share of 1, so the product is directly an 8-bit alpha value.
    const SCh a = channel(3, 255.f);
    const bool dstAlpha = (d.Flags & EPFF_ALPHA) != 0;
    const u32 compSize = d.ComponentType == EPCT_UNSIGNED_SHORT ? 2 : 1;
    const f32 scale = compSize == 2 ? 65535.f : 255.f;
    // ChannelIndices counts components, so it is multiplied by the component size to give a byte
    // offset.
    const u32 greyAt = d.ChannelIndices[0] * compSize;
    const u32 alphaAt = dstAlpha ? d.ChannelIndices[3] * compSize : 0;
    const u32 sb = s.BytesPerBlock, db = d.BytesPerBlock;
    auto row = [&](const u8* sp, u8* dp, u32 w) {
        for (u32 x = 0; x < w; ++x, sp += sb, dp += db) {
            const u32 p = loadPixelN(sp, sb);
            f32 t = static_cast<f32>((p & g.mask) >> g.shift) * g.weight +
                    static_cast<f32>((p & r.mask) >> r.shift) * r.weight;
            t = t + static_cast<f32>((p & b.mask) >> b.shift) * b.weight;
            // Scales to the destination's range and cuts off the fraction: pure green gives 0.59 *
            // 255 = 150.45, stored as 150. The limit catches a sum that float rounding lifts just
            // above 1, which would otherwise wrap when narrowed.
            f32 v = t * scale;
            if (v > scale)
                v = scale;
            const u32 grey = static_cast<u32>(v);
            // Stays opaque unless both sides have alpha. The 8-bit branch below is the one that
            // stores it; the 16-bit branch writes grey alone.
            u32 alpha = 255;
            if (dstAlpha && srcAlpha)
                alpha = static_cast<u32>(static_cast<f32>((p & a.mask) >> a.shift) * a.weight);
            if (compSize == 2) {
                const u16 g16 = static_cast<u16>(grey);
                std::memcpy(dp + greyAt, &g16, 2);
            } else {
                dp[greyAt] = static_cast<u8>(grey);
                if (dstAlpha)
                    dp[alphaAt] = static_cast<u8>(alpha > 255 ? 255 : alpha);
            }
        }
    };
    return runRows(row, src, srcPitch, dst, dstPitch, width, height, flip, width * db);
}

} // namespace zorvex::video::pixel_format
