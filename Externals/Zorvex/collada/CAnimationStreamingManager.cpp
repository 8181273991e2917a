/*
 * Streams animation key data in segments and hands out blocks that keep the segment for a given
 * time loaded. A request first follows the links from the caller's current block, then searches
 * the sorted block list, and at last creates a block, which reads and checks its segment. The list
 * holds one count on each block, so a count of 1 means unused and the first user raises it to 2,
 * which also fetches the block that follows. Blocks and cache entries hold a segment through use
 * counts, and its data is freed with the last hold. The cache keeps segments loaded after their
 * blocks have gone, until its size limit pushes them out.
 */
#include "zorvex/collada/CAnimationStreamingManager.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/SDeviceHooks.h"
#include "zorvex/collada/COnDemandReader.h"
#include "zorvex/collada/SAnimationAccessor.h"
#include "zorvex/core/log.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"

namespace zorvex::collada {

// The run-time state of one segment record of a loaded file, kept beside the
// record (attached to the file by the record's use-count word): how many
// holds it has and, while it has any, its key data.
class CAnimationSegmentState : public IReferenceCounted {
public:
    CAnimationSegmentState(CResFile* file, const RecordView<SAnimationSegment>& segment)
        : IReferenceCounted(false), m_file(file), m_segment(segment) {
        const SKeyDataSpan resident = inImageKeyData(segment);
        if (resident.data) {
            // In the image: held for good, checked when the file was loaded.
            m_resident = true;
            // This extra hold is never given back, so the count cannot fall to 0 and the data is
            // neither loaded nor freed. It also keeps the segment out of the cache, since
            // insertBlock adds only segments whose count is exactly 1.
            m_useCount = 1;
            m_data = resident.data;
            m_size = resident.size;
        }
    }

    const CResFile* getFile() const { return m_file; }

private:
    friend class CAnimationSegmentRef;
    friend class CAnimationStreamingManager;

    void load(res::onDemandReader* reader);
    bool read(res::onDemandReader* reader, std::unique_ptr<std::uint8_t[]>& buffer, std::uint32_t& size,
              std::string& why) const;

    CResFile* m_file; // alive whenever a block holds this segment
    RecordView<SAnimationSegment> m_segment;
    bool m_resident = false;
    // Counts the holds on the key data, apart from the reference count that keeps this object
    // alive: the state can outlive its data and load it again later.
    s32 m_useCount = 0;
    // Points into the file image for resident data and into m_buffer otherwise. It stays null
    // after a failed load, even while the use count is above 0.
    const std::uint8_t* m_data = nullptr;
    std::uint32_t m_size = 0;
    std::unique_ptr<std::uint8_t[]> m_buffer;
};

namespace {

CAnimationStreamingManager* g_instance = nullptr;

// The segment states of one loaded file, by segment record. Kept with the
// file under loaded offset 0 of its image, the header, where no record (and
// so no word another run-time object is kept for) can be.
class CAnimationSegmentStates : public IReferenceCounted {
public:
    CAnimationSegmentStates() : IReferenceCounted(false) {}
    // The table's own pointers keep each state alive between uses, so releasing the last segment
    // hold frees the key data but not the state.
    std::map<SRecordAddress, boost::intrusive_ptr<CAnimationSegmentState>> states;
};

// The state of a segment record of a database's file, made on first use.
CAnimationSegmentState* segmentState(const CColladaDatabase& database, const RecordView<SAnimationSegment>& segment) {
    CResFile* file = database.getResFile();
    if (!file || !segment) return nullptr;
    const SRecordAddress key{&file->getImage(), 0};
    IReferenceCounted* held = file->getAttachedObject(key);
    auto* table = dynamic_cast<CAnimationSegmentStates*>(held);
    if (!table) {
        // Another kind of object already sits under this key; it is left in place and the segment
        // gets no state.
        if (held) return nullptr;
        table = new CAnimationSegmentStates();
        file->attachObject(key, table);
    }
    // The map makes an empty entry for an unknown address, which the next line fills. Two blocks
    // on the same segment record therefore share one state and one copy of the data.
    boost::intrusive_ptr<CAnimationSegmentState>& state = table->states[segment.address()];
    if (!state) state = new CAnimationSegmentState(file, segment);
    return state.get();
}

// The file's default range (root word 0x18).
RecordView<SAnimationClip> defaultRange(const CColladaDatabase& database) {
    const RecordView<SCollada> root = database.getRoot();
    return root ? RecordView<SAnimationClip>(root.field(&SCollada::defaultClip)) : RecordView<SAnimationClip>();
}

bool hasDatabase(const CAnimationBlock* block) { return static_cast<bool>(block->getDatabase()); }

// The order of the block list: blocks without a database first, then by
// clip, then by segment start.
bool listedBefore(const CAnimationBlock* a, const CAnimationBlock* b) {
    // False sorts before true, which puts the blocks without a database at the front. The binary
    // search in findOrCreateBlock relies on this order, so both must change together.
    if (hasDatabase(a) != hasDatabase(b)) return hasDatabase(a) < hasDatabase(b);
    // Clips are told apart by record address and not by content, so two clips with equal ranges
    // still form separate groups.
    if (!(a->getClip().address() == b->getClip().address())) return a->getClip().address() < b->getClip().address();
    const std::int32_t aStart = a->getSegment() ? a->getSegment()->start : 0;
    const std::int32_t bStart = b->getSegment() ? b->getSegment()->start : 0;
    return aStart < bStart;
}

// Both ends belong to the segment: 0 to 99 covers time 99, and time 100 needs the next one.
bool covers(const RecordView<SAnimationSegment>& segment, s32 time) {
    return segment && segment->start <= time && time <= segment->end;
}

} // namespace

// ---- reading ----------------------------------------------------------------------

std::int32_t COnDemandReader::read(std::uint32_t size, std::uint32_t fileOffset, void* destination) {
    // The seek takes a signed 32-bit position, so larger offsets are refused before the cast could
    // make them negative.
    if (!m_file || fileOffset > 0x7fffffffu || !m_file->seek(static_cast<std::int32_t>(fileOffset), false)) return -1;
    // The count can be lower than asked for, so callers must compare it with size.
    return m_file->read(destination, size);
}

std::int32_t COnDemandReader::readAt(std::uint32_t size, std::uint32_t fileOffset, void* destination) {
    return read(size, fileOffset, destination);
}

// ---- segment data ----------------------------------------------------------------

bool CAnimationSegmentState::read(res::onDemandReader* reader, std::unique_ptr<std::uint8_t[]>& buffer,
                                  std::uint32_t& size, std::string& why) const {
    const res::SResourceImage& image = m_file->getImage();
    const std::uint32_t offset = m_segment->fileOffset;
    // With a file of 1000 bytes and a tail of 200, offsets start at 800: 200 bytes at 800 fit, but
    // 200 bytes at 900 would end at 1100 and are refused. The tail size is compared with the file
    // size first, since the unsigned subtraction would wrap otherwise, and the end is added up in
    // 64 bits for the same reason.
    size = m_segment->size;
    // The range must lie in the streamed tail: the last trailingSize bytes.
    if (image.trailingSize > image.fileSize || size < 4 || offset < image.fileSize - image.trailingSize ||
        static_cast<std::uint64_t>(offset) + size > image.fileSize) {
        why = "outside the streamed data";
        return false;
    }
    if (!reader) {
        why = "the file cannot be opened";
        return false;
    }
    // The buffer is rounded up to a multiple of 4 and zero-filled, so a size of 10 takes 12 bytes
    // with the last two zero.
    buffer.reset(new std::uint8_t[(static_cast<std::size_t>(size) + 3) & ~std::size_t{3}]());
    const std::int32_t got = reader->read(size, offset, buffer.get());
    if (got < 0 || static_cast<std::uint32_t>(got) != size) {
        why = "the file cannot be read";
        return false;
    }
    // A count n, then n entries whose elements lie in the segment.
    std::uint32_t n;
    std::memcpy(&n, buffer.get(), 4);
    // Computed in 64 bits so that a huge count cannot wrap around and pass. Two entries need 4 +
    // 16 = 20 bytes.
    if (4 + 8 * static_cast<std::uint64_t>(n) > size) {
        why = "bad key data";
        return false;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        // The second word of entry i, at 8, 16, 24 and so on. It holds an offset counted from its
        // own position: in a segment of 100 bytes, the first entry may hold at most 92. The count
        // check above keeps this word itself inside the buffer.
        const std::uint32_t word = 8 + 8 * i;
        std::uint32_t relative;
        std::memcpy(&relative, buffer.get() + word, 4);
        if (static_cast<std::uint64_t>(word) + relative > size) {
            why = "bad key data";
            return false;
        }
    }
    // Every animation the file can play must find its keys in it.
    for (RecordView<SAnimation> record : m_file->getRoot().list(&SCollada::animations)) {
        const SResolvedAnimation* animation = getResolvedAnimation(*m_file, record);
        // The accessor is put directly on the new buffer, before the state takes it over, so one
        // failing animation rejects the whole segment. Animations without a track are skipped.
        if (animation && animation->track && !SAnimationAccessor{animation, buffer.get(), nullptr}.validate(size)) {
            why = "key data an animation cannot read";
            return false;
        }
    }
    return true;
}

// Fills the data for the first hold. The members are set only after every check has passed, so a
// failure leaves the data null and the size 0. The use count stays raised all the same, so the
// next attempt comes only after all holds are gone and a new one is taken.
void CAnimationSegmentState::load(res::onDemandReader* reader) {
    // Counts attempts, including the failed ones.
    if (g_instance) ++g_instance->m_readCount;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::uint32_t size = 0;
    std::string why;
    if (!read(reader, buffer, size, why)) {
        const std::string message = "AnimationStreamingManager : cannot load an animation segment of " +
                                    std::string(m_file->getName().c_str()) + " (" + why + ")";
        core::logText(message.c_str(), ELL_ERROR);
        return;
    }
    m_buffer = std::move(buffer);
    m_data = m_buffer.get();
    m_size = size;
}

void CAnimationSegmentRef::acquire(CAnimationSegmentState* state, res::onDemandReader* reader) {
    // The old hold goes first. If it was the only one on this same state, the data is freed and
    // then read again.
    release();
    if (!state) return;
    state->grab();
    m_state = state;
    // Only the step from 0 to 1 loads. Later holds share the data, so their reader is not used and
    // may be null.
    if (state->m_useCount++ == 0 && !state->m_resident) state->load(reader);
}

void CAnimationSegmentRef::release() {
    if (!m_state) return;
    CAnimationSegmentState& state = *m_state;
    // The last hold frees the buffer, and pointers obtained from getData must not be used after
    // that.
    if (--state.m_useCount == 0 && !state.m_resident) {
        state.m_buffer.reset();
        state.m_data = nullptr;
        state.m_size = 0;
    }
    // Cleared before the drop, which may delete the state.
    m_state = nullptr;
    state.drop();
}

// Null both without a state and after a failed load, so callers have to check it.
const std::uint8_t* CAnimationSegmentRef::getData() const { return m_state ? m_state->m_data : nullptr; }
std::uint32_t CAnimationSegmentRef::getSize() const { return m_state ? m_state->m_size : 0; }

// ---- blocks -------------------------------------------------------------------

CAnimationBlock::CAnimationBlock(CAnimationStreamingManager* manager, const CColladaDatabase& database,
                                 const RecordView<SAnimationClip>& clip, const RecordView<SAnimationSegment>& segment)
    : m_database(database), m_clip(clip), m_segment(segment), m_manager(manager) {
    // The file that holds the streamed data is opened by its name for every
    // block, and closed again once the block holds its segment.
    CResFile* resFile = database.getResFile();
    const core::stringc name = resFile ? resFile->getStreamFileName() : core::stringc();
    CResFileManager* files = CResFileManager::getInstance();
    io::IFileSystem* fileSystem = files ? files->getFileSystem() : nullptr;
    io::IReadFile* file = !name.empty() && fileSystem ? fileSystem->createAndOpenFile(name.c_str()) : nullptr;
    COnDemandReader reader(file);
    // A file that cannot be opened gives a null reader. That does no harm when the segment is
    // already loaded; otherwise the load fails and logs the reason.
    m_segmentRef.acquire(segmentState(database, segment), file ? &reader : nullptr);
    if (file) file->drop();
}

void CAnimationBlock::grab() {
    // The list holds the first count, so 2 marks the first user. The block fetched ahead is held
    // by the list alone and stays at 1, so fetching does not run on down the whole clip.
    if (++m_refCount == 2 && !m_next && m_manager) m_manager->prefetchNext(this);
}

void CAnimationBlock::drop() {
    if (!m_manager) { // left over when the manager went: only its users hold it
        if (--m_refCount <= 0) delete this;
        return;
    }
    // Any count but 1 means that users remain. Take playback moving from A to B: B is grabbed and
    // fetches C, then A falls to 1. A has no block in use before it and is destroyed, while B
    // stays with C as its read-ahead.
    if (--m_refCount != 1) return;
    // Only the list holds it now: it stays while it is the read-ahead of a
    // block in use.
    if (!m_previous || m_previous->m_refCount == 1) {
        // This deletes the block itself, so nothing may touch its members afterwards.
        m_manager->destroy(this);
    } else if (m_next && m_next != this && m_next->m_refCount == 1) {
        // The block stays as the read-ahead of the one before it, but its own follower is now one
        // step too far ahead and goes.
        m_manager->destroy(m_next);
    }
}

// ---- manager --------------------------------------------------------------------

CAnimationStreamingManager::CAnimationStreamingManager() { g_instance = this; }

CAnimationStreamingManager::~CAnimationStreamingManager() {
    for (SegmentCacheEntry& entry : m_cache) delete entry.segment;
    m_cache.clear();
    m_cacheSize = 0;
    // Blocks still held elsewhere live on without the list.
    std::vector<CAnimationBlock*> blocks;
    blocks.swap(m_blocks);
    // The links and the manager are cleared on all blocks before one is deleted, so no remaining
    // block points at freed memory and a later drop takes the path without a manager.
    for (CAnimationBlock* block : blocks) {
        block->m_next = nullptr;
        block->m_previous = nullptr;
        block->m_manager = nullptr;
    }
    for (CAnimationBlock* block : blocks)
        if (--block->m_refCount <= 0) delete block;
    // A manager created later may have taken this place already, and then it stays.
    if (g_instance == this) g_instance = nullptr;
}

CAnimationStreamingManager* CAnimationStreamingManager::getInstance() { return g_instance; }

// Swaps the caller's block for the one that covers key.time. The block argument is both input and
// output: it may start as null, and on failure it keeps its old value and its hold. A key without
// a clip uses the file's default range.
void CAnimationStreamingManager::getAnimationBlock(const SAnimationBlockKey& key, CAnimationBlock*& block) {
    const bool withDatabase = key.database && *key.database;
    RecordView<SAnimationClip> clip = key.clip;
    if (!clip && withDatabase) clip = defaultRange(*key.database);
    CAnimationBlock* found = nullptr;
    if (block && hasDatabase(block) == withDatabase && block->m_clip.address() == clip.address())
        found = findInChain(block, key.time);
    if (!found) {
        if (!withDatabase) return;
        found = findOrCreateBlock(*key.database, clip, key.time);
        if (!found) return;
    }
    // The new block is grabbed before the old one is dropped. When both are the same, the count
    // goes from 2 to 3 and back; the other order would reach 1 and could destroy the block in
    // between.
    found->grab();
    CAnimationBlock* previous = block;
    block = found;
    if (previous) previous->drop();
}

CAnimationBlock* CAnimationStreamingManager::findInChain(CAnimationBlock* block, s32 time) const {
    // A chain holds each listed block at most once: the walk is bounded by
    // the list, so a chain that loops elsewhere than back to the start ends.
    CAnimationBlock* b = block;
    for (std::size_t steps = 0; b && steps <= m_blocks.size(); ++steps) {
        if (!b->m_segment) return nullptr;
        // Earlier times follow the links back and later ones follow them forward. With linked
        // segments 0 to 99 and 100 to 199, time 150 is one step from the first.
        if (time < b->m_segment->start) b = b->m_previous;
        else if (time <= b->m_segment->end) return b;
        else b = b->m_next;
        if (b == block) return nullptr;
    }
    return nullptr;
}

CAnimationBlock* CAnimationStreamingManager::findOrCreateBlock(const CColladaDatabase& database,
                                                               const RecordView<SAnimationClip>& clip, s32 time) {
    if (!database || database.getRoot().list(&SCollada::animations).empty()) return nullptr;
    const SRecordAddress clipAddress = clip.address();
    // The first listed block not before the key (a binary search).
    auto before = [&](const CAnimationBlock* b) {
        // True for blocks that sort before the wanted clip and time. For one clip with segments
        // ending at 99 and 199, time 150 passes the first and stops at the second.
        if (!hasDatabase(b)) return true;
        if (!(b->m_clip.address() == clipAddress)) return b->m_clip.address() < clipAddress;
        return b->m_segment && b->m_segment->end < time;
    };
    std::size_t lo = 0, hi = m_blocks.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (before(m_blocks[mid])) lo = mid + 1;
        else hi = mid;
    }
    if (lo < m_blocks.size()) {
        CAnimationBlock* b = m_blocks[lo];
        // A time outside the clip accepts the block found for that clip, although its segment may
        // not cover the time.
        const bool outsideClip = clip && (time < clip->start || time > clip->end);
        if (hasDatabase(b) && b->m_clip.address() == clipAddress && (covers(b->m_segment, time) || outsideClip))
            return b;
    }
    const RecordView<SAnimationSegment> segment = database.getAnimationSegment(time);
    if (!segment) return nullptr;
    // The block is listed even when its key data could not be read, so a returned block may have
    // null data.
    auto* block = new CAnimationBlock(this, database, clip, segment);
    insertBlock(block);
    return block;
}

void CAnimationStreamingManager::insertBlock(CAnimationBlock* block) {
    m_blocks.insert(std::lower_bound(m_blocks.begin(), m_blocks.end(), block, listedBefore), block);
    // This is the list's own hold, which removeBlock gives back.
    block->grab();
    const CAnimationSegmentState* state = block->m_segmentRef.get();
    // A count of 1 means that this block alone holds the segment. If the cache or another block
    // has it already, the count is higher and no second entry is made.
    if (state && state->m_useCount == 1) addToCache(block);
}

void CAnimationStreamingManager::removeBlock(CAnimationBlock* block) {
    auto range = std::equal_range(m_blocks.begin(), m_blocks.end(), block, listedBefore);
    auto at = std::find(range.first, range.second, block);
    // Falls back to a plain search by pointer when the sorted lookup does not find the block.
    if (at == range.second) at = std::find(m_blocks.begin(), m_blocks.end(), block);
    if (at == m_blocks.end()) return;
    m_blocks.erase(at);
    // Lowered directly, because drop would start another round of destroying.
    --block->m_refCount;
}

// Links the block to the one that playback needs next, wrapping from the clip's end to its start.
// Take a clip from 50 to 250 over segments of 100: segment 0 to 99 is followed by time 100, while
// segment 200 to 299 wraps to time 50 and so to the first segment.
void CAnimationStreamingManager::prefetchNext(CAnimationBlock* block) {
    const RecordView<SAnimationSegment>& segment = block->m_segment;
    const RecordView<SAnimationClip>& clip = block->m_clip;
    if (!segment || !clip) return;
    s32 next;
    if (segment->end < clip->end) {
        next = segment->end + 1;
    } else {
        next = clip->start;
        if (clip->start >= segment->start) { // the clip wraps inside this segment
            // The link to itself marks the read-ahead as settled, so grab does not ask again.
            block->m_next = block;
            return;
        }
    }
    // A block can be in use for a time outside its clip, and then the computed time may lie before
    // the clip's start.
    next = std::min(std::max(next, clip->start), clip->end);
    CAnimationBlock* ahead = findOrCreateBlock(block->m_database, clip, next);
    block->m_next = ahead;
    if (ahead) ahead->m_previous = block;
}

void CAnimationStreamingManager::destroy(CAnimationBlock* block) {
    // The block goes with the unused read-ahead blocks that follow it.
    std::vector<CAnimationBlock*> doomed{block};
    // Walked by index because the vector grows inside the loop, which would invalidate iterators.
    for (std::size_t i = 0; i < doomed.size(); ++i) {
        CAnimationBlock* d = doomed[i];
        removeBlock(d);
        CAnimationBlock* next = d->m_next;
        if (next && next != d && next->m_refCount == 1 &&
            std::find(doomed.begin(), doomed.end(), next) == doomed.end() &&
            std::find(m_blocks.begin(), m_blocks.end(), next) != m_blocks.end())
            doomed.push_back(next);
    }
    // Nothing that stays keeps a link to them.
    for (CAnimationBlock* b : m_blocks) {
        if (std::find(doomed.begin(), doomed.end(), b->m_next) != doomed.end()) b->m_next = nullptr;
        if (std::find(doomed.begin(), doomed.end(), b->m_previous) != doomed.end()) b->m_previous = nullptr;
    }
    // Deleted last, once the list and the links of the remaining blocks no longer refer to them.
    for (CAnimationBlock* d : doomed) delete d;
}

void CAnimationStreamingManager::evict() {
    std::size_t i = 0;
    while (m_maxCacheSize < m_cacheSize) {
        if (i == m_cache.size()) {
            core::logText("AnimationStreamingManager : Memory usage exceed maximum cache size", ELL_WARNING);
            return;
        }
        SegmentCacheEntry& entry = m_cache[i];
        // A count of 1 is the cache's own hold. Removing an entry still used by a block would free
        // no memory, so it is passed over. Entries are tried from the oldest on; with a limit of
        // 100 and unused sizes 60 and 50, dropping the first brings the total to 50.
        if (entry.segment->get() && entry.segment->get()->m_useCount == 1) {
            m_cacheSize -= entry.size;
            delete entry.segment;
            m_cache.erase(m_cache.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void CAnimationStreamingManager::trimCache() { evict(); }

void CAnimationStreamingManager::addToCache(CAnimationBlock* block) {
    if (m_maxCacheSize <= 0) return;
    evict();
    const std::uint32_t size = block->m_segmentRef.getSize();
    // The new size is counted before the entry is in the list, so eviction makes room for it
    // without being able to pick it. If the other segments are all in use, the entry is still
    // added and the total stays above the limit.
    m_cacheSize += size;
    evict();
    SegmentCacheEntry entry;
    entry.size = size;
    entry.segment = new CAnimationSegmentRef();
    // The block has already taken its hold, so this only raises the count and needs no reader.
    entry.segment->acquire(block->m_segmentRef.get());
    entry.owner = block->m_database.getResFile();
    m_cache.push_back(entry);
}

void CAnimationStreamingManager::removeDatabase(const CColladaDatabase& database) {
    removeDatabase(database.getResFile());
}

// Gives up only the cache's holds on the file's segments. Blocks of the file stay listed and keep
// their data loaded through their own holds.
void CAnimationStreamingManager::removeDatabase(const CResFile* file) {
    for (std::size_t i = 0; i < m_cache.size();) {
        if (m_cache[i].owner == file) {
            m_cacheSize -= m_cache[i].size;
            delete m_cache[i].segment;
            m_cache.erase(m_cache.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// The device creates and destroys the manager through these two hooks, which keeps new and delete
// together here.
void registerAnimationStreamingManager() {
    SDeviceHooks& hooks = getDeviceHooks();
    hooks.createAnimationStreamingManager = []() { return new CAnimationStreamingManager(); };
    hooks.destroyAnimationStreamingManager = [](CAnimationStreamingManager* manager) { delete manager; };
}

} // namespace zorvex::collada
