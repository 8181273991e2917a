// Shader-parameter values: value-type properties, the matrix-cell pool, the
// block-wide steps and the accessor rules every owner shares.
#include <cmath>
#include <cstring>

#include <boost/pool/pool.hpp>

#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"
#include "zorvex/video/SShaderParameter.h"

namespace zorvex::video::shaderparameter {

namespace {

// Reads and writes shader parameter values kept in a raw byte block, where element i of a
// definition lies at Offset plus i times the element size. Numbers and colours are stored inline,
// matrices as pointers to pool cells owned by the block, textures and lights as counted pointers.
// The set and get functions for values and arrays check the type through accepts and then work
// through writeElement and readElement, which convert where needed. After a bytewise copy of a
// block duplicateValues must run, and releaseValues before a block is dropped, or cells and
// references get shared or lost.
constexpr u32 bit(u32 n) { return 1u << n; }
// Types that hold four channels and convert into one another; INT_FLOAT does the same for the two
// scalar types.
constexpr u32 FLOAT4_GROUP = bit(ESPVT_FLOAT4) | bit(ESPVT_COLOR) | bit(ESPVT_COLORF);
constexpr u32 INT_FLOAT = bit(ESPVT_INT) | bit(ESPVT_FLOAT);

// This table and the next are indexed by value type and must follow the enum's order. A new type
// needs an entry in both, as a missing one would silently become 0.
const u8 ComponentValueTypes[ESPVT_COUNT] = {0, 1, 1, 1, 1, 5, 5, 5, 5, 5, 5, 5, 12, 13, 14, 15, 0, 5, 18};
const u32 AcceptedMasks[ESPVT_COUNT] = {
    bit(0), INT_FLOAT, bit(2), bit(3), bit(4), INT_FLOAT, bit(6), bit(7), FLOAT4_GROUP, bit(9), bit(10),
    bit(11), bit(12), bit(13), bit(14), bit(15), FLOAT4_GROUP, FLOAT4_GROUP, bit(18)};

// Lies just above 1/255, so a byte turned into a float comes back unchanged although packByte
// truncates: 1 becomes 0.003921569, times 255 is slightly over 1, and truncates to 1.
constexpr f32 INV_255 = 0.003921569f;

// User allocator of the cell pool: blocks come from the engine heap.
struct SCellAllocator
{
    typedef std::size_t size_type;
    typedef std::ptrdiff_t difference_type;
    // boost::pool calls these two static functions for whole blocks of cells, not for single
    // cells.
    static char* malloc(size_type bytes) { return static_cast<char*>(memory::allocate(bytes)); }
    static void free(char* block) { memory::release(block); }
};

boost::pool<SCellAllocator>& cellPool()
{
    // Never destroyed: cells may be released by objects that outlive statics.
    static auto* pool = new boost::pool<SCellAllocator>(sizeof(core::CMatrix4<f32>), 32);
    return *pool;
}

// Float to int by truncation toward zero; values an int cannot hold give 0.
s32 truncateToInt(f32 f)
{
    // Done in f64 because an f32 can't represent 2147483647 exactly. -1.7 gives -1 and 3e9 gives
    // 0; a NaN fails the range test below and gives 0 as well.
    const f64 t = std::trunc(f64(f));
    if (!(t >= -2147483648.0 && t <= 2147483647.0))
        return 0;
    return s32(t);
}

u8 packByte(f32 f)
{
    // Values outside 0 to 1 wrap instead of being clamped: 0.5 gives 127, 2.0 gives 510 and so
    // 254, -1.0 gives -255 and so 1.
    const f64 scaled = std::trunc(f64(f) * 255.0);
    // Infinity and NaN give 0, and the limit keeps the cast to s64 below within range, where it is
    // defined.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.0e18)
        return 0;
    return u8(u64(s64(scaled)) & 0xff);
}

// Converts a plain value of type `from` (its C++ form at `in`) into the
// element form of type `to` at `out` (element size of `to` bytes).
void convertPlain(u8 from, const void* in, u8 to, u8* out)
{
    // Must come first: the colour branches below assume that the two types differ. Pairs that
    // accepts would reject must not get here, since the last branch copies 16 bytes whatever the
    // types are.
    if (from == to) {
        std::memcpy(out, in, getElementSize(to));
        return;
    }
    if (from == ESPVT_INT && to == ESPVT_FLOAT) {
        s32 i;
        std::memcpy(&i, in, 4);
        const f32 f = f32(i);
        std::memcpy(out, &f, 4);
    } else if (from == ESPVT_FLOAT && to == ESPVT_INT) {
        f32 f;
        std::memcpy(&f, in, 4);
        const s32 i = truncateToInt(f);
        std::memcpy(out, &i, 4);
    } else if (to == ESPVT_COLOR) { // from float4 or colorf
        f32 f[4];
        std::memcpy(f, in, 16);
        for (u32 k = 0; k < 4; ++k)
            out[k] = packByte(f[k]);
    } else if (from == ESPVT_COLOR) { // to float4 or colorf
        const u8* bytes = static_cast<const u8*>(in);
        f32 f[4];
        for (u32 k = 0; k < 4; ++k)
            f[k] = f32(bytes[k]) * INV_255;
        std::memcpy(out, f, 16);
    } else { // float4 <-> colorf
        std::memcpy(out, in, 16);
    }
}

// Whether a new plain element differs from the stored one, in the stored
// type's terms: bitwise for ints and colours, as floats for float types
// (NaN always differs), within 1e-6 per channel for colorf.
bool plainDiffers(u8 type, const u8* stored, const u8* fresh)
{
    if (type == ESPVT_COLORF) {
        f32 a[4], b[4];
        std::memcpy(a, stored, 16);
        std::memcpy(b, fresh, 16);
        // Written as a negated <= so that a NaN counts as a difference. 0.5 against 0.5000005
        // counts as equal.
        for (u32 k = 0; k < 4; ++k)
            if (!(std::fabs(b[k] - a[k]) <= 1e-6f))
                return true;
        return false;
    }
    // Relies on the four float types being consecutive in the enum. As floats, 0 and -0 are equal
    // here.
    if (type >= ESPVT_FLOAT && type <= ESPVT_FLOAT4) {
        const u32 n = getComponentCount(type);
        for (u32 k = 0; k < n; ++k) {
            f32 a, b;
            std::memcpy(&a, stored + 4 * k, 4);
            std::memcpy(&b, fresh + 4 * k, 4);
            if (a != b)
                return true;
        }
        return false;
    }
    return std::memcmp(stored, fresh, getElementSize(type)) != 0;
}

bool accepts(const SShaderParameterDef& def, u8 argType, bool convert)
{
    const u8 p = def.ValueType;
    // Any sampler argument fits any sampler parameter, with or without conversion. Whether the
    // texture's own type fits is settled in writeElement.
    if (isSampler(argType))
        return isSampler(p);
    if (p >= ESPVT_COUNT)
        return false;
    // With conversion a float parameter takes an int or a float; without it only a float.
    return convert ? (AcceptedMasks[p] & bit(argType)) != 0 : p == argType;
}

// Size of the caller's C++ object, used as the default step through its array. It can differ from
// the element size in the block: a matrix is a whole object here but only a handle there.
u32 naturalSize(u8 argType)
{
    switch (argType) {
    case ESPVT_INT: return sizeof(s32);
    case ESPVT_INT2: return sizeof(core::vector2d<s32>);
    case ESPVT_INT3: return sizeof(core::vector3d<s32>);
    case ESPVT_INT4: return sizeof(core::vector4d<s32>);
    case ESPVT_FLOAT: return sizeof(f32);
    case ESPVT_FLOAT2: return sizeof(core::vector2d<f32>);
    case ESPVT_FLOAT3: return sizeof(core::vector3d<f32>);
    case ESPVT_FLOAT4: return sizeof(core::vector4d<f32>);
    case ESPVT_FLOAT4X4: return sizeof(core::CMatrix4<f32>);
    case ESPVT_COLOR: return sizeof(SColor);
    case ESPVT_COLORF: return sizeof(SColorf);
    case ESPVT_LIGHT: return sizeof(boost::intrusive_ptr<CLight>);
    default: return sizeof(boost::intrusive_ptr<ITexture>);
    }
}

// Keeps flagged identity matrices out of the pool by storing null for them. Otherwise an existing
// cell is overwritten in place, so a cell must never be shared by two blocks.
void storeMatrix(u8* at, const core::CMatrix4<f32>& m)
{
    core::CMatrix4<f32>* cell = loadHandle<core::CMatrix4<f32>>(at);
    if (m.getDefinitelyIdentityMatrix()) {
        if (cell)
            releaseMatrixCell(cell);
        storeHandle<core::CMatrix4<f32>>(at, nullptr);
    } else if (cell) {
        *cell = m;
    } else {
        storeHandle(at, allocateMatrixCell(m));
    }
}

// Writes one element; false when a texture's type does not fit the sampler.
bool writeElement(const SShaderParameterDef& def, u8* at, u8 argType, const void* value, bool* changed)
{
    const u8 p = def.ValueType;
    if (isSampler(p)) {
        ITexture* t = static_cast<const boost::intrusive_ptr<ITexture>*>(value)->get();
        // Null fits every sampler. On a mismatch neither the element nor *changed is touched.
        if (t && u8(ESPVT_SAMPLER2D + t->getType()) != p)
            return false;
        *changed = loadHandle<ITexture>(at) != t;
        // The comparison with the old handle has to come before this store, which replaces it.
        storeCounted(at, t);
    } else if (p == ESPVT_LIGHT) {
        CLight* l = static_cast<const boost::intrusive_ptr<CLight>*>(value)->get();
        *changed = loadHandle<CLight>(at) != l;
        storeCounted(at, l);
    } else if (p == ESPVT_FLOAT4X4) {
        // Matrices are not compared with the old value; each write reports a change.
        storeMatrix(at, *static_cast<const core::CMatrix4<f32>*>(value));
        *changed = true;
    } else {
        // Sixteen bytes hold the largest plain element, four 4-byte channels.
        u8 fresh[16];
        convertPlain(argType, value, p, fresh);
        *changed = plainDiffers(p, at, fresh);
        std::memcpy(at, fresh, getElementSize(p));
    }
    return true;
}

void readElement(const SShaderParameterDef& def, const u8* at, u8 argType, void* out)
{
    const u8 p = def.ValueType;
    if (isSampler(p))
        *static_cast<boost::intrusive_ptr<ITexture>*>(out) = loadHandle<ITexture>(at);
    else if (p == ESPVT_LIGHT)
        *static_cast<boost::intrusive_ptr<CLight>*>(out) = loadHandle<CLight>(at);
    else if (p == ESPVT_FLOAT4X4) {
        // A null handle reads as the identity, matching what storeMatrix leaves behind.
        const core::CMatrix4<f32>* cell = loadHandle<core::CMatrix4<f32>>(at);
        *static_cast<core::CMatrix4<f32>*>(out) = cell ? *cell : identityMatrix();
    } else {
        u8 value[16];
        convertPlain(p, at, argType, value);
        std::memcpy(out, value, getElementSize(argType));
    }
}

// Needs a non-null texture. That holds for its caller, as writeElement fails only for a texture
// that is set.
void reportTextureMismatch(const SShaderParameterDef& def, const ITexture* texture)
{
    core::logf(ELL_ERROR, "Material Parameter Error: trying to set parameter %s of type %s from type %s",
               def.Name.c_str() ? def.Name.c_str() : "", getValueTypeName(def.ValueType),
               getValueTypeName(u8(ESPVT_SAMPLER2D + texture->getType())));
}

} // namespace

u8 getComponentValueType(u8 t) { return t < ESPVT_COUNT ? ComponentValueTypes[t] : 0; }
u8 getComponentCount(u8 t) { return t < ESPVT_COUNT ? ShaderParameterValueTypeComponentCounts[t] : 0; }
u32 getElementSize(u8 t) { return t < ESPVT_COUNT ? ShaderParameterValueTypeSizes[t] : 0; }
u32 getAcceptedMask(u8 t) { return t < ESPVT_COUNT ? AcceptedMasks[t] : 0; }

const char* getValueTypeName(u8 t)
{
    return t < ESPVT_COUNT ? getShaderParameterValueTypeNames()[t] : "unknown";
}

core::CMatrix4<f32>* allocateMatrixCell(const core::CMatrix4<f32>& matrix)
{
    // The caller owns the cell and gives it back with releaseMatrixCell, not with delete, because
    // the memory belongs to the pool.
    return new (cellPool().malloc()) core::CMatrix4<f32>(matrix);
}

void releaseMatrixCell(core::CMatrix4<f32>* cell)
{
    if (cell)
        cellPool().free(cell);
}

const core::CMatrix4<f32>& identityMatrix()
{
    static const core::CMatrix4<f32> identity;
    return identity;
}

// Gives a matrix a fixed byte form for hashing and memcmp: 64 bytes of elements, the identity
// flag, then zeros so that no stray bytes take part. Equal elements with different flags give
// different images.
void matrixImage(const core::CMatrix4<f32>* cell, u8 out[68])
{
    const core::CMatrix4<f32>& m = cell ? *cell : identityMatrix();
    std::memcpy(out, m.pointer(), 64);
    out[64] = m.getDefinitelyIdentityMatrix() ? 1 : 0;
    out[65] = out[66] = out[67] = 0;
}

// Run once on a block that was just copied byte by byte. It makes the copied handles the new
// block's own; a second run would leak cells and references.
void duplicateValues(const SShaderParameterDef* defs, u32 count, u8* block)
{
    for (u32 d = 0; d < count; ++d) {
        const SShaderParameterDef& def = defs[d];
        const u8 t = def.ValueType;
        if (def.Name.isNull() || !(t == ESPVT_FLOAT4X4 || isSampler(t) || t == ESPVT_LIGHT))
            continue;
        for (u32 e = 0; e < def.ArraySize; ++e) {
            u8* at = block + def.Offset + e * getElementSize(t);
            if (t == ESPVT_FLOAT4X4) {
                // The old cell still belongs to the source block, so it is copied and not
                // released. Sharing it would let a write to one block change the other.
                if (const auto* cell = loadHandle<core::CMatrix4<f32>>(at))
                    storeHandle(at, allocateMatrixCell(*cell));
            } else if (t == ESPVT_LIGHT) {
                if (CLight* l = loadHandle<CLight>(at))
                    intrusive_ptr_add_ref(l);
            } else if (ITexture* tex = loadHandle<ITexture>(at)) {
                intrusive_ptr_add_ref(tex);
            }
        }
    }
}

void releaseParameter(const SShaderParameterDef& def, u8* block)
{
    const u8 t = def.ValueType;
    if (!(t == ESPVT_FLOAT4X4 || isSampler(t) || t == ESPVT_LIGHT))
        return;
    for (u32 e = 0; e < def.ArraySize; ++e) {
        u8* at = block + def.Offset + e * getElementSize(t);
        if (t == ESPVT_FLOAT4X4)
            releaseMatrixCell(loadHandle<core::CMatrix4<f32>>(at));
        else if (t == ESPVT_LIGHT) {
            if (CLight* l = loadHandle<CLight>(at))
                intrusive_ptr_release(l);
        } else if (ITexture* tex = loadHandle<ITexture>(at)) {
            intrusive_ptr_release(tex);
        }
        // Null means nothing is held, so a repeated release finds nothing to do and a matrix reads
        // as the identity.
        storeHandle<void>(at, nullptr);
    }
}

void releaseValues(const SShaderParameterDef* defs, u32 count, u8* block)
{
    // Entries with a null name are passed over, just as in duplicateValues, so both handle the
    // same set of parameters.
    for (u32 d = 0; d < count; ++d)
        if (!defs[d].Name.isNull())
            releaseParameter(defs[d], block);
}

void resetToNeutral(const SShaderParameterDef& def, u8* block)
{
    if (def.ArraySize == 0)
        return;
    u8* at = block + def.Offset;
    const u8 t = def.ValueType;
    // Depends on the enum listing every type up to ESPVT_FLOAT3 as plain data, for which zero
    // bytes mean zero.
    if (t <= ESPVT_FLOAT3) {
        std::memset(at, 0, getElementSize(t));
    } else if (t == ESPVT_FLOAT4 || t == ESPVT_COLORF) {
        const f32 ones[4] = {1.f, 1.f, 1.f, 1.f};
        std::memcpy(at, ones, 16);
    } else if (t == ESPVT_COLOR) {
        std::memset(at, 0xff, 4);
    } else if (t == ESPVT_FLOAT4X4) {
        releaseMatrixCell(loadHandle<core::CMatrix4<f32>>(at));
        storeHandle<void>(at, nullptr);
    } else if (isSampler(t)) {
        storeCounted<ITexture>(at, nullptr);
    } else if (t == ESPVT_LIGHT) {
        storeCounted<CLight>(at, nullptr);
    }
}

bool setValue(const SShaderParameterDef* def, u8* block, u32 index, u8 argType, const void* value, bool convert,
              bool* changed)
{
    // Returns before *changed is written, so the caller must initialise it or check the result
    // first.
    if (!def || !accepts(*def, argType, convert) || index >= def->ArraySize)
        return false;
    return writeElement(*def, block + def->Offset + index * getElementSize(def->ValueType), argType, value, changed);
}

bool getValue(const SShaderParameterDef* def, const u8* block, u32 index, u8 argType, void* out, bool convert)
{
    if (!def || !accepts(*def, argType, convert) || index >= def->ArraySize)
        return false;
    readElement(*def, block + def->Offset + index * getElementSize(def->ValueType), argType, out);
    return true;
}

// Fills the whole array, so values must supply ArraySize elements, stride bytes apart; 0 means
// tightly packed. A texture that doesn't fit is logged and its element kept, the rest are still
// written, and the result is true.
bool setArray(const SShaderParameterDef* def, u8* block, u8 argType, const void* values, u32 stride, bool convert)
{
    if (!def || !accepts(*def, argType, convert))
        return false;
    if (stride == 0)
        stride = naturalSize(argType);
    const u32 size = getElementSize(def->ValueType);
    const u8* in = static_cast<const u8*>(values);
    for (u32 e = 0; e < def->ArraySize; ++e) {
        bool changed = false;
        // Widened first so that element times stride is not cut to 32 bits on a 64-bit platform.
        const void* value = in + std::size_t(e) * stride;
        if (!writeElement(*def, block + def->Offset + e * size, argType, value, &changed))
            reportTextureMismatch(*def, static_cast<const boost::intrusive_ptr<ITexture>*>(value)->get());
    }
    return true;
}

bool getArray(const SShaderParameterDef* def, const u8* block, u8 argType, void* out, u32 stride, bool convert)
{
    if (!def || !accepts(*def, argType, convert))
        return false;
    if (stride == 0)
        stride = naturalSize(argType);
    const u32 size = getElementSize(def->ValueType);
    u8* o = static_cast<u8*>(out);
    for (u32 e = 0; e < def->ArraySize; ++e)
        readElement(*def, block + def->Offset + e * size, argType, o + std::size_t(e) * stride);
    return true;
}

bool setComponent(const SShaderParameterDef* def, u8* block, u32 index, u8 component, u8 componentType,
                  const void* value, bool* changed)
{
    if (!def || def->ValueType >= ESPVT_COUNT || index >= def->ArraySize)
        return false;
    const u8 t = def->ValueType;
    if (getComponentValueType(t) != componentType || component >= getComponentCount(t))
        return false;
    u8* element = block + def->Offset + index * getElementSize(t);
    if (t == ESPVT_FLOAT4X4) {
        core::CMatrix4<f32>* cell = loadHandle<core::CMatrix4<f32>>(element);
        // Null stands for the identity, so one component can only be changed once a real cell
        // holds all sixteen.
        if (!cell) {
            cell = allocateMatrixCell(identityMatrix());
            storeHandle(element, cell);
        }
        // The write may end the identity. With the flag left on, hasSameParameters could skip
        // comparing the elements.
        cell->setDefinitelyIdentityMatrix(false);
        f32 f;
        std::memcpy(&f, value, 4);
        *changed = (*cell)[component] != f;
        (*cell)[component] = f;
        return true;
    }
    const u32 bytes = componentType == ESPVT_UBYTE ? 1 : 4;
    // Component 2 lies 8 bytes into a float vector but 2 bytes into a colour made of bytes.
    u8* at = element + component * bytes;
    if (componentType == ESPVT_FLOAT) {
        f32 a, b;
        std::memcpy(&a, at, 4);
        std::memcpy(&b, value, 4);
        *changed = a != b;
    } else {
        *changed = std::memcmp(at, value, bytes) != 0;
    }
    // Stored even when no change is reported: -0 replaces 0 though the two compare equal.
    std::memcpy(at, value, bytes);
    return true;
}

} // namespace zorvex::video::shaderparameter
