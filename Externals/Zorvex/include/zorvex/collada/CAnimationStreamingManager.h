#pragma once
// On-demand animation data. A .bdae file keeps its animation key data in
// segments cut by time (the root's segment table): in the loaded image, or in
// the file's streamed tail, read only while some animation needs it. Animators
// and particle systems hold the segment covering their current time through a
// CAnimationBlock of (database, clip, segment); the block of the range that
// follows is read ahead, and blocks nobody uses any more are freed with their
// data. One manager per process (the engine device makes it) keeps the blocks
// and, with a maximum size set, a cache of recently read segments.
//
// Key data of a block: a count n, then n entries {s32 count; u32 offset
// relative to that offset word}, then the keys they point into (the layout
// SAnimationAccessor reads). Streamed data is checked before anyone sees it:
// its range must lie in the streamed tail and every animation of the file
// with a track must validate against it; otherwise the block has no data.
#include <cstdint>
#include <vector>

#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/COnDemandReader.h"
#include "zorvex/collada/RecordView.h"
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::collada {

class CAnimationStreamingManager;
class CAnimationSegmentState;

// What a caller asks a block for: the database, the clip played (the file's
// default range, root word 0x18, when it has no clips; null for that range)
// and the time, already clamped into the clip's range.
struct SAnimationBlockKey {
    const CColladaDatabase* database = nullptr;
    RecordView<SAnimationClip> clip;
    s32 time = 0;
};

// A counted hold on one segment's data (loading it on the first hold).
class CAnimationSegmentRef {
public:
    CAnimationSegmentRef() = default;
    CAnimationSegmentRef(const CAnimationSegmentRef&) = delete;
    CAnimationSegmentRef& operator=(const CAnimationSegmentRef&) = delete;
    ~CAnimationSegmentRef() { release(); }

    // Holds the segment's data: an in-image segment's always; a streamed
    // one's is read through the reader on the first hold (none when there
    // is no reader or the data cannot be read or checked).
    void acquire(CAnimationSegmentState* state, res::onDemandReader* reader = nullptr);
    void release();
    CAnimationSegmentState* get() const { return m_state; }
    // The key data and its size; null when the segment has none.
    const std::uint8_t* getData() const;
    std::uint32_t getSize() const;

private:
    CAnimationSegmentState* m_state = nullptr; // one reference held
};

class CAnimationBlock {
public:
    // Releases one hold; unused blocks that are not needed as the read-ahead
    // of a block in use go, with their segment's data when nobody else uses it.
    void drop();
    s32 getReferenceCount() const { return m_refCount; }

    // The key data of the segment (null when it has none) and its size.
    const std::uint8_t* getKeyData() const { return m_segmentRef.getData(); }
    std::uint32_t getKeyDataSize() const { return m_segmentRef.getSize(); }
    const CColladaDatabase& getDatabase() const { return m_database; }
    const RecordView<SAnimationClip>& getClip() const { return m_clip; }
    const RecordView<SAnimationSegment>& getSegment() const { return m_segment; }
    // The read-ahead block (this block when the clip wraps inside its
    // segment, null before it is read ahead) and the block this one is the
    // read-ahead of.
    CAnimationBlock* getNext() const { return m_next; }
    CAnimationBlock* getPrevious() const { return m_previous; }

private:
    friend class CAnimationStreamingManager;
    CAnimationBlock(CAnimationStreamingManager* manager, const CColladaDatabase& database,
                    const RecordView<SAnimationClip>& clip, const RecordView<SAnimationSegment>& segment);
    ~CAnimationBlock() = default;
    void grab();

    s32 m_refCount = 0;
    CColladaDatabase m_database;
    RecordView<SAnimationClip> m_clip;
    RecordView<SAnimationSegment> m_segment;
    CAnimationSegmentRef m_segmentRef;
    CAnimationBlock* m_next = nullptr;
    CAnimationBlock* m_previous = nullptr;
    CAnimationStreamingManager* m_manager;
};

class CAnimationStreamingManager {
public:
    // Empty, no cache; becomes the process-wide instance.
    CAnimationStreamingManager();
    // Releases the cache; blocks still held elsewhere live on unlisted.
    ~CAnimationStreamingManager();
    CAnimationStreamingManager(const CAnimationStreamingManager&) = delete;
    CAnimationStreamingManager& operator=(const CAnimationStreamingManager&) = delete;

    // The instance of the process (the last constructed, not yet destroyed).
    static CAnimationStreamingManager* getInstance();

    // Makes `block` hold the block covering key.time (taking a hold on it and
    // releasing the one it held). A file without animations gives none and
    // leaves `block` as it was.
    void getAnimationBlock(const SAnimationBlockKey& key, CAnimationBlock*& block);

    // Forgets the cached segments of a file.
    void removeDatabase(const CColladaDatabase& database);
    void removeDatabase(const CResFile* file);
    // Evicts cache entries nobody else uses while over the maximum.
    void trimCache();

    // The cache maximum in bytes (0 or less: no caching, the default).
    void setMaxCacheSize(s32 bytes) { m_maxCacheSize = bytes; }
    s32 getMaxCacheSize() const { return m_maxCacheSize; }
    std::int64_t getCacheSize() const { return m_cacheSize; }
    std::size_t getCacheEntryCount() const { return m_cache.size(); }
    std::size_t getBlockCount() const { return m_blocks.size(); }
    // Streamed segments read so far (successful or not).
    std::uint32_t getReadCount() const { return m_readCount; }

private:
    friend class CAnimationBlock;
    friend class CAnimationSegmentRef;
    friend class CAnimationSegmentState;

    struct SegmentCacheEntry {
        std::uint32_t size = 0;
        CAnimationSegmentRef* segment = nullptr; // owned
        const CResFile* owner = nullptr;
    };

    CAnimationBlock* findInChain(CAnimationBlock* block, s32 time) const;
    CAnimationBlock* findOrCreateBlock(const CColladaDatabase& database, const RecordView<SAnimationClip>& clip,
                                       s32 time);
    void insertBlock(CAnimationBlock* block);
    void removeBlock(CAnimationBlock* block);
    void prefetchNext(CAnimationBlock* block);
    void destroy(CAnimationBlock* block);
    void addToCache(CAnimationBlock* block);
    void evict();
    void loadSegment(CAnimationSegmentState& state);

    std::vector<CAnimationBlock*> m_blocks;
    std::vector<SegmentCacheEntry> m_cache;
    s32 m_maxCacheSize = 0;
    std::int64_t m_cacheSize = 0;
    std::uint32_t m_readCount = 0;
};

// Makes every new device create the process-wide streaming manager (part of
// the .bdae registration, registerResFileManager).
void registerAnimationStreamingManager();

} // namespace zorvex::collada
