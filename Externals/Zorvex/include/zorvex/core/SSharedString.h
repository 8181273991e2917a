#pragma once
// Interned text compared by identity. Each distinct text lives once, in an
// entry of the process-wide shared-string pool; a handle holds one pointer
// to its entry and copying it bumps the entry's count. Counts and the pool
// take no lock: one thread at a time.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zorvex/core/stringc.h"

namespace zorvex::core {

class SSharedString
{
public:
  // A 32-bit count followed by the characters and their terminating zero,
  // in one block of max(length + 5, 8) bytes.
  struct SEntry
  {
    std::int32_t ReferenceCount;

    const char* text() const { return reinterpret_cast<const char*>(this + 1); }
    char* text() { return reinterpret_cast<char*>(this + 1); }
  };

  SSharedString() noexcept = default;
  // insert true: interns the text. insert false: lookup only; the handle is
  // null when no entry for the text exists anywhere. Null text: null handle.
  SSharedString(const char* text, bool insert = true) : Entry(intern(text, insert)) { grab(Entry); }
  explicit SSharedString(const stringc& text, bool insert = true)
    : Entry(intern(text.c_str(), insert))
  {
    grab(Entry);
  }
  SSharedString(const SSharedString& other) noexcept : Entry(other.Entry) { grab(Entry); }
  SSharedString(SSharedString&& other) noexcept : Entry(other.Entry) { other.Entry = nullptr; }
  ~SSharedString() { drop(Entry); }

  SSharedString& operator=(const SSharedString& other) noexcept
  {
    SEntry* old = Entry;
    Entry = other.Entry;
    grab(Entry);
    drop(old);
    return *this;
  }
  SSharedString& operator=(SSharedString&& other) noexcept
  {
    if (this != &other)
    {
      SEntry* old = Entry;
      Entry = other.Entry;
      other.Entry = nullptr;
      drop(old);
    }
    return *this;
  }
  SSharedString& operator=(const char* text) { return *this = SSharedString(text); }

  // The text; null for a null handle.
  const char* get() const { return Entry ? Entry->text() : nullptr; }
  const char* c_str() const { return get(); }
  bool isNull() const { return Entry == nullptr; }
  // True for a null handle and for the empty text.
  bool empty() const { return !Entry || Entry->text()[0] == 0; }
  const SEntry* entry() const { return Entry; }

  friend bool operator==(const SSharedString& a, const SSharedString& b) { return a.Entry == b.Entry; }
  friend bool operator!=(const SSharedString& a, const SSharedString& b) { return a.Entry != b.Entry; }
  // Text order (null first), for maps keyed by shared strings.
  friend bool operator<(const SSharedString& a, const SSharedString& b)
  {
    if (a.Entry == b.Entry)
      return false;
    if (!a.Entry || !b.Entry)
      return !a.Entry;
    return std::strcmp(a.Entry->text(), b.Entry->text()) < 0;
  }

  // The entry for a text: null for null; the static empty entry for "";
  // the pooled entry (count unchanged); else null (insert false) or a new
  // entry with count 0 added to the pool.
  static SEntry* intern(const char* text, bool insert);
  // Builds the block of a new entry: count 0, then the text.
  static SEntry* allocateEntry(const char* text, std::size_t length);
  // Block size of an entry for a text of `length` characters.
  static std::size_t entryBlockSize(std::size_t length) { return length + 5 < 8 ? 8 : length + 5; }
  // Called when an entry's count falls to zero: unlinks it from the pool if
  // the pool holds this very entry, and frees it.
  static void release(SEntry* entry);

  // Number of entries the pool indexes (0 while no pool exists).
  static std::size_t getPoolSize();
  // Module callback of the pool: creates it at start, reports live entries
  // and discards its index at stop.
  static void poolLifetime(bool start);
  // Registers poolLifetime as a module callback once, whichever unit asks
  // first; units whose own callbacks release shared strings ask before
  // registering theirs, so that those stop before the pool.
  static int registerPoolLifetime();

private:
  static void grab(SEntry* entry)
  {
    if (entry)
      ++entry->ReferenceCount;
  }
  static void drop(SEntry* entry)
  {
    if (entry && --entry->ReferenceCount == 0)
      release(entry);
  }

  SEntry* Entry = nullptr;
};

} // namespace zorvex::core
