// Line analysis: for each line, which containers it continues or opens and
// what kind of line remains. Columns count tabs to the next multiple of 4.
#include "parser/block/lines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parser/block/blocks.h"
#include "parser/block/extensions.h"
#include "parser/block/html_blocks.h"
#include "parser/block/table_delim.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

bool is_list_mark(char m) {
    return m == '-' || m == '+' || m == '*' || m == '.' || m == ')';
}
bool is_component_class(char m) {
    return m == ':' || m == '#';
}

// Offset of the first "\r" or "\n" at or after `off`, or `size`. Every byte
// of the document passes through here, so with SSE2 sixteen bytes are
// tested per step; the four-byte loop finishes the tail (and serves
// targets without SSE2). Inlined: the call costs more than a short line's
// search.
[[gnu::always_inline]] inline uint32_t find_line_end(const char* t, uint32_t off, uint32_t size) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (off + 16 <= size) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + off));
        int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        if (hits) return off + uint32_t(__builtin_ctz(unsigned(hits)));
        off += 16;
    }
#endif
    while (off + 4 <= size) {
        if (t[off] == '\n' || t[off] == '\r') return off;
        if (t[off + 1] == '\n' || t[off + 1] == '\r') return off + 1;
        if (t[off + 2] == '\n' || t[off + 2] == '\r') return off + 2;
        if (t[off + 3] == '\n' || t[off + 3] == '\r') return off + 3;
        off += 4;
    }
    while (off < size && t[off] != '\n' && t[off] != '\r') off++;
    return off;
}

// Columns stop growing here, so that a gigabyte of tabs cannot wrap them.
constexpr uint32_t kMaxColumn = 1u << 30;

// Skips spaces and tabs, keeping the absolute column.
void skip_ws(const char* t, uint32_t end, uint32_t* off, uint32_t* col) {
    while (*off < end) {
        if (t[*off] == ' ')
            (*col)++;
        else if (t[*off] == '\t')
            *col = (*col / 4 + 1) * 4;
        else
            break;
        if (*col > kMaxColumn) *col = kMaxColumn;
        (*off)++;
    }
}

uint32_t sat_sub(uint32_t a, uint32_t b) {
    return a > b ? a - b : 0;
}

// Consumes the ">" at s->off and the whitespace after it; one column of
// that whitespace belongs to the mark.
void consume_quote_mark(const char* t, LineScan* s) {
    uint32_t mark_col = s->col;
    s->off++;
    s->col++;
    uint32_t before = s->off;
    skip_ws(t, s->line_end, &s->off, &s->col);
    s->indent = s->off == before ? 0 : sat_sub(s->col, mark_col + 2);
}

// A closing fence: a run of `ch` at least `len` long, then only spaces.
bool is_closing_fence(const char* t, uint32_t off, uint32_t end, char ch, uint32_t len) {
    uint32_t p = off;
    while (p < end && t[p] == ch) p++;
    return p - off >= len && only_bytes_until(t, p, end, " ");
}

// Thematic break at `off`; on failure *fail receives where the scan stopped.
bool is_thematic_break(const char* t, uint32_t off, uint32_t end, uint32_t* fail) {
    char ch = t[off];
    uint32_t n = 0, p = off;
    for (; p < end; p++) {
        if (t[p] == ch)
            n++;
        else if (t[p] != ' ' && t[p] != '\t')
            break;
    }
    if (p == end && n >= 3) return true;
    *fail = p;
    return false;
}

bool is_setext_underline(const char* t, uint32_t off, uint32_t end) {
    char ch = t[off];
    if (ch != '=' && ch != '-') return false;
    uint32_t p = off;
    while (p < end && t[p] == ch) p++;
    return only_bytes_until(t, p, end, " \t");
}

// Opening fence at `off`: *run receives the run's length.
bool is_fence_opener(const char* t, uint32_t off, uint32_t end, uint32_t* run) {
    char ch = t[off];
    if (ch != '`' && ch != '~') return false;
    uint32_t p = off;
    while (p < end && t[p] == ch) p++;
    if (p - off < 3) return false;
    *run = p - off;
    if (ch == '`')
        for (; p < end; p++)
            if (t[p] == '`') return false;
    return true;
}

// Bytes that no block rule looks for at the start of a line's content:
// ASCII letters, the bytes of non-ASCII UTF-8 sequences and the punctuation
// listed below. The rules of analyse_line want one of = - _ * + > # ` ~ < |
// : or a digit ('.' and ')' end list marks only after digits); "[!" opens an
// alert only right after a new quote mark, which the first pass never has.
struct PlainStartTable {
    bool plain[256];
};
constexpr PlainStartTable make_plain_start() {
    PlainStartTable t = {};
    for (int b = 0; b < 256; b++)
        t.plain[b] = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 0x80;
    for (const char* p = "[]!()\"',.;?/&\\$%@^{}"; *p; p++)
        t.plain[static_cast<unsigned char>(*p)] = true;
    return t;
}
constexpr PlainStartTable PLAIN_START = make_plain_start();

// Whether the line is paragraph text whatever the rules of analyse_line's
// loop say, so that they need not run: content starting with a PLAIN_START
// byte below the code indent, no open block that claims lines by itself
// (the pivot is blank or paragraph text), no component (its closers,
// templates and props look at every line) and no empty item waiting for
// its content.
bool plain_text_line(const ParserContext* ctx, const LineInfo* pivot, const LineScan* s) {
    return (pivot->kind == LK_TEXT || pivot->kind == LK_BLANK) && s->off < s->line_end &&
           s->indent < ctx->code_indent_offset &&
           PLAIN_START.plain[static_cast<unsigned char>(ctx->text[s->off])] &&
           ctx->open_components == 0 && !ctx->item_blank_start;
}

// Whether a container mark can start with `ch`: match_container_mark
// recognises only ">", "-", "+", "*" and digits followed by "." or ")", so
// for any other byte the call (and its record set-up) can be skipped.
bool may_start_container_mark(char ch) {
    return ch == '>' || ch == '-' || ch == '+' || ch == '*' || (ch >= '0' && ch <= '9');
}

// The innermost container opened by this line, when it is a list item.
Container* new_item(ParserContext* ctx, const LineScan* s) {
    Container* c = nullptr;
    if (s->n_children > 0)
        c = &ctx->containers[ctx->container_count - 1];
    else if (s->n_brothers > 0)
        c = &ctx->containers[s->n_parents];
    return c && is_list_mark(c->mark) ? c : nullptr;
}

// "[ ]", "[x]" or "[X]" opening a new list item's text.
void match_task(ParserContext* ctx, LineScan* s) {
    const char* t = ctx->text;
    uint32_t size = ctx->size;
    Container* item = new_item(ctx, s);
    if (!item) return;
    uint32_t p = s->off;
    for (int i = 0; i < 3 && p < s->line_end && (t[p] == ' ' || t[p] == '\t'); i++) p++;
    if (p + 3 > size || t[p] != '[' || (t[p + 1] != ' ' && t[p + 1] != 'x' && t[p + 1] != 'X') ||
        t[p + 2] != ']')
        return;
    uint32_t q = p + 3;
    if (q < size && t[q] != ' ' && t[q] != '\t' && t[q] != '\r' && t[q] != '\n') return;
    if (s->n_children > 0) {
        item->task = uint8_t(t[p + 1]);
        item->task_offset = p + 1;
    } else {
        s->brother_task = uint8_t(t[p + 1]);
        s->brother_task_offset = p + 1;
    }
    while (q < s->line_end && (t[q] == ' ' || t[q] == '\t' || t[q] == '\v' || t[q] == '\f')) q++;
    s->off = q;
}

// Container bookkeeping once the line's kind is known: loosening, closing
// what the line does not continue, brother items and opener records.
int update_containers(ParserContext* ctx, LineScan* s, bool prev_loosening, bool line_blank) {
    uint32_t continued = s->n_parents + s->n_brothers;
    if (prev_loosening && !line_blank && continued > 0) {
        const Container& c = ctx->containers[continued - 1];
        if (is_list_mark(c.mark)) block_at(ctx, c.opener_offset)->flags |= BLOCK_LOOSE;
    }
    if (s->n_children == 0 && close_containers(ctx, continued) < 0) return -1;
    if (s->n_brothers > 0) {
        Container c = ctx->containers[s->n_parents];
        if (push_container_record(ctx, BLOCK_LI, c.task_offset, c.task, BLOCK_CLOSER) < 0 ||
            push_container_record(ctx, BLOCK_LI, s->brother_task_offset, s->brother_task,
                                  BLOCK_OPENER) < 0)
            return -1;
        ctx->containers[s->n_parents].task = s->brother_task;
        ctx->containers[s->n_parents].task_offset = s->brother_task_offset;
    }
    for (uint32_t i = continued; i < ctx->container_count; i++) {
        Container& c = ctx->containers[i];
        int rc = 0;
        switch (c.mark) {
            case '>':
                rc = push_container_record(ctx, c.alert ? BLOCK_ALERT : BLOCK_QUOTE,
                                           c.alert ? c.number : 0, 0, BLOCK_OPENER);
                break;
            case ':':
                rc = push_container_record(ctx, BLOCK_COMPONENT, c.number, 0, BLOCK_OPENER);
                break;
            case '#':
                rc = push_container_record(ctx, BLOCK_TEMPLATE, c.number, 0, BLOCK_OPENER);
                break;
            default: {
                bool ordered = c.mark == '.' || c.mark == ')';
                if (end_current_block(ctx) < 0) return -1;
                ctx->current_block = NO_CURRENT_BLOCK;
                ctx->containers[i].opener_offset = ctx->block_size;
                rc = push_container_record(ctx, ordered ? BLOCK_OL : BLOCK_UL,
                                           ordered ? c.number : 0, uint8_t(c.mark), BLOCK_OPENER);
                if (rc == 0)
                    rc = push_container_record(ctx, BLOCK_LI, c.task_offset, c.task, BLOCK_OPENER);
            }
        }
        if (rc < 0) return -1;
    }
    return 0;
}

}  // namespace

bool only_bytes_until(const char* text, uint32_t off, uint32_t end, const char* set) {
    for (; off < end; off++) {
        const char* c = set;
        while (*c && *c != text[off]) c++;
        if (!*c) return false;
    }
    return true;
}

void line_cursor_init(LineCursor* cur) {
    *cur = LineCursor{};
    cur->pivot = &cur->blank;
}

int64_t push_container(ParserContext* ctx, const Container* c) {
    if (ctx_reserve_for(ctx, &ctx->containers, ctx->container_count, &ctx->container_capacity) < 0)
        return -1;
    const uint32_t i = ctx->container_count;
    const Container* prev = i > 0 ? &ctx->containers[i - 1] : nullptr;
    Container n = *c;
    bool comp = is_component_class(n.mark);
    bool same_run = prev && ((comp && is_component_class(prev->mark)) ||
                             (is_list_mark(n.mark) && is_list_mark(prev->mark)));
    uint32_t own_cc = comp && n.content_column > 0 ? n.content_column : kNone;
    n.run_beg = same_run ? prev->run_beg : i;
    n.run_end = kNone;
    if (prev && !same_run) ctx->containers[prev->run_beg].run_end = i;
    n.run_min_cc = same_run && prev->run_min_cc < own_cc ? prev->run_min_cc : own_cc;
    n.comp_index = n.mark == ':' ? i : prev ? prev->comp_index : kNone;
    n.min_colons = prev ? prev->min_colons : kNone;
    if (n.mark == ':' && n.colons < n.min_colons) n.min_colons = n.colons;
    ctx->containers[i] = n;
    return ctx->container_count++;
}

void pop_container(ParserContext* ctx) {
    uint32_t k = --ctx->container_count;
    // The run below reaches the top again.
    if (k > 0 && ctx->containers[k].run_beg == k)
        ctx->containers[ctx->containers[k - 1].run_beg].run_end = kNone;
}

// Index after the run holding container i.
static uint32_t run_end_of(const ParserContext* ctx, uint32_t i) {
    uint32_t e = ctx->containers[ctx->containers[i].run_beg].run_end;
    return e == kNone ? ctx->container_count : e;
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
    if (c == '>') {
        m.mark = '>';
        m.content_column = m.mark_column + 1;
        *out = m;
        return true;
    }
    if (c == '-' || c == '+' || c == '*') {
        m.mark = c;
        mark_end = off + 1;
        m.content_column = m.mark_column + 1;
    } else {
        uint32_t p = off, value = 0;
        while (p < size && t[p] >= '0' && t[p] <= '9' && p - off < 10)
            value = value * 10 + uint32_t(t[p++] - '0');
        uint32_t digits = p - off;
        if (digits == 0 || digits > 9 || p >= size || (t[p] != '.' && t[p] != ')')) return false;
        m.mark = t[p];
        m.number = value;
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

// Offset of the line after the one ending at `line_end` ("\r\n", "\r" or "\n").
uint32_t after_line_end(const char* t, uint32_t line_end, uint32_t size) {
    uint32_t n = line_end;
    if (n < size) {
        if (t[n] == '\r' && n + 1 < size && t[n + 1] == '\n') n++;
        n++;
    }
    return n;
}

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
    line->beg = off;
    line->end = line_end;
    line->indent = sat_sub(col, pivot->indent);
    if (col < ctx->code_indent_offset && off < line_end &&
        is_closing_fence(t, off, line_end, t[pivot->beg], ctx->fence_length)) {
        line->kind = LK_BLANK;
        line->indent = col;
        while (line->end > off && (t[line->end - 1] == ' ' || t[line->end - 1] == '\t'))
            line->end--;
    }
    *next = after_line_end(t, line_end, ctx->size);
}

// Whether analyse_line's rules would find nothing but a blank line in an
// empty line starting at `start`: outside containers and components only
// an open indented code, fenced code, front matter or unfinished HTML
// block claims such a line; anything else makes it LK_BLANK, which
// loosens no list and continues or closes no container.
bool plain_blank_line(const ParserContext* ctx, const LineInfo* pivot, uint32_t start) {
    if (start >= ctx->size || (ctx->text[start] != '\n' && ctx->text[start] != '\r')) return false;
    if (ctx->container_count != 0 || ctx->open_components != 0) return false;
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

}  // namespace

int analyse_line(ParserContext* ctx, LineCursor* cur, uint32_t start, LineInfo* line,
                 uint32_t* next) {
    if (cur->pivot->kind == LK_FENCED_CODE && ctx->container_count == 0) {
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
    const uint32_t size = ctx->size;
    const uint32_t cio = ctx->code_indent_offset;
    const uint32_t flags = ctx->callbacks.flags;

    LineScan s = {};
    s.line_start = start;
    s.line_end = find_line_end(t, start, size);
    s.off = start;
    if (s.off < s.line_end && (t[s.off] == ' ' || t[s.off] == '\t'))  // most lines start flush
        skip_ws(t, s.line_end, &s.off, &s.col);
    s.indent = s.col;
    *line = LineInfo{};
    bool prev_loosening = ctx->loosening_blank;
    ctx->loosening_blank = 0;

    // Containers the line continues, outermost first.
    while (s.n_parents < ctx->container_count) {
        const Container& c = ctx->containers[s.n_parents];
        if (c.mark == ':' || c.mark == '#') {
            s.inside_component = true;
            // A run of components and templates that would not reduce the
            // indentation is continued as a whole.
            uint32_t e = run_end_of(ctx, s.n_parents);
            if (s.indent < ctx->containers[e - 1].run_min_cc) {
                s.n_parents = e;
                continue;
            }
            if (s.indent >= c.content_column) s.indent -= c.content_column;
        } else if (c.mark == '>') {
            if (s.indent >= cio || s.off >= s.line_end || t[s.off] != '>') break;
            consume_quote_mark(t, &s);
        } else {
            if (s.indent < c.content_column) break;
            s.indent -= c.content_column;
        }
        s.n_parents++;
    }
    const bool line_blank = s.off >= s.line_end;
    if (line_blank) {
        while (s.n_parents < ctx->container_count) {
            char m = ctx->containers[s.n_parents].mark;
            if (m == '>' || m == ':' || m == '#') break;
            s.n_parents = run_end_of(ctx, s.n_parents);  // the whole run of list items
        }
    }

    LineKind kind = LK_TEXT;
    uint32_t data = 0;
    uint8_t new_block = 0;
    bool opened_mark = false;
    bool first_pass = true;
    for (;; first_pass = false) {
        LineInfo* pivot = cur->pivot;
        const bool all = s.n_parents == ctx->container_count;
        const bool blank = s.off >= s.line_end;
        const char ch = blank ? '\n' : t[s.off];
        int r;

        // After a mark opened on this line, '[' may start an alert marker or
        // a task box, so it takes the rules.
        if (plain_text_line(ctx, pivot, &s) && (first_pass || ch != '[')) {
            // What the rules below would leave: the front matter opener's
            // bookkeeping, and a lazy continuation of the paragraph.
            if (ctx->frontmatter_state == 0) ctx->frontmatter_state = 2;
            kind = LK_TEXT;
            if (pivot->kind == LK_TEXT && !opened_mark) s.n_parents = ctx->container_count;
            break;
        }

        if (pivot->kind == LK_FENCED_CODE && all) {
            if (s.indent < cio && !blank &&
                is_closing_fence(t, s.off, s.line_end, t[pivot->beg], ctx->fence_length)) {
                kind = LK_BLANK;
                break;
            }
            kind = LK_FENCED_CODE;
            s.indent = sat_sub(s.indent, pivot->indent);
            break;
        }
        if (pivot->kind == LK_FRONTMATTER) {
            if (ext_frontmatter_closer(ctx, &s, pivot->data)) {
                kind = LK_BLANK;
                break;
            }
            kind = LK_FRONTMATTER;
            data = pivot->data;
            s.n_parents = ctx->container_count;
            break;
        }
        if (pivot->kind == LK_HTML && ctx->html_block_type != 0) {
            if (!all) {
                ctx->html_block_type = 0;
            } else {
                int type = ctx->html_block_type;
                uint32_t stop;
                if (!html_block_end(ctx, type, s.off, &stop)) {
                    kind = LK_HTML;
                    break;
                }
                ctx->html_block_type = 0;
                if (type < 6) {
                    kind = LK_HTML;
                    break;
                }
                // Types 6 and 7 end at this blank line, which the blank rule handles.
            }
        }
        // The recognisers below start with tests that rule out most lines
        // (open components, a new container, the first line, a colon);
        // those tests are repeated here to spare the calls.
        if (ctx->open_components > 0) {
            if ((r = ext_component_closer(ctx, &s)) != 0) {
                if (r < 0) return -1;
                kind = LK_BLANK;
                break;
            }
            if ((r = ext_template_line(ctx, &s)) != 0) {
                if (r < 0) return -1;
                kind = LK_BLANK;
                break;
            }
        }
        if (blank) {
            if (pivot->kind == LK_INDENTED_CODE && all) {
                kind = LK_INDENTED_CODE;
                s.indent = sat_sub(s.indent, cio);
                break;
            }
            kind = LK_BLANK;
            if (s.n_parents > 0 && s.n_brothers == 0 && s.n_children == 0 &&
                ctx->containers[s.n_parents - 1].mark != '>') {
                ctx->loosening_blank = 1;
                if (ctx->current_block == NO_CURRENT_BLOCK && ctx->last_is_li_opener)
                    ctx->item_blank_start = 1;
            }
            break;
        }
        if (first_pass && ctx->item_blank_start) {
            ctx->item_blank_start = 0;
            if (all && s.n_parents > 0 && ctx->containers[s.n_parents - 1].mark != '>' &&
                ctx->current_block == NO_CURRENT_BLOCK && ctx->last_is_li_opener) {
                // An item may begin with one blank line only: the empty item ends here.
                s.n_parents--;
                s.indent += ctx->containers[s.n_parents].content_column;
                prev_loosening = false;
            }
        }
        if (s.n_children > 0 && (r = ext_alert_marker(ctx, &s)) != 0) {
            if (r < 0) return -1;
            kind = LK_BLANK;
            break;
        }
        if (pivot->kind == LK_TEXT && all && s.indent < cio &&
            is_setext_underline(t, s.off, s.line_end)) {
            kind = LK_SETEXT_UNDERLINE;
            data = ch == '=' ? 1 : 2;
            break;
        }
        if ((ctx->frontmatter_state == 0 || ctx->open_components > 0) &&
            ext_frontmatter_opener(ctx, &s, &data)) {
            kind = LK_FRONTMATTER;
            new_block = 1;
            break;
        }
        if (s.indent < cio && s.off >= s.hr_horizon && (ch == '-' || ch == '_' || ch == '*')) {
            uint32_t fail;
            if (is_thematic_break(t, s.off, s.line_end, &fail)) {
                kind = LK_THEMATIC_BREAK;
                break;
            }
            s.hr_horizon = fail;
        }
        if (s.n_parents < ctx->container_count && s.n_brothers == 0 && s.n_children == 0) {
            Container& c = ctx->containers[s.n_parents];
            ContainerMark m;
            if (is_list_mark(c.mark) && may_start_container_mark(ch) &&
                match_container_mark(ctx, &s, &m) && m.mark == c.mark &&
                m.mark_column <= c.content_column) {
                c.mark_column = m.mark_column;
                c.content_column = m.content_column;
                s.n_brothers = 1;
                cur->pivot = &cur->blank;
                s.off = m.after;
                s.col = m.after_col;
                s.indent = m.after_indent;
                opened_mark = true;
                continue;
            }
        }
        if (s.indent >= cio && !s.inside_component) {
            if (pivot->kind != LK_TEXT) {
                kind = LK_INDENTED_CODE;
                s.indent -= cio;
                break;
            }
        }
        if (pivot->kind != LK_TEXT && ch == ':' && (r = ext_component_opener(ctx, &s)) != 0) {
            if (r < 0) return -1;
            kind = LK_BLANK;
            break;
        }
        if (s.indent < cio && may_start_container_mark(ch)) {
            ContainerMark m;
            if (match_container_mark(ctx, &s, &m)) {
                bool ordered = m.mark == '.' || m.mark == ')';
                bool refused = pivot->kind == LK_TEXT && all && m.mark != '>' &&
                               (m.empty_rest || (ordered && m.number != 1));
                if (!refused) {
                    if (s.n_children == 0) {
                        if (s.n_brothers == 0) cur->pivot = &cur->blank;
                        if (close_containers(ctx, s.n_parents + s.n_brothers) < 0) return -1;
                    }
                    Container c = {};
                    c.mark = m.mark;
                    c.number = m.number;
                    c.mark_column = m.mark_column;
                    c.content_column = m.content_column;
                    if (push_container(ctx, &c) < 0) return -1;
                    s.n_children++;
                    opened_mark = true;
                    if (m.mark == '>') {
                        consume_quote_mark(t, &s);
                    } else {
                        s.off = m.after;
                        s.col = m.after_col;
                        s.indent = m.after_indent;
                    }
                    continue;
                }
            }
        }
        if (pivot->kind == LK_TABLE_ROW && all) {
            kind = LK_TABLE_ROW;
            break;
        }
        if (s.indent < cio && ch == '#') {
            uint32_t p = s.off;
            while (p < s.line_end && t[p] == '#' && p - s.off < 7) p++;
            uint32_t run = p - s.off;
            if (run <= 6 && (p >= size || t[p] == ' ' || t[p] == '\t' || t[p] == '\r' ||
                             t[p] == '\n' || (flags & PARSE_PERMISSIVE_ATX_HEADINGS))) {
                kind = LK_ATX_HEADING;
                data = run;
                while (p < s.line_end && (t[p] == ' ' || t[p] == '\t')) p++;
                s.off = p;
                break;
            }
        }
        uint32_t run;
        if (s.indent < cio && is_fence_opener(t, s.off, s.line_end, &run)) {
            kind = LK_FENCED_CODE;
            data = 1;
            new_block = 1;
            ctx->fence_length = run;
            break;
        }
        if (!(flags & PARSE_NO_HTML_BLOCKS) && ch == '<') {
            int type = html_block_start(ctx, s.off);
            if (type == 7 && pivot->kind == LK_TEXT) type = 0;
            if (type != 0) {
                kind = LK_HTML;
                new_block = 1;
                uint32_t stop;
                ctx->html_block_type = html_block_end(ctx, type, s.off, &stop) ? 0 : uint8_t(type);
                break;
            }
        }
        if ((flags & PARSE_TABLES) && pivot->kind == LK_TEXT && all &&
            (ch == '-' || ch == ':' || ch == '|') && ctx->current_block != NO_CURRENT_BLOCK &&
            block_at(ctx, ctx->current_block)->count == 1) {
            uint32_t columns, end;
            if (match_table_delimiter(ctx, s.off, &columns, &end)) {
                kind = LK_TABLE_DELIMITER;
                data = columns;
                break;
            }
        }
        kind = LK_TEXT;
        if (pivot->kind == LK_TEXT && !opened_mark) s.n_parents = ctx->container_count;
        if (flags & PARSE_TASK_LISTS) match_task(ctx, &s);
        break;
    }

    // Line end and content range.
    uint32_t end = s.line_end;
    if (kind == LK_ATX_HEADING) {
        while (end > s.off && (t[end - 1] == ' ' || t[end - 1] == '\t')) end--;
        uint32_t e = end;
        while (e > s.off && t[e - 1] == '#') e--;
        if (e < end && (e == s.off || t[e - 1] == ' ' || t[e - 1] == '\t' ||
                        (flags & PARSE_PERMISSIVE_ATX_HEADINGS)))
            end = e;
    }
    if (kind != LK_INDENTED_CODE && kind != LK_FENCED_CODE && kind != LK_HTML)
        while (end > s.off && (t[end - 1] == ' ' || t[end - 1] == '\t')) end--;
    line->kind = kind;
    line->data = data;
    line->new_block = new_block;
    line->beg = s.off;
    line->end = end;
    line->indent = s.indent;

    *next = after_line_end(t, s.line_end, size);

    // Most lines continue exactly the open containers and open none: then
    // there is nothing to close, loosen or push.
    uint32_t continued = s.n_parents + s.n_brothers;
    if (s.n_children == 0 && s.n_brothers == 0 && continued == ctx->container_count &&
        !(prev_loosening && !line_blank && continued > 0))
        return 0;
    return update_containers(ctx, &s, prev_loosening, line_blank);
}
