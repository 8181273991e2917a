#pragma once
// The engine's in-place heap sort (not stable). The helpers count elements
// from 1: element k is array[k - 1], so the children of k are 2k and 2k + 1.
#include <utility>

#include "zorvex/core/zorvexTypes.h"

namespace zorvex::core {

// Sinks element `element` (1-based) of `array` within [1, max). The sinking
// value is held aside and written once where it stops, which leaves the
// array as swapping it down step by step would.
template <class T, class Less>
void heapsink(T* array, s32 element, s32 max, Less less)
{
  if (2 * element >= max)
    return;
  T value = std::move(array[element - 1]);
  while (2 * element < max) {
    s32 j = 2 * element;
    // The larger child, picked without a branch: which one it is cannot be
    // predicted.
    if (j + 1 < max)
      j += s32(less(array[j - 1], array[j]));
    if (!less(value, array[j - 1]))
      break;
    array[element - 1] = std::move(array[j - 1]);
    element = j;
  }
  array[element - 1] = std::move(value);
}

template <class T, class Less>
void heapsort(T* array, s32 size, Less less)
{
  for (s32 i = (size - 1) / 2; i >= 0; --i)
    heapsink(array, i + 1, size + 1, less);
  for (s32 i = size - 1; i > 0; --i) {
    std::swap(array[0], array[i]);
    heapsink(array, 1, i + 1, less);
  }
}

template <class T>
void heapsort(T* array, s32 size)
{
  heapsort(array, size, [](const T& a, const T& b) { return a < b; });
}

} // namespace zorvex::core
