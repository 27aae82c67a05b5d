// Delimiter-row recogniser of pipe tables: cells of dashes with optional
// alignment colons, separated by pipes.
#include "parser/block/table_delim.h"

#include "parser/chars.h"

bool match_table_delimiter(ParserContext* ctx, uint32_t off, uint32_t* columns, uint32_t* end) {
    const char* t = ctx->text;
    const uint32_t size = ctx->size;
    uint32_t cells = 0;
    bool pipe_seen = false;
    bool after_pipe = false;
    if (off < size && t[off] == '|') {
        pipe_seen = after_pipe = true;
        off++;
        while (off < size && is_ascii_blank(static_cast<unsigned char>(t[off]))) off++;
    }
    for (;;) {
        if (cells > 0 && !after_pipe) return false;  // a cell must follow a pipe
        if (off < size && t[off] == ':') off++;
        if (off >= size || t[off] != '-') return false;
        while (off < size && t[off] == '-') off++;
        if (off < size && t[off] == ':') off++;
        if (cells == TABLE_MAX_COLUMNS) {
            ctx_log(ctx, "Suppressing table (column_count >128)");
            return false;
        }
        cells++;
        after_pipe = false;
        while (off < size && is_ascii_blank(static_cast<unsigned char>(t[off]))) off++;
        if (off >= size) break;
        if (t[off] == '|') {
            pipe_seen = after_pipe = true;
            off++;
            while (off < size && is_ascii_blank(static_cast<unsigned char>(t[off]))) off++;
        }
        if (off >= size || t[off] == '\r' || t[off] == '\n') break;
    }
    // One column needs no pipe ("a" over "-:"); "-" alone is a setext
    // underline or a list item, decided before this.
    if (!pipe_seen && cells != 1) return false;
    *columns = cells;
    *end = off;
    return true;
}
