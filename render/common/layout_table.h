// Table layout for the renderers that lay out lines at a width: cells are
// collected as rendered, then written as aligned columns (by display width)
// with a rule under the head, the widest columns shrunk first and their
// cells wrapped when the table is wider than the room left by the prefix.
#pragma once

#include <cstdint>

#include "render/common/byte_buffer.h"
#include "render/common/layout.h"
#include "render/common/writer.h"

struct TableCell {
    uint32_t start, end;  // the cell's rendered bytes in TableLayout::bytes
    uint32_t row;         // row index, the head's rows first
    uint32_t column;      // index in its row
    uint32_t width;       // display columns of the whole cell
    uint8_t header;       // a head cell
    uint8_t align;        // TableAlign of the cell
};

// Bytes of a table glyph or style, their length counted once.
struct TableBytes {
    const char* data;
    uint32_t size;
};
template <uint32_t N>
constexpr TableBytes table_bytes(const char (&literal)[N]) {
    return TableBytes{literal, N - 1};
}

// Glyphs and styles of one renderer's tables.
struct TableStyle {
    TableBytes separator;    // between two cells of a row (" │ ", " | ")
    TableBytes rule;         // one column of the rule under the head ("─", "-")
    TableBytes cross;        // where the rule meets a separator ("─┼─", "-+-")
    TableBytes header_open;  // around head cells (empty for none)
    TableBytes header_close;
    TableBytes rule_open;  // around the rule line
    TableBytes rule_close;
    int escapes;  // cells hold SGR sequences: replayed after each wrap, reset at line ends
};

// Plain ASCII tables, no escape sequences: the text renderer's, and the
// terminal renderer's when it writes no escapes.
inline constexpr TableStyle TABLE_STYLE_ASCII = {
    .separator = table_bytes(" | "),
    .rule = table_bytes("-"),
    .cross = table_bytes("-+-"),
    .header_open = table_bytes(""),
    .header_close = table_bytes(""),
    .rule_open = table_bytes(""),
    .rule_close = table_bytes(""),
    .escapes = 0,
};

struct TableLayout {
    ByteBuffer bytes;  // rendered cells
    TableCell* cells;  // in document order
    uint32_t count, capacity;
    uint32_t rows;    // rows seen
    uint32_t column;  // index of the next cell in the current row
    int active;       // between table_begin and table_end
    int failed;       // a cell could not be stored: the table is written as it came
    int on_marker;    // the table opens a list item: its first line continues the marker's
    // What the table replaced in the writer and layout while collecting.
    OutputFn output;
    void* userdata;
    uint32_t position;
    uint32_t width;
    // The columns of the last style's separator.
    const TableStyle* measured_style;
    uint32_t separator_cols;
};

// Starts collecting: the writer's output goes to the table's buffer and the
// layout stops wrapping until table_end.
void table_begin(TableLayout* t, Layout* l);
void table_cell_begin(TableLayout* t, Layout* l, int header, int align);
void table_cell_end(TableLayout* t, Layout* l);
void table_row_end(TableLayout* t);

// A table row's block callbacks: a row of a table laid out at a width is
// collected; any other row is a line of its own.
inline void table_row_enter(const TableLayout* t, Layout* l) {
    if (!t->active) layout_block_start(l, 1, 1);
}
inline void table_row_leave(TableLayout* t, Layout* l) {
    if (t->active)
        table_row_end(t);
    else
        layout_end_line(l);
}

// Writes the collected table at the layout's prefix and width, restores the
// writer, and frees nothing (table_free does).
void table_end(TableLayout* t, Layout* l, const TableStyle* style);
void table_free(TableLayout* t);
