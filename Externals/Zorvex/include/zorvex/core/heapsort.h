#pragma once
// The engine's in-place heap sort (not stable). The helpers see the array as
// 1-based: element k of the virtual array is element k - 1 of the real one.
#include <utility>

#include "zorvex/core/zorvexTypes.h"

namespace zorvex::core {

// Sinks `element` of the virtual array `array` (1-based) within [1, max).
template <class T, class Less>
void heapsink(T* array, s32 element, s32 max, Less less)
{
  while (2 * element < max) {
    s32 j = 2 * element;
    if (j + 1 < max && less(array[j], array[j + 1]))
      j = j + 1;
    if (!less(array[element], array[j]))
      return;
    std::swap(array[j], array[element]);
    element = j;
  }
}

template <class T, class Less>
void heapsort(T* array, s32 size, Less less)
{
  T* virtualArray = array - 1; // element k (1-based) is array[k - 1]
  for (s32 i = (size - 1) / 2; i >= 0; --i)
    heapsink(virtualArray, i + 1, size + 1, less);
  for (s32 i = size - 1; i > 0; --i) {
    std::swap(array[0], array[i]);
    heapsink(virtualArray, 1, i + 1, less);
  }
}

template <class T>
void heapsort(T* array, s32 size)
{
  heapsort(array, size, [](const T& a, const T& b) { return a < b; });
}

} // namespace zorvex::core
