// OpenGL resources of the driver: buffers, textures, the window framebuffer,
// render buffers and texture render targets.
#include <cstring>

#include "zorvex/core/log.h"
#include "zorvex/video/opengl/CProgrammableGLDriver.h"

namespace zorvex::video {

// Wraps OpenGL buffers, textures, render buffers and framebuffers in objects that create their
// names on demand. Binding a resource creates or refreshes its device copy according to its dirty
// flags; releasing it deletes the name and marks the client copy for upload, so a later bind can
// rebuild it. The driver's tables of bound buffers and current textures are shared state and are
// corrected whenever a name is deleted. Render targets attach textures and render buffers, and
// without framebuffer objects they draw into the window and copy the result out.
#define TEMPLATE template <class Derived, class FPS>
#define DRIVER CCommonGLDriver<Derived, FPS>

// ---------------------------------------------------------------------------
// Buffers

TEMPLATE DRIVER::CBuffer::CBuffer(Self* driver, E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size, void* data,
                                  bool takeOwnership)
    : IBuffer(type, usage, size, data, takeOwnership), Driver(driver)
{
}

// A mapping that is still open is ended first, with the buffer bound because unmapping acts on the
// current binding. Only then is the name deleted.
TEMPLATE DRIVER::CBuffer::~CBuffer()
{
    if (hasFlag(FLAG_DRIVER_MAPPING) && Name) {
        Driver->bindBufferName(getType(), Name);
        Driver->gl().UnmapBuffer(getTarget());
        Mapping = nullptr;
        setFlags(getFlags() & ~FLAG_DRIVER_MAPPING);
    }
    if (Name)
        releaseHardwareCopy();
}

TEMPLATE void DRIVER::CBuffer::releaseHardwareCopy()
{
    // OpenGL drops the binding of a deleted buffer by itself, and the cached name has to follow.
    // Names can be handed out again, so a stale entry would make a new buffer look bound already.
    if (Driver->getBoundBuffer(getType()) == Name)
        Driver->m_boundBuffers[getType()] = 0;
    Driver->gl().DeleteBuffers(1, &Name);
    Name = 0;
    u8 flags = getFlags() & ~(FLAG_BOUND | FLAG_BIND_FAILED);
    // A buffer with contents becomes dirty, so the client copy is uploaded once a new name exists.
    // An empty one has nothing to send.
    if (getSize() != 0)
        flags = (flags | FLAG_DIRTY) & ~FLAG_CLIENT_STALE;
    setFlags(flags);
}

// glBufferData of the whole client copy; false (and the buffer turned into
// a client-memory one) on an OpenGL error.
TEMPLATE bool DRIVER::CBuffer::specify()
{
    auto& gl = Driver->gl();
    Driver->bindBufferName(getType(), Name);
    // Errors left by earlier calls are read away first; otherwise the test after BufferData would
    // blame this buffer for them.
    while (gl.GetError() != GL_NO_ERROR) {
    }
    // If there is no client copy the data pointer is null, and OpenGL just reserves storage of
    // that size with undefined contents.
    gl.BufferData(getTarget(), getSize(), getData(), toGL(EGLT_BUFFER_USAGE, getUsage()));
    if (gl.GetError() == GL_NO_ERROR)
        return true;
    if (Driver->getBoundBuffer(getType()) == Name)
        Driver->m_boundBuffers[getType()] = 0;
    gl.DeleteBuffers(1, &Name);
    Name = 0;
    // From here on the buffer works from client memory: the name is gone, the usage says client,
    // and the flag records that the device refused it. bindVertexStreamsToProgram notices the
    // changed usage and takes the data pointer instead of an offset.
    if (getUsage() != EBU_CLIENT) {
        u8 flags = getFlags() | FLAG_BIND_FAILED;
        if (getData())
            flags |= FLAG_DIRTY;
        setFlags(flags);
        setUsage(EBU_CLIENT);
    }
    return false;
}

TEMPLATE void DRIVER::CBuffer::upload()
{
    // A buffer without a name has no storage to refresh; bindImpl is what creates it.
    if (!Name || !isDirty())
        return;
    if (!specify()) {
        if (hasFlag(FLAG_BOUND))
            setFlags(getFlags() & ~FLAG_BOUND);
    }
    // The mark is cleared after a failure too, because the buffer then works from client memory
    // and has nothing left to send.
    setFlags(getFlags() & ~FLAG_DIRTY);
}

TEMPLATE void DRIVER::CBuffer::bindImpl(bool releaseClientData)
{
    // An existing name only needs its pending changes sent. A missing one is created below, unless
    // the buffer type has no OpenGL target or the usage keeps it in client memory.
    if (Name) {
        if (isDirty())
            upload();
    } else {
        if (!toGL(EGLT_BUFFER_TYPE, getType()))
            return;
        // "System" buffers have no OpenGL usage: client memory from the start.
        if (getUsage() == EBU_SYSTEM || getUsage() == EBU_CLIENT) {
            setUsage(EBU_CLIENT);
            setFlags(getFlags() & ~FLAG_DIRTY);
            return;
        }
        Driver->gl().GenBuffers(1, &Name);
        if (!Name)
            return;
        if (getSize() != 0) {
            // After a failure specify has already switched the buffer to client memory. Returning
            // here keeps the client data, which is then the only copy, and leaves FLAG_BOUND
            // unset.
            if (!specify())
                return;
            if (releaseClientData && getData())
                reset(getSize(), nullptr, true);
            setFlags(getFlags() & ~FLAG_DIRTY);
        }
        setFlags(getFlags() | FLAG_BOUND);
        return;
    }
    // The client copy may go only now, after a dirty buffer has been uploaded from it. The dirty
    // flag is cleared after the reset, since there is no client data left to upload.
    if (releaseClientData && getData()) {
        reset(getSize(), nullptr, true);
        setFlags(getFlags() & ~FLAG_DIRTY);
    }
}

TEMPLATE void DRIVER::CBuffer::unbindImpl()
{
    if (Name)
        releaseHardwareCopy();
}

// Prefers a mapping of the device buffer and falls back to the client copy when there is no name,
// no matching OpenGL access mode or when the driver refuses. Null means that neither could be had.
TEMPLATE void* DRIVER::CBuffer::mapImpl(u32 access) const
{
    CBuffer* self = const_cast<CBuffer*>(this);
    const u32 glAccess = access < 4 ? toGL(EGLT_MAP_ACCESS, access) : 0;
    if (Name && toGL(EGLT_BUFFER_TYPE, getType()) && glAccess) {
        Driver->bindBufferName(getType(), Name);
        void* p = Driver->gl().MapBuffer(getTarget(), glAccess);
        if (p) {
            Mapping = p;
            setMapState(u8(access * 32 + 1));
            u8 flags = getFlags() | FLAG_DRIVER_MAPPING;
            // With access 3 through the device mapping the client copy falls behind the device, so
            // it is flagged as stale.
            if (access == 3 && getData())
                flags |= FLAG_CLIENT_STALE;
            setFlags(flags);
            return p;
        }
    }
    if (!getData())
        return nullptr;
    if (access < 3) {
        setMapState(0x21);
    } else {
        // Writes to the client copy have to reach the device later, hence the dirty flag. A
        // client-memory buffer is read in place and needs none.
        if (getUsage() != EBU_CLIENT)
            self->setFlags(getFlags() | FLAG_DIRTY);
        setMapState(0xA1);
    }
    return getData();
}

TEMPLATE void DRIVER::CBuffer::unmapImpl() const
{
    // A mapping that only returned the client pointer has nothing to undo in OpenGL.
    if (!hasFlag(FLAG_DRIVER_MAPPING))
        return;
    Driver->bindBufferName(getType(), Name);
    Driver->gl().UnmapBuffer(getTarget());
    Mapping = nullptr;
    setFlags(getFlags() & ~FLAG_DRIVER_MAPPING);
}

TEMPLATE IBuffer* DRIVER::CBuffer::cloneImpl() const
{
    if (getData())
        return new CBuffer(Driver, getType(), getUsage(), getSize(), getData(), false);
    // Without a client copy the contents can only come from the device, so the buffer is mapped
    // for reading and copied before it is unmapped.
    const void* source = mapRead(0);
    if (!source)
        return nullptr;
    void* copy = ::operator new(getSize() ? getSize() : 1);
    std::memcpy(copy, source, getSize());
    unmap();
    // The clone owns a copy made with the engine allocator through reset.
    CBuffer* clone = new CBuffer(Driver, getType(), getUsage(), getSize(), nullptr, false);
    // The temporary block is lent to the clone without ownership, and makeDataOwned then gives the
    // clone its own copy. The block may be deleted only after that.
    clone->reset(getSize(), copy, false);
    clone->makeDataOwned();
    ::operator delete(copy);
    return clone;
}

TEMPLATE boost::intrusive_ptr<IBuffer> DRIVER::createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size,
                                                            void* data, bool takeOwnership)
{
    return boost::intrusive_ptr<IBuffer>(new CBuffer(this, type, usage, size, data, takeOwnership));
}

// ---------------------------------------------------------------------------
// Textures

TEMPLATE DRIVER::CTexture::CTexture(const char* name, Self* driver, const STextureDesc& desc)
    : CTextureBase(name, driver, desc), GLDriver(driver)
{
}

TEMPLATE DRIVER::CTexture::~CTexture()
{
    if (Name)
        unbindImpl();
}

// With a full mip chain, faces start at multiples of 128 bytes: a face of 340 bytes takes 384, so
// face 2 starts at 768. When the client holds only level 0, the faces follow each other without
// padding.
TEMPLATE u32 DRIVER::CTexture::faceOffset(u32 face) const
{
    if (face == 0)
        return 0;
    const u32* levels = getLevelTable();
    const bool onlyLevel0 = hasFlag(FLAG_ONLY_CLIENT_LEVEL0);
    u32 faceSize = levels ? (onlyLevel0 ? levels[1] - levels[0] : levels[getMipLevelCount()]) : 0;
    if (!onlyLevel0)
        faceSize = (faceSize + 127u) & ~127u;
    return face * faceSize;
}

// Sends only the parameters marked dirty. The calls act on the texture bound to the active unit,
// so bindImpl has to make this one current first.
TEMPLATE void DRIVER::CTexture::updateParameters() const
{
    auto& gl = GLDriver->gl();
    const u32 target = getTarget();
    const u16 dirty = getDirtyFlags();
    // The remainder keeps the index inside the translation table, which is used with six filters
    // here and five wrap modes below.
    if (dirty & DIRTY_MIN_FILTER)
        gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(toGL(EGLT_TEXTURE_FILTER, getMinFilter() % 6)));
    if (dirty & DIRTY_MAG_FILTER)
        gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(toGL(EGLT_TEXTURE_FILTER, getMagFilter() % 6)));
    if (dirty & DIRTY_WRAP_S)
        gl.TexParameteri(target, GL_TEXTURE_WRAP_S, GLint(toGL(EGLT_TEXTURE_WRAP, getWrapU() % 5)));
    if (dirty & DIRTY_WRAP_T)
        gl.TexParameteri(target, GL_TEXTURE_WRAP_T, GLint(toGL(EGLT_TEXTURE_WRAP, getWrapV() % 5)));
    if ((dirty & DIRTY_WRAP_R) && (GLDriver->getCapabilityFlags() & 0x80))
        gl.TexParameteri(target, GL_TEXTURE_WRAP_R, GLint(toGL(EGLT_TEXTURE_WRAP, getWrapW() % 5)));
    if ((dirty & DIRTY_ANISOTROPY) && (GLDriver->getCapabilityFlags() & EGLCF_ANISOTROPY)) {
        f32 a = getAnisotropy();
        // The value is limited to what the device offers; the texture's own setting stays
        // untouched.
        if (a > GLDriver->getMaxAnisotropy())
            a = GLDriver->getMaxAnisotropy();
        gl.TexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, a);
    }
    if (dirty & DIRTY_MIN_LOD)
        gl.TexParameterf(target, GL_TEXTURE_MIN_LOD, getMinLOD());
    if (dirty & DIRTY_MAX_LOD)
        gl.TexParameterf(target, GL_TEXTURE_MAX_LOD, getMaxLOD());
    if (dirty & DIRTY_COMPARE_R_TO_TEXTURE)
        gl.TexParameteri(target, GL_TEXTURE_COMPARE_MODE,
                         GLint(getCompareRToTexture() ? GL_COMPARE_R_TO_TEXTURE : GL_NONE));
    if (dirty & DIRTY_COMPARE_MODE)
        gl.TexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GLint(toGL(EGLT_COMPARE_FUNC, getCompareMode())));
    // The mask 0x1FFC covers the parameter bits and is the same one bindImpl tests. Bits of
    // parameters skipped for a missing capability are cleared too, so they do not trigger this
    // method at each bind.
    const_cast<CTexture*>(this)->m_dirty = u16(m_dirty & ~0x1FFC);
}

// Uploads the dirty levels of each face. With create set, storage is specified even without client
// data; otherwise levels are replaced in place where possible. The texture must be bound to the
// active unit.
TEMPLATE void DRIVER::CTexture::updateData(bool create) const
{
    auto& gl = GLDriver->gl();
    CTexture* self = const_cast<CTexture*>(this);
    const u32 format = getPixelFormat();
    const SGLPixelFormat& info = GLDriver->getPixelFormatInfo(format);
    const u8* data = getClientData();
    const u32 levelsPerFace = getMipLevelCount();
    const bool onlyLevel0 = hasFlag(FLAG_ONLY_CLIENT_LEVEL0);
    const u32 levelCount = onlyLevel0 ? 1 : levelsPerFace;
    // "Linear Uniform Pitch": every level's rows are as long as level 0's.
    const bool uniformPitch = getLayout() == 1;
    if (uniformPitch)
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, GLint(getSize().Width));
    if (data) {
        // OpenGL assumes that rows start at multiples of the unpack alignment. A row of 15 bytes
        // needs 1, one of 6 bytes 2 and one of 12 bytes 4; a larger value would make it skip bytes
        // between rows.
        const u32 pitch = pixel_format::computePitch(E_PIXEL_FORMAT(format), getSize().Width);
        GLDriver->setUnpackAlignment(pitch % 4 == 0 ? 4 : pitch % 2 == 0 ? 2 : 1);
    }
    // Earlier errors are read away so that the check after the loops concerns this upload alone.
    while (gl.GetError() != GL_NO_ERROR) {
    }
    UploadFailed = false;
    const u32* levels = getLevelTable();
    const bool compressed = pixel_format::isCompressed(format);
    auto pow2 = [](u32 v) { return v && !(v & (v - 1)); };
    // Compressed levels already on the device are replaced in place, except
    // in a full client copy of a size that is not a power of two, which is
    // specified anew.
    const bool compressedUpdate = compressed && !create &&
                                  (onlyLevel0 || (pow2(getSize().Width) && pow2(getSize().Height) &&
                                                  (getType() != ETT_3D || pow2(getDepth()))));
    for (u32 face = 0; face < getFaceCount(); ++face) {
        for (u32 level = 0; level < levelCount; ++level) {
            // Clean levels are passed over, so changing one level of a large texture does not send
            // the others again.
            if (!isLevelDirty(face, level))
                continue;
            // A null source is allowed when a level is specified anew: it reserves storage without
            // filling it, as a render target texture needs.
            const u8* source = data ? data + faceOffset(face) + (onlyLevel0 || !levels ? 0 : levels[level]) : nullptr;
            // Each level halves the size but never goes below 1: an 8 by 2 texture has a level 2
            // of 2 by 1.
            const u32 w = std::max(1u, getSize().Width >> level), h = std::max(1u, getSize().Height >> level);
            // Cube faces have consecutive targets that start at positive x, so the face number is
            // simply added.
            const u32 target = getType() == ETT_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : getTarget();
            const u32 size = levels ? levels[level + 1] - levels[level] : 0;
            // A replacement reads its source, so without a client copy there
            // is nothing to replace the level with.
            const bool replace = compressed ? compressedUpdate : !create;
            if (replace && !source)
                continue;
            if (getType() == ETT_3D) {
                const u32 d = std::max(1u, getDepth() >> level);
                if (compressed) {
                    // The 3D entry points for compressed data may be missing. In that case the
                    // upload counts as failed, as a call through a null pointer would crash.
                    if (replace && gl.CompressedTexSubImage3D)
                        gl.CompressedTexSubImage3D(GL_TEXTURE_3D, GLint(level), 0, 0, 0, GLsizei(w), GLsizei(h),
                                                   GLsizei(d), info.InternalFormat, GLsizei(size), source);
                    else if (!replace && gl.CompressedTexImage3D)
                        gl.CompressedTexImage3D(GL_TEXTURE_3D, GLint(level), info.InternalFormat, GLsizei(w),
                                                GLsizei(h), GLsizei(d), 0, GLsizei(size), source);
                    else
                        UploadFailed = true;
                } else if (replace) {
                    gl.TexSubImage3D(GL_TEXTURE_3D, GLint(level), 0, 0, 0, GLsizei(w), GLsizei(h), GLsizei(d),
                                     info.Format, info.Type, source);
                } else {
                    gl.TexImage3D(GL_TEXTURE_3D, GLint(level), GLint(info.InternalFormat), GLsizei(w), GLsizei(h),
                                  GLsizei(d), 0, info.Format, info.Type, source);
                }
            } else if (compressed) {
                if (replace)
                    gl.CompressedTexSubImage2D(target, GLint(level), 0, 0, GLsizei(w), GLsizei(h),
                                               info.InternalFormat, GLsizei(size), source);
                else
                    gl.CompressedTexImage2D(target, GLint(level), info.InternalFormat, GLsizei(w), GLsizei(h), 0,
                                            GLsizei(size), source);
            } else if (replace) {
                gl.TexSubImage2D(target, GLint(level), 0, 0, GLsizei(w), GLsizei(h), info.Format, info.Type, source);
            } else {
                gl.TexImage2D(target, GLint(level), GLint(info.InternalFormat), GLsizei(w), GLsizei(h), 0, info.Format,
                              info.Type, source);
            }
        }
    }
    // The error is fetched first, so it is taken off OpenGL's list even if a missing entry point
    // has already marked the upload as failed.
    UploadFailed = gl.GetError() != GL_NO_ERROR || UploadFailed;
    // These bits go before mipmaps are generated below, so a bind during that step finds no data
    // waiting and does not start the upload again.
    self->m_dirty = u16(m_dirty & ~(DIRTY_DATA | DIRTY_GENERATED_MIPMAPS));
    // The row length is global OpenGL state and would distort the next texture's upload if it
    // stayed set.
    if (uniformPitch)
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Every level is now current on the device.
    if (levels) {
        // The level table is followed by a bit set with one dirty bit per level of each face. It
        // starts after the levelsPerFace + 1 offsets; six faces of ten levels need 60 bits, which
        // round up to two words.
        u32* bits = self->m_levelTable + levelsPerFace + 1;
        const u32 total = getFaceCount() * levelsPerFace;
        for (u32 i = 0; i < (total + 31) / 32; ++i)
            bits[i] = 0;
    }
    // With only level 0 on the client side, the other levels have to come from the device,
    // provided the upload worked and the driver can generate them.
    if (!UploadFailed && levelsPerFace > 1 && onlyLevel0 && data &&
        (GLDriver->getCapabilityFlags() & EGLCF_GENERATE_MIPMAPS))
        self->generateMipmapsImpl();
}

// The result says whether image data was sent, not whether the bind worked; a failure shows in
// FLAG_BIND_FAILED.
TEMPLATE bool DRIVER::CTexture::bindImpl(bool releaseClientData)
{
    auto& gl = GLDriver->gl();
    // The last unit serves as a workplace for uploads, since samplers are given units from 0
    // upwards and are rarely disturbed there.
    const u32 last = GLDriver->getMaxTextureUnits() ? GLDriver->getMaxTextureUnits() - 1 : 0;
    bool uploaded = false;
    if (Name) {
        // A texture that is already current on the active unit can be updated right there, without
        // switching units or binding again.
        if (GLDriver->getCurrentTexture(getType(), GLDriver->m_activeTextureUnit) != this) {
            GLDriver->setActiveTextureUnit(last);
            if (GLDriver->m_currentTextures[getType()][last] != this) {
                GLDriver->m_currentTextures[getType()][last] = this;
                gl.BindTexture(getTarget(), Name);
            }
        }
        // Parameters and image data are tracked separately, so changing a filter does not send any
        // pixels.
        if (getDirtyFlags() & 0x1FFC)
            updateParameters();
        if (getDirtyFlags() & DIRTY_DATA) {
            updateData(false);
            uploaded = true;
        }
    } else {
        setFlags(FLAG_BIND_FAILED, false);
        gl.GenTextures(1, &Name);
        if (!Name) {
            setFlags(FLAG_BIND_FAILED, true);
            return false;
        }
        if (GLDriver->getCurrentTexture(getType(), GLDriver->m_activeTextureUnit) != this)
            GLDriver->setActiveTextureUnit(last);
        // The table must agree with the real binding, because later binds trust it when they
        // decide whether to call OpenGL at all.
        GLDriver->m_currentTextures[getType()][GLDriver->m_activeTextureUnit] = this;
        gl.BindTexture(getTarget(), Name);
        // The first upload runs with a mipmapped filter over the whole level
        // range; the texture's own values are sent at the next bind.
        const u32 levelCount = getMipLevelCount();
        // The real values are saved, as the two members are overwritten for the time of the
        // upload.
        const u32 ownState = m_state;
        const f32 ownMaxLod = m_maxLod;
        const bool tempFilter = levelCount > 1 && getMinFilter() < ETF_NEAREST_MIPMAP_NEAREST;
        const bool tempMaxLod = levelCount > 1 && m_maxLod != f32(levelCount - 1);
        // The minification filter sits in bits 12 to 14 of m_state, so only those are exchanged
        // and the rest of the state is kept.
        if (tempFilter)
            m_state = (m_state & ~(0x7u << 12)) | (u32(ETF_NEAREST_MIPMAP_NEAREST) << 12);
        if (tempMaxLod)
            m_maxLod = f32(levelCount - 1);
        if (tempFilter)
            markDirty(DIRTY_MIN_FILTER);
        if (tempMaxLod)
            markDirty(DIRTY_MAX_LOD);
        setFlags(FLAG_BOUND, true);
        if (getDirtyFlags() & 0x1FFC)
            updateParameters();
        if (getDirtyFlags() & DIRTY_DATA) {
            updateData(true);
            uploaded = true;
        }
        // The texture's own filter returns to the state and is marked dirty again, because OpenGL
        // still holds the temporary one. The maximum LOD is treated the same way.
        if (tempFilter) {
            m_state = (m_state & ~(0x7u << 12)) | (ownState & (0x7u << 12));
            markDirty(DIRTY_MIN_FILTER);
        }
        if (tempMaxLod) {
            m_maxLod = ownMaxLod;
            markDirty(DIRTY_MAX_LOD);
        }
        if (UploadFailed)
            setFlags(FLAG_BIND_FAILED, true);
    }
    if (hasFlag(FLAG_BIND_FAILED) && Name) {
        // unbindImpl clears the failure flag along with the bound flag, so it has to be set again
        // afterwards; commitCurrentMaterialParametersAux uses it to choose a fallback texture.
        unbindImpl();
        setFlags(FLAG_BIND_FAILED, true);
    } else if (releaseClientData && getClientData()) {
        // The client copy is given up only when the bind did not fail, as after a failure it is
        // still needed for another try.
        setData(nullptr, false, hasFlag(FLAG_ONLY_CLIENT_LEVEL0));
    }
    return uploaded;
}

TEMPLATE void DRIVER::CTexture::unbindImpl()
{
    // The texture may be current on several units at once. All entries for its type are cleared,
    // so none points to a texture whose name is gone.
    for (u32 unit = 0; unit < 8; ++unit)
        if (GLDriver->m_currentTextures[getType()][unit] == this)
            GLDriver->m_currentTextures[getType()][unit] = nullptr;
    if (Name)
        GLDriver->gl().DeleteTextures(1, &Name);
    Name = 0;
    setFlags(FLAG_BOUND | FLAG_BIND_FAILED, false);
    m_dirty = u16((m_dirty | DIRTY_INITIAL) & ~DIRTY_GENERATED_MIPMAPS);
    // The next bind builds every level again from the client copy.
    const u32 levels = getMipLevelCount();
    u32* bits = m_levelTable + levels + 1;
    if (hasFlag(FLAG_ONLY_CLIENT_LEVEL0)) {
        // Only level 0 of each face has client data to send, so only those bits are set. With ten
        // levels per face, face 4 starts at bit 40, which is bit 8 of word 1.
        for (u32 face = 0; face < getFaceCount(); ++face)
            bits[face * levels / 32] |= 1u << (face * levels % 32);
    } else {
        const u32 total = getFaceCount() * levels;
        for (u32 i = 0; i < total; ++i)
            bits[i / 32] |= 1u << (i % 32);
    }
}

TEMPLATE void DRIVER::CTexture::generateMipmapsImpl()
{
    auto& gl = GLDriver->gl();
    // Without the entry point nothing changes, and the texture keeps the levels it has.
    if (!gl.GenerateMipmapEXT)
        return;
    const u32 last = GLDriver->getMaxTextureUnits() ? GLDriver->getMaxTextureUnits() - 1 : 0;
    GLDriver->setTexture(last, this, E_TEXTURE_TYPE(getType()));
    GLDriver->setActiveTextureUnit(last);
    const u32 target = getTarget();
    const f32 fullRange = f32(getMipLevelCount() ? getMipLevelCount() - 1 : 0);
    const bool tempFilter = getMinFilter() < ETF_NEAREST_MIPMAP_NEAREST;
    const bool tempMaxLod = getMaxLOD() != fullRange;
    // Filter and LOD range are changed directly in OpenGL for the generation and put back from the
    // texture's state afterwards. The state itself is not touched, so no dirty bits are needed for
    // this.
    if (tempFilter)
        gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    if (tempMaxLod)
        gl.TexParameterf(target, GL_TEXTURE_MAX_LOD, fullRange);
    gl.GenerateMipmapEXT(target);
    if (tempFilter)
        gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(toGL(EGLT_TEXTURE_FILTER, getMinFilter() % 6)));
    if (tempMaxLod)
        gl.TexParameterf(target, GL_TEXTURE_MAX_LOD, getMaxLOD());
    // A client copy with a full chain no longer matches the generated levels on the device; with
    // level 0 alone there is nothing to differ.
    if (!hasFlag(FLAG_ONLY_CLIENT_LEVEL0))
        markDirty(DIRTY_GENERATED_MIPMAPS);
}

TEMPLATE boost::intrusive_ptr<ITexture> DRIVER::createTextureImpl(const char* texName, const STextureDesc& d)
{
    // Works on a copy, since the pixel format and the layout may be replaced below before the
    // texture is built from it.
    STextureDesc desc = d;
    const char* shown = texName ? texName : "";
    auto pow2 = [](u32 v) { return v && !(v & (v - 1)); };
    // A power of two shares no bit with its predecessor: 64 & 63 is 0, but 96 & 95 is 64. Zero
    // does not count, and the depth matters only for 3D textures.
    const bool powerOfTwo = pow2(desc.Size.Width) && pow2(desc.Size.Height) && (desc.Type != ETT_3D || pow2(desc.Depth));
    // This extension allows other sizes only for 2D and rectangle textures, so the remaining types
    // are refused here.
    if (hasExtension("GL_APPLE_texture_2D_limited_npot") && !powerOfTwo && desc.Type != ETT_2D &&
        desc.Type != ETT_RECTANGLE) {
        core::logf(ELL_ERROR, "creating %s: %s NPOT (%dx%dx%u) texture not supported", shown,
                   desc.Type < 4 ? getTextureTypeStrings()[desc.Type] : "unknown", int(desc.Size.Width),
                   int(desc.Size.Height), desc.Depth);
        return nullptr;
    }
    if (desc.PixelFormat < EPF_COUNT &&
        pixel_format::hasFlag(desc.PixelFormat, EPFF_DEPTH | EPFF_STENCIL) && desc.Type != ETT_2D &&
        desc.Type != ETT_CUBE_MAP) {
        core::logf(ELL_ERROR, "creating %s: %s formats can only be used with 2D textures", shown,
                   pixel_format::getName(desc.PixelFormat));
        return nullptr;
    }
    const u32 requested = desc.PixelFormat < EPF_COUNT ? desc.PixelFormat : EPF_UNKNOWN;
    // The format table holds separate substitutes for render targets and for plain textures. A
    // format that is supported as it stands maps to itself, so the comparison below stays quiet.
    const u32 substitute = requested == EPF_UNKNOWN ? u32(EPF_UNKNOWN)
                           : desc.IsRenderTarget   ? u32(m_pixelFormats[requested].RenderTargetFormat)
                                                   : u32(m_pixelFormats[requested].TextureFormat);
    if (substitute == EPF_UNKNOWN) {
        core::logf(ELL_ERROR, "creating %s: pixel format %s not supported", shown, pixel_format::getName(requested));
        return nullptr;
    }
    if (substitute != requested) {
        core::logf(ELL_WARNING, "creating %s: %s is not a supported %s pixel format; using %s instead", shown,
                   pixel_format::getName(requested), desc.IsRenderTarget ? "render target" : "texture",
                   pixel_format::getName(substitute));
        desc.PixelFormat = substitute;
    }
    if (desc.Layout == 2) {
        core::logf(ELL_ERROR, "creating %s: %s layout not supported", shown, getTextureLayoutStrings()[2]);
        return nullptr;
    }
    if (desc.Layout == 3) {
        // Swizzled data is accepted only in power-of-two sizes and is then treated as linear, with
        // layout 0. Layout 2 has no such way out and is refused above.
        if (!powerOfTwo) {
            core::logf(ELL_ERROR, "creating %s: swizzled textures must have power-of-two size (provided: %dx%dx%u)",
                       shown, int(desc.Size.Width), int(desc.Size.Height), desc.Depth);
            return nullptr;
        }
        core::logf(ELL_WARNING, "creating %s: %s layout not supported (will convert to linear)", shown,
                   getTextureLayoutStrings()[3]);
        desc.Layout = 0;
    }
    return boost::intrusive_ptr<ITexture>(new CTexture(texName, this, desc));
}

// ---------------------------------------------------------------------------
// Window framebuffer, render buffers, render targets

TEMPLATE void DRIVER::CFramebuffer::bind()
{
    // Without framebuffer objects, render targets have drawn into this same window buffer, so
    // their leftovers are cleared before the window's own drawing starts.
    if (GLDriver->getCapabilityFlags() & EGLCF_FRAMEBUFFER_OBJECT)
        GLDriver->gl().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, Name);
    else
        GLDriver->clearBuffers(0x7);
    GLDriver->setViewportImpl(Viewport);
    // The flip state has to change before the projection is set again, because setTransform then
    // converts it under the new state. It also draws the pending batch first.
    if (GLDriver->getRenderTargetFlip()) {
        GLDriver->setFlip(false);
        GLDriver->sendFrontFace();
        const core::CMatrix4<f32> projection = GLDriver->getTransform(ETS_PROJECTION);
        GLDriver->setTransform(ETS_PROJECTION, projection);
    }
}

TEMPLATE DRIVER::CRenderBuffer::CRenderBuffer(Self* driver, const core::dimension2d<s32>& size, u32 pixelFormat)
    : CRenderBufferBase(driver, size, pixelFormat)
{
    // The driver keeps a list of its render buffers; the destructor takes this one off again, so
    // the driver must outlive it.
    driver->addRenderBuffer(this);
}

TEMPLATE DRIVER::CRenderBuffer::~CRenderBuffer()
{
    unbind();
    driver()->removeRenderBuffer(this);
}

// Deletes only the OpenGL object. Size and format stay, so compile can build it again later, and
// needsBuild notices the missing name.
TEMPLATE void DRIVER::CRenderBuffer::unbind()
{
    if (Name)
        driver()->gl().DeleteRenderbuffersEXT(1, &Name);
    Name = 0;
}

TEMPLATE u32 DRIVER::CRenderBuffer::compile()
{
    // Storage is created at the first use and kept, so repeated attachments get the same name.
    if (Name)
        return Name;
    auto& gl = driver()->gl();
    gl.GenRenderbuffersEXT(1, &Name);
    gl.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, Name);
    gl.RenderbufferStorageEXT(GL_RENDERBUFFER_EXT, driver()->getPixelFormatInfo(PixelFormat).RenderBufferFormat,
                              Size.Width, Size.Height);
    return Name;
}

TEMPLATE boost::intrusive_ptr<IRenderBuffer> DRIVER::createRenderBuffer(const core::dimension2d<s32>& size,
                                                                        u32 pixelFormat)
{
    // Render buffers exist only together with framebuffer objects; without them the caller gets
    // null.
    if (!(capabilityFlags & EGLCF_FRAMEBUFFER_OBJECT))
        return nullptr;
    const u32 requested = pixelFormat < EPF_COUNT ? pixelFormat : EPF_UNKNOWN;
    const u32 format = requested == EPF_UNKNOWN ? u32(EPF_UNKNOWN) : u32(m_pixelFormats[requested].RenderTargetFormat);
    if (format == EPF_UNKNOWN) {
        core::logTextWithHint("Render buffer format not supported", pixel_format::getName(requested), ELL_ERROR);
        return nullptr;
    }
    // A substitute format is reported but still used, in contrast to createRenderTarget, which
    // refuses a texture whose format would have to change.
    if (format != requested) {
        char detail[128];
        std::snprintf(detail, sizeof(detail), "using %s instead of %s", pixel_format::getName(format),
                      pixel_format::getName(requested));
        core::logTextWithHint("Render buffer format not supported", detail, ELL_ERROR);
    }
    return boost::intrusive_ptr<IRenderBuffer>(new CRenderBuffer(this, size, format));
}

TEMPLATE DRIVER::CRenderTarget::CRenderTarget(Self* driver) : CRenderTargetBase(driver), GLDriver(driver) {}

TEMPLATE DRIVER::CRenderTarget::~CRenderTarget()
{
    if (Name)
        GLDriver->gl().DeleteFramebuffersEXT(1, &Name);
}

// Attaches to whichever framebuffer is bound, so build binds its own first. An attachment without
// buffer or texture is left alone.
TEMPLATE void DRIVER::CRenderTarget::compileAttachment(int attachmentPoint, const SAttachment& a) const
{
    auto& gl = GLDriver->gl();
    const GLenum point = GLenum(attachmentPoint);
    if (a.buffer()) {
        const u32 name = static_cast<CRenderBuffer*>(a.buffer())->compile();
        gl.FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, point, GL_RENDERBUFFER_EXT, name);
    } else if (a.texture()) {
        CTexture* t = static_cast<CTexture*>(a.texture());
        // The mask is the parameter bits 0x1FFC plus bit 0. A texture with such changes pending
        // goes through setTexture before its name is read below, because a name of 0 would detach
        // instead of attach.
        if (t->getDirtyFlags() & 0x1FFD) {
            const u32 last = GLDriver->getMaxTextureUnits() ? GLDriver->getMaxTextureUnits() - 1 : 0;
            GLDriver->setTexture(last, t, E_TEXTURE_TYPE(t->getType()));
        }
        const u32 target = t->getType() == ETT_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + a.Face : t->getTarget();
        gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, point, target, t->getName(), GLint(a.Level));
    }
}

namespace {

// Why a framebuffer object is incomplete, in words; null for a complete one
// and for any status without a text.
const char* framebufferStatusText(GLenum status)
{
    switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT:
        return "Some attachments are incomplete";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT:
        return "Some attachments are missing";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
        return "Dimensions are not the same";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
        return "Some attachments formats are not legal";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT:
        return "Draw buffer is not set";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT:
        return "Read buffer is not set";
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT:
        return "Framebuffer objects are not supported";
    default:
        return nullptr;
    }
}

} // namespace

// The framebuffer is bound before anything is attached, and its status is tested only once all
// attachments are in place, since until then it can be incomplete for good reason.
TEMPLATE void DRIVER::CRenderTarget::build()
{
    auto& gl = GLDriver->gl();
    if (!Name)
        gl.GenFramebuffersEXT(1, &Name);
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, Name);
    for (u32 i = 0; i < ColorCount; ++i)
        compileAttachment(int(GL_COLOR_ATTACHMENT0_EXT + i), Colors[i]);
    if (ColorCount == 0 && gl.DrawBuffers) {
        // Depth or stencil only: nothing to draw colours into.
        static const GLenum none[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
        gl.DrawBuffers(4, none);
    }
    if (!Depth.empty())
        compileAttachment(GL_DEPTH_ATTACHMENT_EXT, Depth);
    if (!Stencil.empty())
        compileAttachment(GL_STENCIL_ATTACHMENT_EXT, Stencil);
    // An incomplete framebuffer is said once a build and drawn into all the same.
    if (const char* reason = framebufferStatusText(gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT)))
        core::logText(reason, ELL_ERROR);
    // The list has four entries, so ColorCount must not exceed 4. It sends colour output i to
    // attachment i.
    if ((GLDriver->getCapabilityFlags() & EGLCF_DRAW_BUFFERS) && gl.DrawBuffers) {
        static const GLenum colours[4] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT, GL_COLOR_ATTACHMENT2_EXT,
                                          GL_COLOR_ATTACHMENT3_EXT};
        gl.DrawBuffers(GLsizei(ColorCount), colours);
    }
    // The mark is cleared even for an incomplete framebuffer, which keeps the same message from
    // being logged at every bind.
    Dirty = false;
    ++Builds;
}

TEMPLATE bool DRIVER::CRenderTarget::needsBuild() const
{
    if (Dirty || !Name)
        return true;
    // An attached object that lost its OpenGL object (the driver released
    // its objects) needs the framebuffer built again.
    const auto lost = [](const SAttachment& a) {
        // Textures tell by their bound flag and render buffers by their name whether the OpenGL
        // object still exists. An empty attachment is not lost, which lets targets without depth
        // or stencil pass.
        return (a.texture() && !a.texture()->hasFlag(ITexture::FLAG_BOUND)) ||
               (a.buffer() && !static_cast<CRenderBuffer*>(a.buffer())->getName());
    };
    for (u32 i = 0; i < ColorCount; ++i)
        if (Colors[i].empty() || lost(Colors[i]))
            return true;
    return lost(Depth) || lost(Stencil);
}

TEMPLATE void DRIVER::CRenderTarget::bind()
{
    GLDriver->setViewportImpl(Viewport);
    if (GLDriver->getCapabilityFlags() & EGLCF_FRAMEBUFFER_OBJECT) {
        // Building waits until the target is used, so several attachments can be added at the cost
        // of one build.
        if (needsBuild())
            build();
        GLDriver->gl().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, Name);
    }
    // Rendering into a target uses the opposite flip state from the window. Front face and
    // projection both depend on it, so they are sent again, but only when the state really
    // changes.
    if (!GLDriver->getRenderTargetFlip()) {
        GLDriver->setFlip(true);
        GLDriver->sendFrontFace();
        const core::CMatrix4<f32> projection = GLDriver->getTransform(ETS_PROJECTION);
        GLDriver->setTransform(ETS_PROJECTION, projection);
    }
}

// With framebuffer objects the drawing went straight into the attachments. Without them it sits in
// the window buffer and is copied into level 0 of the first colour texture; the loop ends there.
TEMPLATE void DRIVER::CRenderTarget::unbind()
{
    if (GLDriver->getCapabilityFlags() & EGLCF_FRAMEBUFFER_OBJECT)
        return;
    for (u32 i = 0; i < ColorCount; ++i) {
        CTexture* t = static_cast<CTexture*>(Colors[i].texture());
        if (!t)
            continue;
        const u32 last = GLDriver->getMaxTextureUnits() ? GLDriver->getMaxTextureUnits() - 1 : 0;
        // The copy goes to the texture on the active unit, so it is bound to the last unit and
        // that unit is made active first.
        GLDriver->setTexture(last, t, E_TEXTURE_TYPE(t->getType()));
        GLDriver->setActiveTextureUnit(last);
        GLDriver->gl().CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, GLsizei(t->getSize().Width),
                                         GLsizei(t->getSize().Height));
        break;
    }
}

TEMPLATE boost::intrusive_ptr<IRenderTarget> DRIVER::createRenderTarget(const boost::intrusive_ptr<ITexture>& texture,
                                                                        u32 level)
{
    if (!texture)
        return nullptr;
    const u32 format = texture->getPixelFormat();
    const u32 suggested = format < EPF_COUNT ? u32(m_pixelFormats[format].RenderTargetFormat) : u32(EPF_UNKNOWN);
    // The texture already exists in its format, so a substitute can only be suggested in the
    // message and not applied.
    if (suggested != format) {
        char detail[128];
        std::snprintf(detail, sizeof(detail), "%s (%s is suggested instead)", pixel_format::getName(format),
                      pixel_format::getName(suggested));
        core::logTextWithHint("Texture has an unsupported render target pixel format", detail, ELL_ERROR);
        return nullptr;
    }
    boost::intrusive_ptr<CRenderTarget> target(new CRenderTarget(this));
    // If the attachment is refused, the smart pointer deletes the new target on return.
    if (!target->addAttachment(0, texture, 0, u8(level)))
        return nullptr;
    return target;
}

TEMPLATE boost::intrusive_ptr<IMultipleRenderTarget> DRIVER::createMultipleRenderTarget()
{
    // Single and multiple targets share one class; this one starts without attachments, and the
    // caller adds them.
    return boost::intrusive_ptr<IMultipleRenderTarget>(new CRenderTarget(this));
}

// Instantiates the resource classes for the one driver in use; the member bodies are in this
// source file and could not be linked from others without it.
template class CCommonGLDriver<CProgrammableGLDriver<CGLSLShaderHandler>, detail::CProgrammableGLFunctionPointerSet>;

} // namespace zorvex::video
