// Pieces of line analysis shared by the per-line rules (lines.cpp) and
// the runs of lines filed without them (line_runs.cpp).
#pragma once

#include <cstdint>
#include <cstring>

#include "parser/block/containers.h"
#include "parser/block/line_scan.h"
#include "parser/block/lines.h"
#include "parser/chars.h"
#include "parser/context.h"

// Tabs advance the column to the next multiple of TAB_STOP.
constexpr uint32_t TAB_STOP = 4;
// Fewest marks of a code fence.
constexpr uint32_t MIN_FENCE_RUN = 3;
// ATX headings have levels 1 to 6.
constexpr uint32_t MAX_HEADING_LEVEL = 6;
// Columns stop growing here, so that a gigabyte of tabs cannot wrap them.
constexpr uint32_t kMaxColumn = 1u << 30;

inline uint32_t sat_sub(uint32_t a, uint32_t b) {
    return a > b ? a - b : 0;
}

// Where a verbatim line's content starts when the last `indent` columns of
// the whitespace before `off` (absolute column `col`) belong to it: *beg at
// the first byte kept as written and *spaces the columns of a tab only
// partly inside, given as spaces. The bytes from `line_start` to `off` are
// container marks and whitespace, one column each except tabs.
void verbatim_start(const char* t, uint32_t line_start, uint32_t off, uint32_t col, uint32_t indent,
                    uint32_t* beg, uint32_t* spaces);

// Consumes the ">" at s->off and the whitespace after it; one column of
// that whitespace belongs to the mark.
inline void consume_quote_mark(const char* t, LineScan* s) {
    uint32_t mark_col = s->col;
    s->off++;
    s->col++;
    uint32_t before = s->off;
    skip_ws(t, s->line_end, &s->off, &s->col);
    s->indent = s->off == before ? 0 : sat_sub(s->col, mark_col + 2);
}

// A closing fence: a run of `ch` at least `len` long, then only spaces or tabs.
inline bool is_closing_fence(const char* t, uint32_t off, uint32_t end, char ch, uint32_t len) {
    uint32_t p = off;
    while (p < end && t[p] == ch) p++;
    return p - off >= len && only_bytes_until(t, p, end, " \t");
}

// Opening fence at `off`: *run receives the run's length.
inline bool is_fence_opener(const char* t, uint32_t off, uint32_t end, uint32_t* run) {
    char ch = t[off];
    if (ch != '`' && ch != '~') return false;
    uint32_t p = off;
    while (p < end && t[p] == ch) p++;
    if (p - off < MIN_FENCE_RUN) return false;
    *run = p - off;
    if (ch == '`')
        for (; p < end; p++)
            if (t[p] == '`') return false;
    return true;
}

// An ATX heading opener ("#" to "######", then a blank or the line end) at
// `off`: *run receives its level and *content the first byte after the
// blanks that follow it.
[[gnu::always_inline]] inline bool atx_heading_open(const ParserContext* ctx, uint32_t off,
                                                    uint32_t line_end, uint32_t* run,
                                                    uint32_t* content) {
    const char* t = ctx->text;
    uint32_t p = off;
    while (p < line_end && t[p] == '#' && p - off <= MAX_HEADING_LEVEL) p++;
    if (p - off > MAX_HEADING_LEVEL) return false;
    if (p < ctx->size && t[p] != ' ' && t[p] != '\t' && t[p] != '\r' && t[p] != '\n' &&
        !(ctx->callbacks.flags & PARSE_PERMISSIVE_ATX_HEADINGS))
        return false;
    *run = p - off;
    while (p < line_end && (t[p] == ' ' || t[p] == '\t')) p++;
    *content = p;
    return true;
}

// The end of an ATX heading's content starting at `content`: trailing
// blanks and a closing "#" run (after a blank, or alone) cut off; blanks
// before that run are left to the caller.
[[gnu::always_inline]] inline uint32_t atx_heading_end(const ParserContext* ctx, uint32_t content,
                                                       uint32_t line_end) {
    const char* t = ctx->text;
    uint32_t end = line_end;
    end = trim_blanks_end(t, content, end);
    uint32_t e = end;
    while (e > content && t[e - 1] == '#') e--;
    if (e < end && (e == content || t[e - 1] == ' ' || t[e - 1] == '\t' ||
                    (ctx->callbacks.flags & PARSE_PERMISSIVE_ATX_HEADINGS)))
        end = e;
    return end;
}

// A set of bytes that may start a line's content (PLAIN_START and
// AFTER_MARK_START, derived from the rule table in line_rules.h).
struct PlainStartTable {
    bool plain[256];
};
constexpr bool operator==(const PlainStartTable& a, const PlainStartTable& b) {
    for (int i = 0; i < 256; i++)
        if (a.plain[i] != b.plain[i]) return false;
    return true;
}

// Offset of the line after the one ending at `line_end` ("\r\n", "\r" or "\n").
inline uint32_t after_line_end(const char* t, uint32_t line_end, uint32_t size) {
    uint32_t n = line_end;
    if (n < size) {
        if (t[n] == '\r' && n + 1 < size && t[n + 1] == '\n') n++;
        n++;
    }
    return n;
}

// Whether analyse_line's rules would find nothing but a blank line in an
// empty line starting at `start`: outside containers and components only
// an open indented code, fenced code, front matter or unfinished HTML
// block claims such a line; anything else makes it LK_BLANK, which
// loosens no list and continues or closes no container.
inline bool plain_blank_line(const ParserContext* ctx, const LineInfo* pivot, uint32_t start) {
    if (start >= ctx->size || (ctx->text[start] != '\n' && ctx->text[start] != '\r')) return false;
    if (ctx->containers.count != 0 || ctx->open_components != 0) return false;
    switch (pivot->kind) {
        case LK_INDENTED_CODE:
        case LK_FENCED_CODE:
        case LK_FRONTMATTER:
            return false;
        case LK_HTML:
            return ctx->html_block_type == 0;
        default:
            return true;
    }
}

// Matches the containers the line continues, outermost first: quotes by
// their mark, list items by indentation, runs of components and templates
// as a whole. A blank line continues every list item up to the next quote
// or component.
[[gnu::always_inline]] inline void continue_containers(ParserContext* ctx, LineScan* s) {
    const char* t = ctx->text;
    while (s->n_parents < ctx->containers.count) {
        const Container& c = ctx->containers.items[s->n_parents];
        if (is_component_class(c.kind)) {
            s->inside_component = true;
            // A run of components and templates that would not reduce the
            // indentation is continued as a whole.
            uint32_t e = run_end_of(ctx, s->n_parents);
            if (s->indent < ctx->containers.items[e - 1].run_min_cc) {
                s->n_parents = e;
                continue;
            }
            if (s->indent >= c.content_column) s->indent -= c.content_column;
        } else if (is_quote_class(c.kind)) {
            if (s->indent >= ctx->code_indent_offset || s->off >= s->line_end ||
                t[s->off] != QUOTE_MARK)
                break;
            consume_quote_mark(t, s);
        } else {
            if (s->indent < c.content_column) break;
            s->indent -= c.content_column;
        }
        s->n_parents++;
    }
    if (s->off < s->line_end) return;
    while (s->n_parents < ctx->containers.count) {
        if (!is_indent_class(ctx->containers.items[s->n_parents].kind)) break;
        // The whole run of list items (or a footnote). The line is shorter
        // than the first one's content column (that ended the loop above),
        // so none of its whitespace reaches a block inside.
        s->n_parents = run_end_of(ctx, s->n_parents);
        s->indent = 0;
    }
}
