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

// Bytes from a loaded offset to the end of the region (main block or block)
// that holds it; 0 when the offset is in none.
inline std::size_t imageSpan(const res::SResourceImage& image, std::uint32_t offset) {
    if (!image.image) return 0;
    if (offset < image.mainSize) return image.mainSize - offset;
    for (const res::SResourceChunk& chunk : image.chunks)
        if (chunk.buffer && offset >= chunk.loadedOffset && offset - chunk.loadedOffset < chunk.size)
            return chunk.size - (offset - chunk.loadedOffset);
    return 0;
}

// `bytes` bytes at a loaded offset of an image, or null (the main block
// checked here, blocks by the image).
inline const std::uint8_t* resolveIn(const res::SResourceImage& image, std::uint32_t offset, std::size_t bytes) {
    if (image.image && static_cast<std::uint64_t>(offset) + bytes <= image.mainSize) return image.image + offset;
    return image.resolve(offset, bytes);
}

// `bytes` checked bytes at an address, aligned for `alignment`; null otherwise.
inline const std::uint8_t* checkedBytes(const SRecordAddress& at, std::size_t bytes, std::size_t alignment) {
    if (!at.image) return nullptr;
    const std::uint8_t* p = resolveIn(*at.image, at.offset, bytes);
    if (!p || reinterpret_cast<std::uintptr_t>(p) % alignment != 0) return nullptr;
    return p;
}

// The target of the pointer word at `slot`; empty for a null word (loaded
// offset 0 is the header, never a record) or one that leads nowhere.
inline SRecordAddress followSlot(const SRecordAddress& slot) {
    if (!slot.image) return {};
    const res::SResourceImage& image = *slot.image;
    if (!image.foreignReferences.empty()) {
        auto foreign = image.foreignReferences.find(slot.offset);
        if (foreign != image.foreignReferences.end()) {
            const res::SForeignReference& to = foreign->second;
            if (!to.image || to.offset == 0 || !resolveIn(*to.image, to.offset, 0)) return {};
            return {to.image, to.offset};
        }
    }
    const std::uint8_t* word = resolveIn(image, slot.offset, 4);
    if (!word) return {};
    std::uint32_t value;
    std::memcpy(&value, word, 4);
    if (value == 0 || !resolveIn(image, value, 0)) return {};
    return {&image, value};
}

// The zero-terminated text the pointer word at `slot` names, or null.
inline const char* textAt(const SRecordAddress& slot) {
    const SRecordAddress at = followSlot(slot);
    if (!at) return nullptr;
    const res::SResourceImage& image = *at.image;
    if (at.offset < image.mainSize) { // the main block, the usual place of texts
        const std::uint8_t* p = image.image + at.offset;
        return std::memchr(p, 0, image.mainSize - at.offset) ? reinterpret_cast<const char*>(p) : nullptr;
    }
    const std::size_t span = imageSpan(image, at.offset);
    const std::uint8_t* p = span ? resolveIn(*at.image, at.offset, span) : nullptr;
    if (!p || !std::memchr(p, 0, span)) return nullptr;
    return reinterpret_cast<const char*>(p);
}

template <class T>
class ListView;

template <class T>
class RecordView {
public:
    RecordView() = default;
    explicit RecordView(const SRecordAddress& at)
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
    SRecordAddress field(const M C::*member) const {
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
    RecordView<U> follow(const Ptr32<U> C::*member) const {
        return RecordView<U>(followSlot(field(member)));
    }
    // Follows a pointer word as a record of another type (instance records).
    template <class U, class M, class C = T>
    RecordView<U> followAs(const M C::*member) const {
        return RecordView<U>(followSlot(field(member)));
    }
    template <class U, class C = T>
    ListView<U> list(const List32<U> C::*member) const {
        return ListView<U>::at(field(member));
    }
    // `count` records at the target of a pointer word.
    template <class U, class C = T>
    ListView<U> array(const Ptr32<U> C::*member, std::int32_t count) const {
        return ListView<U>(followSlot(field(member)), count);
    }
    template <class C = T>
    const char* text(const Text32 C::*member) const {
        return textAt(field(member));
    }

private:
    friend class ListView<T>;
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
    ListView(const SRecordAddress& first, std::int32_t count) {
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
    static ListView at(const SRecordAddress& listWord) {
        const std::uint8_t* words = checkedBytes(listWord, 8, 4);
        if (!words) return {};
        std::int32_t count;
        std::memcpy(&count, words, 4);
        if (count <= 0) return {};
        return ListView(followSlot({listWord.image, listWord.offset + 4}), count);
    }

    std::uint32_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    SRecordAddress addressOf(std::uint32_t i) const {
        if (i >= m_count) return {};
        return {m_first.image, m_first.offset + i * static_cast<std::uint32_t>(sizeof(T))};
    }
    RecordView<T> operator[](std::uint32_t i) const {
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

// Looks a record up by id in a list; a leading '#' of the id is skipped.
template <class T>
RecordView<T> findById(const ListView<T>& list, const char* id) {
    if (!id) return {};
    if (*id == '#') ++id;
    for (std::uint32_t i = 0; i < list.size(); ++i) {
        RecordView<T> record = list[i];
        const char* recordId = record ? record.text(&T::id) : nullptr;
        if (recordId && std::strcmp(recordId, id) == 0) return record;
    }
    return {};
}

} // namespace zorvex::collada
