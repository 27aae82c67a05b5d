// The stream renderer: renders a growing document by its tail. Blocks that
// can no longer change are rendered once and appended; only the open tail
// is parsed and rendered again on every push (docs/streaming.md).
#pragma once

#include <cstdint>

#include "heal/output.h"
#include "render/common/entry.h"

// What one push or end hands back. `append` is the output of the blocks that
// became final (after a reset: the whole output so far), `tail` the output
// of the open tail; both are zero-initialised by the call and the caller
// frees their data.
struct StreamResult {
    OutputBuffer append;
    OutputBuffer tail;
    int reset;  // 1: drop everything appended before, `append` replaces it
};

// A set of 32-bit label hashes (open addressing; 0 marks a free slot, so
// hash 0 is stored as 1: a false match only costs an exact check).
struct HashSet {
    uint32_t* slots;
    uint32_t capacity;  // slots, a power of two, or 0
    uint32_t count;
};

// One stream. Set up with stream_init; free with stream_free.
struct RenderStream {
    RenderEntry entry;       // the renderer, in the entry shape
    uint32_t skip_bom_flag;  // the renderer's byte-order-mark bit
    uint32_t parse_flags;
    uint32_t render_flags;  // without RENDER_HEAL
    int heal_end;           // RENDER_HEAL was given: end() heals the last tail too
    int ended;
    int separated;            // the renderer separates top-level blocks
    int lead_done;            // `lead` holds the lead paragraph's own output
    OutputBuffer lead;        // output of the lead paragraph alone
    OutputBuffer text;        // every byte received
    uint32_t final_end;       // text[0, final_end) is final and its output appended
    uint32_t shown_end;       // the last tail showed text[final_end, shown_end)
    OutputBuffer defs;        // definition lines of the final text
    HashSet def_hashes;       // label hashes of those definitions
    OutputBuffer def_info;    // per definition: uint32_t hash, label offset, label size
    OutputBuffer def_labels;  // the definitions' raw labels
    HashSet labels;           // hashes of bracketed texts in final blocks
    int any_label;            // a final bracketed text spans lines (matches any label)
    uint64_t out_hash;        // FNV-1a of the output appended since the last reset
    uint64_t out_size;        // its length in bytes
    int failed;               // an allocation failed: the stream is unusable
    uint32_t resets;          // resets so far
};

// `separated`: the renderer puts a separator line between top-level blocks
// (ANSI, plain text, Markdown), which a part after earlier output must get.
void stream_init(RenderStream* s, RenderEntry entry, uint32_t skip_bom_flag, int separated,
                 uint32_t parse_flags, uint32_t render_flags);
void stream_free(RenderStream* s);

// Adds n bytes of text. Returns 0, or -1 when the stream has ended or an
// allocation or render failed (the result then holds nothing to use).
int stream_push(RenderStream* s, const char* bytes, uint32_t n, StreamResult* r);

// Ends the text: everything left becomes final; the tail is empty.
int stream_end(RenderStream* s, StreamResult* r);
