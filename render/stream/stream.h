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

// One link reference definition's label: its hash and where its raw text
// lies in the stream's label bytes (`def_labels`).
struct DefinitionLabel {
    uint32_t hash;
    uint32_t offset;  // byte offset into the label bytes
    uint32_t size;    // bytes
};

// A growing array of records (grown by record_array_reserve, the
// renderers' one growth rule).
template <typename T>
struct StreamList {
    T* items;
    uint32_t count;
    uint32_t capacity;
    int failed;  // an append could not grow the array; later ones are ignored
};

// The text a part is rendered behind when the renderer separates blocks: it
// leaves the renderer in the state the output appended so far left it
// (a separator due or already written, styles carried over), and its own
// output is cut from the front. Usually one of a few short texts; after a
// block that renders to nothing or leaves other state, the text since the
// last short one.
struct StreamLead {
    OutputBuffer text;     // empty: the start of the document
    OutputBuffer output;   // the renderer's output of `text` behind the definitions
    int canonical;         // `text` is a short lead, whose output no definition changes
    uint32_t output_defs;  // definitions known when `output` was made (UINT32_MAX: not made)
};

// One stream. Set up with stream_init; free with stream_free.
struct RenderStream {
    RenderEntry entry;       // the renderer, in the entry shape
    uint32_t skip_bom_flag;  // the renderer's byte-order-mark bit
    uint32_t parse_flags;
    uint32_t render_flags;  // without RENDER_HEAL
    int heal_end;           // RENDER_HEAL was given: end() heals the last tail too
    int ended;
    int separated;                // the renderer separates top-level blocks
    StreamLead lead;              // what parts are rendered behind (separated renderers)
    OutputBuffer lead_probes[3];  // the probe's output after each of the short leads
    int probes_made;
    OutputBuffer text;                     // every byte received
    uint32_t final_end;                    // text[0, final_end) is final and its output appended
    uint32_t shown_end;                    // the last tail showed text[final_end, shown_end)
    OutputBuffer defs;                     // definition lines of the final text
    HashSet def_hashes;                    // label hashes of those definitions
    StreamList<DefinitionLabel> def_info;  // their labels, in order
    OutputBuffer def_labels;               // the definitions' raw labels
    HashSet labels;                        // hashes of bracketed texts in final blocks
    int any_label;                         // a final bracketed text spans lines (matches any label)
    uint64_t out_hash;                     // FNV-1a of the output appended since the last reset
    uint64_t out_size;                     // its length in bytes
    int failed;                            // an allocation failed: the stream is unusable
    uint32_t resets;                       // resets so far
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
