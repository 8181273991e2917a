#pragma once
// Reference counting of engine objects and the boost::intrusive_ptr hooks.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

namespace zorvex {

// Polymorphic base with one plain (not atomic) reference count. Classes that
// reach it through several paths derive from it virtually, so each object has
// exactly one count.
class IReferenceCounted
{
public:
  // startGrabbed: the count starts at 1 (objects handed to a raw-pointer
  // holder by a creating function) or at 0 (objects only ever held through
  // boost::intrusive_ptr, whose first handle takes the first reference).
  explicit IReferenceCounted(bool startGrabbed = true) : ReferenceCounter(startGrabbed ? 1 : 0) {}

  IReferenceCounted(const IReferenceCounted&) = delete;
  IReferenceCounted& operator=(const IReferenceCounted&) = delete;

  virtual ~IReferenceCounted() = default;

  void grab() const { ++ReferenceCounter; }

  // Takes one reference; when it was the last, runs onDelete and deletes the
  // object. Returns true when this call destroyed the object.
  bool drop() const
  {
    if (--ReferenceCounter != 0)
      return false;
    IReferenceCounted* self = const_cast<IReferenceCounted*>(this);
    self->onDelete();
    delete self;
    return true;
  }

  std::int32_t getReferenceCount() const { return ReferenceCounter; }

protected:
  // Runs once, immediately before destruction, while the object is complete.
  virtual void onDelete() {}

private:
  mutable std::int32_t ReferenceCounter;
};

inline void intrusive_ptr_add_ref(const IReferenceCounted* object)
{
  object->grab();
}

inline void intrusive_ptr_release(const IReferenceCounted* object)
{
  object->drop();
}

// The second scheme: records without a dispatch table (materials, material
// renderers, vertex streams) keep their count as their first word. Such a
// class derives from SCountedRecord and supplies its own release hook
// `intrusive_ptr_release(T*)`, typically built on releaseRecord().
struct SCountedRecord
{
  mutable std::int32_t ReferenceCount = 0;

  // Takes one from the count; true when the old value was 1, that is when the
  // caller must tear the record down and free it.
  bool releaseReference() const { return ReferenceCount-- == 1; }
};

inline void intrusive_ptr_add_ref(const SCountedRecord* record)
{
  ++record->ReferenceCount;
}

// Release routine for records whose teardown is their destructor: destroys
// and frees the record when the count reaches zero; true when destroyed.
template <class T>
bool releaseRecord(T* record)
{
  if (!record->releaseReference())
    return false;
  delete record;
  return true;
}

} // namespace zorvex
