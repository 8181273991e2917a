#include "zorvex/io/ResourceImage.h"

#include <cstring>
#include <mutex>

#include "IoInternal.h"
#include "zorvex/core/memory.h"

namespace zorvex::res {

namespace {

constexpr std::uint32_t kHeaderSize = 60;
constexpr std::uint32_t kSlotSize = 4;
constexpr std::uint32_t kMaxDependencyName = 256;
constexpr std::uint32_t kRelocatedBit = 0x8000;
constexpr std::uint32_t kForeignSlot = 0xFFFFFFFFu;

struct SBaseSlot {
    const SResourceImage* image = nullptr;
    std::uint32_t tableEnd = 0;
    std::uint32_t stringEnd = 0;
};

SBaseSlot g_baseSlots[2];
// Which image refers into which (referred to, referring), so that the
// references of an image that goes are cleared rather than left dangling.
std::mutex g_referenceLock;
std::vector<std::pair<const SResourceImage*, SResourceImage*>> g_references;

void noteReference(const SResourceImage* target, SResourceImage* referrer) {
    std::lock_guard<std::mutex> lock(g_referenceLock);
    for (const auto& pair : g_references)
        if (pair.first == target && pair.second == referrer) return;
    g_references.emplace_back(target, referrer);
}

// Forgets the references `image` holds and clears those into it.
void forgetReferences(SResourceImage* image) {
    std::lock_guard<std::mutex> lock(g_referenceLock);
    for (std::size_t i = 0; i < g_references.size();) {
        auto [target, referrer] = g_references[i];
        if (target == image)
            for (auto& entry : referrer->foreignReferences)
                if (entry.second.image == image) entry.second.image = nullptr;
        if (target == image || referrer == image) {
            g_references[i] = g_references.back();
            g_references.pop_back();
        } else {
            ++i;
        }
    }
}
std::uint32_t g_lastTableOffset = 0; // H2 of the last image relocated
DependencyLoader g_dependencyLoader = nullptr;

std::uint32_t word(const std::uint8_t* header, int index) { return io::detail::le32(header + 4 * index); }

void putWord(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

bool hasMagic(const std::uint8_t* header) { return std::memcmp(header, "BRES", 4) == 0; }

std::uint16_t relocationField(const std::uint8_t* header) { return io::detail::le16(header + 6); }

void setRelocated(std::uint8_t* header) {
    const std::uint16_t field = static_cast<std::uint16_t>(relocationField(header) | kRelocatedBit);
    header[6] = static_cast<std::uint8_t>(field);
    header[7] = static_cast<std::uint8_t>(field >> 8);
}

void registerBase(const SResourceImage& record, std::uint32_t virtualBase, std::uint32_t tableOffset) {
    SBaseSlot& slot = g_baseSlots[virtualBase >> 31];
    slot.image = &record;
    slot.tableEnd = record.tableEnd;
    slot.stringEnd = record.tableEnd; // the string section is inactive
    g_lastTableOffset = tableOffset;
}

// Loaded offset of file offset x of an image, or false when x names nothing
// of it that is in memory.
bool mapInto(const SResourceImage& image, std::uint64_t x, std::uint32_t& loaded) {
    std::uint64_t offset;
    if (x < kHeaderSize || image.tableSize == 0) {
        offset = x;
    } else if (x < image.tableEnd) {
        return false; // inside the relocation table, which is not in memory
    } else {
        offset = x - image.tableSize;
    }
    if (offset >= image.mainSize) return false;
    loaded = static_cast<std::uint32_t>(offset);
    return true;
}

// The chunk of a streamed image that holds file offsets [x, x + bytes).
const SResourceChunk* chunkHolding(const SResourceImage& record, std::uint64_t x, std::uint64_t bytes) {
    for (const SResourceChunk& chunk : record.chunks)
        if (x >= chunk.fileOffset && x + bytes <= static_cast<std::uint64_t>(chunk.fileOffset) + chunk.size)
            return &chunk;
    return nullptr;
}

void fail(SResourceImage& record) {
    record.reset();
    record.failed = true;
}

// Relocates a streamed image: the table was loaded separately.
int relocateStreamed(SResourceImage& record, const std::vector<std::uint32_t>& table) {
    std::uint8_t* header = record.image;
    const std::uint32_t virtualBase = word(header, 5);
    const std::uint32_t tableOffset = word(header, 2);
    const std::uint64_t mainEnd = static_cast<std::uint64_t>(record.fileSize) - record.chunkAreaSize - record.trailingSize;
    const std::uint64_t chunkTableEnd = mainEnd + 8ull * record.chunkCount + 12;

    record.slots.assign(table.size(), 0);
    struct Pending {
        std::uint32_t slot;
        std::uint32_t value;
        bool foreign;
        SForeignReference reference;
    };
    std::vector<Pending> pending;
    pending.reserve(table.size());

    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i == 0) continue; // the slot of H6: the table itself, kept by the record
        const std::uint64_t x = static_cast<std::uint32_t>(table[i] - virtualBase);
        // Where the slot is in the loaded space.
        std::uint32_t slot = 0;
        bool slotInChunk = false;
        if (x >= record.fileSize) continue; // outside the image: not followed
        if (x < mainEnd) {
            // A slot may be any word of the header: the layout the loader
            // needs was taken from it before.
            if (x + kSlotSize > mainEnd || !mapInto(record, x, slot) ||
                slot + static_cast<std::uint64_t>(kSlotSize) > record.mainSize)
                return -1;
            if (x == 24) continue; // H6 again
        } else {
            if (x < chunkTableEnd) continue; // the chunk table
            const SResourceChunk* chunk = chunkHolding(record, x, kSlotSize);
            if (!chunk) return -1;
            slot = chunk->loadedOffset + static_cast<std::uint32_t>(x - chunk->fileOffset);
            slotInChunk = true;
        }
        record.slots[i] = slot;

        std::uint32_t value = 0;
        if (!record.readSlot(slot, value)) return -1;
        const std::uint64_t target = static_cast<std::uint32_t>(value - virtualBase);
        Pending p{slot, 0, false, {}};
        if (target < mainEnd) {
            if (!mapInto(record, target, p.value)) return -1;
        } else if (target == mainEnd) {
            // Just past the main data, as the pointer of an empty array there.
            p.value = record.mainSize;
        } else if (slotInChunk && target < record.fileSize) {
            // A chunk's pointers into the chunk area may name any place of a
            // chunk, which is where the chunk lives in memory.
            const SResourceChunk* holder = chunkHolding(record, target, 1);
            if (!holder) return -1;
            p.value = holder->loadedOffset + static_cast<std::uint32_t>(target - holder->fileOffset);
        } else if (target < record.fileSize) {
            // A pointer into the chunk area names a chunk's start; it points
            // past the chunk's 4-byte size word.
            const SResourceChunk* named = nullptr;
            for (const SResourceChunk& chunk : record.chunks)
                if (chunk.fileOffset == target) named = &chunk;
            if (!named || named->size < 4) return -1;
            p.value = named->loadedOffset + 4;
        } else {
            // Another image, through the base slot that the value's top bit selects.
            const SBaseSlot& base = g_baseSlots[value >> 31];
            if (!base.image || base.image == &record) return -1;
            // Resolved against the other image's own address space.
            std::uint32_t other = 0;
            if (!base.image->image || !mapInto(*base.image, value - word(base.image->image, 5), other)) return -1;
            p.foreign = true;
            p.value = kForeignSlot;
            p.reference = SForeignReference{base.image, other};
        }
        pending.push_back(p);
    }
    // Everything checked: write the loaded offsets.
    for (const Pending& p : pending) {
        putWord(record.resolve(p.slot, kSlotSize), p.value);
        if (p.foreign) {
            record.foreignReferences[p.slot] = p.reference;
            noteReference(p.reference.image, &record);
        }
    }
    registerBase(record, virtualBase, tableOffset);
    return 0;
}

// Reads n bytes, false when fewer arrive.
bool readExactly(FileReader& stream, void* buffer, std::uint32_t count) {
    return count == 0 || stream.read(buffer, count) == static_cast<std::int32_t>(count);
}

} // namespace

SResourceImage::~SResourceImage() { reset(); }

void SResourceImage::reset() {
    forgetReferences(this);
    for (SBaseSlot& slot : g_baseSlots)
        if (slot.image == this) slot = SBaseSlot{};
    if (ownsImage) memory::release(image);
    for (std::uint8_t* buffer : chunkBuffers) memory::release(buffer);
    image = nullptr;
    bufferSize = 0;
    ownsImage = false;
    failed = false;
    fileSize = chunkAreaSize = chunkCount = mainSize = trailingSize = 0;
    chunksOwnBuffers = false;
    chunks.clear();
    chunkBuffers.clear();
    sharedStrings.clear();
    slots.clear();
    tableEnd = tableSize = 0;
    foreignReferences.clear();
    runtimeObjects.clear();
}

std::uint8_t* SResourceImage::resolve(std::uint32_t loadedOffset, std::size_t bytes) const {
    if (!image) return nullptr;
    const std::uint64_t end = static_cast<std::uint64_t>(loadedOffset) + bytes;
    if (end <= mainSize) return image + loadedOffset;
    for (const SResourceChunk& chunk : chunks) {
        if (loadedOffset >= chunk.loadedOffset && end <= static_cast<std::uint64_t>(chunk.loadedOffset) + chunk.size)
            return chunk.buffer + (loadedOffset - chunk.loadedOffset);
    }
    return nullptr;
}

bool SResourceImage::readSlot(std::uint32_t loadedOffset, std::uint32_t& value) const {
    const std::uint8_t* at = resolve(loadedOffset, kSlotSize);
    if (!at) return false;
    value = io::detail::le32(at);
    return true;
}

bool SResourceImage::followPointer(std::uint32_t slotOffset, const SResourceImage*& target,
                                   std::uint32_t& targetOffset) const {
    auto foreign = foreignReferences.find(slotOffset);
    if (foreign != foreignReferences.end()) {
        target = foreign->second.image;
        targetOffset = foreign->second.offset;
        return target != nullptr;
    }
    std::uint32_t value = 0;
    if (!readSlot(slotOffset, value) || !resolve(value, 0)) return false;
    target = this;
    targetOffset = value;
    return true;
}

std::uint8_t* SResourceImage::pointerTarget(std::uint32_t slotOffset, std::size_t bytes) const {
    const SResourceImage* target = nullptr;
    std::uint32_t offset = 0;
    if (!followPointer(slotOffset, target, offset)) return nullptr;
    return target->resolve(offset, bytes);
}

void setDependencyLoader(DependencyLoader loader) { g_dependencyLoader = loader; }

const SResourceImage* getBaseSlotImage(int slot) { return (slot == 0 || slot == 1) ? g_baseSlots[slot].image : nullptr; }

void setBaseSlotImage(int slot, const SResourceImage* image) {
    if (slot != 0 && slot != 1) return;
    SBaseSlot& base = g_baseSlots[slot];
    base.image = image;
    base.tableEnd = base.stringEnd = image ? image->tableEnd : 0;
}

int relocateResourceImage(SResourceImage& record) {
    std::uint8_t* header = record.image;
    if (!header || record.bufferSize < kHeaderSize || !hasMagic(header)) return -1;
    // Memory relocated before (kept by an earlier load) is described again
    // but left as it is.
    const bool relocated = (relocationField(header) & kRelocatedBit) != 0;

    const std::uint32_t imageSize = word(header, 3);
    const std::uint32_t entryCount = word(header, 4);
    const std::uint32_t virtualBase = word(header, 5);
    const std::uint32_t tableAt = word(header, 6);
    const std::uint32_t chunkArea = word(header, 11);
    const std::uint32_t trailing = word(header, 14);
    if (imageSize < kHeaderSize || imageSize > record.bufferSize) return -1;
    if (static_cast<std::uint64_t>(chunkArea) + trailing + kHeaderSize > imageSize) return -1;
    const std::uint64_t tableBytes = static_cast<std::uint64_t>(entryCount) * 4;
    if (tableAt < kHeaderSize || tableAt + tableBytes > imageSize) return -1;

    // Every entry and every value must name four bytes of this image.
    for (std::uint32_t i = 1; i < entryCount; ++i) {
        const std::uint32_t entry = io::detail::le32(header + tableAt + 4ull * i);
        if (static_cast<std::uint64_t>(entry) + kSlotSize > imageSize) return -1;
        const std::uint32_t value = io::detail::le32(header + entry);
        if (value > imageSize) return -1;
    }
    record.fileSize = imageSize;
    record.chunkAreaSize = chunkArea;
    record.chunkCount = word(header, 12);
    record.trailingSize = trailing;
    record.chunksOwnBuffers = word(header, 13) != 0;
    record.mainSize = imageSize; // the whole file is in memory
    record.tableEnd = static_cast<std::uint32_t>(tableAt + tableBytes);
    record.tableSize = 0;
    record.slots.clear();
    for (std::uint32_t i = 0; i < entryCount; ++i) record.slots.push_back(io::detail::le32(header + tableAt + 4ull * i));
    if (!record.slots.empty()) record.slots[0] = 24;
    if (!relocated) setRelocated(header);
    registerBase(record, virtualBase, word(header, 2));
    return 0;
}

bool readResourceImage(SResourceImage& record, FileReader& stream) {
    record.reset();
    const std::int32_t streamSize = stream.size();
    std::uint8_t header[kHeaderSize] = {};
    if (streamSize < static_cast<std::int32_t>(kHeaderSize) || !stream.seek(0) ||
        !readExactly(stream, header, kHeaderSize) || !hasMagic(header)) {
        fail(record);
        return false;
    }
    const std::uint64_t fileSize = static_cast<std::uint32_t>(streamSize);
    const std::uint32_t imageSize = word(header, 3);
    const std::uint32_t entryCount = word(header, 4);
    const std::uint32_t virtualBase = word(header, 5);
    const std::uint32_t dependencyAt = word(header, 9);
    const std::uint32_t chunkArea = word(header, 11);
    const std::uint32_t chunkCount = word(header, 12);
    const std::uint32_t ownBuffers = word(header, 13);
    const std::uint32_t trailing = word(header, 14);
    const std::uint64_t tableBytes = static_cast<std::uint64_t>(entryCount) * 4;

    // The layout must add up: header, table, main data, chunk area, trailing
    // area, all inside the file. The table is read where it lies, right after
    // the header, whatever H2 says. The main data takes the rest of the file
    // before the chunk and trailing areas; H3 bounds its pointers. With a
    // chunk area, a size in H3 other than the file's own means a cut or
    // padded file, whose chunk table would be read from the wrong place.
    if ((imageSize != fileSize && chunkArea != 0) || kHeaderSize + static_cast<std::uint64_t>(trailing) > imageSize ||
        kHeaderSize + tableBytes + chunkArea + trailing > fileSize || 8ull * chunkCount > chunkArea) {
        fail(record);
        return false;
    }

    if (virtualBase == 0) {
        // The dependency record: a length, then the name padded to a multiple
        // of four; the name ends at its first zero or at its padding.
        std::uint8_t lengthBytes[4];
        if (static_cast<std::uint64_t>(dependencyAt) + 4 > fileSize || !stream.seek(static_cast<std::int32_t>(dependencyAt)) ||
            !readExactly(stream, lengthBytes, 4)) {
            fail(record);
            return false;
        }
        const std::uint32_t length = io::detail::le32(lengthBytes);
        if (length > 1) {
            const std::uint32_t padded = (length + 3u) & ~3u;
            char name[kMaxDependencyName + 1] = {};
            if (length > kMaxDependencyName || padded > kMaxDependencyName ||
                static_cast<std::uint64_t>(dependencyAt) + 4 + padded > fileSize || !readExactly(stream, name, padded)) {
                fail(record);
                return false;
            }
            if (g_dependencyLoader) g_dependencyLoader(name, 1);
        }
    }

    const std::uint64_t mainSize = fileSize - tableBytes - chunkArea - trailing;
    const std::uint64_t mainEnd = fileSize - chunkArea - trailing;
    std::vector<std::uint32_t> table(entryCount);
    std::uint8_t* image = static_cast<std::uint8_t*>(memory::allocate(mainSize, memory::EMH_RESOURCE_IMAGE));
    record.image = image;
    record.ownsImage = true;
    record.bufferSize = static_cast<std::uint32_t>(mainSize);
    record.mainSize = static_cast<std::uint32_t>(mainSize);
    record.fileSize = imageSize;
    record.chunkAreaSize = chunkArea;
    record.chunkCount = chunkCount;
    record.trailingSize = trailing;
    record.chunksOwnBuffers = ownBuffers != 0;
    record.tableEnd = static_cast<std::uint32_t>(kHeaderSize + tableBytes);
    record.tableSize = static_cast<std::uint32_t>(tableBytes);
    std::memcpy(image, header, kHeaderSize);

    bool good = stream.seek(kHeaderSize);
    std::vector<std::uint8_t> rawTable(static_cast<std::size_t>(tableBytes));
    good = good && readExactly(stream, rawTable.data(), static_cast<std::uint32_t>(tableBytes)) &&
           readExactly(stream, image + kHeaderSize, static_cast<std::uint32_t>(mainSize - kHeaderSize));
    for (std::uint32_t i = 0; good && i < entryCount; ++i) table[i] = io::detail::le32(rawTable.data() + 4ull * i);

    if (good && chunkArea > 0) {
        std::vector<std::uint8_t> chunkTable(8ull * chunkCount);
        good = readExactly(stream, chunkTable.data(), static_cast<std::uint32_t>(chunkTable.size()));
        const std::uint64_t dataStart = mainEnd + 8ull * chunkCount;
        const std::uint64_t dataEnd = mainEnd + chunkArea;
        std::uint64_t previousEnd = dataStart;
        for (std::uint32_t i = 0; good && i < chunkCount; ++i) {
            SResourceChunk chunk;
            chunk.size = io::detail::le32(chunkTable.data() + 8ull * i);
            chunk.fileOffset = io::detail::le32(chunkTable.data() + 8ull * i + 4);
            // Chunks lie in order, without overlap, inside the chunk data.
            if (chunk.fileOffset < previousEnd || static_cast<std::uint64_t>(chunk.fileOffset) + chunk.size > dataEnd ||
                mainSize + (chunk.fileOffset - dataStart) + chunk.size > 0xFFFFFFF0ull) {
                good = false;
                break;
            }
            previousEnd = static_cast<std::uint64_t>(chunk.fileOffset) + chunk.size;
            chunk.loadedOffset = static_cast<std::uint32_t>(mainSize + (chunk.fileOffset - dataStart));
            record.chunks.push_back(chunk);
        }
        if (good && ownBuffers != 0) {
            for (SResourceChunk& chunk : record.chunks) {
                // Each chunk's bytes follow the previous chunk's, straight
                // after the chunk table.
                chunk.buffer = static_cast<std::uint8_t*>(memory::allocate(chunk.size));
                record.chunkBuffers.push_back(chunk.buffer);
                good = readExactly(stream, chunk.buffer, chunk.size);
                if (!good) break;
            }
        } else if (good) {
            const std::uint64_t dataSize = chunkArea - 8ull * chunkCount;
            std::uint8_t* all = static_cast<std::uint8_t*>(memory::allocate(dataSize));
            record.chunkBuffers.push_back(all);
            good = readExactly(stream, all, static_cast<std::uint32_t>(dataSize));
            const std::uint32_t first = record.chunks.empty() ? 0 : record.chunks[0].fileOffset;
            for (SResourceChunk& chunk : record.chunks) {
                if (chunk.fileOffset - first + static_cast<std::uint64_t>(chunk.size) > dataSize) {
                    good = false;
                    break;
                }
                chunk.buffer = all + (chunk.fileOffset - first);
            }
        }
    }

    if (!good) {
        fail(record);
        return false;
    }
    if (relocationField(image) & kRelocatedBit) {
        fail(record); // a streamed image is never stored relocated
        return false;
    }
    setRelocated(image);
    if (relocateStreamed(record, table) != 0) {
        fail(record);
        return false;
    }
    return true;
}

} // namespace zorvex::res
