// Table layout: collect the rendered cells, size the columns by display
// width (shrinking the widest first), wrap each cell within its column and
// write the rows at the layout's prefix.
#include "render/common/layout_table.h"

#include <cstdlib>
#include <cstring>

#include "render/common/display_width.h"
#include "render/common/record_array.h"

namespace {

// Columns of a table the parser reports at most; wider rows are cut there.
constexpr uint32_t TABLE_COLUMNS_MAX = 128;
constexpr uint32_t CELLS_INITIAL = 64;

// One row of a wrapped cell: bytes [start, end) of TableLayout::bytes.
struct Segment {
    uint32_t start, end;
    uint32_t width;
};

struct Segments {
    Segment* items;
    uint32_t count, capacity;
};

inline void add_segment(Segments* s, uint32_t start, uint32_t end, uint32_t width) {
    if (s->count == s->capacity &&
        record_array_reserve_for(&s->items, s->count, &s->capacity, 16) != 0)
        return;
    s->items[s->count++] = Segment{start, end, width};
}

bool is_space(char c) {
    return c == ' ' || c == '\t';
}

// The end of the token at p: a run of spaces, or of anything else with
// escape sequences kept whole.
uint32_t token_end(const char* b, uint32_t p, uint32_t end) {
    if (is_space(b[p])) {
        while (p < end && is_space(b[p])) p++;
        return p;
    }
    while (p < end && !is_space(b[p])) p += b[p] == 0x1b ? escape_sequence_length(b, end, p) : 1;
    return p < end ? p : end;
}

// Splits a cell into rows of at most `width` columns: greedy by words, a
// row ending before the spaces at its break, a word longer than a row cut.
void wrap_cell(const char* b, const TableCell& c, uint32_t width, Segments* out) {
    uint32_t first = out->count;
    uint32_t p = c.start;
    while (p < c.end) {
        while (p < c.end && is_space(b[p])) p++;
        if (p >= c.end) break;
        uint32_t start = p, cols = 0, line_end = p, line_cols = 0;
        bool done = false;
        while (p < c.end && !done) {
            uint32_t q = token_end(b, p, c.end);
            uint32_t w = display_width(b + p, q - p);
            if (is_space(b[p])) {
                cols += w ? w : q - p;
                p = q;
                continue;
            }
            if (cols + w <= width) {
                cols += w;
                p = q;
                line_end = p;
                line_cols = cols;
                continue;
            }
            if (line_end == start) {
                // Nothing on the row yet: cut the word at the width (one
                // character at least).
                uint32_t used = 0;
                uint32_t take = display_prefix(b + p, q - p, width ? width : 1, &used);
                if (take == 0) take = display_prefix(b + p, q - p, 2, &used);
                if (take == 0) take = q - p;
                line_end = p + take;
                line_cols = cols + used;
                p = line_end;
            } else {
                p = line_end;
            }
            done = true;
        }
        add_segment(out, start, line_end, line_cols);
        if (line_end == start) break;  // nothing could be placed
    }
    if (out->count == first) add_segment(out, c.start, c.start, 0);
}

[[gnu::always_inline]] inline void put(Writer* w, TableBytes b) {
    if (!writer_put_short(w, b.data, b.size)) writer_put(w, b.data, b.size);
}

[[gnu::always_inline]] inline void pad(Writer* w, uint32_t n) {
    if (n == 0) return;
    static constexpr char SPACES[] = "                                ";
    constexpr uint32_t block = sizeof SPACES - 1;
    for (; n > block; n -= block) writer_put(w, SPACES, block);
    if (!writer_put_short(w, SPACES, n)) writer_put(w, SPACES, n);
}

// Writes the SGR and OSC sequences of b[from, to): the state the cell's
// bytes before a wrapped row left.
void replay(Writer* w, const char* b, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; i++) {
        if (b[i] != 0x1b) continue;
        uint32_t n = escape_sequence_length(b, to, i);
        writer_put(w, b + i, n);
        i += n - 1;
    }
}

// Writes a column separator; before an empty last cell without the spaces
// that would end the line.
void put_separator(Writer* w, TableBytes sep, bool at_end) {
    if (!at_end) {
        put(w, sep);
        return;
    }
    const char* end = sep.data + sep.size;
    for (const char* p = sep.data; p < end; p++) {
        const char* q = p;
        while (q < end && *q == ' ') q++;
        bool trailing = true;
        for (const char* r = q; r < end; r++) {
            if (*r == 0x1b) {
                r += escape_sequence_length(r, uint32_t(end - r), 0) - 1;
                continue;
            }
            if (*r != ' ') trailing = false;
        }
        if (*p == ' ' && trailing) continue;
        writer_byte(w, *p);
    }
}

bool has_escape(const char* b, uint32_t from, uint32_t to) {
    return memchr(b + from, 0x1b, to - from) != nullptr;
}

// Whether b[from, to) opens or closes a hyperlink (OSC 8).
bool has_link(const char* b, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i + 1 < to; i++)
        if (b[i] == 0x1b && b[i + 1] == ']') return true;
    return false;
}

// Starts a table line with the prefix; the first line of a table that
// opens an item continues the marker's line instead.
void table_line_start(Layout* l, const TableLayout* t) {
    if (t->on_marker && l->line == LINE_MARKER) {
        l->line = LINE_EMPTY;
        return;
    }
    layout_code_line(l, "", 0);
}

void write_rule(Layout* l, const TableLayout* t, const TableStyle* st, const uint32_t* widths,
                uint32_t columns) {
    Writer* w = l->out;
    table_line_start(l, t);
    put(w, st->rule_open);
    for (uint32_t c = 0; c < columns; c++) {
        if (c) put(w, st->cross);
        for (uint32_t k = 0; k < widths[c]; k++) put(w, st->rule);
    }
    put(w, st->rule_close);
    writer_byte(w, '\n');
}

// Writes one row of a cell's text, segment sg of cell c, in a column of
// `width` (and its separator before it unless it is the first); the last
// column gets no padding after it, nor an empty one its separator's spaces.
void write_piece(Writer* w, const TableStyle* st, const char* b, const TableCell& c, Segment sg,
                 uint32_t width, uint32_t k, uint32_t shown) {
    bool empty = sg.end == sg.start;
    if (k) put_separator(w, st->separator, empty && k + 1 == shown);
    if (empty) {
        // An empty cell row: blank to the next separator, nothing at the end.
        if (k + 1 < shown) pad(w, width);
        return;
    }
    uint32_t room = width > sg.width ? width - sg.width : 0;
    uint32_t before = c.align == ALIGN_RIGHT ? room : c.align == ALIGN_CENTER ? room / 2 : 0;
    uint32_t after = room - before;
    pad(w, before);
    if (c.header) put(w, st->header_open);
    if (st->escapes) replay(w, b, c.start, sg.start);
    writer_put(w, b + sg.start, sg.end - sg.start);
    if (st->escapes && has_escape(b, c.start, sg.end)) {
        put(w, table_bytes("\x1b[0m"));
        if (has_link(b, c.start, sg.end)) put(w, table_bytes("\x1b]8;;\x1b\\"));
    } else if (c.header) {
        put(w, st->header_close);
    }
    if (k + 1 < shown) pad(w, after);
}

// Writes the cells [first, last) of one row, each wrapped in its column.
void write_row(Layout* l, const TableLayout* t, const TableStyle* st, uint32_t first, uint32_t last,
               const uint32_t* widths, uint32_t columns, Segments* segs) {
    Writer* w = l->out;
    const char* b = t->bytes.data;
    uint32_t shown = last - first < columns ? last - first : columns;
    const TableCell* cells = t->cells + first;
    uint32_t fits = 0;
    while (fits < shown && cells[fits].width <= widths[fits]) fits++;
    if (fits == shown) {
        // Every cell fits its column: one line, each cell as it is.
        table_line_start(l, t);
        for (uint32_t k = 0; k < shown; k++) {
            const TableCell& c = cells[k];
            write_piece(w, st, b, c, Segment{c.start, c.end, c.width}, widths[k], k, shown);
        }
        writer_byte(w, '\n');
        return;
    }
    uint32_t seg_first[TABLE_COLUMNS_MAX + 1];
    segs->count = 0;
    uint32_t height = 1;
    for (uint32_t k = 0; k < shown; k++) {
        seg_first[k] = segs->count;
        const TableCell& c = cells[k];
        if (c.width <= widths[k])
            add_segment(segs, c.start, c.end, c.width);  // fits: one row as it is
        else
            wrap_cell(b, c, widths[k], segs);
        uint32_t h = segs->count - seg_first[k];
        if (h > height) height = h;
    }
    seg_first[shown] = segs->count;
    for (uint32_t line = 0; line < height; line++) {
        table_line_start(l, t);
        for (uint32_t k = 0; k < shown; k++) {
            const TableCell& c = cells[k];
            bool has = seg_first[k] + line < seg_first[k + 1];
            Segment sg = has ? segs->items[seg_first[k] + line] : Segment{c.start, c.start, 0};
            write_piece(w, st, b, c, sg, widths[k], k, shown);
        }
        writer_byte(w, '\n');
    }
}

}  // namespace

void table_begin(TableLayout* t, Layout* l) {
    Writer* w = l->out;
    w->holding = 0;
    writer_flush(w);
    t->bytes.size = 0;
    t->count = t->rows = t->column = 0;
    t->failed = 0;
    t->active = 1;
    t->output = w->output;
    t->userdata = w->userdata;
    t->position = w->position;
    t->width = l->width;
    w->output = byte_buffer_output;
    w->userdata = &t->bytes;
    l->width = 0;
    // Cell text continues the open line: no prefix or separator inside.
    t->on_marker = l->line == LINE_MARKER;
    l->line = LINE_OPEN;
}

void table_cell_begin(TableLayout* t, Layout* l, int header, int align) {
    if (t->column >= TABLE_COLUMNS_MAX) return;
    if (record_array_reserve_for(&t->cells, t->count, &t->capacity, CELLS_INITIAL) != 0) {
        t->failed = 1;
        return;
    }
    TableCell& c = t->cells[t->count++];
    c.start = c.end = t->bytes.size + l->out->used;
    c.row = t->rows;
    c.column = t->column;
    c.width = 0;
    c.header = uint8_t(header != 0);
    c.align = uint8_t(align);
}

void table_cell_end(TableLayout* t, Layout* l) {
    if (t->column++ >= TABLE_COLUMNS_MAX || t->failed || t->count == 0) return;
    t->cells[t->count - 1].end = t->bytes.size + l->out->used;
}

void table_row_end(TableLayout* t) {
    t->rows++;
    t->column = 0;
}

void table_end(TableLayout* t, Layout* l, const TableStyle* st) {
    Writer* w = l->out;
    writer_flush(w);
    w->output = t->output;
    w->userdata = t->userdata;
    w->position = t->position;
    l->width = t->width;
    t->active = 0;
    if (t->on_marker) l->line = LINE_MARKER;
    const char* b = t->bytes.data;
    uint32_t columns = 0;
    for (uint32_t i = 0; i < t->count; i++) {
        TableCell& c = t->cells[i];
        c.width = display_width(b + c.start, c.end - c.start);
        if (c.column + 1 > columns) columns = c.column + 1;
    }
    if (t->failed || columns == 0) {
        // Without its cells (a failed allocation) the text goes out as it came.
        writer_put(w, b, t->bytes.size);
        l->line = LINE_EMPTY;
        return;
    }
    uint32_t widths[TABLE_COLUMNS_MAX] = {};
    for (uint32_t i = 0; i < t->count; i++)
        if (t->cells[i].width > widths[t->cells[i].column])
            widths[t->cells[i].column] = t->cells[i].width;
    // The separator's columns, measured once per style.
    if (t->measured_style != st) {
        t->separator_cols = display_width(st->separator.data, st->separator.size);
        t->measured_style = st;
    }
    uint32_t sep = t->separator_cols;
    uint64_t total = uint64_t(sep) * (columns - 1);
    for (uint32_t c = 0; c < columns; c++) {
        if (widths[c] == 0) widths[c] = 1;
        total += widths[c];
    }
    // The room the prefix leaves; the widest columns give way first.
    uint32_t prefix = l->prefix_cols + (l->hidden ? l->compact_cols + 4 : 0);
    uint32_t room = l->width > prefix ? l->width - prefix : 1;
    while (l->width && total > room) {
        uint32_t widest = 0;
        for (uint32_t c = 1; c < columns; c++)
            if (widths[c] > widths[widest]) widest = c;
        if (widths[widest] <= 1) break;
        widths[widest]--;
        total--;
    }
    Segments segs = {};
    uint32_t i = 0;
    while (i < t->count) {
        uint32_t row = t->cells[i].row, j = i;
        while (j < t->count && t->cells[j].row == row) j++;
        write_row(l, t, st, i, j, widths, columns, &segs);
        // The rule under the head: after its last row.
        if (t->cells[i].header && (j == t->count || !t->cells[j].header))
            write_rule(l, t, st, widths, columns);
        i = j;
    }
    free(segs.items);
    l->line = LINE_EMPTY;
}

void table_free(TableLayout* t) {
    byte_buffer_free(&t->bytes);
    free(t->cells);
    t->cells = nullptr;
    t->count = t->capacity = 0;
}
