#pragma once
// Checked views of .bdae records inside a loaded resource image.
//
// A view names a record by its image and loaded offset and holds a native
// pointer only once the record's whole size lies inside the image (the main
// block or one block of it) at a properly aligned address. Pointer words are
// followed through the image's checked accessors (foreign slots lead into the
// companion's image); a list is valid only when count x size bytes lie in its
// span and a text only when its terminating zero does. Anything that fails a
// check reads as absent: an empty view, an empty list, a null text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

#include "zorvex/collada/SColladaRecords.h"
#include "zorvex/io/ResourceImage.h"

namespace zorvex::collada {

// A place in a loaded image: the image and a loaded offset.
struct SRecordAddress {
    const res::SResourceImage* image = nullptr;
    std::uint32_t offset = 0;

    explicit operator bool() const { return image != nullptr; }
    friend bool operator==(const SRecordAddress& a, const SRecordAddress& b) {
        return a.image == b.image && a.offset == b.offset;
    }
    friend bool operator<(const SRecordAddress& a, const SRecordAddress& b) {
        return a.image != b.image ? std::less<const void*>()(a.image, b.image) : a.offset < b.offset;
    }
};

// The checks below run on every record access: their usual case (the main
// block) is kept inline and short, the blocks of a streamed tail go through
// the out-of-line walks.
#define ZORVEX_RECORD_INLINE inline __attribute__((always_inline))

// Bytes from a loaded offset to the end of the block (not the main block)
// that holds it; 0 when the offset is in none.
inline std::size_t blockSpan(const res::SResourceImage& image, std::uint32_t offset) {
    for (const res::SResourceChunk& chunk : image.chunks)
        if (chunk.buffer && offset >= chunk.loadedOffset && offset - chunk.loadedOffset < chunk.size)
            return chunk.size - (offset - chunk.loadedOffset);
    return 0;
}

// Bytes from a loaded offset to the end of the region (main block or block)
// that holds it; 0 when the offset is in none.
ZORVEX_RECORD_INLINE std::size_t imageSpan(const res::SResourceImage& image, std::uint32_t offset) {
    if (!image.image) return 0;
    if (offset < image.mainSize) return image.mainSize - offset;
    return blockSpan(image, offset);
}

// `bytes` bytes at a loaded offset of an image, or null (the main block
// checked here, blocks by the image).
ZORVEX_RECORD_INLINE const std::uint8_t* resolveIn(const res::SResourceImage& image, std::uint32_t offset,
                                                   std::size_t bytes) {
    if (image.image && static_cast<std::uint64_t>(offset) + bytes <= image.mainSize) return image.image + offset;
    return image.resolve(offset, bytes);
}

// `bytes` checked bytes at an address, aligned for `alignment` (a power of
// two); null otherwise.
ZORVEX_RECORD_INLINE const std::uint8_t* checkedBytes(const SRecordAddress& at, std::size_t bytes,
                                                      std::size_t alignment) {
    if (!at.image) return nullptr;
    const std::uint8_t* p = resolveIn(*at.image, at.offset, bytes);
    if (!p || (reinterpret_cast<std::uintptr_t>(p) & (alignment - 1)) != 0) return nullptr;
    return p;
}

// The target of a pointer word whose slot has an entry in the companion's
// table of foreign references; empty when it leads nowhere.
inline SRecordAddress followForeign(const res::SForeignReference& to) {
    if (!to.image || to.offset == 0 || !resolveIn(*to.image, to.offset, 0)) return {};
    return {to.image, to.offset};
}

// The target of the pointer word at loaded offset `slot` of an image, whose
// four bytes are at `word` (null when they are not in the image); empty for a
// null word (loaded offset 0 is the header, never a record) or one that leads
// nowhere.
ZORVEX_RECORD_INLINE SRecordAddress followWord(const res::SResourceImage& image, std::uint32_t slot,
                                               const std::uint8_t* word) {
    if (!image.foreignReferences.empty()) {
        auto foreign = image.foreignReferences.find(slot);
        if (foreign != image.foreignReferences.end()) return followForeign(foreign->second);
    }
    if (!word) return {};
    std::uint32_t value;
    std::memcpy(&value, word, 4);
    if (value == 0 || !resolveIn(image, value, 0)) return {};
    return {&image, value};
}

// The target of the pointer word at `slot`.
ZORVEX_RECORD_INLINE SRecordAddress followSlot(const SRecordAddress& slot) {
    if (!slot.image) return {};
    return followWord(*slot.image, slot.offset, resolveIn(*slot.image, slot.offset, 4));
}

// Whether a zero byte ends the text at `p` within the `span` bytes left of
// its region. A region whose last byte is zero ends every text in it, which
// spares the scan in the usual case.
ZORVEX_RECORD_INLINE bool terminatedWithin(const std::uint8_t* p, std::size_t span) {
    return span != 0 && (p[span - 1] == 0 || std::memchr(p, 0, span) != nullptr);
}

// The zero-terminated text at a followed address, or null.
ZORVEX_RECORD_INLINE const char* textAtTarget(const SRecordAddress& at) {
    if (!at) return nullptr;
    const res::SResourceImage& image = *at.image;
    if (at.offset < image.mainSize) { // the main block, the usual place of texts
        const std::uint8_t* p = image.image + at.offset;
        return terminatedWithin(p, image.mainSize - at.offset) ? reinterpret_cast<const char*>(p) : nullptr;
    }
    const std::size_t span = imageSpan(image, at.offset);
    const std::uint8_t* p = span ? resolveIn(*at.image, at.offset, span) : nullptr;
    if (!p || !terminatedWithin(p, span)) return nullptr;
    return reinterpret_cast<const char*>(p);
}

// The zero-terminated text the pointer word at `slot` names, or null.
ZORVEX_RECORD_INLINE const char* textAt(const SRecordAddress& slot) {
    return textAtTarget(followSlot(slot));
}

template <class T>
class ListView;

template <class T>
class RecordView {
public:
    RecordView() = default;
    ZORVEX_RECORD_INLINE explicit RecordView(const SRecordAddress& at)
        : m_at(at), m_record(reinterpret_cast<const T*>(checkedBytes(at, sizeof(T), alignof(T)))) {
        if (!m_record) m_at = {};
    }
    RecordView(const res::SResourceImage* image, std::uint32_t offset) : RecordView(SRecordAddress{image, offset}) {}

    explicit operator bool() const { return m_record != nullptr; }
    const T* get() const { return m_record; }
    const T* operator->() const { return m_record; }
    const T& operator*() const { return *m_record; }
    const SRecordAddress& address() const { return m_at; }
    const res::SResourceImage* image() const { return m_at.image; }
    std::uint32_t offset() const { return m_at.offset; }

    // The address of one of the record's words.
    template <class M, class C = T>
    ZORVEX_RECORD_INLINE SRecordAddress field(const M C::*member) const {
        if (!m_record) return {};
        const auto delta = reinterpret_cast<const std::uint8_t*>(&(m_record->*member)) -
                           reinterpret_cast<const std::uint8_t*>(m_record);
        return {m_at.image, m_at.offset + static_cast<std::uint32_t>(delta)};
    }
    SRecordAddress fieldAt(std::uint32_t byteOffset) const {
        if (!m_record || byteOffset + 4 > sizeof(T)) return {};
        return {m_at.image, m_at.offset + byteOffset};
    }

    template <class U, class C = T>
    ZORVEX_RECORD_INLINE RecordView<U> follow(const Ptr32<U> C::*member) const {
        return RecordView<U>(followMember(member));
    }
    // Follows a pointer word as a record of another type (instance records).
    template <class U, class M, class C = T>
    ZORVEX_RECORD_INLINE RecordView<U> followAs(const M C::*member) const {
        return RecordView<U>(followMember(member));
    }
    template <class U, class C = T>
    ZORVEX_RECORD_INLINE ListView<U> list(const List32<U> C::*member) const {
        if (!m_record) return {};
        return ListView<U>::fromWords(field(member), reinterpret_cast<const std::uint8_t*>(&(m_record->*member)));
    }
    // `count` records at the target of a pointer word.
    template <class U, class C = T>
    ZORVEX_RECORD_INLINE ListView<U> array(const Ptr32<U> C::*member, std::int32_t count) const {
        return ListView<U>(followMember(member), count);
    }
    template <class C = T>
    ZORVEX_RECORD_INLINE const char* text(const Text32 C::*member) const {
        return textAtTarget(followMember(member));
    }

private:
    friend class ListView<T>;
    // The target of one of the record's pointer words, read from the record's
    // checked bytes.
    template <class M, class C>
    ZORVEX_RECORD_INLINE SRecordAddress followMember(const M C::*member) const {
        static_assert(sizeof(M) >= 4, "a pointer word");
        if (!m_record) return {};
        const SRecordAddress slot = field(member);
        return followWord(*slot.image, slot.offset, reinterpret_cast<const std::uint8_t*>(&(m_record->*member)));
    }

    // A record of a list whose whole range was checked already.
    RecordView(const SRecordAddress& at, const T* record) : m_at(at), m_record(record) {}

    SRecordAddress m_at;
    const T* m_record = nullptr;
};

template <class T>
class ListView {
public:
    ListView() = default;
    // `count` records from `first`; empty unless all of them are checked.
    ZORVEX_RECORD_INLINE ListView(const SRecordAddress& first, std::int32_t count) {
        if (count <= 0 || !first) return;
        const std::uint64_t bytes = static_cast<std::uint64_t>(count) * sizeof(T);
        const std::uint8_t* items = nullptr;
        if (bytes > imageSpan(*first.image, first.offset) ||
            !(items = checkedBytes(first, static_cast<std::size_t>(bytes), alignof(T))))
            return;
        m_items = reinterpret_cast<const T*>(items);
        m_first = first;
        m_count = static_cast<std::uint32_t>(count);
    }
    // The list whose count word is at `at` and array word right after it.
    ZORVEX_RECORD_INLINE static ListView at(const SRecordAddress& listWord) {
        return fromWords(listWord, checkedBytes(listWord, 8, 4));
    }
    // The same, with the two words' checked bytes at hand (null when they
    // are not in the image).
    ZORVEX_RECORD_INLINE static ListView fromWords(const SRecordAddress& listWord, const std::uint8_t* words) {
        if (!words) return {};
        std::int32_t count;
        std::memcpy(&count, words, 4);
        if (count <= 0) return {};
        return ListView(followWord(*listWord.image, listWord.offset + 4, words + 4), count);
    }

    std::uint32_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    ZORVEX_RECORD_INLINE SRecordAddress addressOf(std::uint32_t i) const {
        if (i >= m_count) return {};
        return {m_first.image, m_first.offset + i * static_cast<std::uint32_t>(sizeof(T))};
    }
    ZORVEX_RECORD_INLINE RecordView<T> operator[](std::uint32_t i) const {
        if (i >= m_count) return {};
        return RecordView<T>(addressOf(i), m_items + i);
    }

    class iterator {
    public:
        iterator(const ListView* list, std::uint32_t i) : m_list(list), m_i(i) {}
        RecordView<T> operator*() const { return (*m_list)[m_i]; }
        iterator& operator++() {
            ++m_i;
            return *this;
        }
        bool operator!=(const iterator& other) const { return m_i != other.m_i; }

    private:
        const ListView* m_list;
        std::uint32_t m_i;
    };
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, m_count); }

private:
    SRecordAddress m_first;
    const T* m_items = nullptr;
    std::uint32_t m_count = 0;
};

// The root record of a loaded image (named by header word 0x20), or empty.
inline RecordView<SCollada> rootOf(const res::SResourceImage& image) {
    return RecordView<SCollada>(followSlot({&image, 0x20}));
}

// Looks a record up by id in a list: the first record whose id equals the
// text byte for byte.
template <class T>
RecordView<T> findById(const ListView<T>& list, const char* id) {
    if (!id) return {};
    for (std::uint32_t i = 0; i < list.size(); ++i) {
        RecordView<T> record = list[i];
        const char* recordId = record ? record.text(&T::id) : nullptr;
        if (recordId && std::strcmp(recordId, id) == 0) return record;
    }
    return {};
}

// The influence data of a skin over `vertexCount` vertices (entries of
// 4 + 4n bytes, n influences per vertex); empty unless n is 1 to 4 and the
// whole data lies in the image.
inline ListView<std::uint8_t> skinInfluences(const RecordView<SSkin>& skin, std::uint32_t vertexCount) {
    if (!skin || skin->influencesPerVertex < 1 || skin->influencesPerVertex > 4) return {};
    const std::uint64_t bytes = static_cast<std::uint64_t>(vertexCount) * (4u + 4u * skin->influencesPerVertex);
    if (bytes > 0x7fffffffu) return {};
    return skin.array(&SSkin::influences, static_cast<std::int32_t>(bytes));
}

} // namespace zorvex::collada

#undef ZORVEX_RECORD_INLINE
