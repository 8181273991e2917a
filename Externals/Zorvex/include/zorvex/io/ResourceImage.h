#pragma once
// Resource images (".bdae" files beginning with "BRES"): a memory image of
// records whose pointers are stored as offsets, with a table listing where
// those pointer slots are.
//
// The image keeps its 32-bit layout on every platform. After loading, each
// pointer slot holds a validated 32-bit *loaded offset*: a position in the
// image's loaded space, which is the main block [0, mainSize) followed by the
// chunk area (chunk k at mainSize + its offset within the chunk data). The
// checked accessors turn loaded offsets into native pointers; a slot that
// refers into another image is kept in a side table instead. Nothing a file
// holds is trusted: every header field, relocation entry and pointer value is
// checked before use, and a bad image fails its load.
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "zorvex/core/SSharedString.h"

namespace zorvex::res {

// The stream a resource image is read from.
class FileReader {
public:
    virtual ~FileReader() = default;
    // Bytes read.
    virtual std::int32_t read(void* buffer, std::uint32_t count) = 0;
    // Absolute position; false when it cannot be reached.
    virtual bool seek(std::int32_t offset) = 0;
    virtual std::int32_t size() = 0;
};

struct SResourceImage;

// A pointer slot that refers into another image. When that image is reset
// or destroyed first, `image` becomes null and the slot resolves to nothing.
struct SForeignReference {
    const SResourceImage* image = nullptr;
    std::uint32_t offset = 0; // loaded offset in that image
};

struct SResourceChunk {
    std::uint32_t size = 0;
    std::uint32_t fileOffset = 0;
    std::uint8_t* buffer = nullptr; // where the chunk's bytes are in memory
    std::uint32_t loadedOffset = 0; // start of the chunk in the loaded space
};

struct SResourceImage {
    SResourceImage() = default;
    SResourceImage(const SResourceImage&) = delete;
    SResourceImage& operator=(const SResourceImage&) = delete;
    // Frees what the image owns and leaves any base slot it occupies.
    ~SResourceImage();

    // The image: owned when streamed; the caller's memory (bufferSize bytes)
    // when relocated in place.
    std::uint8_t* image = nullptr;
    std::uint32_t bufferSize = 0;
    bool ownsImage = false;
    bool failed = false;

    std::uint32_t fileSize = 0;      // H3
    std::uint32_t chunkAreaSize = 0; // H11
    std::uint32_t chunkCount = 0;    // H12
    std::uint32_t mainSize = 0;      // bytes of the main block in memory
    std::uint32_t trailingSize = 0;  // H14
    bool chunksOwnBuffers = false;   // H13 != 0
    std::vector<SResourceChunk> chunks;
    std::vector<std::uint8_t*> chunkBuffers; // owned

    // Shared strings made during relocation (the string section is inactive,
    // so this stays empty).
    std::list<core::SSharedString> sharedStrings;

    // Loaded offsets of the pointer slots (the relocation table in loaded form).
    std::vector<std::uint32_t> slots;
    // File offset where the relocation table ends and its size (0 in place).
    std::uint32_t tableEnd = 0;
    std::uint32_t tableSize = 0;
    // Pointer slots that refer into another image, by the slot's loaded offset.
    std::unordered_map<std::uint32_t, SForeignReference> foreignReferences;
    // Runtime objects that records keep beside their 4-byte fields, keyed by
    // the field's loaded offset.
    std::unordered_map<std::uint32_t, void*> runtimeObjects;

    // Checked access: a pointer to `bytes` bytes at a loaded offset when they
    // lie wholly inside the main block or one chunk; null otherwise.
    std::uint8_t* resolve(std::uint32_t loadedOffset, std::size_t bytes) const;
    // The 32-bit value of a slot at a loaded offset (false when outside).
    bool readSlot(std::uint32_t loadedOffset, std::uint32_t& value) const;
    // Follows the pointer slot at slotOffset: the image and loaded offset of
    // its target (in this image or, for foreign slots, in another one).
    bool followPointer(std::uint32_t slotOffset, const SResourceImage*& target, std::uint32_t& targetOffset) const;
    // The target of the slot as a native pointer to `bytes` checked bytes.
    std::uint8_t* pointerTarget(std::uint32_t slotOffset, std::size_t bytes) const;

    void setRuntimeObject(std::uint32_t fieldOffset, void* object) { runtimeObjects[fieldOffset] = object; }
    void* getRuntimeObject(std::uint32_t fieldOffset) const {
        auto found = runtimeObjects.find(fieldOffset);
        return found == runtimeObjects.end() ? nullptr : found->second;
    }

    // Frees owned memory and clears the record.
    void reset();
};

// Loads a dependency that an image names (the resource-file manager's
// load-by-name with its flag). The image reader calls it with the flag 1.
using DependencyLoader = bool (*)(const char* fileName, int flag);
// Installs the loader (null: dependencies are not loaded).
void setDependencyLoader(DependencyLoader loader);

// Streams a file into memory, leaving out the relocation table, and
// relocates it. True on success; on failure the record is reset and marked
// failed.
bool readResourceImage(SResourceImage& record, FileReader& stream);

// Relocates the image the record names in place (record.image and
// record.bufferSize set by the caller): 0 on success or when already
// relocated, -1 for anything that is not a sound "BRES" image.
int relocateResourceImage(SResourceImage& record);

// The image last relocated for a base slot (0 or 1), or null.
const SResourceImage* getBaseSlotImage(int slot);

} // namespace zorvex::res
