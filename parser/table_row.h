// Cells of a pipe-table row: the block phase counts the header's cells and
// table emission walks them, by the same rule.
#pragma once

#include <cstdint>

#include "parser/chars.h"

// Calls cell(beg, end) for each cell of the row [beg, end) and returns the
// number of cells. Every "|" not escaped by a backslash separates cells,
// also inside code spans and links; a leading and a trailing "|" only
// bound the row. Cells keep their blanks.
template <class Cell>
inline uint32_t split_table_row(const char* t, uint32_t beg, uint32_t end, Cell cell) {
    if (beg < end && t[beg] == '|') beg++;
    uint32_t cells = 0, start = beg;
    bool after_pipe = false;
    for (uint32_t p = beg; p < end;) {
        if (t[p] == '\\' && p + 1 < end) {
            p += 2;
        } else if (t[p] == '|') {
            cell(start, p);
            cells++;
            start = ++p;
            after_pipe = true;
        } else {
            p++;
        }
    }
    // What follows the last pipe is a cell unless it is only blanks.
    uint32_t q = start;
    while (after_pipe && q < end && is_ascii_blank(static_cast<unsigned char>(t[q]))) q++;
    if (q < end || (!after_pipe && start < end)) {
        cell(start, end);
        cells++;
    }
    return cells;
}
