// The stream renderer: renders a growing document by its tail. Blocks that
// can no longer change are rendered once and appended; only the open tail
// is parsed and rendered again on every push (docs/streaming.md).
#pragma once

#include <cstdint>

#include "heal/output.h"
#include "render/common/entry.h"
#include "render/common/heading_ids.h"
#include "render/common/hooks.h"

// What one push or end hands back. `append` is the output of the blocks that
// became final (after a reset: the output from the first part that changed
// on), `tail` the output of the open tail; both are zero-initialised by the
// call and the caller frees their data. The view keeps the first
// `keep_bytes` bytes (`keep_units` UTF-16 units) of what was appended
// before and adds `append`: without a reset that is all of it.
//
// A stream set up with stream_split_tail hands a long kept tail out in two
// pieces instead, so that a push costs what changed, not the whole tail:
// the open tail is the head, then `tail`. The head is the previous result's
// head (none after `head_restart`) followed by the `head_size` bytes at
// `head`, which lie in the stream's memory, valid until its next call.
struct StreamResult {
    OutputBuffer append;
    OutputBuffer tail;
    int reset;            // 1: output appended before was dropped from keep_bytes on
    uint64_t keep_bytes;  // earlier output that stays
    uint64_t keep_units;  // the same in UTF-16 code units (JavaScript string length)
    const char* head;     // split tails: the head's new bytes (not the caller's to free)
    uint32_t head_size;
    int head_restart;  // split tails: the previous head is dropped
};

// One stretch of output appended at once, by where the output stands after
// it: a reset keeps the stretches a new whole render still starts with.
struct AppendedPart {
    uint64_t hash;        // FNV-1a of the output up to its end
    uint64_t bytes;       // output bytes up to its end
    uint64_t units;       // UTF-16 code units up to its end
    uint32_t text_start;  // byte offset of the text it renders
    uint32_t lead;        // the short lead it was rendered behind, or NO_SHORT_LEAD
};

constexpr uint32_t NO_SHORT_LEAD = 0xFFFFFFFFu;

// A table from 32-bit label hashes to 32-bit values: open addressing over
// (hash, value + 1) slots, 0 marking a free one; equal hashes may repeat.
struct HashSlot {
    uint32_t hash;
    uint32_t value;  // the value plus one
};

struct HashTable {
    HashSlot* slots;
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
    uint32_t short_index;  // which one, when it is
    uint32_t output_defs;  // definitions known when `output` was made (UINT32_MAX: not made)
};

// A code block's highlight result, kept so that a render of text already
// final (a reset, the whole-text check at the end) does not call the hook
// for it again.
struct HighlightDone {
    uint64_t hash;    // FNV-1a of the code, language and info string
    uint32_t offset;  // the result in RenderStream::highlighted
    uint32_t size;
    int replaced;  // HOOK_REPLACE: the result is the inner HTML; HOOK_KEEP: escaped code
};

// The open tail kept between pushes while it is one top-level list that
// follows the final text (render/stream/open_list.cpp): the output of its
// complete items, rendered once, and a short stand-in list that leaves the
// renderer where those items leave it. Only the last item is healed and
// rendered again, behind the stand-in, whose own output is then replaced
// by the kept one.
struct OpenListTail {
    int active;
    int force_loose;        // a render showed the list loose: it is made loose from the start
    uint32_t refused_item;  // the last item for which keeping was refused (a probe differed)
    uint32_t tail_start;    // the final_end it belongs to
    uint32_t last_item;     // byte offset of the last item: the text before it is kept
    uint32_t items;         // the items before last_item
    uint32_t start;         // an ordered list's first number
    int ordered;            // 1: ordered, `mark` its delimiter; 0: `mark` the bullet
    char mark;
    int loose;              // the list is loose
    int fence_odd;          // fence_open_at counts an odd run of fences in the kept text
    uint32_t given;         // bytes of `output` handed out as the head (split tails)
    OutputBuffer output;    // the kept items' output, then the stand-in's close
    OutputBuffer stand_in;  // the stand-in's text
    OutputBuffer stand_in_output;
};

// The open tail kept between pushes while it is one paragraph of plain
// lines, one fenced code block or one table, at the top level or in a
// top-level block quote (render/stream/open_lines.cpp):
// the output of its lines before the last complete one, rendered once,
// and a stand-in (the fence's opener and one line) behind which only the
// last lines are rendered again.
struct OpenLinesTail {
    int active;
    uint32_t tail_start;    // the final_end it belongs to
    uint32_t refused;       // 1 + the final_end for which keeping was refused
    uint8_t leaf;           // BLOCK_P, BLOCK_CODE or BLOCK_TABLE
    uint8_t quoted;         // it is in a top-level block quote
    uint8_t mid;            // last_line lies inside a paragraph's line, after a space
    uint32_t last_line;     // byte offset of the first line rendered again
    int fence_odd;          // fence_open_at counts an odd run of fences in the kept text
    uint32_t given;         // bytes of `output` handed out as the head (split tails)
    OutputBuffer output;    // the kept lines' output, then the stand-in's close
    OutputBuffer stand_in;  // the stand-in's text
    OutputBuffer stand_in_output;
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
    HashTable def_index;                   // those definitions' numbers by label hash
    uint32_t render_stamp;                 // renders so far, to take a definition once
    StreamList<DefinitionLabel> def_info;  // their labels, in order
    OutputBuffer def_labels;               // the definitions' raw labels
    HashTable labels;       // bracketed texts of final blocks: the part each hash first appeared in
    uint32_t any_label_at;  // start of the first final part with a bracketed text spanning
                            // lines (it may match any label); UINT32_MAX: none
    uint64_t out_hash;      // FNV-1a of the output appended since the last reset
    uint64_t out_size;      // its length in bytes
    uint64_t out_units;     // and in UTF-16 code units
    StreamList<AppendedPart> parts;  // the stretches it was appended in
    int failed;                      // an allocation failed: the stream is unusable
    uint32_t resets;                 // resets so far
    uint64_t work;  // bytes read by its block scans, heals and renders: its cost, for tests
    // With hooks or heading ids (stream_use_hooks); untouched otherwise.
    RenderCall call;                 // the renderer with its call options; null: `entry`
    RenderHooks hooks;               // the caller's, current for the push or end running
    int carry_ids;                   // heading ids: the final text's pool carries on
    HeadingIds ids;                  // the ids the final text took
    HeadingIds* whole_ids;           // a render of the whole text fills this pool (or null)
    int pass;                        // what the render running is for (stream.cpp)
    StreamList<HighlightDone> done;  // highlight results of final code blocks
    HashTable done_index;            // their numbers by hash
    OutputBuffer highlighted;        // their bytes
    OpenListTail open_list;          // the open tail's kept items, when it is a list
    OpenLinesTail open_lines;        // its kept lines, when it is a paragraph or code block
    int split_tail;                  // results hand a kept tail out as head and rest
    const uint32_t* head_of;         // the `given` of the kept output the head is from (or null)
    // With footnotes: the first "[^" of the text (UINT32_MAX: none yet).
    // References anywhere number the notes and the section follows the
    // last block, so nothing from there on becomes final before the end.
    uint32_t footnote_at;
    uint32_t footnote_scanned;  // bytes of the text searched for it
};

// `separated`: the renderer puts a separator line between top-level blocks
// (ANSI, plain text, Markdown), which a part after earlier output must get.
void stream_init(RenderStream* s, RenderEntry entry, uint32_t skip_bom_flag, int separated,
                 uint32_t parse_flags, uint32_t render_flags);
void stream_free(RenderStream* s);

// Renders through `call` with s->hooks (which the caller sets before each
// push and end). `carry_ids`: the renderer writes heading ids, and an id
// stays as it was given when its heading became final. The highlight hook
// is called for a code block when it becomes final, never for the open
// tail's; a hook that fails fails the call (and the stream).
void stream_use_hooks(RenderStream* s, RenderCall call, int carry_ids);

// Results of this stream hand a kept tail out in two pieces (StreamResult).
void stream_split_tail(RenderStream* s);

// Adds n bytes of text. Returns 0, or -1 when the stream has ended or an
// allocation or render failed (the result then holds nothing to use).
int stream_push(RenderStream* s, const char* bytes, uint32_t n, StreamResult* r);

// Ends the text: everything left becomes final; the tail is empty.
int stream_end(RenderStream* s, StreamResult* r);
