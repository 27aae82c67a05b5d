// The stream renderer: renders a growing document by its tail. Blocks that
// can no longer change are rendered once and appended; only the open tail
// is parsed and rendered again on every push (docs/streaming.md).
#pragma once

#include <cstdint>

#include "heal/output.h"
#include "render/common/entry.h"

// What one push or end hands back. `append` is the output of the blocks that
// became final (after a reset: the output from the first part that changed
// on), `tail` the output of the open tail; both are zero-initialised by the
// call and the caller frees their data. The view keeps the first
// `keep_bytes` bytes (`keep_units` UTF-16 units) of what was appended
// before and adds `append`: without a reset that is all of it.
struct StreamResult {
    OutputBuffer append;
    OutputBuffer tail;
    int reset;            // 1: output appended before was dropped from keep_bytes on
    uint64_t keep_bytes;  // earlier output that stays
    uint64_t keep_units;  // the same in UTF-16 code units (JavaScript string length)
};

// One stretch of output appended at once, by where the output stands after
// it: a reset keeps the stretches a new whole render still starts with.
struct AppendedPart {
    uint64_t hash;   // FNV-1a of the output up to its end
    uint64_t bytes;  // output bytes up to its end
    uint64_t units;  // UTF-16 code units up to its end
};

// A set of 32-bit label hashes (open addressing; 0 marks a free slot, so
// hash 0 is stored as 1: a false match only costs an exact check).
struct HashSet {
    uint32_t* slots;
    uint32_t capacity;  // slots, a power of two, or 0
    uint32_t count;
};

// One link reference definition of the final text: its label's hash, where
// its raw label lies in the stream's label bytes (`def_labels`), and where
// its lines lie in the definition lines (`defs`).
struct DefinitionLabel {
    uint32_t hash;
    uint32_t offset;      // byte offset into the label bytes
    uint32_t size;        // bytes
    uint32_t line_begin;  // byte offsets into the definition lines
    uint32_t line_end;
    uint32_t stamp;  // the render that last took this definition
};

// The final definitions by label hash: open addressing over definition
// numbers plus one (0 marks a free slot); definitions sharing a hash sit in
// the same probe run.
struct DefinitionIndex {
    uint32_t* slots;
    uint32_t capacity;  // slots, a power of two, or 0
    uint32_t count;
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
    DefinitionIndex def_index;             // those definitions by label hash
    uint32_t render_stamp;                 // renders so far, to take a definition once
    StreamList<DefinitionLabel> def_info;  // their labels, in order
    OutputBuffer def_labels;               // the definitions' raw labels
    HashSet labels;                        // hashes of bracketed texts in final blocks
    int any_label;                         // a final bracketed text spans lines (matches any label)
    uint64_t out_hash;                     // FNV-1a of the output appended since the last reset
    uint64_t out_size;                     // its length in bytes
    uint64_t out_units;                    // and in UTF-16 code units
    StreamList<AppendedPart> parts;        // the stretches it was appended in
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
