// Link reference definitions: taken from the start of paragraphs, stored,
// hashed into the reference table, and looked up within the output budget.
#pragma once

#include <cstdint>

#include "parser/context.h"

struct RefDef {
    const char* label;  // trimmed; into the document, or a heap copy (multi-line)
    const char* title;  // title content; heap copy when it spans lines
    uint32_t hash;      // label hash, filled when the table is built
    uint32_t label_size;
    uint32_t title_size;
    uint32_t dest_beg;  // raw destination, document offsets, without <>
    uint32_t dest_end;
    uint8_t owns;  // REF_OWNS_LABEL | REF_OWNS_TITLE
};

enum : uint8_t { REF_OWNS_LABEL = 0x01, REF_OWNS_TITLE = 0x02 };

// Consumes the definitions that start the block whose lines are given;
// stores them in ctx->ref_defs.items and sets *consumed to the number of leading
// lines they took. Returns 0 or -1 (allocation failure, logged).
int consume_ref_defs(ParserContext* ctx, const BlockLine* lines, uint32_t count,
                     uint32_t* consumed);

// Builds the hash table after the block phase. Returns 0 or -1.
int build_ref_table(ParserContext* ctx);

// FNV-1a over the case-folded, whitespace-collapsed label.
uint32_t label_hash(const char* label, uint32_t size);

// 0 when the two labels match after case folding and whitespace collapsing.
int label_compare(const char* a, uint32_t a_size, const char* b, uint32_t b_size);

// The definition for a label, or null. A match spends the output budget;
// when the budget is exhausted the message is logged once and nothing
// matches any more.
const RefDef* lookup_reference(ParserContext* ctx, const char* label, uint32_t size);

// The definition of `label`, or null, without charging the output budget:
// for asking whether brackets will be a link before they are made one.
const RefDef* find_reference(const ParserContext* ctx, const char* label, uint32_t size);

// Frees the definitions, owned labels and titles, and the table.
void free_ref_defs(ParserContext* ctx);
