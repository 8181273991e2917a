// The body paint's toolbox and pixel work: pixel buffers (mirror, flip,
// rotate, rectangle copy), paint images loaded by name and by id, decal
// clipping, the paint section reader, recolouring through the mask, decal
// shading, the custom decal and the masked blend.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cars/CarPaint.h"
#include "cars/PaintImage.h"
#include "support/GameDataWriters.h"
#include "support/ImageFileWriters.h"
#include "support/game/GameTestKit.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/video/IImageLoader.h"

namespace {

using Words = std::vector<std::uint32_t>;

// A buffer of 32-bit pixels holding 1, 2, 3, ... row by row.
void Fill(PixelBuffer& buffer, int w, int h) {
    // Four bytes per pixel are asked for so that the buffer can be written as 32-bit words. Create
    // takes 16-bit sizes, hence the casts; w and h must fit that range.
    buffer.Create(static_cast<std::int16_t>(w), static_cast<std::int16_t>(h), 4);
    auto* words = reinterpret_cast<std::uint32_t*>(buffer.pixels);
    for (int i = 0; i < w * h; ++i) words[i] = static_cast<std::uint32_t>(i + 1);
}

// Reads as many words as the buffer's own width times height, so it needs four-byte pixels that
// are really allocated. After a rotation it relies on the two sizes having been swapped along with
// the pixels.
Words WordsOf(const PixelBuffer& buffer) {
    const auto* words = reinterpret_cast<const std::uint32_t*>(buffer.pixels);
    return Words(words, words + buffer.width * buffer.height);
}

// Each case fills a buffer with 1, 2, 3 and so on, runs one operation in place through the member
// pointer and compares size and pixels. Sources with a side of one, or an odd one, catch loops
// that swap a row or column twice or touch the middle.
TEST(PixelBufferTest, MirrorFlipAndRotateMoveWholePixels) {
    const struct {
        const char* what;
        int w, h;
        void (PixelBuffer::*op)();
        int outW, outH;
        Words expected;
    } cases[] = {
        {"flip of height 4 swaps rows 0/3 and 1/2", 1, 4, &PixelBuffer::FlipVertical, 1, 4, {4, 3, 2, 1}},
        {"flip of height 5 keeps the middle row", 1, 5, &PixelBuffer::FlipVertical, 1, 5, {5, 4, 3, 2, 1}},
        {"mirror of width 1 changes nothing", 1, 2, &PixelBuffer::MirrorHorizontal, 1, 2, {1, 2}},
        {"mirror of width 2 swaps the pair", 2, 2, &PixelBuffer::MirrorHorizontal, 2, 2, {2, 1, 4, 3}},
        // Source rows (1 2) (3 4) (5 6): the top row of the result is the
        // first column read bottom-up.
        {"rotate of 2x3", 2, 3, &PixelBuffer::Rotate, 3, 2, {5, 3, 1, 6, 4, 2}},
    };
    for (const auto& c : cases) {
        PixelBuffer buffer;
        Fill(buffer, c.w, c.h);
        (buffer.*c.op)();
        EXPECT_EQ(buffer.width, c.outW) << c.what;
        EXPECT_EQ(buffer.height, c.outH) << c.what;
        EXPECT_EQ(WordsOf(buffer), c.expected) << c.what;
    }
    // SetSize records a size without allocating pixels, which gives a buffer that has dimensions
    // but a null pointer. The operations must check the pointer, not the size: a rotation that
    // went by the size alone would read through null.
    PixelBuffer empty;
    empty.SetSize(3, 3);
    empty.Rotate();
    empty.FlipVertical();
    EXPECT_EQ(empty.pixels, nullptr);
    EXPECT_EQ(empty.width, 3) << "nothing happens without pixels";
}

// Clipping moves the source start by as much as the target start moves. At x = -10 with width 50,
// ten columns are lost on the left, so the target starts at 0, the source at 10, and both are 40
// wide. At x = 240 only 256 - 240 = 16 columns remain and the source still starts at 0.
TEST(DecalClipTest, ALayerIsClippedToTheTexture) {
    const struct {
        int x, y, w, h;
        PaintRect target, source;
    } cases[] = {
        {-10, 0, 50, 8, {0, 0, 40, 8}, {10, 0, 40, 8}},
        {240, 0, 50, 8, {240, 0, 16, 8}, {0, 0, 16, 8}},
        {5, -3, 20, 10, {5, 0, 20, 7}, {0, 3, 20, 7}},
        {100, 250, 20, 10, {100, 250, 20, 6}, {0, 0, 20, 6}},
        {300, 0, 20, 10, {300, 0, -44, 10}, {0, 0, -44, 10}},
    };
    for (const auto& c : cases) {
        DecalLayer layer;
        layer.buffer = std::make_shared<PixelBuffer>();
        layer.buffer->Create(static_cast<std::int16_t>(c.w), static_cast<std::int16_t>(c.h), 4);
        // The position used for clipping is the buffer's, not the layer's own x and y.
        // PrepareLayer is what normally fills it, from the layer's offset and its last two
        // arguments.
        layer.buffer->x = static_cast<std::int16_t>(c.x);
        layer.buffer->y = static_cast<std::int16_t>(c.y);
        PaintRect target, source;
        layer.ClipToSize(256, 256, target, source);
        const auto same = [](const PaintRect& a, const PaintRect& b) {
            return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
        };
        // The last case lies wholly past the right edge and its width comes out as 256 - 300 =
        // -44, not clamped to zero. Code that takes these rectangles has to treat a negative width
        // as nothing to draw.
        EXPECT_TRUE(same(target, c.target)) << c.x << "," << c.y << ": " << target.x << " " << target.y << " "
                                            << target.width << " " << target.height;
        EXPECT_TRUE(same(source, c.source)) << c.x << "," << c.y;
    }
}

// The three mask bytes weigh the body pixel itself, the body times the first colour and the body
// times the second. For the first colour, red is 255 x 200 / 255 = 200, green 128 x 100 / 255 = 50
// and blue 64 x 50 / 255 = 12, with fractions dropped, which gives 0x80C8320C. Alpha takes no part
// and is carried over.
TEST(PaintPixelTest, RecolouringMixesTheBodyByTheMaskWeights) {
    // Two colours of three bytes each, in the order red, green, blue, while the packed pixels hold
    // blue in their lowest byte.
    const std::uint8_t colours[6] = {200, 100, 50, 10, 20, 30};
    const std::uint32_t body = 0x80FF8040u; // alpha 0x80, red 255, green 128, blue 64
    const struct {
        const char* what;
        std::uint8_t mask[3];
        std::uint32_t expected;
    } cases[] = {
        {"(255, 0, 0) keeps the pixel", {255, 0, 0}, body},
        {"(0, 255, 0) is body x colour 1 / 255", {0, 255, 0}, 0x80C8320Cu},
        {"(0, 0, 255) is body x colour 2 / 255", {0, 0, 255}, 0x800A0A07u},
        {"(0, 0, 0) is black with the alpha kept", {0, 0, 0}, 0x80000000u},
    };
    for (const auto& c : cases) {
        std::uint32_t out = 0;
        carpaint::RecolourPixels(&out, &body, c.mask, 1, colours);
        EXPECT_EQ(out, c.expected) << c.what;
    }
    // A body value repeated on the next pixel keeps the first result, even
    // where the mask differs; a new value is mixed again.
    const std::uint32_t bodies[3] = {body, body, 0x80FFFFFFu};
    // Only the first pixel has a weight. The second would come out black if it were mixed, so
    // finding the body colour there proves the first result was reused.
    const std::uint8_t masks[9] = {255, 0, 0, 0, 0, 0, 0, 0, 0};
    std::uint32_t out[3] = {};
    carpaint::RecolourPixels(out, bodies, masks, 3, colours);
    EXPECT_EQ(out[0], body);
    EXPECT_EQ(out[1], body);
    EXPECT_EQ(out[2], 0x80000000u);
}

// A 2x1 layer buffer at the texture's origin.
DecalLayer TwoPixelLayer(std::uint32_t first, std::uint32_t second) {
    DecalLayer layer;
    layer.buffer = std::make_shared<PixelBuffer>();
    layer.buffer->Create(2, 1, 4);
    auto* words = reinterpret_cast<std::uint32_t*>(layer.buffer->pixels);
    words[0] = first;
    words[1] = second;
    return layer;
}

TEST(PaintPixelTest, TheCustomDecalIsOpaqueWhereItHasColour) {
    DecalLayer layer = TwoPixelLayer(0x12345678u, 0x12345678u);
    // Two pixels of four bytes, red first. The first has no colour but a fourth byte of 77, and
    // becomes 0; the second has only blue = 1 and a fourth byte of 0, and becomes 0xFF000001. The
    // fourth byte therefore has no say: opacity follows from the colour alone.
    const std::uint8_t custom[8] = {0, 0, 0, 77, 0, 0, 1, 0};
    PaintRect target, source;
    layer.ClipToSize(16, 16, target, source);
    carpaint::FillFromCustomDecal(layer, target, source, custom, 2, 1);
    EXPECT_EQ(WordsOf(*layer.buffer), (Words{0u, 0xFF000001u}));
    // Only the pixels inside the custom texture are read.
    DecalLayer wide = TwoPixelLayer(5u, 5u);
    // The custom texture is now declared as one pixel wide while the rectangles still cover two.
    // The first pixel is overwritten with 0 and the second, outside the texture, keeps its 5.
    carpaint::FillFromCustomDecal(wide, target, source, custom, 1, 1);
    EXPECT_EQ(WordsOf(*wide.buffer), (Words{0u, 5u}));
}

TEST(PaintPixelTest, ADecalBlendsByItsAlphaWhereTheMaskAllowsIt) {
    // Mask byte 1 is 255 under the first pixel and 254 under the second.
    testsupport::TgaFile tga;
    tga.width = 2;
    tga.depth = 24;
    tga.pixels = {0, 255, 0, 0, 254, 0};
    std::vector<std::uint8_t> bytes = testsupport::WriteTga(tga);
    // The file reads straight from the vector's memory, so the vector has to outlive it and stay
    // unchanged while it is in use.
    auto* file = new zorvex::io::CMemoryReadFile(bytes.data(), static_cast<std::int32_t>(bytes.size()), "m.tga", false);
    // The false makes the pointer take over the reference the factory returns instead of adding
    // one, which would keep the loader alive for good.
    boost::intrusive_ptr<zorvex::video::IImageLoader> loader(zorvex::video::createImageLoaderTGA(), false);
    PaintImage mask;
    ASSERT_TRUE(mask.Load("m.tga", file, *loader));
    // Load does not take over the caller's reference, so the one that came with new is given up
    // here.
    file->drop();
    // Confirms that the 254 ended up under the second pixel; otherwise the check on the untouched
    // pixel below could pass for the wrong reason.
    ASSERT_EQ(mask.PixelAt(1, 0)[1], 254);

    const DecalLayer layer = TwoPixelLayer(0x80C86410u, 0x80C86410u);
    std::uint32_t texture[2] = {0xFF6432F0u, 0xFF6432F0u};
    PaintRect target, source;
    layer.ClipToSize(2, 1, target, source);
    carpaint::BlendLayer(layer, target, source, texture, 2, 1, mask);
    // Each channel 0.502 x decal + 0.498 x target, truncated: red 200/100 ->
    // 150, green 100/50 -> 75, blue 16/240 -> 127; alpha 128.
    EXPECT_EQ(texture[0], 0x80964B7Fu);
    EXPECT_EQ(texture[1], 0xFF6432F0u) << "mask byte 1 = 254: untouched";
    // A transparent decal pixel leaves the target as it is.
    const DecalLayer clear = TwoPixelLayer(0x00FFFFFFu, 0x00FFFFFFu);
    // The first pixel lies under mask byte 255, so only the decal's zero alpha can be what spares
    // it. The second is barred by the mask anyway and is not checked.
    std::uint32_t kept[2] = {7u, 7u};
    carpaint::BlendLayer(clear, target, source, kept, 2, 1, mask);
    EXPECT_EQ(kept[0], 7u);
}

TEST(PaintPixelTest, ShadingAddsTheBodyAroundMidGrey) {
    testsupport::TgaFile tga;
    tga.width = 2;
    tga.depth = 32;
    // Body pixels (B, G, R, A): (200, 128, 10) and (0, 0, 0).
    tga.pixels = {200, 128, 10, 255, 0, 0, 0, 255};
    std::vector<std::uint8_t> bytes = testsupport::WriteTga(tga);
    auto* file = new zorvex::io::CMemoryReadFile(bytes.data(), static_cast<std::int32_t>(bytes.size()), "b.tga", false);
    boost::intrusive_ptr<zorvex::video::IImageLoader> loader(zorvex::video::createImageLoaderTGA(), false);
    PaintImage body;
    ASSERT_TRUE(body.Load("b.tga", file, *loader));
    file->drop();
    // The second pixel is white with alpha 0 over a black body. Shading it would give 255 + 0 -
    // 128 = 127 in each channel, so an unchanged value shows that the alpha was looked at first.
    DecalLayer layer = TwoPixelLayer(0x80641E64u, 0x00FFFFFFu);
    PaintRect target, source;
    layer.ClipToSize(2, 1, target, source);
    carpaint::ShadeLayer(layer, target, source, body);
    // red 100 + 10 - 128 -> 0, green 30 + 128 - 128 = 30, blue 100 + 200 - 128 = 172.
    EXPECT_EQ(WordsOf(*layer.buffer), (Words{0x80001EACu, 0x00FFFFFFu})) << "transparent pixels stay";
}

// ---- the paint section ----

bool Read(std::vector<std::uint8_t>& bytes, PaintImageSet& images, carpaint::PaintData& data) {
    // Gives back whether the section was read to its end. On a failure the images and data still
    // hold what was read before the cut, which the tests of short sections depend on.
    auto* file = new zorvex::io::CMemoryReadFile(bytes.data(), static_cast<std::int32_t>(bytes.size()), "paint", false);
    const bool whole = carpaint::ReadPaintSection(file, images, data);
    file->drop();
    return whole;
}

TEST(PaintSectionTest, ASectionGivesImagesSlotsRecordsAndGroups) {
    // In order: names with their image ids, slots as image id, x, y, width and height, records as
    // slot id, x, y and flags, and groups as count and first record. The groups {2, 0} and {1, 2}
    // thus share out records 0 to 1 and record 2.
    std::vector<std::uint8_t> bytes = testsupport::CarPaintSectionBytes(
        {{{"decals_a.tga", 3}, {"decals_b.tga", 7}},
         {{3, 0, 0, 8, 4}, {7, 16, 2, 5, 6}},
         {{0, -5, 300, 1}, {1, 10, 20, 6}, {1, 0, 0, 0}},
         {{2, 0}, {1, 2}}});
    PaintImageSet images;
    carpaint::PaintData data;
    ASSERT_TRUE(Read(bytes, images, data));
    EXPECT_EQ(images.GetNameCount(), 2u);
    EXPECT_TRUE(images.HasName(3));
    EXPECT_TRUE(images.HasName(7));
    ASSERT_EQ(data.decals.size(), 2u);
    // A slot's id is its place in the list, while imageIndex is the id of the image it is cut
    // from; the two need not agree, as 1 and 7 show.
    EXPECT_EQ(data.decals[1].id, 1);
    EXPECT_EQ(data.decals[1].imageIndex, 7);
    EXPECT_EQ(data.decals[1].x, 16);
    EXPECT_EQ(data.decals[1].height, 6);
    EXPECT_EQ(data.lastSlotWidth, 5);
    EXPECT_EQ(data.lastSlotHeight, 6);
    // The raw tables are kept beside the decoded layers: three records take 18 elements, six each,
    // and two groups take 8, four each.
    EXPECT_EQ(data.records.size(), 18u);
    EXPECT_EQ(data.groups.size(), 8u);
    ASSERT_EQ(data.layers.size(), 2u);
    ASSERT_EQ(data.layers[0].size(), 2u);
    EXPECT_EQ(data.layers[0][0].x, -5);
    EXPECT_EQ(data.layers[0][0].y, 300);
    EXPECT_TRUE(data.layers[0][0].IsMirrored());
    // Layers point into the decals vector, so anything that makes that vector reallocate after the
    // layers are built leaves their slot pointers dangling.
    EXPECT_EQ(data.layers[0][1].slot, &data.decals[1]);
    // Flag bits: 1 mirrors, 2 flips and 4 rotates, so 6 is a flip with a rotation.
    EXPECT_TRUE(data.layers[0][1].IsFlipped() && data.layers[0][1].IsRotated());
    ASSERT_EQ(data.layers[1].size(), 1u);
    EXPECT_EQ(data.layers[1][0].slotId, 1);
}

TEST(PaintSectionTest, EntriesThatDoNotFitAreLeftOut) {
    // A slot naming no image is kept but out of bounds; a layer past the
    // slots and a group past the records are left out.
    std::vector<std::uint8_t> bytes = testsupport::CarPaintSectionBytes(
        {{{"a.tga", 0}}, {{0, 0, 0, 4, 4}, {9, 0, 0, 4, 4}}, {{0, 0, 0, 0}, {0x300, 0, 0, 0}}, {{2, 0}, {2, 1}, {0, 2}}});
    PaintImageSet images;
    carpaint::PaintData data;
    // Entries that do not fit are no reading failure; only a section that ends too early is.
    ASSERT_TRUE(Read(bytes, images, data));
    ASSERT_EQ(data.decals.size(), 2u);
    EXPECT_EQ(data.decals[0].outOfBounds, 0);
    EXPECT_EQ(data.decals[1].outOfBounds, 1);
    // A group that is dropped still leaves an empty list behind, so the layer lists keep the same
    // indexes as the groups in the section.
    ASSERT_EQ(data.layers.size(), 3u);
    EXPECT_EQ(data.layers[0].size(), 1u) << "slot id 0x300 is past the slots";
    EXPECT_TRUE(data.layers[1].empty()) << "records 1..2 run past the two records";
    EXPECT_TRUE(data.layers[2].empty());

    // Whole sections cut short: the header is 6 bytes, a name entry its
    // 4-byte length, the text with its end and a 4-byte index, a slot 9 bytes.
    std::vector<std::uint8_t> longName = testsupport::CarPaintSectionBytes({{{"a", 0}}});
    longName[6] = 200; // the name's length
    // Leaves one byte of text after the length, far fewer than the 200 it announces.
    longName.resize(6 + 4 + 1);
    std::vector<std::uint8_t> unended = testsupport::CarPaintSectionBytes({{{"a.tga", 0}}});
    // Keeps the whole entry for a.tga, six bytes of text with its end and the index, and nothing
    // after it. That one name is already in the set when the reading fails.
    unended.resize(6 + 4 + 6 + 4);
    const testsupport::CarPaintSlot slot{0, 0, 0, 1, 1};
    std::vector<std::uint8_t> shortSlots = testsupport::CarPaintSectionBytes({{}, {slot, slot, slot}});
    // Keeps nine bytes of slots, enough for one of the three.
    shortSlots.resize(6 + 4 + 2 + 9);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t names;
    } cut[] = {
        {"a name longer than the section", longName, 0},
        {"the list of names without its end", unended, 1},
        {"slots cut short", shortSlots, 0},
        {"no header", {1}, 0},
    };
    for (const auto& c : cut) {
        // The case is const and Read wants bytes it may hand out as writable memory, so it gets a
        // copy.
        std::vector<std::uint8_t> copy = c.bytes;
        PaintImageSet set;
        carpaint::PaintData partial;
        EXPECT_FALSE(Read(copy, set, partial)) << c.what;
        EXPECT_EQ(set.GetNameCount(), c.names) << c.what;
        EXPECT_TRUE(partial.layers.empty()) << c.what;
    }
}

// ---- images by name, on the game's file system ----

class PaintImageFilesTest : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        loader = boost::intrusive_ptr<zorvex::video::IImageLoader>(zorvex::video::createImageLoaderTGA(), false);
    }
    // A 32-bit image whose pixel i is 0xFF000000 + base + i.
    void WriteImage(const std::string& name, int w, int h, std::uint32_t base) {
        testsupport::TgaFile tga;
        tga.width = static_cast<std::uint16_t>(w);
        tga.height = static_cast<std::uint16_t>(h);
        for (int i = 0; i < w * h; ++i) {
            const std::uint32_t v = 0xFF000000u + base + static_cast<std::uint32_t>(i);
            // The lowest byte goes first, which is the blue, green, red, alpha order of the file.
            // With base 0x100, pixel 2 is 0xFF000102 and is written as 02 01 00 FF.
            for (int b = 0; b < 4; ++b) tga.pixels.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
        }
        const std::vector<std::uint8_t> bytes = testsupport::WriteTga(tga);
        // A failed assertion here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes));
    }
    boost::intrusive_ptr<zorvex::video::IImageLoader> loader;
};

TEST_F(PaintImageFilesTest, ASetLoadsItsImageByIdOnce) {
    WriteImage("one.tga", 2, 2, 0x100);
    WriteImage("two.tga", 3, 1, 0x200);
    PaintImageSet set;
    set.AddName(1, "one.tga");
    set.AddName(2, "two.tga");
    set.AddName(1, "ignored.tga");
    ASSERT_TRUE(set.Select(1, *loader));
    ASSERT_TRUE(set.GetImage().IsLoaded());
    // The address of the pixels serves as the sign of a reload: it has to stay the same as long as
    // the same image is held.
    const std::uint8_t* loaded = set.GetImage().GetPixels();
    EXPECT_EQ(set.GetImage().GetName(), "one.tga") << "an id keeps its first name";
    EXPECT_TRUE(set.Select(1, *loader));
    EXPECT_EQ(set.GetImage().GetPixels(), loaded) << "the loaded id is not loaded again";
    EXPECT_FALSE(set.Select(5, *loader)) << "an unknown id";
    EXPECT_EQ(set.GetCurrentId(), 1);
    EXPECT_EQ(set.GetImage().GetPixels(), loaded) << "the image is kept";
    set.SetLocked(true);
    // The lock refuses a change to an id that is known and has a file; the same call succeeds once
    // the lock is off.
    EXPECT_FALSE(set.Select(2, *loader));
    set.SetLocked(false);
    ASSERT_TRUE(set.Select(2, *loader));
    EXPECT_EQ(set.GetImage().GetWidth(), 3);
    set.AddName(3, "missing.tga");
    // True means only that the id has a name. Callers that need pixels have to ask the image
    // itself.
    EXPECT_TRUE(set.Select(3, *loader)) << "a missing file is not reported";
    EXPECT_EQ(set.GetCurrentId(), 3);
    set.Clear();
    EXPECT_EQ(set.GetCurrentId(), -1);
    EXPECT_FALSE(set.GetImage().IsLoaded());
}

TEST_F(PaintImageFilesTest, ALayerCopiesItsSlotThenMirrorsThenFlips) {
    // Pixel (x, y) has the value 4y + x in its low byte, so the slot at (1, 1) of size 2x2 covers
    // 5, 6, 9 and 10.
    WriteImage("decals.tga", 4, 4, 0);
    PaintImageSet set;
    set.AddName(0, "decals.tga");
    DecalSlot slot;
    slot.x = 1;
    slot.y = 1;
    slot.width = 2;
    slot.height = 2;
    DecalLayer layer;
    layer.slot = &slot;
    layer.x = 3;
    layer.y = -2;
    layer.flags = 0x3;
    ASSERT_TRUE(carpaint::PrepareLayer(layer, set, *loader, 10, 20));
    // The layer's offset is added to the position passed in: 10 + 3 = 13 and 20 - 2 = 18.
    EXPECT_EQ(layer.buffer->x, 13);
    EXPECT_EQ(layer.buffer->y, 18);
    // Rows (5 6) (9 10): mirrored (6 5) (10 9), then flipped.
    EXPECT_EQ(WordsOf(*layer.buffer), (Words{0xFF00000Au, 0xFF000009u, 0xFF000006u, 0xFF000005u}));
    EXPECT_EQ(slot.outOfBounds, 0);

    // A slot leaving its image is marked and nothing is read from it.
    slot.x = 3;
    layer.flags = 0;
    ASSERT_TRUE(carpaint::PrepareLayer(layer, set, *loader, 0, 0));
    EXPECT_EQ(slot.outOfBounds, 1);
    EXPECT_EQ(layer.buffer->GetByteSize(), 0) << "nothing is read for it";
    // Nor is a size taken from the section allocated for it.
    slot.width = slot.height = 30000;
    ASSERT_TRUE(carpaint::PrepareLayer(layer, set, *loader, 0, 0));
    EXPECT_EQ(layer.buffer->GetByteSize(), 0);
    // A rectangle copy takes the rectangle's rows into the buffer's first
    // rows; a buffer without pixels copies nothing.
    const std::int16_t rect[4] = {2, 2, 2, 2};
    PixelBuffer buffer;
    buffer.Create(2, 3, 4);
    ASSERT_TRUE(buffer.CopyRect(rect, set.GetImage()));
    EXPECT_EQ(WordsOf(buffer), (Words{0xFF00000Au, 0xFF00000Bu, 0xFF00000Eu, 0xFF00000Fu, 0, 0}));
    PixelBuffer empty;
    empty.SetSize(2, 2);
    EXPECT_FALSE(empty.CopyRect(rect, set.GetImage()));
}

// A load answers whether there was a file: a file the loader makes no image
// of still counts, and leaves the image empty; no file keeps the image held.
TEST(PaintImageLoad, TrueWhenTheFileIsThereWhateverItHolds) {
    boost::intrusive_ptr<zorvex::video::IImageLoader> loader(zorvex::video::createImageLoaderTGA(), false);
    testsupport::TgaFile tga;
    tga.width = 1;
    tga.depth = 24;
    tga.pixels = {1, 2, 3};
    std::vector<std::uint8_t> good = testsupport::WriteTga(tga);
    // Three bytes are too few even for the TGA header of 18, so the loader cannot make an image of
    // them.
    std::vector<std::uint8_t> junk = {1, 2, 3};
    PaintImage image;
    auto* file = new zorvex::io::CMemoryReadFile(good.data(), static_cast<std::int32_t>(good.size()), "a.tga", false);
    ASSERT_TRUE(image.Load("a.tga", file, *loader));
    file->drop();
    ASSERT_TRUE(image.IsLoaded());
    // A null file stands for one that could not be opened. It must be caught before the old image
    // is let go.
    EXPECT_FALSE(image.Load("b.tga", nullptr, *loader));
    EXPECT_TRUE(image.IsLoaded()) << "no file: the image held stays";
    file = new zorvex::io::CMemoryReadFile(junk.data(), static_cast<std::int32_t>(junk.size()), "c.tga", false);
    EXPECT_TRUE(image.Load("c.tga", file, *loader));
    file->drop();
    EXPECT_FALSE(image.IsLoaded());
    // The pixels of the first image must not stay reachable after a failed decode, or a caller
    // would go on painting with them.
    EXPECT_EQ(image.GetPixels(), nullptr);
}

} // namespace
