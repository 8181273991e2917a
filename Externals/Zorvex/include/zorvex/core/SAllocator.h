#pragma once
// The standard-library allocator of every engine container and string.

#include <cstddef>
#include <limits>
#include <type_traits>

#include "zorvex/core/memory.h"

namespace zorvex::core {

template <class T, memory::E_MEMORY_HINT Hint = memory::EMH_DEFAULT>
struct SAllocator
{
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using is_always_equal = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;

  template <class U>
  struct rebind
  {
    using other = SAllocator<U, Hint>;
  };

  SAllocator() noexcept = default;
  template <class U>
  SAllocator(const SAllocator<U, Hint>&) noexcept
  {
  }

  // n elements from ZorvexAlloc (zero-filled). A count whose byte size does
  // not fit size_t is an exhausted heap like any other.
  T* allocate(std::size_t n)
  {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
      return static_cast<T*>(ZorvexAlloc(std::numeric_limits<std::size_t>::max(), Hint));
    return static_cast<T*>(ZorvexAlloc(n * sizeof(T), Hint));
  }
  void deallocate(T* p, std::size_t) noexcept { ZorvexFree(p); }

  std::size_t max_size() const noexcept
  {
    return std::numeric_limits<std::ptrdiff_t>::max() / sizeof(T);
  }

  template <class U>
  bool operator==(const SAllocator<U, Hint>&) const noexcept
  {
    return true;
  }
  template <class U>
  bool operator!=(const SAllocator<U, Hint>&) const noexcept
  {
    return false;
  }
};

} // namespace zorvex::core
