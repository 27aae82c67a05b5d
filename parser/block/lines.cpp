// Line analysis: for each line, which containers it continues or opens and
// what kind of line remains. Columns count tabs to the next multiple of 4.
#include "parser/block/lines.h"

#include <bit>
#include <cstring>

#include "parser/block/blocks.h"
#include "parser/block/containers.h"
#include "parser/block/extensions.h"
#include "parser/block/html_blocks.h"
#include "parser/block/line_parts.h"
#include "parser/block/line_rules.h"
#include "parser/block/table_delim.h"
#include "parser/chars.h"
#include "parser/table_row.h"

namespace {

// An ordered list number has at most nine digits (so it fits 32 bits).
constexpr uint32_t MAX_ORDERED_DIGITS = 9;

}  // namespace

void skip_ws(const char* t, uint32_t end, uint32_t* off, uint32_t* col) {
    // Indentation is mostly spaces: those first, then byte by byte for
    // tabs and what follows them.
    const uint32_t n = skip_spaces(t, *off, end) - *off;
    *off += n;
    const uint64_t c = uint64_t(*col) + n;
    *col = c > kMaxColumn ? kMaxColumn : uint32_t(c);
    while (*off < end) {
        if (t[*off] == ' ')
            (*col)++;
        else if (t[*off] == '\t')
            *col = (*col / TAB_STOP + 1) * TAB_STOP;
        else
            break;
        if (*col > kMaxColumn) *col = kMaxColumn;
        (*off)++;
    }
}

// Where a verbatim line's content starts when the last `indent` columns of
// the whitespace before `off` (absolute column `col`) belong to it: *beg at
// the first byte kept as written and *spaces the columns of a tab only
// partly inside, given as spaces. The bytes from `line_start` to `off` are
// container marks and whitespace, one column each except tabs.
void verbatim_start(const char* t, uint32_t line_start, uint32_t off, uint32_t col, uint32_t indent,
                    uint32_t* beg, uint32_t* spaces) {
    *beg = off;
    *spaces = indent;
    if (indent == 0 || indent > col || col >= kMaxColumn) return;
    const uint32_t target = col - indent;
    uint32_t c = 0, p = line_start;
    for (; p < off && c < target; p++) c = t[p] == '\t' ? (c / TAB_STOP + 1) * TAB_STOP : c + 1;
    // p is past the byte that reached or crossed the target column.
    if (c < target) return;
    uint32_t extra = c - target;
    if (extra > 0 && t[p - 1] != '\t') return;
    // Deep indentation is mostly spaces: eight of them at a time first.
    uint32_t q = p;
    for (uint64_t w; off - q >= 8; q += 8) {
        memcpy(&w, t + q, 8);
        if (w != 0x2020202020202020ull) break;
    }
    for (; q < off; q++)
        if (t[q] != ' ' && t[q] != '\t') return;
    *beg = p;
    *spaces = extra;
}

void line_cursor_init(LineCursor* cur) {
    *cur = LineCursor{};
    cur->pivot = &cur->blank;
}

bool match_container_mark(const ParserContext* ctx, const LineScan* s, ContainerMark* out) {
    const char* t = ctx->text;
    const uint32_t size = ctx->size;
    uint32_t off = s->off;
    if (s->indent >= ctx->code_indent_offset || off >= s->line_end) return false;
    ContainerMark m = {};
    m.mark_column = s->indent;
    char c = t[off];
    uint32_t mark_end;
    if (c == QUOTE_MARK) {
        m.kind = CONTAINER_QUOTE;
        m.mark = QUOTE_MARK;
        m.content_column = m.mark_column + 1;
        *out = m;
        return true;
    }
    if (c == '-' || c == '+' || c == '*') {
        // The common item: the mark, one space and content. What the walk
        // below finds, without it.
        if (off + 2 < s->line_end && t[off + 1] == ' ' && t[off + 2] != ' ' && t[off + 2] != '\t' &&
            s->col + 2 <= kMaxColumn) {
            m.kind = CONTAINER_BULLET_ITEM;
            m.mark = c;
            m.content_column = m.mark_column + 2;
            m.after = off + 2;
            m.after_col = s->col + 2;
            *out = m;
            return true;
        }
        m.kind = CONTAINER_BULLET_ITEM;
        m.mark = c;
        mark_end = off + 1;
        m.content_column = m.mark_column + 1;
    } else {
        uint32_t p = off, value = 0;
        while (p < size && t[p] >= '0' && t[p] <= '9' && p - off <= MAX_ORDERED_DIGITS)
            value = value * 10 + uint32_t(t[p++] - '0');
        uint32_t digits = p - off;
        if (digits == 0 || digits > MAX_ORDERED_DIGITS || p >= size || (t[p] != '.' && t[p] != ')'))
            return false;
        m.kind = CONTAINER_ORDERED_ITEM;
        m.mark = t[p];
        m.start = value;
        mark_end = p + 1;
        m.content_column = m.mark_column + digits + 1;
    }
    if (mark_end < size && t[mark_end] != ' ' && t[mark_end] != '\t' && t[mark_end] != '\r' &&
        t[mark_end] != '\n')
        return false;
    uint32_t col_mark_end = s->col + (mark_end - off);
    uint32_t p = mark_end, col = col_mark_end;
    skip_ws(t, s->line_end, &p, &col);
    uint32_t span = sat_sub(col, col_mark_end);
    if (p >= s->line_end) {
        m.empty_rest = true;
        m.content_column += 1;
    } else if (span <= ctx->code_indent_offset) {
        m.content_column += span;
    } else {
        m.content_column += 1;
        m.after_indent = span - 1;
    }
    m.after = p;
    m.after_col = col;
    *out = m;
    return true;
}

namespace {

// analyse_line for a line of a fenced block open outside any container,
// the commonest line after paragraph text. The general analysis decides
// such a line in its first rule (closing fence or code) and leaves the
// containers as they are; this does the same without its set-up.
void analyse_fenced_line(ParserContext* ctx, const LineInfo* pivot, uint32_t start, LineInfo* line,
                         uint32_t* next) {
    const char* t = ctx->text;
    uint32_t line_end = find_line_end(t, start, ctx->size);
    uint32_t off = start, col = 0;
    if (off < line_end && (t[off] == ' ' || t[off] == '\t'))  // most code lines start flush
        skip_ws(t, line_end, &off, &col);
    ctx->loosening_blank = 0;
    *line = LineInfo{};
    line->kind = LK_FENCED_CODE;
    line->end = line_end;
    const uint32_t indent = sat_sub(col, pivot->indent);
    if (off - start == col && col < kMaxColumn) {
        // Whitespace of one column a byte (the usual spaces): what
        // verbatim_start finds, without its walk over the line.
        line->beg = off - indent;
        line->indent = 0;
    } else {
        verbatim_start(t, start, off, col, indent, &line->beg, &line->indent);
    }
    if (col < ctx->code_indent_offset && off < line_end && t[off] == t[pivot->beg] &&
        is_closing_fence(t, off, line_end, t[pivot->beg], ctx->fence_length)) {
        ctx->fence_close_end = line_end;
        line->kind = LK_BLANK;
        line->indent = col;
        while (line->end > off && (t[line->end - 1] == ' ' || t[line->end - 1] == '\t'))
            line->end--;
    }
    *next = after_line_end(t, line_end, ctx->size);
}

}  // namespace

namespace {

// The decided line into *line: its content range without trailing blanks
// (kept in code and HTML lines) and, for an ATX heading, without its
// closing "#" run.
[[gnu::always_inline]] inline void fill_line(const ParserContext* ctx, const LineScan* s,
                                             const LineState* st, LineInfo* line) {
    const char* t = ctx->text;
    uint32_t end = s->line_end;
    if (st->kind == LK_ATX_HEADING) end = atx_heading_end(ctx, s->off, end);
    if (st->kind != LK_INDENTED_CODE && st->kind != LK_FENCED_CODE && st->kind != LK_HTML)
        end = trim_blanks_end(t, s->off, end);
    line->kind = st->kind;
    line->data = st->data;
    line->new_block = st->new_block;
    line->beg = s->off;
    line->end = end;
    line->indent = s->indent;
    // Verbatim lines keep the whitespace beyond what the block consumes as
    // written (tabs included); a fence opener keeps its fence at `beg`.
    bool verbatim = st->kind == LK_INDENTED_CODE || st->kind == LK_HTML ||
                    (st->kind == LK_FENCED_CODE && st->data != CODE_FENCED);
    if (verbatim)
        verbatim_start(t, s->line_start, s->off, s->col, s->indent, &line->beg, &line->indent);
}

}  // namespace

int analyse_line(ParserContext* ctx, LineCursor* cur, uint32_t start, LineInfo* line,
                 uint32_t* next) {
    if (cur->pivot->kind == LK_FENCED_CODE && ctx->containers.count == 0) {
        analyse_fenced_line(ctx, cur->pivot, start, line, next);
        return 0;
    }
    if (plain_blank_line(ctx, cur->pivot, start)) {
        ctx->loosening_blank = 0;
        *line = LineInfo{};
        line->beg = start;
        line->end = start;
        *next = after_line_end(ctx->text, start, ctx->size);
        return 0;
    }
    const char* t = ctx->text;
    LineScan s = {};
    s.line_start = start;
    s.line_end = find_line_end(t, start, ctx->size);
    s.off = start;
    if (s.off < s.line_end && (t[s.off] == ' ' || t[s.off] == '\t'))  // most lines start flush
        skip_ws(t, s.line_end, &s.off, &s.col);
    s.indent = s.col;
    *line = LineInfo{};
    LineState st = {};
    st.kind = LK_TEXT;
    st.prev_loosening = ctx->loosening_blank;
    ctx->loosening_blank = 0;

    continue_containers(ctx, &s);
    const bool line_blank = s.off >= s.line_end;
    if (!sibling_item_text(ctx, cur, &s)) {
        for (st.first_pass = true;; st.first_pass = false) {
            st.pivot = cur->pivot;
            st.all = s.n_parents == ctx->containers.count;
            st.blank = s.off >= s.line_end;
            st.ch = st.blank ? '\n' : t[s.off];
            RuleResult r = run_rules(ctx, cur, &s, &st);
            if (r == RULE_FAILED) return -1;
            if (r == RULE_DONE) break;
        }
    }
    fill_line(ctx, &s, &st, line);
    *next = after_line_end(t, s.line_end, ctx->size);

    // Most lines continue exactly the open containers and open none: then
    // there is nothing to close, loosen or push.
    uint32_t continued = s.n_parents + s.n_brothers;
    if (s.n_children == 0 && s.n_brothers == 0 && continued == ctx->containers.count &&
        !(st.prev_loosening && !line_blank && continued > 0))
        return 0;
    return update_containers(ctx, &s, st.prev_loosening, line_blank);
}
