// Attribute ranges of typed vertex data, the text form of texture attributes
// and the default animation-event callback.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CRecordingVideoDriver.h"
#include "support/ImageFileWriters.h"
#include "support/TestSupport.h"
#include "support/engine/RecordingLogger.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/collada/SAnimationEvent.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/CVertexStreams.h"
#include "zorvex/video/ITexture.h"
#include "../../../Externals/Zorvex/xml/TextureText.h"

using namespace zorvex;

namespace {

// One row of the table for computeComponentRange. The expected six floats hold the three minima
// first, then the three maxima, with 0 in both halves for a component the data doesn't have.
struct RangeCase {
    const char* what;
    // Raw bytes let rows of different component types share one table. The type number says how
    // they are read: in these rows 6 goes with floats, 3 with unsigned shorts, 1 with unsigned
    // bytes and 0 with signed bytes.
    std::vector<std::uint8_t> bytes;
    u32 type, components, stride, count;
    std::vector<float> expected;
};

// Copies the values as they lie in memory, so T must be trivially copyable and the bytes have the
// machine's own order. Four 16-bit values such as {7, 9, 3, 12} become 8 bytes, two elements at a
// stride of 4.
template <class T>
std::vector<std::uint8_t> Bytes(std::initializer_list<T> values) {
    std::vector<std::uint8_t> out(values.size() * sizeof(T));
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

} // namespace

TEST(ComponentRange, Examples) {
    // In the second row the elements are (7, 9) and (3, 12), so the minima are 3, 9 and the maxima
    // 7, 12. The same byte 200 counts as 200 unsigned but as 200 - 256 = -56 signed, which turns
    // it from the maximum into the minimum.
    const std::vector<RangeCase> cases = {
        {"float positions", Bytes<float>({1, 5, -2, 3, -1, 0}), 6, 3, 12, 2, {1, -1, -2, 3, 5, 0}},
        {"two unsigned shorts", Bytes<std::uint16_t>({7, 9, 3, 12}), 3, 2, 4, 2, {3, 9, 0, 7, 12, 0}},
        {"unsigned bytes", Bytes<std::uint8_t>({200, 10}), 1, 1, 1, 2, {10, 0, 0, 200, 0, 0}},
        {"signed bytes", Bytes<std::uint8_t>({200, 10}), 0, 1, 1, 2, {-56, 0, 0, 10, 0, 0}},
        {"four components use three", Bytes<float>({1, 2, 3, 99, 0, 0, 0, -99}), 6, 4, 16, 2, {0, 0, 0, 1, 2, 3}},
        {"no elements", Bytes<float>({5}), 6, 3, 12, 0, {0, 0, 0, 0, 0, 0}},
    };
    for (const RangeCase& c : cases) {
        // Filled with 42 so that a slot the function leaves unwritten can't pass for an expected
        // 0. This matters for the missing components and for the row with a count of 0.
        float out[6] = {42, 42, 42, 42, 42, 42};
        video::computeComponentRange(c.bytes.data(), c.type, c.components, c.stride, c.count, out);
        EXPECT_EQ(std::vector<float>(out, out + 6), c.expected) << c.what;
    }
    // A type number of 7 must leave the output as it was, unlike a count of 0, which clears it.
    float untouched[6] = {42, 42, 42, 42, 42, 42};
    const float value = 1;
    video::computeComponentRange(&value, 7, 1, 4, 1, untouched);
    EXPECT_EQ(untouched[0], 42.f);
}

TEST(TextureAttributeText, RegisteredNameThenOwnName) {
    testsupport::TempDir dir;
    boost::intrusive_ptr<io::CFileSystem> fileSystem(new io::CFileSystem());
    // The false makes the pointer take over the reference the new driver already has; adding
    // another would leave the driver alive after the test.
    boost::intrusive_ptr<testsupport::CRecordingVideoDriver> driver(new testsupport::CRecordingVideoDriver(), false);
    video::CTextureManager& textures = *driver->getTextureManager();
    textures.setFileSystem(fileSystem.get());
    testsupport::BmpFile bmp;
    bmp.width = 1;
    bmp.height = 1;
    bmp.bitsPerPixel = 24;
    // BMP rows are padded to four bytes: one 24-bit pixel takes three, and the last 0 is the
    // padding.
    bmp.data = {1, 2, 3, 0};
    ASSERT_TRUE(testsupport::WriteFile(dir.file("a"), testsupport::WriteBmp(bmp)));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("x"), testsupport::WriteBmp(bmp)));
    const std::string a = dir.file("a");

    // Registered from the file a under the name b.
    boost::intrusive_ptr<video::ITexture> texture = textures.getTexture(a.c_str(), "b");
    ASSERT_TRUE(texture);
    EXPECT_EQ(std::string(io::textureToAttributeText(texture, driver.get()).c_str()), a + ";b");
    // Reading the text back must give the very same texture object, not a second one loaded from
    // the file.
    EXPECT_EQ(io::textureFromAttributeText((a + ";b").c_str(), driver.get()), texture);
    EXPECT_EQ(std::string(io::textureToAttributeText(nullptr, driver.get()).c_str()), "");
    EXPECT_EQ(std::string(io::textureToAttributeText(texture, nullptr).c_str()), "");
    // Made without a file: no name in the manager's table.
    boost::intrusive_ptr<video::ITexture> made = textures.addTexture(core::dimension2d<u32>(2, 2), "made", video::EPF_A8R8G8B8, false);
    ASSERT_TRUE(made);
    // With no file name to write, "<null>" takes its place, so the name still follows the
    // separator.
    EXPECT_EQ(std::string(io::textureToAttributeText(made, driver.get()).c_str()), "<null>;made");

    // Without a separator the text is both the file and the name.
    const std::string saved = fileSystem->getWorkingDirectory();
    ASSERT_TRUE(fileSystem->changeWorkingDirectoryTo(dir.path().c_str()));
    boost::intrusive_ptr<video::ITexture> fromX = io::textureFromAttributeText("x", driver.get());
    // Restored before the check on fromX, because a failing ASSERT leaves the test at once and
    // would skip this step.
    fileSystem->changeWorkingDirectoryTo(saved.c_str());
    ASSERT_TRUE(fromX);
    EXPECT_EQ(fromX->getName(), "x");
    EXPECT_EQ(textures.getProperties(fromX->getId())->FileName, "x");
    // The file is loaded as named, wherever it lies.
    boost::intrusive_ptr<video::ITexture> fromPath = io::textureFromAttributeText((dir.file("x") + ";y").c_str(), driver.get());
    ASSERT_TRUE(fromPath);
    EXPECT_EQ(fromPath->getName(), "y");
    EXPECT_EQ(io::textureFromAttributeText("", driver.get()), nullptr);
    EXPECT_EQ(io::textureFromAttributeText("x", nullptr), nullptr);
    // Detaches the manager while both it and the file system still exist.
    textures.setFileSystem(nullptr);
}

TEST(DefaultAnimationEventCallback, LogsTheWarningThenTheName) {
    testsupport::RecordingLogger logger;
    const collada::SAnimationEvent event{12, "footstep"};
    collada::defaultAnimationEventCallback(&event, nullptr);
    // The count must stop the test when it is wrong, since both entries are indexed below. Of the
    // event only the name is logged; its 12 appears in neither line.
    ASSERT_EQ(logger.entries.size(), 2u);
    EXPECT_EQ(logger.entries[0].text, "Warning - Event not handled : See collada::CSceneNodeAnimator::setEventsCallback");
    EXPECT_EQ(logger.entries[0].level, ELL_INFORMATION);
    EXPECT_EQ(logger.entries[1].text, "footstep");
    EXPECT_EQ(logger.entries[1].level, ELL_INFORMATION);
}
