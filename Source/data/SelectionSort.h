#pragma once
// The stable selection sort the data tables use: for each position the first
// row with the smallest id among the rest (a later row replaces the candidate
// only when its id is strictly smaller) is moved into place. The rows between
// shift up by one instead of trading places with it, so rows with equal ids
// keep the order of the file table.
#include <algorithm>
#include <cstddef>

template <typename Row, typename IdOf>
void SelectionSortById(Row* rows, std::size_t count, IdOf idOf) {
    if (count < 2) return;
    for (std::size_t p = 0; p + 1 < count; ++p) {
        std::size_t best = p;
        for (std::size_t i = p + 1; i < count; ++i)
            if (idOf(rows[i]) < idOf(rows[best])) best = i;
        if (best != p) std::rotate(rows + p, rows + best, rows + best + 1);
    }
}
