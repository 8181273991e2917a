// Textures: level tables, sampling-state rules, the nested map protocol,
// client-copy layouts, binding and the attribute dump.
#include <gtest/gtest.h>

#include <cstring>

#include "TexShaderTestUtil.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/video/EPixelFormat.h"
#include "zorvex/video/EVideoEnums.h"

using namespace zorvex;
using namespace zorvex::video;
using texshadertest::asBindable;
using texshadertest::makeDriver;

namespace {

// Fields not set here keep the defaults of STextureDesc. The type is a parameter so that the
// cube-map tests can share the helper.
STextureDesc desc2D(u32 w, u32 h, bool mips, u32 format = EPF_A8R8G8B8, u32 type = ETT_2D)
{
    STextureDesc d;
    d.Type = type;
    d.PixelFormat = format;
    d.Size = core::dimension2d<u32>(w, h);
    d.HasMipmaps = mips;
    return d;
}

// Rounds up to the next multiple of 128 and leaves exact multiples alone: 1 gives 128, while 256
// gives (256 + 127) & ~127 = 256.
u32 align128(u32 v)
{
    return (v + 127u) & ~127u;
}

} // namespace

// The level count follows the longer side: 256, 128 and so on down to 1 makes 9 levels, so the
// highest LOD is 8. Without mipmaps there is one level, a filter that reads no mip level and a
// highest LOD of 0.
TEST(Texture, LevelCountFiltersAndLevelTable)
{
    auto driver = makeDriver();
    struct Case
    {
        bool mips;
        u32 levels, minFilter;
        f32 maxLod;
    } cases[] = {{true, 9, ETF_LINEAR_MIPMAP_NEAREST, 8.f}, {false, 1, ETF_LINEAR, 0.f}};
    for (const Case& c : cases) {
        boost::intrusive_ptr<ITexture> t = driver->createTexture("t", desc2D(256, 64, c.mips));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->getMipLevelCount(), c.levels);
        EXPECT_EQ(t->getMinFilter(), c.minFilter);
        EXPECT_EQ(t->getMaxLOD(), c.maxLod);
        // A new texture starts with the same dirty word in both cases, whatever its level count.
        EXPECT_EQ(t->getDirtyFlags(), 0x1FFD);
        // Offsets are the running sums of the level sizes.
        u32 offset = 0;
        // Level 0 takes 256 * 64 * 4 = 65,536 bytes, so level 1 has to start at that offset.
        for (u32 l = 0; l < c.levels; ++l) {
            EXPECT_EQ(t->getLevelTable()[l], offset);
            offset += pixel_format::computeLevelSize(EPF_A8R8G8B8, 256, 64, u8(l), false);
        }
        // The table has one entry more than there are levels; the extra one holds the total size
        // of the chain.
        EXPECT_EQ(t->getLevelTable()[c.levels], offset);
        EXPECT_TRUE(t->isLevelDirty(0, c.levels - 1));
    }
}

TEST(Texture, SamplingSettersMarkOnlyRealChanges)
{
    auto driver = makeDriver();
    boost::intrusive_ptr<ITexture> one = driver->createTexture("one", desc2D(4, 4, false));
    // markDirty returns the dirty word by reference, so marking nothing and then assigning 0 wipes
    // the flags left by creation. Without this the checks below could not tell a new mark from an
    // old one.
    one->markDirty(0) = 0;
    one->setMinFilter(ETF_LINEAR_MIPMAP_LINEAR); // mipmapped filter on one level: ignored
    EXPECT_EQ(one->getMinFilter(), ETF_LINEAR);
    EXPECT_EQ(one->getDirtyFlags(), 0);
    one->setMinFilter(ETF_NEAREST);
    EXPECT_EQ(one->getMinFilter(), ETF_NEAREST);
    EXPECT_EQ(one->getDirtyFlags(), ITexture::DIRTY_MIN_FILTER);

    one->markDirty(0) = 0;
    // The third wrap coordinate is W in the setter and R in the dirty flag. Reading V as well
    // shows that its neighbour keeps its value.
    one->setWrapW(ETW_CLAMP_TO_EDGE);
    EXPECT_EQ(one->getWrapW(), 2u);
    EXPECT_EQ(one->getWrapV(), 0u);
    EXPECT_EQ(one->getDirtyFlags(), ITexture::DIRTY_WRAP_R);

    one->markDirty(0) = 0;
    one->setMaxAnisotropy(0.5f);
    EXPECT_EQ(one->getAnisotropy(), 1.f); // raised to 1: unchanged, not dirty
    EXPECT_EQ(one->getDirtyFlags(), 0);
    one->setMaxAnisotropy(4.f);
    EXPECT_EQ(one->getDirtyFlags(), ITexture::DIRTY_ANISOTROPY);
    // The flag from the first change has to go, or setting 4 again would look like a second
    // change.
    one->markDirty(0) = 0;
    one->setMaxAnisotropy(4.f);
    EXPECT_EQ(one->getDirtyFlags(), 0);
    EXPECT_EQ(one->markDirty(0x10), 0x10); // keeps and returns the word
    EXPECT_EQ(one->markDirty(0x20), 0x30);
}

// The source is mipmapped and the target has one level, so the copy shows both what is taken over
// and what the target's own rules still refuse.
TEST(Texture, CopySamplingStateCopiesFiltersWrapsAndLods)
{
    auto driver = makeDriver();
    boost::intrusive_ptr<ITexture> source = driver->createTexture("s", desc2D(64, 64, true));
    boost::intrusive_ptr<ITexture> single = driver->createTexture("p", desc2D(8, 8, false));
    source->setMinFilter(ETF_LINEAR_MIPMAP_LINEAR);
    source->setWrapU(ETW_CLAMP);
    source->setWrapW(ETW_MIRROR);
    source->setMaxAnisotropy(8.f);
    single->copySamplingState(source);
    EXPECT_EQ(single->getMinFilter(), ETF_LINEAR); // one level: mipmapped filter refused
    EXPECT_EQ(single->getWrapU(), u32(ETW_CLAMP));
    EXPECT_EQ(single->getWrapW(), 0u); // wrap R is not copied
    EXPECT_EQ(single->getAnisotropy(), 8.f);
    // The LOD limit is copied as it stands, even though the target has no smaller levels.
    EXPECT_EQ(single->getMaxLOD(), source->getMaxLOD());
}

TEST(Texture, CubeMapClientCopyAndFaceAddresses)
{
    auto driver = makeDriver();
    boost::intrusive_ptr<ITexture> cube = driver->createTexture("cube", desc2D(8, 8, false, EPF_A8R8G8B8, ETT_CUBE_MAP));
    ASSERT_TRUE(cube);
    // 256 bytes, already a multiple of 128, so the padded and the plain face size agree in this
    // test.
    const u32 faceSize = 8 * 8 * 4;
    // The first five faces are padded and the last is not: 256 + 5 * 256 = 1,536 bytes.
    EXPECT_EQ(cube->getClientDataSize(), faceSize + 5 * align128(faceSize));
    u8* face3 = static_cast<u8*>(cube->map(4, 3, 0));
    ASSERT_TRUE(cube->getClientData());
    // The arguments of map are access, face and level. Face 3 begins 3 * 256 = 768 bytes into the
    // client copy.
    EXPECT_EQ(face3, cube->getClientData() + 3 * align128(faceSize));
    EXPECT_EQ(cube->getMapCount(), 1);
    // The map state keeps the access code above a five-bit nesting count: (4 << 5) | 1 is 129, and
    // 129 >> 5 gives 4 back.
    EXPECT_EQ(cube->getMapState() >> 5, 4);
    EXPECT_FALSE(cube->hasFlag(ITexture::FLAG_MAPPED_FACE0_LEVEL0));
    cube->unmap();
    // Outside the texture: no seventh face, no second level.
    EXPECT_EQ(cube->map(4, 6, 0), nullptr);
    EXPECT_EQ(cube->map(4, 0, 1), nullptr);
    // Access 6 is refused although face 0 and level 0 exist.
    EXPECT_EQ(cube->map(6, 0, 0), nullptr);
    // A refused map must not be counted, since no unmap will follow it.
    EXPECT_EQ(cube->getMapCount(), 0);
}

TEST(Texture, NestedMapsAndConflictingFaces)
{
    auto driver = makeDriver();
    boost::intrusive_ptr<ITexture> cube = driver->createTexture("cube", desc2D(4, 4, false, EPF_A8R8G8B8, ETT_CUBE_MAP));
    void* first = cube->map(5, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(cube->hasFlag(ITexture::FLAG_MAPPED_FACE0_LEVEL0));
    // Mapping the same face and level again returns the same pointer and raises the count, so each
    // successful map needs its own unmap.
    EXPECT_EQ(cube->map(2, 0, 0), first);
    EXPECT_EQ(cube->getMapCount(), 2);
    EXPECT_EQ(cube->getMapState() >> 5, 5); // the outermost access stays
    // One map state serves the whole texture, so another face is refused while face 0 is mapped.
    EXPECT_EQ(cube->map(5, 1, 0), nullptr);
    EXPECT_EQ(cube->getMapCount(), 2);
    cube->unmap();
    EXPECT_EQ(cube->getMapCount(), 1);
    cube->unmap();
    EXPECT_EQ(cube->getMapState(), 0);
    EXPECT_FALSE(cube->hasFlag(ITexture::FLAG_MAPPED_FACE0_LEVEL0));

    // The nesting count stops at 31 instead of spilling into the access bits.
    for (int i = 0; i < 31; ++i)
        ASSERT_NE(cube->map(4, 0, 0), nullptr);
    // With 31 maps open the state is (4 << 5) | 31 = 159. One more would make 160, which reads as
    // access 5 with a count of 0.
    EXPECT_EQ(cube->map(4, 0, 0), nullptr);
    EXPECT_EQ(cube->getMapState() >> 5, 4);
    for (int i = 0; i < 31; ++i)
        cube->unmap();
    EXPECT_EQ(cube->getMapState(), 0);
}

TEST(Texture, OnlyLevel0ClientCopyMapsEveryLevelToLevel0)
{
    auto driver = makeDriver();
    boost::intrusive_ptr<ITexture> cube = driver->createTexture("cube", desc2D(8, 8, true, EPF_A8R8G8B8, ETT_CUBE_MAP));
    const u32 level0 = 8 * 8 * 4;
    // The last argument limits the client copy to level 0, so its size covers six faces of 256
    // bytes and no smaller levels.
    cube->setData(nullptr, true, true);
    EXPECT_TRUE(cube->hasFlag(ITexture::FLAG_ONLY_CLIENT_LEVEL0));
    EXPECT_EQ(cube->getClientDataSize(), level0 + 5 * align128(level0));
    u8* f2l0 = static_cast<u8*>(cube->map(4, 2, 0));
    cube->unmap();
    // Level 3 of an 8x8 face is a single pixel with no client storage of its own here; the map
    // still succeeds and gives the start of level 0 of the same face.
    u8* f2l3 = static_cast<u8*>(cube->map(4, 2, 3));
    cube->unmap();
    EXPECT_EQ(f2l0, cube->getClientData() + 2 * level0);
    EXPECT_EQ(f2l3, f2l0);
}

TEST(Texture, SetDataTracksOwnershipAndDirtyLevels)
{
    auto driver = makeDriver();
    boost::intrusive_ptr<ITexture> t = driver->createTexture("t", desc2D(4, 4, true));
    // The texture points straight into this vector until makeDataOwned copies the bytes, so the
    // vector has to live at least that long. The value 7 lets the check below recognise the copied
    // contents.
    std::vector<u8> borrowed(t->getClientDataSize(), 7);
    t->setData(borrowed.data(), false, true);
    EXPECT_FALSE(t->hasFlag(ITexture::FLAG_OWNS_CLIENT_DATA));
    EXPECT_TRUE(t->isLevelDirty(0, 0));
    EXPECT_FALSE(t->isLevelDirty(0, 1)); // only level 0 held: the others were cleared
    EXPECT_TRUE(t->makeDataOwned());
    EXPECT_TRUE(t->hasFlag(ITexture::FLAG_OWNS_CLIENT_DATA));
    EXPECT_NE(t->getClientData(), borrowed.data());
    EXPECT_EQ(t->getClientData()[5], 7);
    // The data is already owned, so a second call has nothing to copy and reports false.
    EXPECT_FALSE(t->makeDataOwned());

    // A bound texture losing its client copy has no data left to upload.
    t->bind(false);
    ASSERT_TRUE(t->hasFlag(ITexture::FLAG_BOUND));
    // Set by hand so that the flag is surely on before setData; otherwise finding it off
    // afterwards would prove nothing.
    t->markDirty(ITexture::DIRTY_DATA);
    t->setData(nullptr, true, false);
    EXPECT_FALSE(t->getDirtyFlags() & ITexture::DIRTY_DATA);
    const int binds = asBindable(t)->binds;
    t->bind(false);
    EXPECT_EQ(asBindable(t)->binds, binds);
}

TEST(Texture, BindAndGenerateMipmaps)
{
    auto driver = makeDriver();
    boost::intrusive_ptr<ITexture> t = driver->createTexture("t", desc2D(8, 8, true));
    ASSERT_NE(t->map(4, 0, 0), nullptr); // a client copy to keep
    t->unmap();
    // One call raises both counters because the texture is not bound yet and has to be bound
    // before its levels can be generated.
    EXPECT_TRUE(t->generateMipmaps());
    EXPECT_EQ(asBindable(t)->binds, 1);
    EXPECT_EQ(asBindable(t)->generated, 1);
    boost::intrusive_ptr<ITexture> one = driver->createTexture("one", desc2D(8, 8, false));
    EXPECT_FALSE(one->generateMipmaps());

    // Writing through map while bound (client copy kept) needs a new upload.
    void* p = t->map(4, 0, 0);
    ASSERT_NE(p, nullptr);
    t->unmap();
    t->bind(false);
    EXPECT_EQ(asBindable(t)->binds, 2);
    t->bind(false);
    EXPECT_EQ(asBindable(t)->binds, 2);
}

TEST(Texture, SuccessfulBindForcesOneCommitDrawWhenTheDriverHasPointStreams)
{
    using Call = testsupport::CRecordingVideoDriver::ECall;
    auto driver = makeDriver();
    // The capability goes in before createDefaultResources so that the feature flag is already on
    // when it is checked.
    driver->setCapabilityFlags(driver->getCapabilityFlags() | EVCF_POINT_STREAMS);
    driver->createDefaultResources();
    ASSERT_TRUE(driver->getFeatureFlag(EVFF_FORCE_COMMIT_TEXTURE));
    // Counts only draws of a single point. In a recorded draw, Values[0] is the primitive type and
    // Values[2] the number of vertices or indices.
    auto pointDraws = [&] {
        int n = 0;
        for (const auto& c : driver->callsOf(Call::Draw))
            n += (c.Values[0] == u32(EPT_POINTS) && c.Values[2] == 1u) ? 1 : 0;
        return n;
    };

    boost::intrusive_ptr<ITexture> t = driver->createTexture("t", desc2D(8, 8, false));
    driver->clearCalls();
    t->bind(false);
    EXPECT_EQ(pointDraws(), 1);
    t->bind(false); // bound and clean: nothing to do
    EXPECT_EQ(pointDraws(), 1);

    // Not while a draw or a render-target push is under way.
    for (u32 bit : {u32(EVSF_IN_DRAW), u32(EVSF_PUSHING_RENDER_TARGET)}) {
        // Each state bit gets a fresh texture, because one that is bound and clean would skip the
        // bind and draw nothing for the wrong reason.
        boost::intrusive_ptr<ITexture> inner = driver->createTexture("inner", desc2D(4, 4, false));
        driver->clearCalls();
        driver->setStateBits(bit, true);
        inner->bind(false);
        driver->setStateBits(bit, false);
        // The bind itself still goes through; only the extra point draw is held back.
        EXPECT_EQ(asBindable(inner)->binds, 1);
        EXPECT_EQ(pointDraws(), 0) << bit;
    }

    // A failed bind commits nothing.
    driver->failBinding = true;
    boost::intrusive_ptr<ITexture> bad = driver->createTexture("bad", desc2D(4, 4, false));
    driver->clearCalls();
    bad->bind(false);
    EXPECT_EQ(pointDraws(), 0);
}

TEST(Texture, BindWithoutPointStreamsDrawsNothing)
{
    auto driver = makeDriver();
    driver->createDefaultResources();
    boost::intrusive_ptr<ITexture> t = driver->createTexture("t", desc2D(8, 8, false));
    driver->clearCalls();
    t->bind(false);
    // Counts draws of every type, so a commit with some other primitive would be caught too.
    EXPECT_EQ(driver->countOf(testsupport::CRecordingVideoDriver::ECall::Draw), 0u);
}

TEST(Texture, AttributeDumpAndSamplingStateReader)
{
    auto driver = makeDriver();
    boost::intrusive_ptr<ITexture> t = driver->createTexture("dump", desc2D(16, 8, false));
    struct Case
    {
        bool bind, fail;
        const char* status;
    } cases[] = {{false, false, "not bound"}, {true, true, "failed"}, {true, false, "bound"}};
    for (const Case& c : cases) {
        // Set before the bind, because the status reports how the last bind went.
        driver->failBinding = c.fail;
        boost::intrusive_ptr<ITexture> tex = driver->createTexture("s", desc2D(16, 8, false));
        if (c.bind)
            tex->bind(false);
        // Passing false adopts the new object without adding a reference.
        boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes(), false);
        tex->serializeAttributes(attributes.get());
        EXPECT_EQ(std::string(attributes->getString("Bind Status").c_str()), c.status);
        // One row is 16 pixels * 4 bytes = 64 bytes, and 8 rows make 512. With one level and one
        // face, the slice is also the whole size.
        EXPECT_EQ(attributes->getInt("Pitch"), 64);
        EXPECT_EQ(attributes->getInt("Slice Pitch"), 512);
        EXPECT_EQ(attributes->getInt("Size"), 512);
        EXPECT_EQ(std::string(attributes->getEnum("Pixel Format")), "A8R8G8B8");
    }

    boost::intrusive_ptr<io::CAttributes> in(new io::CAttributes(), false);
    in->enterGroup("Sampling State");
    // The group holds one valid wrap, one unknown name and no entry for the remaining coordinate,
    // so the reader must apply the first and leave the other two at 0.
    in->addEnum("Wrap R", "Clamp to Edge", getTextureWrapStrings());
    in->addEnum("Wrap S", "no such wrap", getTextureWrapStrings());
    in->leaveGroup();
    // Wiped so that only marks made by the reader are left to check.
    t->markDirty(0) = 0;
    t->deserializeAttributes(in.get());
    EXPECT_EQ(t->getWrapW(), 2u);
    EXPECT_EQ(t->getWrapU(), 0u);
    EXPECT_EQ(t->getWrapV(), 0u);
    EXPECT_EQ(t->getDirtyFlags(), ITexture::DIRTY_WRAP_R);
}
