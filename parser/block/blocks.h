// Block records in block_bytes: their format, and filing analysed lines
// into leaf blocks and container opener/closer records.
#pragma once

#include <cstdint>

#include "parser/block/line_scan.h"
#include "parser/context.h"

// Record flags (byte 1 of the header).
enum : uint8_t {
    BLOCK_OPENER = 0x01,
    BLOCK_CLOSER = 0x02,
    BLOCK_LOOSE = 0x04,   // list opener: the list is loose
    BLOCK_SETEXT = 0x08,  // heading: underlined; its last line is the underline
};

// The 8-byte header of every record. Leaf blocks are followed by `count`
// lines. Container records have no lines, so `count` carries a value: the
// ordered list's start number, the item's task offset, or, for component,
// template and alert records, the index of their entry (32 bits wide so
// that a document may hold any number of them).
struct BlockRecord {
    uint8_t type;  // BlockType
    uint8_t flags;
    uint16_t data;   // heading level, column count, list mark, task character
    uint32_t count;  // lines of a leaf block, or the container value above
};

// A line of a code, HTML or front matter block: the content range plus the
// indentation (columns) reported as spaces before it.
struct VerbatimLine {
    uint32_t beg;
    uint32_t end;
    uint32_t indent;
};

inline BlockRecord* block_at(ParserContext* ctx, uint32_t offset) {
    return reinterpret_cast<BlockRecord*>(ctx->block_bytes.items + offset);
}

inline bool block_is_verbatim(uint8_t type) {
    return type == BLOCK_CODE || type == BLOCK_HTML || type == BLOCK_FRONTMATTER;
}

// Ends the current block, then appends a container record.
int push_container_record(ParserContext* ctx, BlockType type, uint32_t value, uint16_t data,
                          uint8_t flags);

// Ends the current block, then appends the closer of a list item and the
// opener of its sibling (each BLOCK_LI with its task value and data).
int push_sibling_item_records(ParserContext* ctx, uint32_t closer_value, uint16_t closer_data,
                              uint32_t opener_value, uint16_t opener_data);

// Files one analysed line; may move the pivot. Returns 0 or -1.
int process_line(ParserContext* ctx, LineCursor* cur, LineInfo* line);

// Ends the current block (consuming link reference definitions of a
// paragraph or setext heading). Returns 0 or -1. Inline because most calls
// (blank lines, container records) find no current block.
int finish_current_block(ParserContext* ctx);
inline int end_current_block(ParserContext* ctx) {
    return ctx->current_block == NO_CURRENT_BLOCK ? 0 : finish_current_block(ctx);
}
