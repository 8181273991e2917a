// The shared-string pool.

#include "zorvex/core/SSharedString.h"

#include <boost/functional/hash.hpp>
#include <boost/unordered_set.hpp>

#include "zorvex/core/log.h"
#include "zorvex/core/moduleCallbacks.h"

namespace zorvex::core {

namespace {

using SEntry = SSharedString::SEntry;

// Keeps one pooled entry per distinct text, so that equal strings share a block. intern looks the
// text up by content and, if asked, adds an entry for it; release unlinks an entry and frees it.
// poolLifetime creates the pool when the modules start and deletes it when they stop. Empty text
// bypasses the pool through one static entry.
std::size_t hashText(const char* text)
{
  return boost::hash_range(text, text + std::strlen(text));
}

// Both overloads must hash the same characters, because the pool stores entries but is searched by
// plain text.
struct EntryHash
{
  std::size_t operator()(const SEntry* entry) const { return hashText(entry->text()); }
  std::size_t operator()(const char* text) const { return hashText(text); }
};

struct EntryEqual
{
  bool operator()(const SEntry* a, const SEntry* b) const
  {
    return std::strcmp(a->text(), b->text()) == 0;
  }
  bool operator()(const char* a, const SEntry* b) const { return std::strcmp(a, b->text()) == 0; }
  bool operator()(const SEntry* a, const char* b) const { return std::strcmp(a->text(), b) == 0; }
};

// The pool only indexes entries; their handles own them.
using Pool = boost::unordered_set<SEntry*, EntryHash, EntryEqual, SAllocator<SEntry*>>;

Pool* pool = nullptr;

// The static empty entry: count 1, never pooled, never freed.
struct
{
  SEntry entry;
  char text[4];
} emptyEntry = {{1}, {0, 0, 0, 0}};

Pool* createPool()
{
  Pool* created = new (memory::EMH_DEFAULT) Pool(11);
  created->max_load_factor(1.0f);
  return created;
}

// Registers poolLifetime as part of static initialisation; the static local in
// registerPoolLifetime keeps further calls from registering it twice.
const int registered = SSharedString::registerPoolLifetime();

} // namespace

SEntry* SSharedString::allocateEntry(const char* text, std::size_t length)
{
  auto* entry = static_cast<SEntry*>(memory::allocate(entryBlockSize(length), memory::EMH_DEFAULT));
  // The count starts at 0 and intern returns it unchanged, so taking the first reference is up to
  // the caller.
  entry->ReferenceCount = 0;
  std::memcpy(entry->text(), text, length);
  entry->text()[length] = 0;
  return entry;
}

SEntry* SSharedString::intern(const char* text, bool insert)
{
  (void)registered;
  if (!text)
    return nullptr;
  if (!text[0])
    return &emptyEntry.entry;
  if (!pool)
  {
    // Lookup only: nothing was interned, so no such name exists.
    if (!insert)
      return nullptr;
    pool = createPool();
  }
  auto found = pool->find(text, EntryHash(), EntryEqual());
  if (found != pool->end())
    return *found;
  if (!insert)
    return nullptr;
  SEntry* entry = allocateEntry(text, std::strlen(text));
  pool->insert(entry);
  return entry;
}

void SSharedString::release(SEntry* entry)
{
  if (!entry || entry == &emptyEntry.entry)
    return;
  // The pool can be gone already, since poolLifetime deletes it even while entries are alive; such
  // an entry is just freed.
  if (pool)
  {
    // Only this very entry is unlinked: a later pool may hold another entry
    // with the same text.
    auto found = pool->find(entry->text(), EntryHash(), EntryEqual());
    if (found != pool->end() && *found == entry)
      pool->erase(found);
  }
  memory::release(entry);
}

std::size_t SSharedString::getPoolSize()
{
  return pool ? pool->size() : 0;
}

int SSharedString::registerPoolLifetime()
{
  static const int count = registerModuleCallback(&SSharedString::poolLifetime);
  return count;
}

void SSharedString::poolLifetime(bool start)
{
  if (start)
  {
    // A pool that intern created before the first start is kept, or its entries could no longer be
    // found.
    if (!pool)
      pool = createPool();
    return;
  }
  if (!pool)
    return;
  if (!pool->empty())
    logText("Shared string objects not properly cleaned up", ELL_ERROR);
  delete pool;
  pool = nullptr;
}

} // namespace zorvex::core
