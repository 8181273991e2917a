#pragma once
// The stable selection sort the data tables use: for each position the first
// row with the smallest id among the rest is swapped in (a later row replaces
// the candidate only when its id is strictly smaller), so equal ids keep the
// order of the file table.
#include <cstddef>
#include <utility>

template <typename Row, typename IdOf>
void SelectionSortById(Row* rows, std::size_t count, IdOf idOf) {
    if (count < 2) return;
    for (std::size_t p = 0; p + 1 < count; ++p) {
        std::size_t best = p;
        for (std::size_t i = p + 1; i < count; ++i)
            if (idOf(rows[i]) < idOf(rows[best])) best = i;
        if (best != p) std::swap(rows[p], rows[best]);
    }
}
