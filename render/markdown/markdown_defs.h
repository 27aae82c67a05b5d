// Markdown renderer, preserving output: link reference definitions as the
// source writes them, read over raw lines (behind their containers'
// markers), and the line helpers the readers of definitions share.
#pragma once

#include <cstdint>
#include <cstring>

#include "render/markdown/markdown_internal.h"

// Reads definitions over [p, end).
struct DefCursor {
    const char* p;
    const char* end;
    bool footnotes;  // "[^label]:" opens a footnote, not a definition
};

// One definition at c (at the start of a line): its label, raw destination
// and raw title ranges; c is left at the start of the line after it.
struct DefScan {
    const char* label;
    uint32_t label_size;
    const char* dest;
    uint32_t dest_size;
    const char* title;
    uint32_t title_size;
};

// Reads one definition at c; false (c unmoved) when none starts there.
bool md_scan_definition(DefCursor* c, DefScan* d);
// Moves c past a line end.
void md_skip_line_end(DefCursor* c);

// Whether the line at p holds only blanks.
inline bool md_blank_line(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    return p == end || *p == '\n' || *p == '\r';
}
// Where the line at p ends: its "\r" or "\n", or `end`.
inline const char* md_line_end_of(const char* p, const char* end) {
    const char* nl = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
    if (!nl) nl = end;
    // A carriage return ends a line too (alone or before the "\n").
    const char* cr = static_cast<const char*>(memchr(p, '\r', size_t(nl - p)));
    return cr ? cr : nl;
}
// The start of the line after the line end at `e`.
inline const char* md_next_line(const char* e, const char* end) {
    if (e < end && *e == '\r') e++;
    if (e < end && *e == '\n') e++;
    return e;
}
// Where a run of definitions from `p` stops: `end` when [p, end) is
// definitions only, else the start of the first line that is none.
const char* md_definitions_end(const char* p, const char* end, bool footnotes);
// Whether [p, end) is a run of definitions and nothing else.
bool md_all_definitions(const char* p, const char* end, bool footnotes);
// The start of the line holding p in the parsed text.
inline const char* md_line_start_of(const MarkdownState* s, const char* p) {
    while (p > s->doc && p[-1] != '\n' && p[-1] != '\r') p--;
    return p;
}
// The line before the one starting at `line`, or null at the document start.
inline const char* md_previous_line(const MarkdownState* s, const char* line) {
    if (line <= s->doc) return nullptr;
    const char* p = line - 1;
    if (p > s->doc && *p == '\n' && p[-1] == '\r') p--;
    return md_line_start_of(s, p);
}
// Where a line's content starts behind quote markers and indentation.
inline const char* md_content_of(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '>')) p++;
    return p;
}
// The ">" bytes in [p, end).
inline uint32_t md_quote_markers(const char* p, const char* end) {
    uint32_t n = 0;
    for (; p < end; p++) n += *p == '>';
    return n;
}
// The quote markers opening a line: each behind at most three spaces (a
// ">" further in is text).
uint32_t md_leading_quotes(const char* p, const char* e);
// Lines [from, to) behind their containers' markers, each ending in "\n",
// into t; the first line's content from `first` when it is given.
void md_strip_lines(ByteBuffer* t, const char* from, const char* to, const char* first = nullptr);
// Whether a line parts chunks of definitions: blank, or quote markers only
// (not behind a tab or four spaces, where it may continue a paragraph).
bool md_parts_chunks(const char* p, const char* e);
// Walks back from `p` (behind blanks and quote markers on its line) over
// list markers to the line start; that, with the innermost marker in
// `marker`, or null when something else stands there.
const char* md_markers_before(const char* doc, const char* p, const char** marker);
// Whether the "[" at `b` opens a label (no "[" in it, no blank line, at
// most the parser's length) that a ":" follows.
bool md_label_then_colon(const char* b, const char* end);
// Whether a line's content at `p` starts a list item: 1 for any marker, 2
// for one that interrupts a paragraph (a bullet, or the number 1, before
// content).
int md_starts_item(const char* p, const char* e);
