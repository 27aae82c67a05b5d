// Runs of lines filed straight into block records, each line decided as
// the per-line analysis would decide it but without its set-up.
#include "parser/block/line_runs.h"

#include <cstring>

#include "parser/block/blocks.h"
#include "parser/block/containers.h"
#include "parser/block/html_blocks.h"
#include "parser/block/line_parts.h"
#include "parser/block/line_rules.h"
#include "parser/chars.h"

namespace {

// Appends lines to the current block's record. The record array's fields
// are held in locals: stores through its char buffer would otherwise make
// the compiler reload every context field after each line.
struct RunFiler {
    ParserArray<char, 512>* bytes;
    char* items;
    uint32_t used;
    uint32_t capacity;
    uint32_t filed;  // lines appended
};

[[gnu::always_inline]] inline RunFiler run_filer(ParserContext* ctx) {
    ParserArray<char, 512>* b = &ctx->block_bytes;
    return RunFiler{b, b->items, b->count, b->capacity, 0};
}

template <typename Line>
[[gnu::always_inline]] inline int run_file(ParserContext* ctx, RunFiler* f, const Line& line) {
    if (f->capacity - f->used < sizeof line) {
        f->bytes->count = f->used;
        if (ctx_array_reserve(ctx, f->bytes, sizeof line) < 0) return -1;
        f->items = f->bytes->items;
        f->capacity = f->bytes->capacity;
    }
    memcpy(f->items + f->used, &line, sizeof line);
    f->used += sizeof line;
    f->filed++;
    return 0;
}

// Writes the filed lines back into the array and the block's line count.
[[gnu::always_inline]] inline void run_finish(ParserContext* ctx, RunFiler* f) {
    f->bytes->count = f->used;
    if (f->filed > 0) block_at(ctx, ctx->current_block)->count += f->filed;
}

// Offset and absolute column of the first byte after the line's leading
// spaces and tabs (most lines start flush).
[[gnu::always_inline]] inline void run_line_indent(const char* t, uint32_t start, uint32_t line_end,
                                                   uint32_t* off, uint32_t* col) {
    *off = start;
    *col = 0;
    if (start < line_end && (t[start] == ' ' || t[start] == '\t')) skip_ws(t, line_end, off, col);
}

// Code lines of the fence the pivot opened, and its closing fence, which
// ends the block as process_line ends it for analyse_fenced_line's blank
// line. Returns 1 when the fence closed, 0 at the document end, -1 on
// failure.
int fenced_run(ParserContext* ctx, LineCursor* cur, uint32_t* off) {
    const char* t = ctx->text;
    const uint32_t size = ctx->size;
    const uint32_t code_indent = ctx->code_indent_offset;
    const char fence = t[cur->pivot->beg];
    const uint32_t fence_length = ctx->fence_length;
    const uint32_t opener_indent = cur->pivot->indent;
    RunFiler f = run_filer(ctx);
    uint32_t start = *off;
    int rc = 0;
    while (start < size) {
        // What analyse_fenced_line and process_line do for a code line.
        const uint32_t line_end = find_line_end(t, start, size);
        uint32_t p, col;
        run_line_indent(t, start, line_end, &p, &col);
        if (col < code_indent && p < line_end && t[p] == fence &&
            is_closing_fence(t, p, line_end, fence, fence_length)) {
            ctx->fence_close_end = line_end;
            start = after_line_end(t, line_end, size);
            rc = 1;
            break;
        }
        const uint32_t indent = sat_sub(col, opener_indent);
        VerbatimLine v = {p - indent, line_end, 0};
        if (p - start != col || col >= kMaxColumn)
            verbatim_start(t, start, p, col, indent, &v.beg, &v.indent);
        if ((rc = run_file(ctx, &f, v)) < 0) break;
        start = after_line_end(t, line_end, size);
    }
    run_finish(ctx, &f);
    *off = start;
    if (rc == 1) {
        cur->pivot = &cur->blank;
        if (end_current_block(ctx) < 0) return -1;
    }
    return rc;
}

// Lines of an HTML block that ends at its terminator, the line holding the
// terminator included: rule_html_body makes each an LK_HTML line kept
// whole (fill_line's verbatim_start keeps all its indentation).
int html_run(ParserContext* ctx, uint32_t* off) {
    const char* t = ctx->text;
    const uint32_t size = ctx->size;
    const int type = ctx->html_block_type;
    RunFiler f = run_filer(ctx);
    uint32_t start = *off;
    int rc = 0;
    while (start < size) {
        const uint32_t line_end = find_line_end(t, start, size);
        // Whitespace of fewer bytes cannot reach kMaxColumn, past which
        // verbatim_start would not keep it all.
        if (line_end - start >= kMaxColumn / TAB_STOP) break;
        // Every terminator ends with ">", and none holds a space or tab,
        // so the search may start before the indentation.
        uint32_t stop;
        const bool ends = find_byte(t, start, line_end, size, '>') < line_end &&
                          html_block_end(ctx, type, start, line_end, &stop);
        if ((rc = run_file(ctx, &f, VerbatimLine{start, line_end, 0})) < 0) break;
        start = after_line_end(t, line_end, size);
        if (ends) {
            ctx->html_block_type = HTML_START_NONE;
            break;
        }
    }
    run_finish(ctx, &f);
    *off = start;
    return rc;
}

// Whether the line at `start` may continue a paragraph in paragraph_run:
// its first byte after spaces is plain or, in containers, a quote mark.
// Spares the run's set-up for the line after a one-line list item, most
// often the next item.
[[gnu::always_inline]] inline bool may_continue_paragraph(const ParserContext* ctx,
                                                          uint32_t start) {
    const char* t = ctx->text;
    uint32_t p = start;
    if (p < ctx->size && t[p] == ' ') p = skip_spaces(t, p, ctx->size);
    if (p >= ctx->size) return false;
    const unsigned char c = static_cast<unsigned char>(t[p]);
    return plain_start(ctx).plain[c] || c == '\t' ||
           (c == QUOTE_MARK && ctx->containers.count > 0) ||
           (c == FOLLOWED_START.byte && starts_plain_at(PLAIN_START, t, p, ctx->size));
}

// Lines continuing the pivot's paragraph that rule_plain_text decides:
// after the prefixes of the containers they continue (all of them, or
// lazily fewer), a plain byte below the code indent.
int paragraph_run(ParserContext* ctx, uint32_t* off) {
    const char* t = ctx->text;
    const uint32_t size = ctx->size;
    const uint32_t code_indent = ctx->code_indent_offset;
    const bool nested = ctx->containers.count > 0;
    const PlainStartTable& plain = plain_start(ctx);
    RunFiler f = run_filer(ctx);
    uint32_t start = *off;
    int rc = 0;
    while (start < size) {
        LineScan s = {};
        s.line_start = start;
        s.line_end = find_line_end(t, start, size);
        run_line_indent(t, start, s.line_end, &s.off, &s.col);
        s.indent = s.col;
        if (nested) {
            // Most lines that end the run (blank lines, list marks) show
            // it in their first byte; only quote marks precede more.
            if (s.off >= s.line_end ||
                (t[s.off] != QUOTE_MARK && !starts_plain_at(plain, t, s.off, s.line_end)))
                break;
            continue_containers(ctx, &s);
        }
        if (s.off >= s.line_end || s.indent >= code_indent ||
            !starts_plain_at(plain, t, s.off, s.line_end))
            break;
        uint32_t end = s.line_end;
        end = trim_blanks_end(t, s.off, end);
        if ((rc = run_file(ctx, &f, BlockLine{s.off, end})) < 0) break;
        start = after_line_end(t, s.line_end, size);
    }
    if (f.filed > 0 && ctx->frontmatter_state == FRONTMATTER_UNDECIDED)
        ctx->frontmatter_state = FRONTMATTER_DONE;
    run_finish(ctx, &f);
    *off = start;
    return rc;
}

// An empty line at *off that ends the pivot's block, as plain_blank_line
// and process_line decide it: it is passed and the pivot becomes blank.
// *rc receives -1 when ending the block failed.
bool ends_at_empty_line(ParserContext* ctx, LineCursor* cur, uint32_t* off, int* rc) {
    if (*rc < 0 || *off >= ctx->size || !plain_blank_line(ctx, cur->pivot, *off)) return false;
    cur->pivot = &cur->blank;
    *off = after_line_end(ctx->text, *off, ctx->size);
    if (end_current_block(ctx) < 0) {
        *rc = -1;
        return false;
    }
    return true;
}

// rule_atx_heading and fill_line for a line whose content starts with "#"
// at `p`: *line receives the heading's kind, level and content range.
bool atx_heading_line(const ParserContext* ctx, uint32_t p, uint32_t line_end, LineInfo* line) {
    const char* t = ctx->text;
    uint32_t run, q;
    if (!atx_heading_open(ctx, p, line_end, &run, &q)) return false;
    uint32_t end = atx_heading_end(ctx, q, line_end);
    end = trim_blanks_end(t, q, end);
    line->kind = LK_ATX_HEADING;
    line->data = run;
    line->beg = q;
    line->end = end;
    return true;
}

// The bytes start_block_line looks at after a line's spaces: plain ones,
// those of the rules it decides by itself, and a tab.
constexpr PlainStartTable block_start_bytes(const PlainStartTable& plain) {
    PlainStartTable t = plain;
    for (const char* rule : {"fence opener", "ATX heading", "HTML start"})
        for (const char* p = rule_starts(rule); *p; p++)
            t.plain[static_cast<unsigned char>(*p)] = true;
    t.plain[static_cast<unsigned char>('\t')] = true;
    // A followed start byte ("[" but for "[^") is decided below.
    if (FOLLOWED_START.byte) t.plain[FOLLOWED_START.byte] = true;
    return t;
}
// By plain_start's choice: [0] with every rule, [1] without flagged ones.
constexpr PlainStartTable BLOCK_START_BYTES[2] = {block_start_bytes(PLAIN_START),
                                                  block_start_bytes(PLAIN_START_UNFLAGGED)};
// Only its own rule starts at a byte of those it decides, and the
// component lines, which no line outside containers meets.
static_assert(rules_starting_at(rule_starts("fence opener")) == rule_bit("fence opener") &&
                  rules_starting_at(rule_starts("HTML start")) == rule_bit("HTML start") &&
                  rules_starting_at(rule_starts("ATX heading")) ==
                      (rule_bit("ATX heading") | rule_bit("component closer or template")),
              "a rule starting where start_block_line decides by itself needs it changed");

// After a blank outside any container, the commonest starts of a block:
// a paragraph's first line, a fence opener, an ATX heading or an HTML
// block's first line, decided as the rules would (no rule before theirs claims such a line there)
// and filed through process_line into the free slot, which becomes the pivot. Returns 1 when the
// line at *off was filed (*off moves past it), 0 when it is left to analyse_line, -1 on failure.
int start_block_line(ParserContext* ctx, LineCursor* cur, uint32_t* off) {
    const char* t = ctx->text;
    const uint32_t start = *off;
    // Lines left to analyse_line mostly show so in their first byte after
    // spaces, before any scan of the line.
    uint32_t q = start;
    if (q < ctx->size && t[q] == ' ') q = skip_spaces(t, q, ctx->size);
    const PlainStartTable& plain = plain_start(ctx);
    const PlainStartTable& starts = BLOCK_START_BYTES[&plain == &PLAIN_START_UNFLAGGED];
    if (q >= ctx->size || !starts.plain[static_cast<unsigned char>(t[q])]) return 0;
    const uint32_t line_end = find_line_end(t, start, ctx->size);
    uint32_t p, col;
    run_line_indent(t, start, line_end, &p, &col);
    if (p >= line_end || col >= ctx->code_indent_offset || ctx->item_blank_start) return 0;
    LineInfo* line = cur->pivot == &cur->slots[0] ? &cur->slots[1] : &cur->slots[0];
    *line = LineInfo{};
    const unsigned char c = static_cast<unsigned char>(t[p]);
    uint32_t run;
    if (starts_plain_at(plain, t, p, line_end)) {
        // rule_plain_text and fill_line.
        uint32_t end = line_end;
        end = trim_blanks_end(t, p, end);
        line->kind = LK_TEXT;
        line->end = end;
    } else if ((c == '`' || c == '~') && is_fence_opener(t, p, line_end, &run)) {
        // rule_fence_opener; fill_line keeps the opener whole.
        line->kind = LK_FENCED_CODE;
        line->data = CODE_FENCED;
        line->new_block = 1;
        line->end = line_end;
        ctx->fence_length = run;
    } else if (c == '<') {
        // rule_html_start; fill_line keeps the line whole (verbatim_start
        // keeps all of the indentation below kMaxColumn).
        if ((ctx->callbacks.flags & PARSE_NO_HTML_BLOCKS) || col >= kMaxColumn) return 0;
        const int type = html_block_start(ctx, p);
        if (type == HTML_START_NONE) return 0;
        uint32_t stop;
        ctx->html_block_type = html_block_end(ctx, type, p, line_end, &stop)
                                   ? uint8_t(HTML_START_NONE)
                                   : uint8_t(type);
        line->kind = LK_HTML;
        line->new_block = 1;
        line->end = line_end;
    } else if (c != '#' || !atx_heading_line(ctx, p, line_end, line)) {
        return 0;
    }
    if (line->kind == LK_HTML) {
        line->beg = start;
    } else {
        if (line->kind != LK_ATX_HEADING) line->beg = p;
        line->indent = col;
    }
    // What rule_plain_text or rule_frontmatter_opener leave.
    if (ctx->frontmatter_state == FRONTMATTER_UNDECIDED) ctx->frontmatter_state = FRONTMATTER_DONE;
    if (process_line(ctx, cur, line) < 0) return -1;
    *off = after_line_end(t, line_end, ctx->size);
    return 1;
}

// A line starting flush that sibling_item_text makes the next item of the
// one list item open, its text left to a paragraph (being flush, the line
// continues no container: the item's content column is past its mark),
// the containers updated and the line filed through process_line as
// analyse_line does. Called with one container open; `loosening` says the
// line before was a blank loosening the list. Returns 1 when the line at
// *off was filed, 0 when it is left to analyse_line, -1 on failure.
int sibling_item_line(ParserContext* ctx, LineCursor* cur, uint32_t* off, bool loosening) {
    const char* t = ctx->text;
    const uint32_t start = *off;
    // Most lines that get here show in their first two bytes that they
    // are no item of the list.
    if (start + 2 >= ctx->size || t[start] != ctx->containers.items[0].mark || t[start + 1] != ' ')
        return 0;
    LineScan s = {};
    s.line_start = start;
    s.line_end = find_line_end(t, start, ctx->size);
    s.off = start;
    LineInfo* line = cur->pivot == &cur->slots[0] ? &cur->slots[1] : &cur->slots[0];
    if (!sibling_item_text(ctx, cur, &s)) return 0;
    // rule_plain_text and fill_line.
    *line = LineInfo{};
    line->kind = LK_TEXT;
    line->beg = s.off;
    line->end = trim_blanks_end(t, s.off, s.line_end);
    if (update_containers(ctx, &s, loosening, false) < 0 || process_line(ctx, cur, line) < 0)
        return -1;
    *off = after_line_end(t, s.line_end, ctx->size);
    return 1;
}

// An empty line after paragraph text in list items only (no quote or
// component open): every item is continued, and rule_blank makes the line
// an LK_BLANK that loosens the lists from the innermost run if content
// follows; process_line files it as there. Returns 1 when the line at
// *off was filed, 0 when it is left to analyse_line, -1 on failure.
int list_blank_line(ParserContext* ctx, LineCursor* cur, uint32_t* off) {
    const uint32_t count = ctx->containers.count;
    const Container* items = ctx->containers.items;
    if (!is_list_item(items[0].kind) || run_end_of(ctx, 0) != count ||
        ctx->current_block == NO_CURRENT_BLOCK)
        return 0;
    ctx->loosening_floor = items[count - 1].run_beg;
    LineInfo* line = cur->pivot == &cur->slots[0] ? &cur->slots[1] : &cur->slots[0];
    *line = LineInfo{};
    line->beg = *off;
    line->end = *off;
    if (process_line(ctx, cur, line) < 0) return -1;
    *off = after_line_end(ctx->text, *off, ctx->size);
    return 1;
}

}  // namespace

int analyse_run(ParserContext* ctx, LineCursor* cur, uint32_t* off) {
    const char* t = ctx->text;
    const uint32_t size = ctx->size;
    const uint32_t start = *off;
    int rc = 0;
    uint8_t loosening = 0;  // the last line filed was a blank in a list
    // Each pass files one run; a run that ends its block at an empty line
    // or a closing fence leaves a blank pivot, after which the next block
    // may start here too.
    for (bool more = true; more && *off < size;) {
        more = false;
        const bool open_block = ctx->current_block != NO_CURRENT_BLOCK;
        const LineKind pivot = cur->pivot->kind;
        if (pivot == LK_TEXT) {
            // Paragraph text takes every line its rule claims, in
            // containers too (lazy continuation lines included); no
            // component is open, whose closers and templates look at
            // every line.
            if (!open_block || ctx->item_blank_start || ctx->open_components != 0 ||
                block_is_verbatim(block_at(ctx, ctx->current_block)->type))
                break;
            if (may_continue_paragraph(ctx, *off) && (rc = paragraph_run(ctx, off)) < 0) break;
            more = ends_at_empty_line(ctx, cur, off, &rc);
            if (more || rc != 0 || *off >= size || ctx->containers.count == 0) continue;
            // The loosening mark of the line before: the analysis's before
            // the run, then that of the last line filed.
            loosening = *off == start ? ctx->loosening_blank : loosening;
            if (t[*off] == '\n' || t[*off] == '\r') {
                // A blank loosening the list; the run goes on only with the
                // next item.
                if ((rc = list_blank_line(ctx, cur, off)) <= 0) break;
                rc = 0;
                loosening = 1;
                if (*off >= size) break;
            }
            if (ctx->containers.count == 1 &&
                (rc = sibling_item_line(ctx, cur, off, loosening)) > 0) {
                rc = 0;
                loosening = 0;
                more = true;
            }
            continue;
        }
        if (ctx->containers.count != 0) break;
        switch (pivot) {
            case LK_FENCED_CODE:
                if (open_block) more = (rc = fenced_run(ctx, cur, off)) > 0;
                break;
            case LK_HTML:
                if (open_block && ctx->html_block_type != HTML_START_NONE &&
                    !html_start_ends_at_blank(ctx->html_block_type) &&
                    (rc = html_run(ctx, off)) < 0)
                    break;
                more = ends_at_empty_line(ctx, cur, off, &rc);
                break;
            case LK_BLANK:
                // Empty lines after a blank: plain_blank_line's lines, which
                // change nothing when no block is open.
                if (open_block) break;
                while (*off < size && (t[*off] == '\n' || t[*off] == '\r'))
                    *off = after_line_end(t, *off, size);
                if (*off < size) more = (rc = start_block_line(ctx, cur, off)) > 0;
                break;
            default:
                break;
        }
    }
    if (*off != start) ctx->loosening_blank = loosening;
    return rc < 0 ? -1 : 0;
}
