// Block boundaries of a growing document: the line starts after which the
// blocks before can no longer change, found by running the block phase alone.
#pragma once

#include <cstdint>

// One boundary. Every line before `offset` is complete and filed; there no
// container is open, no leaf block is current and no fence, HTML block or
// front matter runs on, so the text before `offset` renders the same
// whatever follows, apart from link reference definitions:
// - `defs` holds the definitions that the blocks since the previous
//   boundary made, one per line, written anew so that prepending them to
//   later text defines the same labels ("[label]: <dest> 'title'" forms);
// - `labels` holds label_hash of every bracketed text in those blocks'
//   paragraphs, headings and tables (the texts a later definition could turn
//   into reference links); `any_label` is set when a bracketed text spans
//   lines (its hash would not be the label's, so it may match anything);
//   `wanted` holds those of them not directly followed by "(" or "[" (an
//   inline link's text, or the text part of a full reference): the ones a
//   definition still to come is likely to be written for;
// - `def_hashes` holds label_hash of each of those definitions, and
//   `def_labels` / `def_label_sizes` their raw labels, `def_ends` the end
//   of each one's lines in `defs`.
// Pointers are valid during the visit only.
struct BoundaryVisit {
    uint32_t offset;  // byte offset of the line start, relative to the text given
    const char* defs;
    uint32_t defs_size;
    const uint32_t* labels;
    uint32_t label_count;
    const uint32_t* wanted;
    uint32_t wanted_count;
    bool any_label;
    const uint32_t* def_hashes;
    const char* const* def_labels;
    const uint32_t* def_label_sizes;
    const uint32_t* def_ends;
    uint32_t def_count;
};

// Returns 0 to go on, non-zero to stop the search.
typedef int (*BoundaryFn)(const BoundaryVisit* visit, void* userdata);

constexpr uint8_t TEXT_END_NO_LEAF = 0xFF;

// The lines from `start` on as the block phase sees them, when they are
// one top-level list that has not ended, or one leaf block still taking
// lines (at the top level or in a top-level block quote): what the stream
// needs to render only their end again.
// Offsets are bytes into the text given.
struct OpenList {
    uint32_t start;       // where the lines it describes begin
    uint32_t last_item;   // line start of the list's last item
    uint32_t items;       // the list's items so far
    uint8_t open;         // the lines from `start` on are that list alone, still open
    uint8_t loose;        // the list is loose so far
    uint8_t leaf;         // or they are one leaf block, still current: its BlockType, else
                          // TEXT_END_NO_LEAF
    uint8_t fenced;       // that block is a fenced code block
    uint8_t quoted;       // it is in one top-level block quote (else at the top level)
    uint32_t last_line;   // start of the last line filed
    uint32_t lines;       // lines filed from `start` on
    uint8_t first_leaf;   // the top-level leaf block the first line started or continued, as it
                          // ended up (TEXT_END_NO_LEAF: none, or a setext heading)
    uint32_t leaf_lines;  // the lines it took from `start` on
};

// Files the complete lines of text[0, size) (a line is complete when its
// line break lies wholly inside the text: a final "\r" may still become
// "\r\n") and calls `visit` at every boundary after offset 0, in order.
// When `list` is given it describes the lines after the last boundary.
// Returns 0, -1 on allocation failure, or visit's non-zero result.
int find_block_boundaries(const char* text, uint32_t size, uint32_t parse_flags, BoundaryFn visit,
                          void* userdata, OpenList* list = nullptr);

// Files every line of text[0, size), the last one too, and describes the
// top-level list the text starts with (`open` 0 when it starts with no
// list; `loose` holds for the list even when it ended before the text).
// Returns 0, or -1 on allocation failure.
int find_first_list(const char* text, uint32_t size, uint32_t parse_flags, OpenList* list);

// Bytes of text[0, size) made of complete lines.
uint32_t complete_lines_size(const char* text, uint32_t size);

// 0 when two raw labels match (case folded, whitespace collapsed).
int boundary_label_compare(const char* a, uint32_t a_size, const char* b, uint32_t b_size);

// Calls `label` with label_hash of every bracketed text of text[0, size)
// (each "]" with the nearest unescaped "[" before it on its line), as raw
// text: brackets in code and HTML count too, so every label a parse of the
// text can look up is among them. Returns true when a "[" is still open at
// a line break: a label may then span lines and match anything.
bool scan_text_labels(const char* text, uint32_t size, void (*label)(uint32_t hash, void* userdata),
                      void* userdata);

// What a parse of the whole text leaves open at its end, for heal: every
// line is filed, the last one too, whether or not its line break has
// arrived. Offsets are bytes into the text given.
constexpr uint32_t TEXT_END_NO_FENCE = 0xFFFFFFFFu;
struct TextEnd {
    uint32_t tail;             // the last boundary at a complete line's end, 0 when none
    uint8_t frontmatter_open;  // the document's front matter has not closed
    uint8_t leaf_type;         // BlockType of the last leaf block since `tail`, or TEXT_END_NO_LEAF
    uint8_t leaf_setext;       // that block is a heading with an underline
    uint8_t leaf_current;      // it still takes lines
    uint8_t empty_item;        // the last line opened a list item and nothing followed
    uint32_t leaf_beg;         // first content byte of its first line
    uint32_t leaf_last_beg;    // first content byte of its last line
    uint32_t leaf_last_end;    // end of its last line's content
    uint32_t fence;            // open code fence: offset of its first marker byte
    uint32_t fence_length;     // that fence's marker run
};

// Files every line of text[0, size) and describes its end. Returns 0, or
// -1 on allocation failure.
int find_text_end(const char* text, uint32_t size, uint32_t parse_flags, TextEnd* out);
