// The texture manager: unique names, ids, removal, renaming, fallback
// textures, loading files (loader choice, zip-wrapped files), textures from
// images, normal maps and colour keys (loads in the background:
// BackgroundLoadTest.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "support/ImageFileWriters.h"
#include "support/TestSupport.h"
#include "TexShaderTestUtil.h"
#include "support/ZipWriter.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/EVideoEnums.h"

using namespace zorvex;
using namespace zorvex::video;
using texshadertest::asBindable;
using texshadertest::makeDriver;
using texshadertest::RecordingLogger;

namespace {

// A 2 x 2 24-bit BMP (blue, green, red per texel; rows bottom-up).
std::vector<u8> smallBmp()
{
    testsupport::BmpFile bmp;
    bmp.width = 2;
    bmp.height = 2;
    bmp.bitsPerPixel = 24;
    // Each row is 2 x 3 = 6 texel bytes plus two zero bytes, since BMP rows are padded to a
    // multiple of four. The bottom left texel is therefore blue 10, green 20, red 30, and the top
    // row starts at 70.
    bmp.data = {10, 20, 30, 40, 50, 60, 0, 0, 70, 80, 90, 100, 110, 120, 0, 0};
    return testsupport::WriteBmp(bmp);
}

// Gives each test a driver and manager of its own, so ids start at 0 and names from one test can't
// collide with another's. The driver is declared before the manager reference because members are
// initialised in that order and the reference is read through the driver.
struct ManagerFixture : ::testing::Test
{
    boost::intrusive_ptr<texshadertest::BindingDriver> driver = makeDriver();
    CTextureManager& manager = *driver->getTextureManager();
    RecordingLogger logger;

    // Registers a 4 x 4 texture. With reuse off, a taken name gets a letter suffix; with it on,
    // the texture already registered under the name comes back. A test that drops the returned
    // handle leaves the manager as the only holder, which the removal tests rely on.
    boost::intrusive_ptr<ITexture> add(const char* name, bool reuse = false)
    {
        return manager.addTexture(core::dimension2d<u32>(4, 4), name, EPF_A8R8G8B8, reuse);
    }
};

} // namespace

TEST_F(ManagerFixture, UniqueNamesAndReuse)
{
    auto wall = add("wall");
    EXPECT_EQ(add("wall")->getName(), "wallA");
    EXPECT_EQ(add("wall")->getName(), "wallB");
    // Reuse hands back the first texture and registers nothing, so the ids stay wall 0, wallA 1,
    // wallB 2.
    EXPECT_EQ(add("wall", true), wall);
    EXPECT_TRUE(logger.has("adding texture wall: name exists already", ELL_INFORMATION));
    EXPECT_EQ(manager.getTextureId("wallB"), 2);
    // 0xFFFF is the id that stands for "no such texture"; the lookups in the later tests compare
    // against it too.
    EXPECT_EQ(manager.getTextureId("nope"), 0xFFFF);
    EXPECT_EQ(manager.getProperties(0)->SourcePixelFormat, u32(EPF_A8R8G8B8));
    // A null name is refused with a null handle instead of being given a generated name.
    EXPECT_EQ(add(nullptr), nullptr);
}

TEST_F(ManagerFixture, UniqueNameSuffixesCarryAndStopAtTheLimit)
{
    add("w");
    // Takes every one-letter suffix, so the next free name needs two letters. Each name is still
    // free when it is added, so none of these calls gets a suffix of its own.
    for (char c = 'A'; c <= 'Z'; ++c)
        add((std::string("w") + c).c_str());
    EXPECT_EQ(manager.createUniqueName("w", 1015), "wAA");
    // The second argument limits the length of the name: wA to wZ fit into two characters but are
    // all taken, and wAA would need three, so the result is empty.
    EXPECT_EQ(manager.createUniqueName("w", 2), "");
    // Takes wAA to wAZ as well, so the search has to carry past a final Z once more.
    for (char c = 'A'; c <= 'Z'; ++c)
        add((std::string("wA") + c).c_str());
    EXPECT_EQ(manager.createUniqueName("w", 1015), "wBAA");
}

TEST_F(ManagerFixture, IdsAreReusedLowestFirst)
{
    // The five textures get ids 0 to 4 in this order, and no handle is kept.
    for (const char* n : {"a", "b", "c", "d", "e"})
        add(n);
    EXPECT_TRUE(manager.removeTexture(3));
    EXPECT_TRUE(manager.removeTexture(1));
    // Slot 1 is already empty, so a second removal reports false and changes nothing.
    EXPECT_FALSE(manager.removeTexture(1));
    EXPECT_EQ(manager.getTextureCount(), 3);
    // The holes are 1 and 3. The lower one is filled first although 3 was freed before it, so the
    // order of removal doesn't matter.
    EXPECT_EQ(add("f")->getId(), 1);
    EXPECT_EQ(add("g")->getId(), 3);
    EXPECT_TRUE(manager.removeTexture(4));
    // Both an emptied slot (4) and an id beyond the highest one in use (900) give null, so callers
    // can pass a stale id and test the result.
    EXPECT_EQ(manager.getTexture(u16(4)), nullptr);
    EXPECT_EQ(manager.getTexture(u16(900)), nullptr);
}

TEST_F(ManagerFixture, RemovalRespectsOtherHolders)
{
    boost::intrusive_ptr<ITexture> held = add("held");
    const u16 id = held->getId();
    // Two references exist here, the manager's and the test's. Without force, the one outside the
    // manager is enough to refuse the removal.
    EXPECT_FALSE(manager.removeTexture(id, false));
    EXPECT_EQ(manager.getTexture(id), held);
    // Force gives up only the manager's reference: the name and id are gone from the manager,
    // while the object lives on through the test's handle.
    EXPECT_TRUE(manager.removeTexture(id, true));
    EXPECT_EQ(held->getReferenceCount(), 1); // still alive for its holder
    EXPECT_EQ(manager.getTextureId("held"), 0xFFFF);

    // Removal by texture: the caller's own handle does not count as a holder.
    EXPECT_TRUE(manager.removeTexture(add("byTexture")));
    add("unused");
    boost::intrusive_ptr<ITexture> kept = add("kept");
    // Only "unused" has no holder outside the manager, so one texture goes and "kept" remains. The
    // texture "held" isn't counted, because the manager let go of it above.
    EXPECT_EQ(manager.removeUnusedTextures(), 1);
    EXPECT_EQ(manager.getTextureCount(), 1);
}

TEST_F(ManagerFixture, RemovalByTheManagersOwnHandleCountsHoldersExactly)
{
    boost::intrusive_ptr<ITexture> material = add("shared"); // another holder, as a material would be
    const u16 id = material->getId();
    // Puts the same texture into a fallback slot. The slot must not count as a holder, or the
    // removal further down, after the last outside handle is gone, would be refused.
    manager.setFallbackTexture(CTextureManager::EFK_NOT_FOUND, material);
    // The argument is the manager's own handle and not a copy the caller holds, so no reference
    // may be deducted for the caller. Deducting one would hide the material's reference and remove
    // a texture still in use.
    EXPECT_FALSE(manager.removeTexture(manager.getTexture(id)));
    EXPECT_EQ(manager.getTexture(id), material);

    // A handle of the caller's own besides the holder: still held.
    boost::intrusive_ptr<ITexture> copy = manager.getTexture(id);
    EXPECT_FALSE(manager.removeTexture(copy));
    copy.reset();

    // Now only the manager's reference is left, so the same call as before succeeds.
    material.reset();
    EXPECT_TRUE(manager.removeTexture(manager.getTexture(id)));
    EXPECT_EQ(manager.getTextureId("shared"), 0xFFFF);
    EXPECT_EQ(manager.getTexture(id), nullptr);
    // The fallback slot let go of it: asking again makes a fresh fallback.
    ITexture* fallback = manager.getFallbackTexture(CTextureManager::EFK_NOT_FOUND, ETT_2D);
    // The null test comes first because the name may only be read from a texture that exists.
    // Either outcome shows that the slot no longer returns the removed texture.
    EXPECT_TRUE(fallback == nullptr || fallback->getName() != "shared");
}

TEST_F(ManagerFixture, RenameRefusesTakenNames)
{
    boost::intrusive_ptr<ITexture> a = add("a");
    add("b");
    // A refused rename must leave the texture registered under its old name, with the name text
    // unchanged.
    EXPECT_FALSE(manager.renameTexture(a, "b"));
    EXPECT_EQ(a->getName(), "a");
    // The new name is much longer than the old one, so its text may need other storage. Lookup by
    // the new name must still find the same id, and the old name must stop matching.
    EXPECT_TRUE(manager.renameTexture(a, "a-much-longer-name-than-before-to-move-the-text"));
    EXPECT_EQ(manager.getTextureId("a"), 0xFFFF);
    EXPECT_EQ(manager.getTextureId("a-much-longer-name-than-before-to-move-the-text"), a->getId());
}

TEST_F(ManagerFixture, FallbackTextures)
{
    ITexture* cube = manager.getFallbackTexture(CTextureManager::EFK_NOT_FOUND, ETT_CUBE_MAP);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->getName(), "zorvex::texture-not-found-cube-map");
    EXPECT_EQ(cube->getPixelFormat(), u32(EPF_R8G8B8A8));
    EXPECT_EQ(cube->getMinFilter(), u32(ETF_NEAREST));
    EXPECT_EQ(cube->getMagFilter(), u32(ETF_NEAREST));
    const u8 expected[4] = {0xFF, 0x00, 0x80, 0xFF};
    // A cube map has six faces, and each must carry the colour; checking only face 0 would miss
    // faces left unfilled.
    for (u32 face = 0; face < 6; ++face)
        EXPECT_EQ(std::memcmp(cube->getClientLevelData(face, 0), expected, 4), 0) << face;
    // Kind 0 is EFK_NOT_FOUND. A second request for the same kind and type returns the texture
    // made before, not another one.
    EXPECT_EQ(manager.getFallbackTexture(0, ETT_CUBE_MAP), cube);

    ITexture* failed = manager.getFallbackTexture(CTextureManager::EFK_BIND_FAILED, ETT_2D);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->getName(), "zorvex::texture-bind-failed-2d");
    const u8 green[4] = {0x37, 0xD7, 0x37, 0xFF};
    EXPECT_EQ(std::memcmp(failed->getClientData(), green, 4), 0);

    // Only the manager holds them: forgotten, then removed.
    manager.forgetUnusedFallbackTextures();
    // The two are the not-found cube map and the bind-failed 2D texture. The raw pointers "cube"
    // and "failed" must not be used after this call.
    EXPECT_EQ(manager.removeUnusedTextures(), 2);
    // The slot is empty now, so the request creates the fallback afresh. Kind 2, by contrast, has
    // no fallback and gives null.
    EXPECT_NE(manager.getFallbackTexture(0, ETT_CUBE_MAP), nullptr);
    EXPECT_EQ(manager.getFallbackTexture(2, ETT_2D), nullptr);
}

TEST_F(ManagerFixture, ForcedRemovalForgetsTheFallbacks)
{
    ITexture* first = manager.getFallbackTexture(CTextureManager::EFK_NOT_FOUND, ETT_2D);
    ASSERT_NE(first, nullptr);
    // Removed by force while still in its slot: the slot lets go, and a new
    // fallback is made on the next request (the manager's destructor then
    // finds no freed texture in its slots).
    EXPECT_EQ(manager.removeTextures(true), 1);
    // The new texture is checked by name and not compared with "first": that pointer is dangling
    // by now, and the allocator may hand out the same address again.
    ITexture* second = manager.getFallbackTexture(CTextureManager::EFK_NOT_FOUND, ETT_2D);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getName(), "zorvex::texture-not-found-2d");
    EXPECT_EQ(manager.removeTextures(true), 1);
}

TEST_F(ManagerFixture, ColorKeys)
{
    boost::intrusive_ptr<ITexture> t = add("key");
    u8* texels = static_cast<u8*>(t->map(4, 0, 0));
    ASSERT_NE(texels, nullptr);
    // Bytes alpha, red, green, blue.
    const u8 keyed[4] = {0x40, 255, 0, 255};
    // Differs from the keyed colour by one step in blue only, so the test fails if the comparison
    // has any tolerance.
    const u8 other[4] = {0x40, 255, 0, 254};
    // Even texels get the key colour and odd ones the near miss, so texel 0 and texel 1 (byte
    // offset 4) show both outcomes.
    for (int i = 0; i < 16; ++i)
        std::memcpy(texels + 4 * i, i % 2 ? other : keyed, 4);
    t->unmap();
    // The key's alpha is 12 while the texels hold 0x40. They match all the same, because only red,
    // green and blue are compared. Matching texels become all zero; the others keep their colour
    // and get alpha 0xFF.
    manager.makeColorKeyTexture(t, SColor(12, 255, 0, 255));
    const u8 opaque[4] = {0xFF, 255, 0, 254};
    const u8 clear[4] = {0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(t->getClientData(), clear, 4), 0);
    EXPECT_EQ(std::memcmp(t->getClientData() + 4, opaque, 4), 0);

    // By position: the first texel's colour, itself included.
    manager.makeColorKeyTexture(t, core::position2d<s32>(1, 0));
    // Texel (1, 0) now holds 255, 0, 254, so that colour becomes the key. Texel 3, at byte 12, has
    // the same colour and is cleared along with it.
    EXPECT_EQ(std::memcmp(t->getClientData() + 4, clear, 4), 0);
    EXPECT_EQ(std::memcmp(t->getClientData() + 12, clear, 4), 0);
    manager.makeColorKeyTexture(t, core::position2d<s32>(4, 0)); // outside: refused
    EXPECT_TRUE(logger.has("Error: Color key position lies outside the texture.", ELL_ERROR));

    // A1R5G5B5: channels compared, the alpha bit forced.
    boost::intrusive_ptr<ITexture> small = manager.addTexture(core::dimension2d<u32>(2, 1), "k16", EPF_A1R5G5B5, false);
    u8* p = static_cast<u8*>(small->map(4, 0, 0));
    // Red and blue at their 5-bit maximum give 0x7C1F; the second texel has blue 30, giving
    // 0x7C1E. Neither has its alpha bit set.
    const u16 values[2] = {u16((31 << 10) | 31), u16((31 << 10) | 30)};
    std::memcpy(p, values, 4);
    small->unmap();
    // The 8-bit key is reduced to five bits per channel, 255 becoming 31, so it equals the first
    // texel. The second is one step off and is kept with its alpha bit set: 0x8000 | 0x7C1E =
    // 0xFC1E.
    manager.makeColorKeyTexture(small, SColor(0, 255, 0, 255));
    u16 out[2];
    std::memcpy(out, small->getClientData(), 4);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], u16(0x8000 | (31 << 10) | 30));

    boost::intrusive_ptr<ITexture> rgba = manager.addTexture(core::dimension2d<u32>(2, 2), "rgba", EPF_R8G8B8A8, false);
    manager.makeColorKeyTexture(rgba, SColor(0, 1, 2, 3));
    EXPECT_TRUE(logger.has("Error: Unsupported texture color format for making color key channel.", ELL_ERROR));
    // The refused call leaves no client copy behind, so the texture is as it was before.
    EXPECT_EQ(rgba->getClientData(), nullptr);
}

// With equal heights everywhere no slope exists, so the amplitude must not show in the result. The
// cases also cover a 1 x 1 texture, whose only texel has no distinct neighbours, and an odd size.
TEST_F(ManagerFixture, NormalMapsOfUniformHeights)
{
    struct Case
    {
        E_PIXEL_FORMAT format;
        u32 w, h;
        f32 amplitude;
    } cases[] = {{EPF_A8R8G8B8, 4, 2, 3.f}, {EPF_A8R8G8B8, 1, 1, 0.f}, {EPF_A1R5G5B5, 3, 3, 5.f}};
    for (const Case& c : cases) {
        // Reuse is off because the name repeats: with it on, later rounds would get the first
        // round's texture, in its size and format.
        boost::intrusive_ptr<ITexture> t = manager.addTexture(core::dimension2d<u32>(c.w, c.h), "height", c.format, false);
        u8* p = static_cast<u8*>(t->map(4, 0, 0));
        ASSERT_NE(p, nullptr);
        const u32 texel = c.format == EPF_A8R8G8B8 ? 4 : 2;
        for (u32 i = 0; i < c.w * c.h; ++i) {
            if (texel == 4) {
                const u8 bytes[4] = {1, 2, 90, 4}; // height is byte 2
                std::memcpy(p + 4 * i, bytes, 4);
            } else {
                // The same value, 10, in all three channels keeps the height uniform whichever
                // channels it is taken from.
                const u16 v = u16((10 << 10) | (10 << 5) | 10);
                std::memcpy(p + 2 * i, &v, 2);
            }
        }
        t->unmap();
        manager.makeNormalMapTexture(t, c.amplitude);
        for (u32 i = 0; i < c.w * c.h; ++i) {
            const u8* q = t->getClientData() + texel * i;
            if (texel == 4) {
                EXPECT_EQ(q[0], 90); // alpha keeps the height
                // A component of 0 is stored as (0 x 0.5 + 0.5) x 255 = 127.5, cut to 127, and a
                // component of -1 as 0. The flat normal thus has 0 in red and green and -1 in
                // blue.
                EXPECT_EQ(q[1], 127);
                EXPECT_EQ(q[2], 127);
                EXPECT_EQ(q[3], 0);
            } else {
                u16 v;
                std::memcpy(&v, q, 2);
                // The same normal in five bits per channel: 127 becomes 15 and 0 stays 0, with the
                // alpha bit set, which makes 0xBDE0.
                EXPECT_EQ(v, u16(0x8000 | (15 << 10) | (15 << 5) | 0));
            }
        }
    }
    boost::intrusive_ptr<ITexture> rgba = manager.addTexture(core::dimension2d<u32>(2, 2), "rgba", EPF_R8G8B8A8, false);
    manager.makeNormalMapTexture(rgba, 1.f);
    EXPECT_TRUE(logger.has("Error: Unsupported texture color format for making normal map.", ELL_ERROR));
}

TEST_F(ManagerFixture, NormalMapOfASlope)
{
    // Heights rising along x: the normal leans against the slope.
    boost::intrusive_ptr<ITexture> t = manager.addTexture(core::dimension2d<u32>(4, 1), "slope", EPF_A8R8G8B8, false);
    u8* p = static_cast<u8*>(t->map(4, 0, 0));
    for (u32 x = 0; x < 4; ++x) {
        // The heights are 0, 50, 100 and 150. Texel 1 is the one examined because it has a real
        // neighbour on both sides, 0 and 100, so edge handling along x plays no part.
        const u8 bytes[4] = {0, 0, u8(x * 50), 0};
        std::memcpy(p + 4 * x, bytes, 4);
    }
    t->unmap();
    manager.makeNormalMapTexture(t, 255.f);
    // Texel 1: dL = 0 - 100 = -100; n = (d·dL, -a·d, 0) with a = -8, d = -0.5.
    const f32 nx = -0.5f * -100.f, ny = -(-8.f) * -0.5f;
    // With nx = 50 and ny = -4 the length is about 50.16. The stored bytes are then 254 for red
    // (254.59 cut) and 117 for blue (117.33 cut).
    const f32 len = std::sqrt(nx * nx + ny * ny);
    const u8* q = t->getClientData() + 4;
    EXPECT_EQ(q[1], u8(s32((nx / len * 0.5f + 0.5f) * 255.f)));
    EXPECT_EQ(q[3], u8(s32((ny / len * 0.5f + 0.5f) * 255.f)));
}

namespace {

// Adds a scratch directory and a file system that the manager reads through.
struct LoadingFixture : ManagerFixture
{
    testsupport::TempDir dir;
    boost::intrusive_ptr<io::CFileSystem> fileSystem{new io::CFileSystem()};

    LoadingFixture() { manager.setFileSystem(fileSystem.get()); }
    // The members of this class are destroyed before those of the base, so the manager outlives
    // fileSystem. The pointer has to be taken back here, or the manager would be left with one to
    // a destroyed object.
    ~LoadingFixture() override { manager.setFileSystem(nullptr); }
};

} // namespace

TEST_F(LoadingFixture, LoaderChosenByContentBeforeExtension)
{
    // BMP bytes under a .tga name: the load can only succeed if the content decides which loader
    // is used.
    ASSERT_TRUE(testsupport::WriteFile(dir.file("x.tga"), smallBmp()));
    boost::intrusive_ptr<ITexture> t = manager.getTexture(dir.file("x.tga").c_str());
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->hasFlag(ITexture::FLAG_COMPLETE));
    EXPECT_TRUE(t->hasFlag(ITexture::FLAG_BOUND)); // bound on creation (flag 0x02)
    EXPECT_EQ(t->getSize(), core::dimension2d<u32>(2, 2));
    // Without an explicit name, the path as it was asked for serves as the texture's name.
    const u16 id = manager.getTextureId(dir.file("x.tga").c_str());
    ASSERT_NE(id, 0xFFFF);
    EXPECT_EQ(manager.getProperties(id)->FileName, dir.file("x.tga"));
    EXPECT_TRUE(logger.has("Loaded texture: " + dir.file("x.tga")));
    // A second request finds the registered texture.
    EXPECT_EQ(manager.getTexture(dir.file("x.tga").c_str()), t);

    // Content no loader knows goes to the first loader of the extension,
    // which refuses it.
    ASSERT_TRUE(testsupport::WriteFile(dir.file("y.tga"), std::string("not an image at all")));
    EXPECT_FALSE(manager.getTexture(dir.file("y.tga").c_str()));
    // A file that exists but can't be decoded and a file that doesn't exist both return null; only
    // the logged message tells them apart.
    EXPECT_TRUE(logger.has("Could not load texture: " + dir.file("y.tga"), ELL_ERROR));
    EXPECT_FALSE(manager.getTexture(dir.file("missing.tga").c_str()));
    EXPECT_TRUE(logger.has("Could not find texture file: " + dir.file("missing.tga"), ELL_ERROR));
}

// Names read from data files stay inside the resource tree (the working
// directory); the program's own names are not limited.
TEST_F(LoadingFixture, DataFileNamesOutsideTheResourceTreeAreRefusedAndLogged)
{
    // Puts the working directory back on leaving the test, also when an ASSERT returns early, and
    // does so before the fixture deletes its directory. The member "files" must stay declared
    // first, because the initialiser of "previous" reads it.
    struct WorkingDirectory
    {
        io::CFileSystem& files;
        std::string previous = files.getWorkingDirectory();
        ~WorkingDirectory() { files.changeWorkingDirectoryTo(previous.c_str()); }
    } restore{*fileSystem};
    ASSERT_TRUE(fileSystem->changeWorkingDirectoryTo(dir.path().c_str()));
    // Real files behind each name, so only the check can refuse them.
    testsupport::TempDir elsewhere;
    ASSERT_TRUE(testsupport::WriteFile(elsewhere.file("far.bmp"), smallBmp()));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("inside/near.bmp"), smallBmp()));
    // Builds "../<last directory>/". The search starts at size - 2 to skip the trailing slash: for
    // a path such as /tmp/abc/ it finds the slash before abc, giving "../abc/". The resulting name
    // leaves the tree and comes back to a file inside it.
    const std::string parentName = "../" + dir.path().substr(dir.path().find_last_of('/', dir.path().size() - 2) + 1);
    // The forms are an absolute path, a leading "..", a ".." in the middle, the same with
    // backslashes, a drive letter and a leading backslash. The second and third lead to the
    // existing near.bmp and are still refused, so it is the form of the name that counts, not
    // where it ends up.
    for (const std::string& name : {elsewhere.file("far.bmp"), parentName + "inside/near.bmp",
                                    std::string("inside/../inside/near.bmp"), std::string("inside\\..\\near.bmp"),
                                    std::string("C:/far.bmp"), std::string("\\far.bmp")}) {
        // Cleared for each name, so a message left from an earlier round can't satisfy the check.
        logger.entries.clear();
        EXPECT_FALSE(manager.getTextureFromData(name.c_str())) << name;
        EXPECT_TRUE(logger.has("Texture file outside the resource tree refused: " + name, ELL_ERROR)) << name;
        EXPECT_FALSE(logger.has("Loaded texture: " + name)) << name;
    }
    // Refusal must happen before anything is registered; an empty texture left under a refused
    // name would be found by later lookups.
    EXPECT_EQ(manager.getTextureCount(), 0);

    // Inside the tree they load; a texture registered under the name is
    // found even through a refused file name.
    boost::intrusive_ptr<ITexture> named = manager.getTextureFromData("inside/near.bmp", "near");
    ASSERT_TRUE(named);
    EXPECT_EQ(manager.getTextureFromData(elsewhere.file("far.bmp").c_str(), "near"), named);
    // The program's own names are not data: any path loads.
    EXPECT_TRUE(manager.getTexture(elsewhere.file("far.bmp").c_str()));
}

TEST_F(LoadingFixture, ZipWrappedTextureFiles)
{
    // The file on disk is a zip archive named a.png whose single entry holds BMP data, so both the
    // wrapper and the image have to be recognised by content.
    ASSERT_TRUE(testsupport::ZipWriter().addStored("a.png", smallBmp()).writeTo(dir.file("a.png")));
    boost::intrusive_ptr<ITexture> t = manager.getTexture(dir.file("a.png").c_str());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->getSize(), core::dimension2d<u32>(2, 2));
    // The recorded file name is that of the entry inside the archive, not the path on disk.
    EXPECT_EQ(manager.getProperties(t->getId())->FileName, "a.png");

    // A compressed entry isn't unpacked on this path: only stored entries load, and the failure is
    // logged under the outer file's path.
    ASSERT_TRUE(testsupport::ZipWriter().addDeflated("b.png", smallBmp()).writeTo(dir.file("c.png")));
    EXPECT_FALSE(manager.getTexture(dir.file("c.png").c_str()));
    EXPECT_TRUE(logger.has("Could not load texture: " + dir.file("c.png"), ELL_ERROR));
}

TEST_F(LoadingFixture, ImagesAndWriters)
{
    ASSERT_TRUE(testsupport::WriteFile(dir.file("i.bmp"), smallBmp()));
    boost::intrusive_ptr<CImage> image = manager.createImageFromFile(dir.file("i.bmp").c_str());
    ASSERT_TRUE(image);
    EXPECT_FALSE(manager.createImageFromFile(dir.file("none.bmp").c_str()));
    EXPECT_TRUE(logger.has("Could not open file of image: " + dir.file("none.bmp"), ELL_WARNING));
    // The writer is chosen by the extension of the target, so .tga works and the unknown .xyz
    // returns false.
    EXPECT_TRUE(manager.writeImageToFile(image, dir.file("out.tga").c_str(), 0));
    EXPECT_FALSE(manager.writeImageToFile(image, dir.file("out.xyz").c_str(), 0));
    boost::intrusive_ptr<CImage> back = manager.createImageFromFile(dir.file("out.tga").c_str());
    ASSERT_TRUE(back);
    // Compares a texel away from the origin, so a round trip that flips the rows or columns would
    // be noticed.
    EXPECT_EQ(back->getPixel(1, 1).color, image->getPixel(1, 1).color);
}

// A texture loaded from an image file whose bind fails keeps the file's
// pixels as a client copy it owns, long after the decoded image is gone.
TEST_F(LoadingFixture, FileTextureWhoseBindFailsOwnsThePixels)
{
    testsupport::TgaFile tga;
    tga.width = 3, tga.height = 2, tga.depth = 32, tga.imageType = 10;
    // Six texels of four bytes. The first four are equal and the last two differ, so the run of
    // equal texels passes the end of the first row of three.
    tga.pixels = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_TRUE(testsupport::WriteFile(dir.file("p.tga"), testsupport::WriteTga(tga)));
    // Must be set before loading, because the driver hands the flag to each texture when it
    // creates it.
    driver->failBinding = true;
    for (int round = 0; round < 2; ++round) {
        // The second round loads the same file under another name.
        boost::intrusive_ptr<ITexture> t =
            manager.getTexture(dir.file("p.tga").c_str(), round ? "again" : nullptr);
        ASSERT_TRUE(t);
        ASSERT_NE(t->getClientData(), nullptr);
        EXPECT_TRUE(t->hasFlag(ITexture::FLAG_OWNS_CLIENT_DATA));
        // Comparing all 24 bytes shows that the copy is complete and still readable after the load
        // has finished with its decoded image.
        EXPECT_EQ(std::vector<u8>(t->getClientData(), t->getClientData() + t->getClientDataSize()), tga.pixels);
    }
}

TEST_F(ManagerFixture, TexturesFromImages)
{
    boost::intrusive_ptr<CImage> image = manager.createImage(EPF_A8R8G8B8, core::dimension2d<u32>(4, 4));
    image->fill(SColor(255, 1, 2, 3));
    // Same format and pitch, bound on creation: the image's pixels are lent
    // and dropped by the bind.
    boost::intrusive_ptr<ITexture> lent = manager.addTextureFromImage("lent", image, false);
    ASSERT_TRUE(lent);
    // One bind, with release requested: the texture keeps no pointer to the lent pixels, so the
    // image can be changed or freed afterwards.
    EXPECT_EQ(asBindable(lent)->binds, 1);
    EXPECT_TRUE(asBindable(lent)->lastRelease);
    EXPECT_EQ(lent->getClientData(), nullptr);
    EXPECT_FALSE(logger.has("adding texture lent: repacking"));

    // A bind that fails keeps a client copy of its own, never the image's.
    driver->failBinding = true;
    boost::intrusive_ptr<ITexture> failed = manager.addTextureFromImage("failed", image, false);
    ASSERT_TRUE(failed);
    ASSERT_NE(failed->getClientData(), nullptr);
    // A pointer into the image would dangle once the image is released, so the failed bind has to
    // leave separate storage that the texture owns.
    EXPECT_NE(failed->getClientData(), image->getData());
    EXPECT_TRUE(failed->hasFlag(ITexture::FLAG_OWNS_CLIENT_DATA));
    const u32 pixel = image->getPixel(0, 0).color;
    // The image is released before the copy is read, so the read below depends on the texture's
    // own memory alone. The fill colour has no zero byte, hence the test for a nonzero texel.
    image.reset();
    u32 first;
    std::memcpy(&first, failed->getClientData(), 4);
    EXPECT_NE(first, 0u);
    (void)pixel;
}

TEST_F(ManagerFixture, LayoutOverridesOfImages)
{
    boost::intrusive_ptr<CImage> plain = manager.createImage(EPF_A8R8G8B8, core::dimension2d<u32>(4, 4));
    boost::intrusive_ptr<ITexture> t = manager.createTextureFromImage("p", plain, ETL_LINEAR_UNIFORM_PITCH);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->getLayout(), u32(ETL_LINEAR_UNIFORM_PITCH));
    // Only the warning matters here: an override that can't be honoured is ignored and reported.
    manager.createTextureFromImage("q", plain, ETL_TILED_32);
    EXPECT_TRUE(logger.has(
        "adding texture q: ignoring layout override Tiled 32 (not supported when creating textures from images)",
        ELL_WARNING));
    // The last argument asks for mipmaps: 4 x 4, 2 x 2 and 1 x 1 make three levels. With them,
    // even the uniform pitch layout accepted above is dropped in favour of ETL_LINEAR.
    boost::intrusive_ptr<CImage> mipped(new CImage(EPF_A8R8G8B8, core::dimension2d<u32>(4, 4), true));
    t = manager.createTextureFromImage("m", mipped, ETL_LINEAR_UNIFORM_PITCH);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->getLayout(), u32(ETL_LINEAR));
    EXPECT_TRUE(logger.has("adding texture m: ignoring layout override Linear Uniform Pitch (not supported when "
                           "creating textures from images with mipmaps)",
                           ELL_WARNING));
    // Mip levels of the image are kept (flag 0x40) and every level converted.
    EXPECT_EQ(t->getMipLevelCount(), 3);
    EXPECT_FALSE(t->hasFlag(ITexture::FLAG_ONLY_CLIENT_LEVEL0));
}

TEST_F(ManagerFixture, SlowPathConversionIntoAnotherFormat)
{
    // The driver swaps the format while creating the texture, so the manager learns only from the
    // finished texture that it differs from the image's and has to convert.
    driver->forcedFormat = EPF_R5G6B5;
    // Without this flag the bind would drop the client copy and no converted texel would be left
    // to read.
    manager.setTextureCreationFlag(CTextureManager::ETCF_KEEP_CLIENT_DATA, true);
    boost::intrusive_ptr<CImage> image = manager.createImage(EPF_A8R8G8B8, core::dimension2d<u32>(2, 2));
    image->fill(SColor(255, 255, 0, 0));
    boost::intrusive_ptr<ITexture> t = manager.addTextureFromImage("conv", image, false);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->getPixelFormat(), u32(EPF_R5G6B5));
    EXPECT_EQ(logger.count("adding texture conv: slow path pixel format conversion from A8R8G8B8 to R5G6B5"), 1u);
    ASSERT_NE(t->getClientData(), nullptr);
    u16 texel;
    std::memcpy(&texel, t->getClientData(), 2);
    // Five bits of red at the top of the word: 31 << 11 = 0xF800, with green and blue 0.
    EXPECT_EQ(texel, 0xF800); // pure red
    // The properties keep the format of the source image, not the one the driver chose.
    EXPECT_EQ(manager.getProperties(t->getId())->SourcePixelFormat, u32(EPF_A8R8G8B8));
}

TEST_F(LoadingFixture, HeaderPathStreamsLevelsIntoTheTexture)
{
    // A 4 x 4 DXT1 file: one block.
    testsupport::DdsFile dds;
    // The first two bytes are the colour 0xF800 (red, low byte first), the next two the second
    // colour, 0. The four index bytes are zero, so all 16 texels use the first colour.
    dds.data = {0x00, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    ASSERT_TRUE(testsupport::WriteFile(dir.file("block.dds"), testsupport::WriteDds(dds)));
    manager.setTextureCreationFlag(CTextureManager::ETCF_KEEP_CLIENT_DATA, true);
    boost::intrusive_ptr<ITexture> t = manager.getTexture(dir.file("block.dds").c_str());
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->hasFlag(ITexture::FLAG_COMPLETE));
    EXPECT_TRUE(t->hasFlag(ITexture::FLAG_BOUND));
    EXPECT_FALSE(asBindable(t)->lastRelease); // flag 0x01 keeps the client copy
    ASSERT_NE(t->getClientData(), nullptr);
    // The eight bytes arrive unchanged, so the block is stored as it is and not decoded.
    EXPECT_EQ(std::memcmp(t->getClientData(), dds.data.data(), 8), 0);
    EXPECT_EQ(manager.getProperties(t->getId())->SourcePixelFormat, t->getPixelFormat());

    // A header the loader rejects.
    std::vector<u8> bad = testsupport::WriteDds(dds);
    // A DDS header with its magic takes 128 bytes, so 40 bytes end in the middle of it.
    bad.resize(40);
    ASSERT_TRUE(testsupport::WriteFile(dir.file("bad.dds"), bad));
    EXPECT_FALSE(manager.getTexture(dir.file("bad.dds").c_str()));
    EXPECT_TRUE(logger.has("Could not load texture: " + dir.file("bad.dds"), ELL_ERROR));
}

TEST_F(LoadingFixture, LookupKeysFromTheFileSystem)
{
    ASSERT_TRUE(testsupport::WriteFile(dir.file("sub/k.bmp"), smallBmp()));
    // With this flag the key is the resolved absolute path, so "sub/../sub/k.bmp" finds the
    // texture loaded as "sub/k.bmp" instead of loading the file twice.
    manager.setTextureCreationFlag(CTextureManager::ETCF_LOOKUP_ABSOLUTE_PATH, true);
    boost::intrusive_ptr<ITexture> t = manager.getTexture(dir.file("sub/k.bmp").c_str());
    ASSERT_TRUE(t);
    EXPECT_EQ(manager.getTexture(dir.file("sub/../sub/k.bmp").c_str()), t);
    // An explicit name is the key.
    boost::intrusive_ptr<ITexture> named = manager.getTexture(dir.file("sub/k.bmp").c_str(), "alias");
    ASSERT_TRUE(named);
    // The alias isn't registered yet, so the same file is loaded again as a texture of its own.
    EXPECT_NE(named, t);
    // With no file name the call is a pure lookup: it finds a registered name or returns null, and
    // has nothing to load from.
    EXPECT_EQ(manager.getTexture(nullptr, "alias"), named);
    EXPECT_FALSE(manager.getTexture(nullptr, "unknown"));
}

TEST_F(LoadingFixture, EarlyBindBeforeTheDataArrives)
{
    testsupport::DdsFile dds;
    dds.data = {0x00, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    ASSERT_TRUE(testsupport::WriteFile(dir.file("early.dds"), testsupport::WriteDds(dds)));
    // The existing flags are ORed in so that the capabilities set by BindingDriver's constructor
    // stay. This and the feature below must be in place before the load, which is when the manager
    // decides on the early bind.
    driver->setCapabilityFlags(driver->getCapabilityFlags() | 0x2000);
    driver->setFeature(EVFF_FORCE_COMMIT_TEXTURE, true);
    boost::intrusive_ptr<ITexture> t = manager.getTexture(dir.file("early.dds").c_str());
    ASSERT_TRUE(t);
    // The empty texture first, then the data, releasing the client copy.
    EXPECT_EQ(asBindable(t)->binds, 2);
    EXPECT_TRUE(asBindable(t)->lastRelease);
    EXPECT_EQ(t->getClientData(), nullptr);
    // The load must leave the driver's feature flag as it found it, or later textures would be
    // treated differently.
    EXPECT_TRUE(driver->getFeatureFlag(EVFF_FORCE_COMMIT_TEXTURE));
}
