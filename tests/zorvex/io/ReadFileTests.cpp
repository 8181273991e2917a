// Disk, window, memory and write files.
#include <gtest/gtest.h>

#include <cstring>

#include "IoTestSupport.h"
#include "support/TestSupport.h"
#include "zorvex/core/memory.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/CReadFile.h"
#include "zorvex/io/CWindowReadFile.h"
#include "zorvex/io/CWriteFile.h"

using namespace zorvex::io;
using iotest::ReadAll;

namespace {

// Checks the read and write files: positions, bounds, names, views and ownership, first on disk,
// then through a window onto another file, then in memory, and last for writing. Digits supplies
// text whose character at index i is i modulo 10, so a wrong offset mostly shows as a wrong digit.
// The window fixture places a 100-byte window at offset 50 of a 200-byte memory file, and its
// tests compare what they read with that text.
std::string Digits(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>('0' + i % 10);
    return s;
}

} // namespace

TEST(DiskReadFile, ReadsSeeksAndReportsNames) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("a.bin"), std::string("hello world"));
    IReadFile* file = createReadFile(dir.file("a.bin").c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getSize(), 11);
    EXPECT_STREQ(file->getFileName(), dir.file("a.bin").c_str());
    EXPECT_STREQ(file->getFullPath(), dir.file("a.bin").c_str());
    EXPECT_TRUE(file->seek(6));
    EXPECT_EQ(ReadAll(file), "world");
    EXPECT_EQ(file->read(nullptr, 0), 0);
    // The read above ended at 11, so five back is 6.
    EXPECT_TRUE(file->seek(-5, true));
    EXPECT_EQ(file->getPos(), 6);

    // Both views are made while the file stands at 6: one takes that position over, the other
    // starts at 0.
    IReadFile* kept = file->createView(true);
    IReadFile* fresh = file->createView(false);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->getPos(), 6);
    EXPECT_EQ(fresh->getPos(), 0);
    EXPECT_STREQ(fresh->getFileName(), file->getFullPath());
    file->drop(); // views have streams of their own
    EXPECT_EQ(ReadAll(kept), "world");
    EXPECT_EQ(ReadAll(fresh), "hello world");
    kept->drop();
    fresh->drop();
}

TEST(DiskReadFile, MissingOrEmptyNameGivesNull) {
    EXPECT_EQ(createReadFile("/nonexistent/file.bin"), nullptr);
    EXPECT_EQ(createReadFile(""), nullptr);
    // createReadFile returns null for an empty name, so the closed object is built directly. Its
    // calls must fail quietly.
    CReadFile closed("");
    char c;
    EXPECT_EQ(closed.read(&c, 1), 0);
    EXPECT_FALSE(closed.seek(0));
    EXPECT_EQ(closed.createView(true), nullptr);
    closed.grab(); // on the stack: keep the count from reaching zero
}

namespace {

class WindowFile : public ::testing::Test {
protected:
    void SetUp() override {
        text = Digits(200);
        source = new CMemoryReadFile(text.data(), static_cast<std::int32_t>(text.size()), "src", false);
        // The window starts where the source stands when it is built, so this seek has to come
        // first. The window then covers bytes 50 to 149.
        source->seek(50);
        window = new CWindowReadFile(source, 100, "win");
    }
    void TearDown() override {
        window->drop();
        source->drop();
    }
    // The source reads this string in place without owning it, so the text must not change or go
    // away while the files are in use.
    std::string text;
    IReadFile* source = nullptr;
    IReadFile* window = nullptr;
};

} // namespace

TEST_F(WindowFile, SeeksStayInsideTheWindow) {
    EXPECT_EQ(window->getSize(), 100);
    EXPECT_EQ(window->getPos(), 0);
    EXPECT_STREQ(window->getFullPath(), "src/win");
    EXPECT_TRUE(window->seek(30, true));
    // 30 + 90 would be 120, which is cut to 100 and still succeeds. An absolute seek past the end
    // is refused instead and leaves the position alone.
    EXPECT_TRUE(window->seek(90, true));
    EXPECT_EQ(window->getPos(), 100); // relative seeks stop at the end
    EXPECT_FALSE(window->seek(101, false));
    EXPECT_EQ(window->getPos(), 100);
    char c;
    EXPECT_EQ(window->read(&c, 1), 0);
    // A window never moves before its start.
    EXPECT_FALSE(window->seek(-1, false));
    EXPECT_TRUE(window->seek(10, false));
    // 10 - 11 is -1, before the start, so the position stays at 10.
    EXPECT_FALSE(window->seek(-11, true));
    EXPECT_EQ(window->getPos(), 10);
}

TEST_F(WindowFile, ReadsAreLimitedToTheWindow) {
    char buffer[300] = {};
    EXPECT_EQ(window->read(buffer, sizeof(buffer)), 100);
    EXPECT_EQ(std::string(buffer, 100), text.substr(50, 100));
}

TEST_F(WindowFile, WindowsSharingOneSourceReadAlternately) {
    // Puts the second window at the source's start, covering bytes 0 to 9, well away from the
    // first.
    source->seek(0);
    CWindowReadFile* other = new CWindowReadFile(source, 10, "other", nullptr, false);
    char a[4], b[4];
    // Each read moves the shared source, so a window must go back to its own place before reading.
    // In round 1 the first window has to give bytes 54 to 57 and the other 4 to 7.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(window->read(a, 4), 4);
        ASSERT_EQ(other->read(b, 4), 4);
        EXPECT_EQ(std::string(a, 4), text.substr(50 + 4 * round, 4));
        EXPECT_EQ(std::string(b, 4), text.substr(4 * round, 4));
    }
    other->drop();
}

TEST_F(WindowFile, ViewsKeepOrResetThePosition) {
    window->seek(25);
    IReadFile* kept = window->createView(true);
    IReadFile* fresh = window->createView(false);
    EXPECT_EQ(kept->getPos(), 25);
    EXPECT_EQ(fresh->getPos(), 0);
    EXPECT_EQ(fresh->getSize(), 100);
    char c;
    ASSERT_EQ(kept->read(&c, 1), 1);
    // Window position 25 plus the start at 50 is byte 75 of the text.
    EXPECT_EQ(c, text[75]);
    kept->drop();
    fresh->drop();
}

TEST(MemoryReadFile, SeekReadAndBounds) {
    char data[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    CMemoryReadFile* file = new CMemoryReadFile(data, 10, "mem", false);
    EXPECT_TRUE(file->isAllInMemory());
    // The end itself is a valid position, where reads give 0; one past it is refused.
    EXPECT_TRUE(file->seek(10, false));
    char c;
    EXPECT_EQ(file->read(&c, 1), 0);
    EXPECT_FALSE(file->seek(11, false));
    EXPECT_EQ(file->getPos(), 10);
    // Negative targets are refused and keep the position.
    EXPECT_FALSE(file->seek(-1, false));
    EXPECT_TRUE(file->seek(4, false));
    EXPECT_FALSE(file->seek(-5, true));
    EXPECT_EQ(file->getPos(), 4);
    std::int32_t position = -1;
    // Hands out the caller's own array, not a copy, and reports the position through the argument.
    EXPECT_EQ(file->getBuffer(&position), data);
    EXPECT_EQ(position, 4);
    file->drop();
}

TEST(MemoryReadFile, OwnedBlockIsSharedByViews) {
    // The file is told to own this block, so it has to come from the library's allocator.
    auto* block = static_cast<char*>(zorvex::memory::allocate(4));
    std::memcpy(block, "abcd", 4);
    IReadFile* file = new CMemoryReadFile(block, 4, "owned", true);
    file->seek(2);
    IReadFile* view = file->createView(true);
    file->drop(); // the view keeps the block alive
    EXPECT_EQ(ReadAll(view), "cd");
    view->drop(); // frees the block (a leak here fails the sanitizer run)
}

namespace {
// Starts at -2, a value neither expected result uses, so a callback that never ran cannot pass for
// a finished read.
struct Completion {
    std::int32_t result = -2;
    std::int32_t error = -2;
    IReadFile* file = nullptr;
};
// The user pointer must be the Completion handed to the read call.
void Record(std::int32_t result, std::int32_t error, IReadFile* file, void* user) {
    auto* c = static_cast<Completion*>(user);
    c->result = result;
    c->error = error;
    c->file = file;
}
} // namespace

TEST(MemoryReadFile, AsyncReadCompletesAtOnce) {
    char data[4] = {'w', 'x', 'y', 'z'};
    IReadFile* file = new CMemoryReadFile(data, 4, "mem", false);
    char buffer[8];
    Completion c;
    // Asks for 8 bytes at offset 1 of 4, so 3 arrive. The result is checked straight after the
    // call, which means the callback has run before it returns.
    EXPECT_TRUE(file->readAsyncAt(buffer, 8, 1, Record, &c));
    EXPECT_EQ(c.result, 3);
    EXPECT_EQ(c.error, 0);
    EXPECT_EQ(c.file, file);
    // The read before left the position at 4, so nothing is left: the result is 0 and the error 1.
    EXPECT_TRUE(file->readAsync(buffer, 8, Record, &c)); // at the end
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.error, 1);
    file->drop();
}

TEST(WriteFile, WritesAndAppends) {
    testsupport::TempDir dir;
    const std::string path = dir.file("out.txt");
    // The first round creates the file, and the second adds to it, giving "abab".
    for (int i = 0; i < 2; ++i) {
        IWriteFile* file = createWriteFile(path.c_str(), true);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->write("ab", 2), 2);
        file->drop();
    }
    EXPECT_EQ(testsupport::ReadFile(path), iotest::Bytes("abab"));
    // Without append the old text is cleared; otherwise "xyz" over "abab" would leave "xyzb".
    IWriteFile* file = createWriteFile(path.c_str(), false);
    EXPECT_EQ(file->write("xyz", 3), 3);
    EXPECT_EQ(file->getPos(), 3);
    EXPECT_STREQ(file->getFullPath(), path.c_str());
    file->drop();
    EXPECT_EQ(testsupport::ReadFile(path), iotest::Bytes("xyz"));
    EXPECT_EQ(createWriteFile(dir.file("missing/dir/out.txt").c_str(), false), nullptr);
    EXPECT_EQ(createWriteFile("", false), nullptr);
}
