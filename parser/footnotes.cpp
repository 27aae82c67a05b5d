// Footnote definitions: their syntax, the label table, and the numbers
// handed out in order of first reference.
#include "parser/footnotes.h"

#include <cstdlib>
#include <cstring>

#include "parser/refdefs.h"

bool match_footnote_def(const char* t, uint32_t off, uint32_t end, uint32_t* label_beg,
                        uint32_t* label_end, uint32_t* after) {
    // Five bytes is the shortest opener, "[^a]:". The subtraction is unsigned, so off must not
    // exceed end.
    if (end - off < 5 || t[off] != '[' || t[off + 1] != '^') return false;
    uint32_t p = scan_footnote_label(t, off + 2, end);
    // p is the offset of the closing "]", and 0 means no label was found. For "[^a]: x" at offset
    // 0, p is 3, the label is [2, 3) and *after ends up at 6.
    if (p == 0 || p + 1 >= end || t[p + 1] != ':') return false;
    *label_beg = off + 2;
    *label_end = p;
    p += 2;
    while (p < end && (t[p] == ' ' || t[p] == '\t')) p++;
    *after = p;
    return true;
}

int64_t add_footnote_def(ParserContext* ctx, uint32_t label_beg, uint32_t label_end) {
    if (ctx_array_reserve(ctx, &ctx->footnotes) < 0) return -1;
    FootnoteEntry e = {};
    e.label_beg = label_beg;
    e.label_end = label_end;
    ctx->footnotes.items[ctx->footnotes.count] = e;
    return ctx->footnotes.count++;
}

namespace {

// The slot of `label` in the table: the one holding its first definition,
// or the empty one where it would go.
uint32_t table_slot(const ParserContext* ctx, const char* label, uint32_t size, uint32_t hash) {
    // The mask works as a modulo only because the table size is a power of two. The probe loop has
    // no other exit than a match or an empty slot, so the table must never fill up.
    const uint32_t mask = ctx->footnote_table_size - 1;
    for (uint32_t s = hash & mask;; s = (s + 1) & mask) {
        uint32_t v = ctx->footnote_table[s];
        if (v == 0) return s;
        const FootnoteEntry& e = ctx->footnotes.items[v - 1];
        if (e.hash == hash &&
            label_compare(ctx->text + e.label_beg, e.label_end - e.label_beg, label, size) == 0)
            return s;
    }
}

}  // namespace

int build_footnote_table(ParserContext* ctx) {
    const uint32_t n = ctx->footnotes.count;
    // Doubling from 16 keeps a power of two: 8 definitions stay at 16 slots, 9 need 18 and get 32.
    uint32_t size = 16;
    while (size < 2 * uint64_t(n)) size *= 2;  // at most half full: probes stay short
    ctx->footnote_table =
        static_cast<uint32_t*>(ctx_malloc(ctx, uint64_t(size) * sizeof(uint32_t)));
    if (!ctx->footnote_table) return -1;
    memset(ctx->footnote_table, 0, size_t(size) * sizeof(uint32_t));
    // Set before the loop because table_slot derives its mask from it.
    ctx->footnote_table_size = size;
    for (uint32_t i = 0; i < n; i++) {
        FootnoteEntry& e = ctx->footnotes.items[i];
        const char* label = ctx->text + e.label_beg;
        const uint32_t label_size = e.label_end - e.label_beg;
        // Stored in the entry because later probes compare it before the label bytes. A repeated
        // label keeps its entry but gets no slot, so lookups never return it.
        e.hash = label_hash(label, label_size);
        uint32_t s = table_slot(ctx, label, label_size, e.hash);
        if (ctx->footnote_table[s] == 0) ctx->footnote_table[s] = i + 1;  // the first one counts
    }
    return ctx_array_reserve(ctx, &ctx->footnote_order, n);
}

int64_t find_footnote(const ParserContext* ctx, const char* label, uint32_t size) {
    // A size of 0 means no table was built, and probing would then read through a null pointer.
    if (ctx->footnote_table_size == 0 || size == 0 || size > FOOTNOTE_LABEL_MAX_BYTES) return -1;
    uint32_t v = ctx->footnote_table[table_slot(ctx, label, size, label_hash(label, size))];
    return v == 0 ? -1 : int64_t(v) - 1;
}

int64_t footnote_ref_index(ParserContext* ctx, uint32_t i) {
    // Replay ignores i and counts nothing, so references must come in the order in which they were
    // logged.
    if (ctx->footnote_replay != NO_FOOTNOTE_REPLAY)
        return ctx->footnote_log.items[ctx->footnote_replay++];
    FootnoteEntry& e = ctx->footnotes.items[i];
    if (e.number == 0) {
        // Room was made for every definition before emission began.
        ctx->footnote_order.items[ctx->footnote_order.count++] = i;
        // Read after the increment, so the first footnote referenced gets 1 and
        // footnote_order[number - 1] leads back to its entry.
        e.number = ctx->footnote_order.count;
    }
    const uint32_t index = ++e.refs;
    if (ctx->footnote_logging) {
        if (ctx_array_reserve(ctx, &ctx->footnote_log) < 0) return -1;
        ctx->footnote_log.items[ctx->footnote_log.count++] = index;
    }
    return index;
}

void free_footnotes(ParserContext* ctx) {
    parser_array_free(&ctx->footnotes);
    parser_array_free(&ctx->footnote_order);
    parser_array_free(&ctx->footnote_log);
    free(ctx->footnote_table);
    ctx->footnote_table = nullptr;
    // With the size back at 0, find_footnote answers -1 instead of touching the freed table.
    ctx->footnote_table_size = 0;
}
