// Memory and file streams and their readers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qan/QanFileSystem.h"
#include "qan/QanStream.h"
#include "support/TestSupport.h"
#include "support/ZipWriter.h"

namespace {

using testsupport::TempDir;

// Reads the same ten bytes through a memory stream and a file stream and holds both readers to one
// set of expectations, spelling out where they differ. The fixture builds the two streams; a test
// asks a stream for a reader, drives it with Seek, Read and Tell, and hands it back to the stream
// that made it. Tests outside the fixture cover who frees a memory block, descriptors without
// data, missing files and members of a zip archive. The file system is one shared instance, so
// tests that use it destroy it to keep attached archives from reaching the next test.
const std::vector<std::uint8_t> kTen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

struct StreamDeleter {
    void operator()(QanStream* s) const { delete s; }
};
using StreamPtr = std::unique_ptr<QanStream, StreamDeleter>;

// One reader of each kind over the same ten bytes.
class QanStreamReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QanFileSystem::DestroyInstance();
        testsupport::WriteFile(dir.file("ten.bin"), kTen);
        // Both flags are 0, so the stream borrows the storage of kTen; the in-place test relies on
        // this when it compares addresses with kTen.data().
        QanMemoryDescriptor d{const_cast<std::uint8_t*>(kTen.data()), 10, 0, 0};
        memory.reset(QanCreateMemoryStream(&d));
        file.reset(QanCreateFileStream(dir.file("ten.bin").c_str()));
    }
    void TearDown() override { QanFileSystem::DestroyInstance(); }

    // Declared before the streams so that it is destroyed after them: the file stream goes first,
    // then the directory that holds its file.
    TempDir dir;
    StreamPtr memory;
    StreamPtr file;
};

TEST_F(QanStreamReaderTest, SizesKindsAndEndOfEachReader)
{
    EXPECT_EQ(memory->GetSize(), 10);
    EXPECT_EQ(file->GetSize(), 10);
    EXPECT_FALSE(memory->IsFile());
    EXPECT_TRUE(file->IsFile());
    QanStreamReader* m = memory->CreateReader();
    QanStreamReader* f = file->CreateReader();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(m->IsInMemory());
    EXPECT_FALSE(f->IsInMemory());
    // The memory reader ends exactly at the size; the file reader one byte
    // earlier.
    for (int position = 0; position <= 10; ++position) {
        ASSERT_EQ(m->Seek(position, 0), 0);
        ASSERT_EQ(f->Seek(position, 0), 0);
        EXPECT_EQ(m->IsEnd(), position == 10) << position;
        EXPECT_EQ(f->IsEnd(), position >= 9) << position;
    }
    memory->DestroyReader(m);
    file->DestroyReader(f);
    memory->DestroyReader(nullptr);
}

TEST_F(QanStreamReaderTest, SeekTargetsAndFailures)
{
    // Origin 0 counts from the start and 1 from the current position. Origin 2 counts back from
    // the last byte, so offset 0 gives 9, offset 9 gives 0, offset -1 gives 10 and offset 10
    // fails. An unknown origin such as 7 reports success and moves nothing.
    struct Case {
        int offset;
        int origin;
        int result;
        int position; // after the seek, from 4
    } cases[] = {
        {0, 2, 0, 9},  {9, 2, 0, 0},  {10, 2, -1, -1}, {-1, 2, 0, 10}, {10, 0, 0, 10},
        {11, 0, -1, -1}, {-1, 0, -1, -1}, {3, 1, 0, 7}, {-4, 1, 0, 0}, {-5, 1, -1, -1}, {2, 7, 0, 4},
    };
    QanStreamReader* m = memory->CreateReader();
    QanStreamReader* f = file->CreateReader();
    for (const Case& c : cases) {
        for (QanStreamReader* r : {m, f}) {
            // Starting each row at 4 keeps the rows independent and fixes the relative results: 4
            // + 3 is 7, 4 - 4 is 0, and 4 - 5 is refused.
            ASSERT_EQ(r->Seek(4, 0), 0);
            EXPECT_EQ(r->Seek(c.offset, c.origin), c.result) << c.offset << "," << c.origin;
            if (c.result == 0) {
                EXPECT_EQ(r->Tell(), c.position) << c.offset << "," << c.origin;
            }
        }
        // A failed seek keeps the memory reader's position; the file reader
        // forgets its own and takes the file's again (unmoved: 4).
        if (c.result != 0) {
            EXPECT_EQ(m->Tell(), 4);
            EXPECT_EQ(f->Tell(), 4);
        }
    }
    memory->DestroyReader(m);
    file->DestroyReader(f);
}

TEST_F(QanStreamReaderTest, ReadsStopAtTheEnd)
{
    for (QanStream* stream : {memory.get(), file.get()}) {
        QanStreamReader* r = stream->CreateReader();
        std::uint8_t buffer[8] = {};
        ASSERT_EQ(r->Seek(6, 0), 0);
        // Four bytes remain from position 6, so a request for eight comes back short instead of
        // failing.
        EXPECT_EQ(r->Read(buffer, 8), 4);
        EXPECT_EQ(buffer[0], 6);
        EXPECT_EQ(buffer[3], 9);
        EXPECT_EQ(r->Read(buffer, 8), 0);
        EXPECT_EQ(r->Tell(), 10);
        EXPECT_EQ(r->Read(buffer, 0), 0);
        EXPECT_EQ(r->Read(nullptr, 4), 0);
        stream->DestroyReader(r);
    }
}

TEST_F(QanStreamReaderTest, InPlaceReadsPointIntoMemoryAndCopyFromFiles)
{
    QanStreamReader* m = memory->CreateReader();
    void* at = nullptr;
    ASSERT_EQ(m->Seek(3, 0), 0);
    EXPECT_EQ(m->ReadInPlace(&at, 4), 4);
    EXPECT_EQ(at, kTen.data() + 3);
    // The first read moved the position from 3 to 7, so a request for 100 is cut to the three
    // bytes left and the pointer lands on byte 7.
    EXPECT_EQ(m->ReadInPlace(&at, 100), 3);
    EXPECT_EQ(at, kTen.data() + 7);
    // The pointer is updated even when nothing is left, so the count, not the pointer, tells
    // whether there is data.
    EXPECT_EQ(m->ReadInPlace(&at, 4), 0);
    EXPECT_EQ(at, kTen.data() + 10); // just past the data
    memory->DestroyReader(m);

    QanStreamReader* f = file->CreateReader();
    std::uint8_t buffer[4] = {};
    // A file has no memory to point into, so the caller passes its own buffer through the pointer;
    // the bytes are copied there and the pointer stays as it was.
    void* into = buffer;
    ASSERT_EQ(f->Seek(2, 0), 0);
    EXPECT_EQ(f->ReadInPlace(&into, 4), 4);
    EXPECT_EQ(into, static_cast<void*>(buffer));
    EXPECT_EQ(buffer[0], 2);
    file->DestroyReader(f);
}

TEST_F(QanStreamReaderTest, FileReaderCloseAndReopen)
{
    QanStreamReader* f = file->CreateReader();
    f->Close();
    std::uint8_t b = 0;
    EXPECT_EQ(f->Read(&b, 1), 0);
    EXPECT_EQ(f->Tell(), -1);
    EXPECT_EQ(f->Seek(0, 0), -1);
    EXPECT_TRUE(f->IsEnd());
    // Reopening starts again at position 0, and the reader works as before the Close.
    f->Open();
    EXPECT_EQ(f->Tell(), 0);
    EXPECT_EQ(f->Read(&b, 1), 1);
    EXPECT_EQ(b, 0);
    file->DestroyReader(f);
}

TEST(QanMemoryStreamTest, DescriptorDecidesCopyAndOwnership)
{
    // Adopting wins over copying: with both flags set the stream keeps the caller's pointer and
    // owns it. With copy alone it owns a new block, and with neither it borrows.
    struct Case {
        std::uint8_t copy;
        std::uint8_t adopt;
        bool samePointer;
        bool owns;
    } cases[] = {{0, 0, true, false}, {0, 1, true, true}, {1, 0, false, true}, {1, 1, true, true}};
    for (const Case& c : cases) {
        // Blocks a stream may own come from the engine's hooks.
        auto* block = static_cast<std::uint8_t*>(QanAllocBuffer(10));
        for (int i = 0; i < 10; ++i)
            block[i] = static_cast<std::uint8_t>(i);
        QanMemoryDescriptor d{block, 10, c.copy, c.adopt};
        QanMemoryStream* stream = static_cast<QanMemoryStream*>(QanCreateMemoryStream(&d));
        EXPECT_EQ(stream->GetData() == block, c.samePointer);
        EXPECT_EQ(stream->OwnsData(), c.owns);
        EXPECT_EQ(stream->GetSize(), 10);
        EXPECT_EQ(stream->GetData()[9], 9);
        // Owning is not enough to decide this: a copying stream owns its copy, not this block.
        // Freeing the block after an adopting stream is deleted would free it twice.
        const bool streamFreesBlock = c.samePointer && c.owns;
        delete stream;
        if (!streamFreesBlock) {
            EXPECT_EQ(block[9], 9); // borrowed or copied: still the caller's
            QanFree(block);
        }
    }
}

TEST(QanMemoryStreamTest, EmptyDescriptorsGiveNoReader)
{
    QanStream* none = QanCreateMemoryStream(nullptr);
    EXPECT_EQ(none->GetSize(), 0);
    EXPECT_EQ(none->CreateReader(), nullptr);
    delete none;
    // A copy of no bytes keeps the size it was given; a copy from no bytes
    // at all is empty.
    struct Case {
        std::int32_t size;
        std::int32_t reported;
    };
    for (const Case& c : {Case{0, 0}, Case{-4, -4}, Case{8, 0}}) {
        QanMemoryDescriptor empty{nullptr, c.size, 1, 0};
        QanStream* copy = QanCreateMemoryStream(&empty);
        EXPECT_EQ(copy->GetSize(), c.reported) << c.size;
        // No reader is given for the size of -4 either, so the result has to be checked for null
        // whatever the size says.
        EXPECT_EQ(copy->CreateReader(), nullptr) << c.size;
        delete copy;
    }
}

TEST(QanFileStreamTest, MissingOrUnnamedFilesGiveEmptyStreams)
{
    TempDir dir;
    for (const char* name : {"does-not-exist.wav", "", static_cast<const char*>(nullptr)}) {
        // The empty name must stay empty; joined to the directory it would name the directory
        // instead.
        const std::string path = name && *name ? dir.file(name) : std::string();
        QanStream* stream = QanCreateFileStream(name ? path.c_str() : nullptr);
        EXPECT_EQ(stream->GetSize(), 0);
        EXPECT_EQ(stream->CreateReader(), nullptr);
        delete stream;
    }
    QanFileSystem::DestroyInstance();
}

TEST(QanFileStreamTest, ReadersOfAnArchiveMemberAreIndependent)
{
    TempDir dir;
    QanFileSystem::DestroyInstance();
    std::vector<std::uint8_t> bytes(64);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(100 + i);
    // Another member comes first, so the data of a.raw does not start where the archive's first
    // member does, and reading from a wrong offset would show.
    testsupport::ZipWriter().addStored("pad.bin", "0123456789").addStored("snd/a.raw", bytes).writeTo(dir.file("p.zip"));
    ASSERT_EQ(QanFileSystem::GetInstance()->AttachArchive(dir.file("p.zip").c_str(), true, true, true), 0);
    // The member is stored as snd/a.raw but opened by its bare name, with the archive attached
    // under the flags above.
    QanStream* stream = QanCreateFileStream("a.raw");
    EXPECT_EQ(stream->GetSize(), 64);
    QanStreamReader* a = stream->CreateReader();
    QanStreamReader* b = stream->CreateReader();
    std::uint8_t x[4];
    std::uint8_t y[4];
    ASSERT_EQ(a->Seek(0, 2), 0); // the last byte
    EXPECT_EQ(a->Read(x, 4), 1);
    // The last of the 64 bytes is 100 + 63 = 163. The other reader still starts at 100, which
    // shows that the two do not share a position.
    EXPECT_EQ(x[0], 163);
    EXPECT_EQ(b->Read(y, 4), 4);
    EXPECT_EQ(y[0], 100);
    stream->DestroyReader(a);
    stream->DestroyReader(b);
    delete stream;
    QanFileSystem::DestroyInstance();
}

} // namespace
