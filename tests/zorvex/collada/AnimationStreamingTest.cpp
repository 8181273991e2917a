// On-demand animation data: blocks over a file's animation segments, the
// read-ahead chain, the segment cache, the checks of streamed data and the
// device's streaming manager.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "AnimationTestSupport.h"
#include "zorvex/SDeviceHooks.h"
#include "zorvex/collada/CAnimationStreamingManager.h"
#include "zorvex/collada/CColladaDatabase.h"

using namespace zorvex;
using namespace zorvex::collada;
using namespace testsupport;
using colladatest::ManagerFixture;

namespace {

constexpr std::int32_t kSegmentLength = 1000;

// Key data of one float track (target type 28) over a segment: keys at its
// start and end, both with the value `mark`.
std::vector<std::uint8_t> SegmentKeys(std::int32_t start, float mark) {
    return BdaeKeyData({KeyVector(std::vector<std::int32_t>{start, start + kSegmentLength}),
                        KeyVector(std::vector<float>{mark, mark})});
}

// `count` segments of 1000 ms (segment k marked k), clip "all" over all of
// them and clip "inner" inside segment 1.
BdaeFile SegmentedFile(int count, bool streamed = true) {
    BdaeFile f;
    f.animations = {colladatest::Animation(28)};
    f.clips = {{"all", 0, count * kSegmentLength - 1}, {"inner", 1200, 1800}};
    f.defaultClip = {"", 0, count * kSegmentLength - 1};
    std::vector<BdaeSegment> segments;
    for (int k = 0; k < count; ++k)
        segments.push_back({k * kSegmentLength, (k + 1) * kSegmentLength, SegmentKeys(k * kSegmentLength, float(k)),
                            streamed});
    f.segments = segments;
    return f;
}

// The mark of the segment a block holds; -1 without data.
float Mark(const CAnimationBlock* block) {
    if (!block || !block->getKeyData()) return -1.f;
    SAnimationAccessor keys;
    keys.data = block->getKeyData();
    float mark;
    std::memcpy(&mark, keys.getKeyVector(1).items, 4);
    return mark;
}

struct Streaming : ManagerFixture {
    CAnimationStreamingManager streaming;
    CColladaDatabase db;
    std::deque<CAnimationBlock*> held; // users keep their place

    ~Streaming() override {
        for (CAnimationBlock* b : held)
            if (b) b->drop();
    }
    void open(const std::string& name, const BdaeFile& f) {
        db = CColladaDatabase(write(name, f).c_str(), nullptr);
        ASSERT_TRUE(db);
    }
    RecordView<SAnimationClip> clip(const char* name) const { return db.getAnimationClipByName(name); }
    // A user's block (kept until the fixture ends) moved to a time of a clip.
    CAnimationBlock*& at(CAnimationBlock*& block, const RecordView<SAnimationClip>& c, s32 time,
                         const CColladaDatabase* database = nullptr) {
        streaming.getAnimationBlock({database ? database : &db, c, time}, block);
        return block;
    }
    CAnimationBlock*& user() {
        held.push_back(nullptr);
        return held.back();
    }
    void release(CAnimationBlock*& block) {
        block->drop();
        block = nullptr;
    }
};

TEST_F(Streaming, UsersOfOneSegmentShareItsBlock) {
    open("shared.bdae", SegmentedFile(4));
    CAnimationBlock*& a = user();
    CAnimationBlock*& b = user();
    at(a, clip("all"), 100);
    at(b, clip("all"), 500);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->getReferenceCount(), 3); // the list's and two users'
    EXPECT_EQ(Mark(a), 0.f);
    // The next segment is read ahead.
    ASSERT_NE(a->getNext(), nullptr);
    EXPECT_EQ(Mark(a->getNext()), 1.f);
    EXPECT_EQ(a->getNext()->getPrevious(), a);
    EXPECT_EQ(streaming.getReadCount(), 2u);
    EXPECT_EQ(streaming.getBlockCount(), 2u);
    // The same time again stays on the block.
    CAnimationBlock* before = a;
    at(a, clip("all"), 900);
    EXPECT_EQ(a, before);
    EXPECT_EQ(a->getReferenceCount(), 3);

    release(a);
    EXPECT_EQ(streaming.getBlockCount(), 2u);
    release(b); // unused: the block goes with its unused read-ahead
    EXPECT_EQ(streaming.getBlockCount(), 0u);
}

TEST_F(Streaming, MovingOnUsesTheReadAheadFreesThePastAndReadsTheNext) {
    open("moving.bdae", SegmentedFile(4));
    CAnimationBlock*& block = user();
    at(block, clip("all"), 500);
    CAnimationBlock* ahead = block->getNext();
    at(block, clip("all"), 1500);
    EXPECT_EQ(block, ahead);
    EXPECT_EQ(Mark(block), 1.f);
    EXPECT_EQ(block->getPrevious(), nullptr); // segment 0's block went
    EXPECT_EQ(Mark(block->getNext()), 2.f);
    EXPECT_EQ(streaming.getReadCount(), 3u);
    EXPECT_EQ(streaming.getBlockCount(), 2u);
    // Segment 0 was freed: going back reads it again.
    at(block, clip("all"), 500);
    EXPECT_EQ(Mark(block), 0.f);
    EXPECT_EQ(streaming.getReadCount(), 4u);
    EXPECT_EQ(Mark(block->getNext()), 1.f);
    EXPECT_EQ(streaming.getBlockCount(), 2u); // segment 2's block went with segment 1's use
}

TEST_F(Streaming, ReadAheadAtTheEndOfAClip) {
    open("ends.bdae", SegmentedFile(4));
    // A clip inside one segment reads ahead its own block.
    CAnimationBlock*& inner = user();
    at(inner, clip("inner"), 1500);
    EXPECT_EQ(inner->getNext(), inner);
    EXPECT_EQ(streaming.getReadCount(), 1u);
    // The end of a clip over several segments reads ahead its start.
    CAnimationBlock*& all = user();
    at(all, clip("all"), 3500);
    EXPECT_EQ(Mark(all), 3.f);
    EXPECT_EQ(Mark(all->getNext()), 0.f);
    at(all, clip("all"), 200); // the wrap finds it
    EXPECT_EQ(Mark(all), 0.f);
    // Segments 1, 3 and 0: the read-ahead of segment 1 for this clip shares
    // the data the other clip's block holds.
    EXPECT_EQ(streaming.getReadCount(), 3u);
    EXPECT_EQ(Mark(all->getNext()), 1.f);
    EXPECT_EQ(streaming.getBlockCount(), 3u);
    release(inner);
    release(all);
    EXPECT_EQ(streaming.getBlockCount(), 0u);
}

TEST_F(Streaming, TimesPastTheLastSegmentUseIt) {
    BdaeFile f = SegmentedFile(2);
    f.clips = {{"long", 0, 5000}};
    open("short.bdae", f);
    CAnimationBlock*& block = user();
    for (s32 t = 2500; t < 5000; t += 500) {
        at(block, clip("long"), t);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Mark(block), 1.f);
        EXPECT_LE(streaming.getBlockCount(), 3u);
    }
    EXPECT_EQ(streaming.getReadCount(), 1u); // the last segment stays held meanwhile
    release(block);
    EXPECT_EQ(streaming.getBlockCount(), 0u);
}

TEST_F(Streaming, DefaultRangeWithoutClips) {
    BdaeFile f = SegmentedFile(2, false); // in the image
    f.clips.clear();
    open("resident.bdae", f);
    CAnimationBlock*& block = user();
    at(block, {}, 1500);
    EXPECT_EQ(Mark(block), 1.f);
    EXPECT_EQ(block->getClip().address(), db.getRoot().field(&SCollada::defaultClip));
    EXPECT_EQ(Mark(block->getNext()), 0.f);
    EXPECT_EQ(streaming.getReadCount(), 0u); // in-image data is never read
    // A file without animations gives no block: the user's stays.
    BdaeFile none;
    CColladaDatabase empty(write("none.bdae", none).c_str(), nullptr);
    CAnimationBlock* kept = block;
    at(block, {}, 100, &empty);
    EXPECT_EQ(block, kept);
}

TEST_F(Streaming, CacheKeepsReadSegmentsUpToItsMaximum) {
    open("cached.bdae", SegmentedFile(4));
    CAnimationBlock*& block = user();
    at(block, clip("all"), 500);
    release(block);
    EXPECT_EQ(streaming.getCacheEntryCount(), 0u); // no maximum: no cache

    const std::uint32_t segmentSize = static_cast<std::uint32_t>(SegmentKeys(0, 0).size());
    streaming.setMaxCacheSize(static_cast<s32>(segmentSize + 4));
    at(block, clip("all"), 500); // segments 0 and 1 read
    EXPECT_EQ(streaming.getCacheEntryCount(), 2u);
    EXPECT_EQ(streaming.getCacheSize(), 2 * segmentSize);
    // Both entries are in use: over the maximum only a warning.
    EXPECT_TRUE(logger.has("AnimationStreamingManager : Memory usage exceed maximum cache size", 2));
    release(block);
    EXPECT_EQ(streaming.getBlockCount(), 0u);
    const std::uint32_t reads = streaming.getReadCount();
    at(block, clip("all"), 1500); // segment 1 from the cache, segment 2 read
    EXPECT_EQ(streaming.getReadCount(), reads + 1);
    release(block);
    // Trimming leaves what fits, oldest out first.
    streaming.trimCache();
    EXPECT_EQ(streaming.getCacheEntryCount(), 1u);
    EXPECT_EQ(streaming.getCacheSize(), segmentSize);
}

TEST_F(Streaming, RemovingADatabaseForgetsOnlyItsSegments) {
    streaming.setMaxCacheSize(1 << 20);
    open("first.bdae", SegmentedFile(4));
    CColladaDatabase second(write("second.bdae", SegmentedFile(3)).c_str(), nullptr);
    CAnimationBlock*& a = user();
    CAnimationBlock*& b = user();
    at(a, clip("all"), 500);
    at(b, second.getAnimationClipByName("all"), 500, &second);
    release(a);
    release(b);
    const std::uint32_t segmentSize = static_cast<std::uint32_t>(SegmentKeys(0, 0).size());
    EXPECT_EQ(streaming.getCacheEntryCount(), 4u);
    streaming.removeDatabase(second);
    EXPECT_EQ(streaming.getCacheEntryCount(), 2u);
    EXPECT_EQ(streaming.getCacheSize(), 2 * segmentSize);
    // Unloading a file forgets its segments too.
    at(a, second.getAnimationClipByName("all"), 500, &second);
    release(a);
    EXPECT_EQ(streaming.getCacheEntryCount(), 4u);
    second.release();
    EXPECT_EQ(manager->getFileCount(), 1u);
    EXPECT_EQ(streaming.getCacheEntryCount(), 2u);
}

TEST_F(Streaming, UntrustedStreamedSegmentsGiveNoData) {
    struct Case {
        const char* what;
        std::uint32_t word;  // byte offset in segment 0's record; 0: none
        std::uint32_t value;
        std::uint32_t dataByte; // byte offset in segment 0's data to patch; ~0: none
        std::uint32_t dataValue;
    };
    const Case cases[] = {
        {"offset before the tail", 12, 0, ~0u, 0},
        {"size beyond the file", 16, 1000000, ~0u, 0},
        {"size below the count", 16, 2, ~0u, 0},
        {"too many entries", 0, 0, 0, 1000},
        {"entry outside the data", 0, 0, 8, 4000},
        {"too few values for the keys", 0, 0, 12, 1},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BdaeFile f = SegmentedFile(2);
        if (c.dataByte != ~0u) PatchWord((*f.segments)[0].data, c.dataByte, c.dataValue);
        BdaeWritten written = WriteBdae(f);
        if (c.word) PatchWord(written.bytes, written.at("segment:0") + c.word, c.value);
        db = CColladaDatabase(writeBytes("bad" + std::to_string(++serial) + ".bdae", written.bytes).c_str(), nullptr);
        ASSERT_TRUE(db);
        logger.entries.clear();
        CAnimationBlock*& block = user();
        at(block, clip("all"), 500);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->getKeyData(), nullptr);
        EXPECT_EQ(countLevel(3), 1u);
        EXPECT_EQ(Mark(block->getNext()), 1.f); // the sound segment still loads
    }
}

TEST_F(Streaming, AFileThatCannotBeReopenedGivesNoData) {
    open("gone.bdae", SegmentedFile(2));
    ASSERT_EQ(std::remove(dir.file("gone.bdae").c_str()), 0);
    CAnimationBlock*& block = user();
    at(block, clip("all"), 500);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->getKeyData(), nullptr);
    EXPECT_EQ(countLevel(3), 2u); // both segments
}

// A file system that counts the openings of one file.
class CountingFileSystem : public io::CFileSystem {
public:
    CountingFileSystem() : IReferenceCounted(false) {}
    io::IReadFile* createAndOpenFile(const char* name) override {
        if (name && watched == name) ++opens;
        return CFileSystem::createAndOpenFile(name);
    }
    std::string watched;
    int opens = 0;
};

// Every block opens the file that holds the streamed data, also when its
// segment is already read for another clip's block.
TEST(AnimationStreamingFiles, EveryNewBlockOpensTheStreamedFile) {
    TempDir dir;
    boost::intrusive_ptr<CountingFileSystem> files(new CountingFileSystem());
    auto* manager = new CResFileManager(files.get(), nullptr);
    {
        CAnimationStreamingManager streaming;
        const std::string name = dir.file("counted.bdae");
        ASSERT_TRUE(WriteFile(name, BdaeBytes(SegmentedFile(3))));
        CColladaDatabase db(name.c_str(), nullptr);
        ASSERT_TRUE(db);
        files->watched = db.getResFile()->getStreamFileName().c_str();
        files->opens = 0;
        CAnimationBlock* all = nullptr;
        CAnimationBlock* inner = nullptr;
        streaming.getAnimationBlock({&db, db.getAnimationClipByName("all"), 1500}, all);
        EXPECT_EQ(files->opens, 2); // segment 1 and the read-ahead of segment 2
        streaming.getAnimationBlock({&db, db.getAnimationClipByName("inner"), 1500}, inner);
        EXPECT_EQ(files->opens, 3); // segment 1 again, already read
        EXPECT_EQ(streaming.getReadCount(), 2u);
        EXPECT_EQ(Mark(inner), 1.f);
        inner->drop();
        all->drop();
    }
    manager->drop();
}

TEST(AnimationStreamingRegistration, DevicesMakeAndDestroyTheManager) {
    const SDeviceHooks saved = getDeviceHooks();
    registerResFileManager();
    ASSERT_NE(getDeviceHooks().createAnimationStreamingManager, nullptr);
    ASSERT_NE(getDeviceHooks().destroyAnimationStreamingManager, nullptr);
    EXPECT_EQ(CAnimationStreamingManager::getInstance(), nullptr);
    CAnimationStreamingManager* made = getDeviceHooks().createAnimationStreamingManager();
    EXPECT_EQ(CAnimationStreamingManager::getInstance(), made);
    getDeviceHooks().destroyAnimationStreamingManager(made);
    EXPECT_EQ(CAnimationStreamingManager::getInstance(), nullptr);
    getDeviceHooks() = saved;
}

} // namespace
