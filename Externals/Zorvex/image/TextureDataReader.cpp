// Streaming a texture file's pixel data into a texture, face by face and
// level by level, converting pixel format and byte order where the texture
// differs from the file.
#include <memory>

#include "ImageInternal.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/video/EVideoEnums.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/ITextureDataInfo.h"

namespace zorvex::video {

using namespace pixel_format;

// The texture is held by the caller for the whole read, so the target keeps
// it uncounted: a read runs on a task thread too, and a texture's reference
// count may only change on the main thread.
struct STextureDataTarget {
    // Set before a reader is constructed, because the reader's layout is built from this texture
    // at once.
    ITexture* texture = nullptr;
    // Start of the mapping currently held. Null means nothing is mapped, which readTextureData
    // checks before its final unmap.
    u8* mapped = nullptr;
    // Holds the file's pixel data when it cannot be placed in the texture directly. Null means the
    // bytes are read straight into the mapped texture and any conversion happens there in place.
    u8* conversionBuffer = nullptr;
    u32 conversionBufferSize = 0;
    bool needsConversion = false;
    bool needsByteSwap = false;
};

namespace {

// Rounds up to a multiple of 128: 1000 becomes 1024, while 0 and 128 stay as they are.
u32 align128(u32 v) { return (v + 127u) & ~127u; }
// Extent of a mip level, never below 1, so 5 gives 5, 2, 1, 1. Shifting a 32-bit value by 32 or
// more is undefined in C++, hence the test on the level.
u32 shifted(u32 v, u32 level) {
    const u32 s = level < 32 ? v >> level : 0;
    return s ? s : 1;
}
// Both 0 and 1 give 0; 256 gives 8 and 5 gives 2.
u32 floorLog2(u32 v) {
    u32 n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

// The layout of a texture's client copy, from its level table.
struct STextureLayout {
    // The table holds levels + 1 byte offsets, so its last entry is the size of one whole face and
    // neighbouring entries differ by the size of a level. The layout keeps a reference to the
    // texture and a pointer to its table, so it must not outlive either.
    explicit STextureLayout(const ITexture& t) : tex(t) {
        levels = t.getMipLevelCount() ? t.getMipLevelCount() : 1;
        table = t.getLevelTable();
        faceSize = table[levels];
        level0Size = table[1] - table[0];
        onlyLevel0 = t.hasFlag(ITexture::FLAG_ONLY_CLIENT_LEVEL0);
        faces = t.getType() == ETT_CUBE_MAP ? 6 : 1;
        faceStride = onlyLevel0 ? level0Size : align128(faceSize);
        const u32 base = onlyLevel0 ? level0Size : faceSize;
        // The last face carries no padding. For a cube map with 1000-byte faces this is 1000 + 5 *
        // 1024 = 6120 bytes.
        clientDataSize = base + (faces == 6 ? 5 : 0) * align128(base);
        format = static_cast<E_PIXEL_FORMAT>(t.getPixelFormat());
        width = t.getSize().Width;
        height = t.getSize().Height;
        depth = t.getDepth();
        uniformPitch = t.getLayout() == ETL_LINEAR_UNIFORM_PITCH;
    }
    u32 levelSize(u32 level) const { return level < levels ? table[level + 1] - table[level] : 0; }
    // With a uniform pitch every level keeps the row length of level 0, however narrow the level
    // is.
    u32 pitch(u32 level) const { return computePitch(format, uniformPitch ? width : shifted(width, level)); }

    const ITexture& tex;
    const u32* table;
    u32 levels, faceSize, level0Size, faces, faceStride, clientDataSize, width, height, depth;
    bool onlyLevel0, uniformPitch;
    E_PIXEL_FORMAT format;
};

// Base of the reading strategies. streamLevels first sets the source, destination, pitch and file
// level count, then calls readData once and seekLevel for each face and level in ascending order.
// Subclasses advance the shared pointers from one call to the next, so this order matters.
class CTextureDataReader {
public:
    CTextureDataReader(io::IReadFile* f, const ITextureDataInfo* i, const STextureDesc* d, STextureDataTarget* t)
        : file(f), dataInfo(i), fileDesc(d), target(t), layout(*t->texture),
          fileFormat(static_cast<E_PIXEL_FORMAT>(d->PixelFormat)) {}
    virtual ~CTextureDataReader() = default;
    // False ends the run. The failed flag tells the two reasons apart: set for an error, clear
    // when the data is already complete and no level needs a visit.
    virtual bool readData() = 0;
    // Points source, destination and sourcePitch at the given level. False skips the conversion of
    // that level, and the run stops only if failed is set too.
    virtual bool seekLevel(s32 face, u8 level) = 0;

    // A short read counts as an error. Bytes are swapped in place right after reading, so
    // conversion later sees host byte order.
    bool readChunk(u8* dst, u32 size) {
        if (file->read(dst, size) != static_cast<s32>(size)) {
            failed = true;
            core::logf(ELL_ERROR, "loading %s: read error", file->getFileName());
            return false;
        }
        if (target->needsByteSwap)
            swapToHostByteOrder(fileFormat, dst, size, dataInfo->isLittleEndian(), dst);
        return true;
    }

    // Passes over `bytes` of the file. A seek past the end fails where a
    // disk file would read nothing there: a read error.
    bool skipForward(u32 bytes) {
        if (bytes == 0 || file->seek(static_cast<s32>(bytes), true))
            return true;
        failed = true;
        core::logf(ELL_ERROR, "loading %s: read error", file->getFileName());
        return false;
    }

    // The file's pitch of a level: from the data info, else the format's.
    void setFilePitch(u8 level) {
        // A pitch of 0 from the data info means the rows have the length the file's format gives
        // for the level's width.
        sourcePitch = dataInfo->getFilePitch(level);
        pitchFromFormat = sourcePitch == 0;
        if (pitchFromFormat)
            sourcePitch = computePitch(fileFormat, shifted(fileDesc->Size.Width, level));
    }

    // Whether the file data of a level (w x h x d pixels at sourcePitch)
    // lies inside the conversion buffer.
    bool sourceInBuffer(u32 w, u32 h, u32 d) const {
        if (!target->conversionBuffer)
            return true;
        // Computed in 64 bits so that large extents cannot wrap around and pass the test. Block
        // formats count rows of blocks: 10 pixel rows in blocks 4 high make 3 rows.
        const u64 pixelRows = static_cast<u64>(h) * d;
        const SPixelFormatDesc& fd = getDesc(fileFormat);
        const u64 rows = fd.BlockHeight > 1 ? (pixelRows + fd.BlockHeight - 1) / fd.BlockHeight : pixelRows;
        // The last row needs only its own pixels, not the full pitch: 4 rows of 100 bytes at a
        // pitch of 256 need 3 * 256 + 100 = 868. The caller's extents are at least 1, so rows - 1
        // does not wrap.
        u64 needed = (rows - 1) * sourcePitch + computePitch(fileFormat, w);
        if (isCompressed(fileFormat)) {
            // Decompression reads whole images of at least the format's minimum size.
            const u64 image = computeImageSize64(fileFormat, w, static_cast<u32>(pixelRows > 0xFFFFFFFFull ? 0xFFFFFFFFull : pixelRows));
            if (image > needed)
                needed = image;
        }
        const u8* end = target->conversionBuffer + target->conversionBufferSize;
        // The position is tested before the subtraction, so the remaining size cannot be negative
        // when it is cast to unsigned.
        return source >= target->conversionBuffer && source <= end && needed <= static_cast<u64>(end - source);
    }

    // Flags the texture's data as dirty and sets one bit per face and level in the client copy.
    // Without a client copy there is nothing to mark.
    void markClientCopyModified() {
        if (!layout.tex.getClientData())
            return;
        target->texture->markDirty(ITexture::DIRTY_DATA);
        // The level bitset follows the level table's offsets.
        u32* bits = const_cast<u32*>(layout.table) + layout.levels + 1;
        for (u32 f = 0; f < layout.faces; ++f)
            for (u32 l = 0; l < (layout.onlyLevel0 ? 1 : layout.levels); ++l) {
                // Faces are spaced by the full level count even if only level 0 is marked. With 9
                // levels, level 0 of face 5 is bit 45, which is bit 13 of word 1.
                const u32 bit = f * layout.levels + l;
                bits[bit / 32] |= 1u << (bit % 32);
            }
    }

    io::IReadFile* file;
    const ITextureDataInfo* dataInfo;
    const STextureDesc* fileDesc;
    STextureDataTarget* target;
    STextureLayout layout;
    E_PIXEL_FORMAT fileFormat;
    u8* source = nullptr;
    u8* destination = nullptr;
    u32 sourcePitch = 0;
    bool failed = false;
    u8 fileLevelCount = 1;
    // Remembers where sourcePitch came from, because CClientCopyReader sizes the level it steps
    // over differently in the two cases.
    bool pitchFromFormat = false;
};

// Walks a client copy that holds the faces and levels one after another, moving pointers without
// mapping or reading again. The derived readers supply the bytes up front in readData.
class CClientCopyReader : public CTextureDataReader {
public:
    using CTextureDataReader::CTextureDataReader;
    bool readData() override {
        markClientCopyModified();
        return true;
    }
    bool seekLevel(s32 face, u8 level) override {
        // streamLevels has already pointed everything at the first level.
        if (face == 0 && level == 0)
            return true;
        u32 index, size;
        // The index names the level just finished, whose size is the distance to move. At the
        // start of a face that is the last level of the previous face, or level 0 when the file
        // has one level per face.
        if (fileLevelCount == 1) {
            index = 0;
            size = layout.onlyLevel0 ? layout.level0Size : layout.faceSize;
        } else {
            index = level > 0 ? level - 1u : layout.levels - 1u;
            size = layout.levelSize(index);
        }
        // Levels follow each other directly, but each face starts at a multiple of the stride, so
        // the padding between faces is skipped by computing the address afresh.
        if (level > 0)
            destination += size;
        else
            destination = layout.tex.getClientData() + static_cast<std::size_t>(face) * layout.faceStride;
        if (target->conversionBuffer) {
            if (pitchFromFormat)
                source += computeVolumeLevelSize(fileFormat, fileDesc->Size.Width, fileDesc->Size.Height,
                                                 fileDesc->Depth, static_cast<u8>(index), layout.uniformPitch);
            else
                source += static_cast<std::size_t>(shifted(layout.height, index)) * sourcePitch *
                          shifted(layout.depth, index);
            // Every face after the first is preceded by its start offset.
            if (level == 0)
                source += dataInfo->getFaceStartOffset();
            // Has to follow the step above, which still needs the pitch of the level being left.
            setFilePitch(level);
        } else {
            // Without a buffer the file's bytes already lie at their final place, so conversion
            // reads and writes the same memory.
            source = destination;
            sourcePitch = layout.pitch(level);
        }
        return true;
    }
};

// Fills the buffer or the whole client copy with one read. Directly into the texture this works
// only if the file has the same size and face spacing as the client copy.
class CSingleReadReader : public CClientCopyReader {
public:
    using CClientCopyReader::CClientCopyReader;
    bool readData() override {
        markClientCopyModified();
        const u32 n = target->conversionBuffer ? dataInfo->getFileDataSize() : layout.clientDataSize;
        // When no conversion is needed the result is false with failed clear, which streamLevels
        // reports as success.
        return readChunk(source, n) && target->needsConversion;
    }
};

// Reads face by face where the file's faces are not spaced like the client copy, or have bytes in
// front of them.
class CPerFaceReader : public CClientCopyReader {
public:
    using CClientCopyReader::CClientCopyReader;
    bool readData() override {
        markClientCopyModified();
        if (target->conversionBuffer) {
            // The whole data of the file goes into the buffer at once.
            if (!skipForward(dataInfo->getFaceStartOffset()))
                return false;
            if (!readChunk(source, dataInfo->getFileDataSize()))
                return false;
            return target->needsConversion;
        }
        const u32 faceBytes = layout.onlyLevel0 ? layout.level0Size : layout.faceSize;
        for (u32 f = 0; f < layout.faces; ++f) {
            if (!skipForward(dataInfo->getFaceStartOffset()))
                return false;
            // Only the face's own bytes are read, leaving the padding untouched: with 1000-byte
            // faces and a stride of 1024, face 2 lands at 2048 although the file stores the faces
            // without that gap.
            if (!readChunk(source + static_cast<std::size_t>(f) * layout.faceStride, faceBytes))
                return false;
        }
        return target->needsConversion;
    }
};

// Maps each face and level separately, for textures whose levels cannot be reached through one
// mapping, and for files with more levels than the texture takes.
class CPerLevelReader : public CTextureDataReader {
public:
    using CTextureDataReader::CTextureDataReader;
    bool readData() override {
        if (!skipForward(dataInfo->getFaceStartOffset()))
            return false;
        // With a buffer all file data is read now and seekLevel only picks positions in it.
        // Otherwise only the first level is read, and seekLevel reads the others as they are
        // mapped.
        const u32 n = target->conversionBuffer ? dataInfo->getFileDataSize() : layout.level0Size;
        if (!readChunk(source, n))
            return false;
        if (layout.levels > 1)
            return true;
        if (target->conversionBuffer)
            setFilePitch(0);
        else
            sourcePitch = layout.pitch(0);
        return true;
    }

    bool seekLevel(s32 face, u8 level) override {
        if (face == 0 && level == 0)
            return true;
        if (level == 0 && !target->conversionBuffer && dataInfo->getFaceStartOffset())
            file->seek(static_cast<s32>(dataInfo->getFaceStartOffset()), true);
        ITexture* tex = target->texture;
        // Taken before the unmap, so that the next mapping asks for the same access.
        const u32 access = tex->getMapState() >> 5;
        tex->unmap();
        // Stored in the target at once: if mapping fails, the null pointer keeps readTextureData
        // from unmapping a second time.
        target->mapped = static_cast<u8*>(tex->map(access, static_cast<u32>(face), level));
        destination = target->mapped;
        if (!destination) {
            failed = true;
            return false;
        }
        // A texture with a single level leaves the smaller levels of the previous face unread in
        // the file. They must be passed over to reach this face; for a file with 9 levels these
        // are levels 1 to 8.
        u64 skip = 0;
        if (layout.levels <= 1 && fileDesc->HasMipmaps && fileLevelCount > 1)
            for (u32 l = 1; l < fileLevelCount; ++l)
                skip += fileLevelBytes(l);
        if (target->conversionBuffer) {
            u64 faceBytes = 0;
            for (u32 l = 0; l < fileLevelCount; ++l)
                faceBytes += fileLevelBytes(l);
            // Worked out from the start of the buffer rather than stepped. With 1000 bytes per
            // face and a start offset of 16, face 1 begins at 1016. An offset beyond the buffer is
            // clamped to its end, where sourceInBuffer finds no room for a level.
            u64 offset = static_cast<u64>(face) * (faceBytes + dataInfo->getFaceStartOffset());
            for (u32 l = 0; l < level; ++l)
                offset += fileLevelBytes(l);
            source = offset <= target->conversionBufferSize ? target->conversionBuffer + offset
                                                            : target->conversionBuffer + target->conversionBufferSize;
            setFilePitch(level);
            return true;
        }
        if (skip > 0 && (skip > 0x7FFFFFFF || !file->seek(static_cast<s32>(skip), true)))
            return false;
        if (!readChunk(destination, layout.levelSize(level)))
            return false;
        sourcePitch = layout.pitch(level);
        source = destination;
        return true;
    }

private:
    u64 fileLevelBytes(u32 level) const {
        return computeVolumeLevelSize(fileFormat, fileDesc->Size.Width, fileDesc->Size.Height, fileDesc->Depth,
                                      static_cast<u8>(level), layout.uniformPitch);
    }
};

// Drives a reader through all faces and levels and converts each level where needed. The target
// must already be mapped, and the reader's pointers are set before readData because that call
// reads into source.
bool streamLevels(CTextureDataReader& reader, STextureDataTarget& target) {
    const STextureLayout& L = reader.layout;
    const STextureDesc& fileDesc = *reader.fileDesc;
    reader.destination = target.mapped;
    if (target.conversionBuffer) {
        reader.source = target.conversionBuffer;
        reader.setFilePitch(0);
    } else {
        reader.source = target.mapped;
        reader.sourcePitch = computePitch(L.format, L.width);
    }
    if (fileDesc.HasMipmaps) {
        if (L.levels <= 1) {
            // The texture has no level count to go by, so the file is taken to have a full chain
            // down to 1 pixel: a largest extent of 256 gives 8 + 1 = 9 levels.
            u32 largest = L.width > L.height ? L.width : L.height;
            if (L.depth > largest)
                largest = L.depth;
            reader.fileLevelCount = static_cast<u8>(floorLog2(largest) + 1);
        } else if (L.onlyLevel0) {
            reader.fileLevelCount = 1;
        } else {
            reader.fileLevelCount = static_cast<u8>(L.levels);
        }
    }
    if (!reader.readData())
        return !reader.failed;
    // Levels that only one side has are not visited: a file with one level fills just level 0 of
    // each face in a texture with nine.
    const u32 levels = L.levels < reader.fileLevelCount ? L.levels : reader.fileLevelCount;
    for (u32 face = 0; face < L.faces; ++face) {
        for (u32 level = 0; level < levels; ++level) {
            // seekLevel runs even when nothing is converted, since CPerLevelReader does its
            // reading there.
            if (reader.seekLevel(static_cast<s32>(face), static_cast<u8>(level)) && target.needsConversion) {
                // The slices of a volume are converted as one tall image of h * d rows.
                const u32 w = shifted(L.width, level), h = shifted(L.height, level), d = shifted(L.depth, level);
                const u32 dstPitch = L.uniformPitch ? computePitch(L.format, L.width) : computePitch(L.format, w);
                // File data that would reach past the buffer ends the run.
                if (!reader.sourceInBuffer(w, h, d) ||
                    !convert(reader.fileFormat, reader.source, reader.sourcePitch, L.format, reader.destination,
                             dstPitch, w, h * d, reader.dataInfo->needsFlip())) {
                    reader.failed = true;
                    return false;
                }
            }
            if (reader.failed)
                return false;
        }
    }
    return true;
}

} // namespace

// Picks the buffer, the mapping and the reader, then runs the read. Returns false for unusable
// arguments, lack of memory, a failed mapping or a failed read; the texture may be partly written
// by then.
bool readTextureData(io::IReadFile* file, const ITextureDataInfo& info, const STextureDesc& fileDesc,
                     const boost::intrusive_ptr<ITexture>& texture) {
    if (!file || !texture || texture->getMipLevelCount() == 0 || !texture->getLevelTable() ||
        fileDesc.PixelFormat >= EPF_UNKNOWN || texture->getPixelFormat() >= EPF_UNKNOWN)
        return false;
    const char* name = file->getFileName();
    STextureDataTarget target;
    const E_PIXEL_FORMAT fileFormat = static_cast<E_PIXEL_FORMAT>(fileDesc.PixelFormat);
    const E_PIXEL_FORMAT texFormat = static_cast<E_PIXEL_FORMAT>(texture->getPixelFormat());
    const SPixelFormatDesc& fd = getDesc(fileFormat);
    // Compressed data and unsigned byte components are left unswapped.
    target.needsByteSwap = !info.isLittleEndian() && !(fd.Flags & EPFF_COMPRESSED) &&
                           fd.ComponentType != EPCT_UNSIGNED_BYTE;
    const u32 p0 = info.getFilePitch(0);
    bool sizeMismatch = false;
    STextureLayout layout(*texture);
    // Conversion in place needs pixels of equal size and rows of equal length. A 24-bit file for a
    // 32-bit texture therefore goes through the buffer, while a format with the same pixel size
    // can be rewritten where it lies.
    if (fd.BitsPerPixel != getDesc(texFormat).BitsPerPixel ||
        (p0 != 0 && p0 != computePitch(texFormat, texture->getSize().Width))) {
        target.conversionBufferSize = info.getFileDataSize();
        target.conversionBuffer = detail::allocateBlock(target.conversionBufferSize);
        if (!target.conversionBuffer) {
            core::logf(ELL_ERROR, "loading %s: out of memory", name);
            return false;
        }
        target.needsConversion = true;
    } else {
        // The client size includes the padding between faces, so six packed faces of 1000 bytes,
        // 6000 in all, differ from 6120 and lead to the per-face reader.
        sizeMismatch = info.getFileDataSize() != layout.clientDataSize;
        target.needsConversion = texFormat != fileFormat;
    }
    const bool superfluous = texture->getMipLevelCount() <= 1 && fileDesc.HasMipmaps;
    // Converting or swapping in mapped memory reads it as well as writing it, so these cases
    // request a different access from a plain write.
    const u32 access = ((target.needsConversion && !target.conversionBuffer) || target.needsByteSwap) ? 5 : 4;
    target.texture = texture.get();
    target.mapped = static_cast<u8*>(texture->map(access, 0, 0));
    bool result = false;
    if (!target.mapped) {
        core::logf(ELL_ERROR, "loading %s: map failed", name);
    } else {
        std::unique_ptr<CTextureDataReader> reader;
        if (!texture->hasFlag(ITexture::FLAG_MAPPED_FACE0_LEVEL0) || superfluous) {
            if (superfluous)
                core::logf(ELL_WARNING,
                           "loading %s: superfluous texture data (texture file has mipmaps but texture requests none)",
                           name);
            reader.reset(new CPerLevelReader(file, &info, &fileDesc, &target));
        } else if (sizeMismatch || info.getFaceStartOffset() != 0) {
            reader.reset(new CPerFaceReader(file, &info, &fileDesc, &target));
        } else {
            reader.reset(new CSingleReadReader(file, &info, &fileDesc, &target));
        }
        result = streamLevels(*reader, target);
    }
    detail::releaseBlock(target.conversionBuffer);
    // A reader may have replaced the first mapping or lost it in a failed remap, so the current
    // pointer decides.
    if (target.mapped)
        texture->unmap();
    return result;
}

} // namespace zorvex::video
