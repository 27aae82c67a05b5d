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
#include "parser/block/table_delim.h"
#include "parser/chars.h"
#include "parser/table_row.h"

namespace {

// Fewest marks of a thematic break.
constexpr uint32_t MIN_BREAK_MARKS = 3;
// Setext underlines: "=" makes level 1, "-" level 2.
constexpr uint32_t SETEXT_EQUALS_LEVEL = 1;
constexpr uint32_t SETEXT_DASH_LEVEL = 2;
// An ordered list number has at most nine digits (so it fits 32 bits).
constexpr uint32_t MAX_ORDERED_DIGITS = 9;
// A task box may follow its list mark's whitespace after up to three more
// spaces or tabs.
constexpr uint32_t MAX_TASK_BOX_INDENT = 3;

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

namespace {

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
    if (p == end && n >= MIN_BREAK_MARKS) return true;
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
        c = &ctx->containers.items[ctx->containers.count - 1];
    else if (s->n_brothers > 0)
        c = &ctx->containers.items[s->n_parents];
    return c && is_list_item(c->kind) ? c : nullptr;
}

// "[ ]", "[x]" or "[X]" opening a new list item's text.
// Whether text follows a task box that ends at `q`: on its line, or, when
// only blanks follow it there, on the next line, if that line is plain text
// that continues the item's paragraph (a box with nothing after it, at the
// end of the document, before a blank line or a new block, is plain text).
bool task_box_has_content(const char* t, uint32_t size, uint32_t q) {
    while (q < size && is_ascii_blank(static_cast<unsigned char>(t[q]))) q++;
    if (q < size && t[q] != '\r' && t[q] != '\n') return true;
    q += q + 1 < size && t[q] == '\r' && t[q + 1] == '\n' ? 2 : 1;
    while (q < size && is_ascii_blank(static_cast<unsigned char>(t[q]))) q++;
    return q < size && PLAIN_START.plain[static_cast<unsigned char>(t[q])];
}

void match_task(ParserContext* ctx, LineScan* s) {
    const char* t = ctx->text;
    uint32_t size = ctx->size;
    Container* item = new_item(ctx, s);
    if (!item) return;
    uint32_t p = s->off;
    for (uint32_t i = 0;
         i < MAX_TASK_BOX_INDENT && p < s->line_end && (t[p] == ' ' || t[p] == '\t'); i++)
        p++;
    if (p + 3 > size || t[p] != '[' || (t[p + 1] != ' ' && t[p + 1] != 'x' && t[p + 1] != 'X') ||
        t[p + 2] != ']')
        return;
    uint32_t q = p + 3;
    if (q < size && t[q] != ' ' && t[q] != '\t' && t[q] != '\r' && t[q] != '\n') return;
    if (!task_box_has_content(t, size, q)) return;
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

}  // namespace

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

// ---- The rules of analyse_line ----
//
// After the containers the line continues are matched, the rules below run
// in order on what is left of the line. Each rule either decides the line
// (RULE_DONE), lets the next rule try (RULE_NEXT), or consumes a container
// mark, after which the rules run again on the rest (RULE_AGAIN). They are
// inline: they run for every line that is not plain paragraph text.

namespace {

enum RuleResult : int8_t { RULE_FAILED = -1, RULE_NEXT = 0, RULE_DONE = 1, RULE_AGAIN = 2 };

// A step of an extension recogniser (1 consumed the line, 0 not, -1
// failed) as a rule result; a consumed line is blank.
RuleResult from_ext_step(int r, LineKind* kind) {
    if (r == 0) return RULE_NEXT;
    if (r < 0) return RULE_FAILED;
    *kind = LK_BLANK;
    return RULE_DONE;
}

// What the rules know and decide about the line.
struct LineState {
    LineKind kind;          // decided kind
    uint32_t data;          // decided LineInfo data
    uint8_t new_block;      // decided: end the current block first
    bool opened_mark;       // a container mark was consumed on this line
    bool prev_loosening;    // the line before was a blank that may loosen its list
    bool first_pass;        // no container mark consumed yet by the rules
    bool ended_empty_item;  // rule_empty_item_end closed an empty item on this line
    const LineInfo* pivot;  // the block the line may continue (may change between passes)
    bool all;               // the line continues every open container
    bool blank;             // nothing but the line end is left
    char ch;                // the first byte left, '\n' when blank
};

// A line continuing the open paragraph is a lazy continuation: it continues
// every container, also those whose marks it lacks.
[[gnu::always_inline]] inline void continue_paragraph(ParserContext* ctx, LineScan* s,
                                                      const LineState* st) {
    if (st->pivot->kind == LK_TEXT && !st->opened_mark) s->n_parents = ctx->containers.count;
}

// Paragraph text that no other rule could claim (plain_text_line).
[[gnu::always_inline]] inline RuleResult rule_plain_text(ParserContext* ctx, LineScan* s,
                                                         LineState* st) {
    // After a mark opened on this line, '[' may start an alert marker or a
    // task box, so it takes the rules.
    if (!plain_text_line(ctx, st->pivot, s) || (!st->first_pass && st->ch == '[')) return RULE_NEXT;
    // What the rules below would leave: the front matter opener's bookkeeping.
    if (ctx->frontmatter_state == FRONTMATTER_UNDECIDED) ctx->frontmatter_state = FRONTMATTER_DONE;
    st->kind = LK_TEXT;
    continue_paragraph(ctx, s, st);
    return RULE_DONE;
}

// Inside an open fenced block: its closing fence or a code line.
[[gnu::always_inline]] inline RuleResult rule_fenced_code_body(ParserContext* ctx, LineScan* s,
                                                               LineState* st) {
    if (st->pivot->kind != LK_FENCED_CODE || !st->all) return RULE_NEXT;
    const char* t = ctx->text;
    if (s->indent < ctx->code_indent_offset && !st->blank &&
        is_closing_fence(t, s->off, s->line_end, t[st->pivot->beg], ctx->fence_length)) {
        ctx->fence_close_end = s->line_end;
        st->kind = LK_BLANK;
        return RULE_DONE;
    }
    st->kind = LK_FENCED_CODE;
    s->indent = sat_sub(s->indent, st->pivot->indent);
    return RULE_DONE;
}

// Inside open front matter: its closer or one of its lines.
[[gnu::always_inline]] inline RuleResult rule_frontmatter_body(ParserContext* ctx, LineScan* s,
                                                               LineState* st) {
    if (st->pivot->kind != LK_FRONTMATTER) return RULE_NEXT;
    if (ext_frontmatter_closer(ctx, s, st->pivot->data)) {
        st->kind = LK_BLANK;
        return RULE_DONE;
    }
    st->kind = LK_FRONTMATTER;
    st->data = st->pivot->data;
    s->n_parents = ctx->containers.count;
    return RULE_DONE;
}

// Inside an unfinished HTML block: a line of it, or its end. A block that
// ends at a blank line leaves that line to the blank rule; one whose
// containers are not all continued just ends.
[[gnu::always_inline]] inline RuleResult rule_html_body(ParserContext* ctx, LineScan* s,
                                                        LineState* st) {
    if (st->pivot->kind != LK_HTML || ctx->html_block_type == HTML_START_NONE) return RULE_NEXT;
    if (!st->all) {
        ctx->html_block_type = HTML_START_NONE;
        return RULE_NEXT;
    }
    int type = ctx->html_block_type;
    uint32_t stop;
    if (!html_block_end(ctx, type, s->off, s->line_end, &stop)) {
        st->kind = LK_HTML;
        return RULE_DONE;
    }
    ctx->html_block_type = HTML_START_NONE;
    if (html_start_ends_at_blank(type)) return RULE_NEXT;
    st->kind = LK_HTML;  // the line holding the terminator belongs to the block
    return RULE_DONE;
}

// Inside components: a closer or a template line. The recognisers start
// with tests that rule out most lines; the component test is repeated here
// to spare the calls.
[[gnu::always_inline]] inline RuleResult rule_component_lines(ParserContext* ctx, LineScan* s,
                                                              LineState* st) {
    if (ctx->open_components == 0) return RULE_NEXT;
    RuleResult r = from_ext_step(ext_component_closer(ctx, s), &st->kind);
    if (r != RULE_NEXT) return r;
    return from_ext_step(ext_template_line(ctx, s), &st->kind);
}

// A blank line: a line of open indented code, or blank; a blank inside a
// list item may loosen its list when content follows.
[[gnu::always_inline]] inline RuleResult rule_blank(ParserContext* ctx, LineScan* s,
                                                    LineState* st) {
    if (!st->blank) return RULE_NEXT;
    const bool in_item = s->n_parents > 0 && s->n_brothers == 0 && s->n_children == 0 &&
                         blank_is_inside_item(ctx->containers.items[s->n_parents - 1].kind);
    if (in_item) {
        // Only lists inside the innermost quote or component the line
        // continues: a blank line within a quote is the quote's own.
        ctx->loosening_blank = 1;
        ctx->loosening_floor = ctx->containers.items[s->n_parents - 1].run_beg;
    }
    if (st->pivot->kind == LK_INDENTED_CODE && st->all) {
        // The code block may end here: content after it loosens the list,
        // more code of the block does not (rule_indented_code).
        st->kind = LK_INDENTED_CODE;
        s->indent = sat_sub(s->indent, ctx->code_indent_offset);
        return RULE_DONE;
    }
    st->kind = LK_BLANK;
    if (in_item && ctx->current_block == NO_CURRENT_BLOCK && ctx->last_is_li_opener)
        ctx->item_blank_start = 1;
    return RULE_DONE;
}

// An item may begin with one blank line only: after an empty item and a
// blank line, content ends the empty item instead of filling it.
[[gnu::always_inline]] inline void rule_empty_item_end(ParserContext* ctx, LineScan* s,
                                                       LineState* st) {
    if (!st->first_pass || !ctx->item_blank_start) return;
    ctx->item_blank_start = 0;
    if (st->all && s->n_parents > 0 &&
        blank_is_inside_item(ctx->containers.items[s->n_parents - 1].kind) &&
        ctx->current_block == NO_CURRENT_BLOCK && ctx->last_is_li_opener) {
        s->n_parents--;
        s->indent += ctx->containers.items[s->n_parents].content_column;
        st->ended_empty_item = true;
    }
}

// "[!TYPE]" right after a new quote mark makes the quote an alert.
[[gnu::always_inline]] inline RuleResult rule_alert_marker(ParserContext* ctx, LineScan* s,
                                                           LineState* st) {
    if (s->n_children == 0) return RULE_NEXT;
    return from_ext_step(ext_alert_marker(ctx, s), &st->kind);
}

// "===" or "---" under paragraph text.
[[gnu::always_inline]] inline RuleResult rule_setext_underline(ParserContext* ctx, LineScan* s,
                                                               LineState* st) {
    if (st->pivot->kind != LK_TEXT || !st->all || s->indent >= ctx->code_indent_offset ||
        !is_setext_underline(ctx->text, s->off, s->line_end))
        return RULE_NEXT;
    st->kind = LK_SETEXT_UNDERLINE;
    st->data = st->ch == '=' ? SETEXT_EQUALS_LEVEL : SETEXT_DASH_LEVEL;
    return RULE_DONE;
}

// "---" opening the document's front matter or a component's props.
[[gnu::always_inline]] inline RuleResult rule_frontmatter_opener(ParserContext* ctx, LineScan* s,
                                                                 LineState* st) {
    if (ctx->frontmatter_state != FRONTMATTER_UNDECIDED && ctx->open_components == 0)
        return RULE_NEXT;
    if (!ext_frontmatter_opener(ctx, s, &st->data)) return RULE_NEXT;
    st->kind = LK_FRONTMATTER;
    st->new_block = 1;
    return RULE_DONE;
}

// "***", "---" or "___". A failed scan remembers where it stopped so that a
// line of many marks is not scanned again after each of them.
[[gnu::always_inline]] inline RuleResult rule_thematic_break(ParserContext* ctx, LineScan* s,
                                                             LineState* st) {
    if (s->indent >= ctx->code_indent_offset || s->off < s->hr_horizon ||
        (st->ch != '-' && st->ch != '_' && st->ch != '*'))
        return RULE_NEXT;
    uint32_t fail;
    if (is_thematic_break(ctx->text, s->off, s->line_end, &fail)) {
        st->kind = LK_THEMATIC_BREAK;
        return RULE_DONE;
    }
    s->hr_horizon = fail;
    return RULE_NEXT;
}

// A mark of the first list the line does not continue starts a sibling item.
[[gnu::always_inline]] inline RuleResult rule_sibling_item(ParserContext* ctx, LineCursor* cur,
                                                           LineScan* s, LineState* st) {
    if (s->n_parents >= ctx->containers.count || s->n_brothers != 0 || s->n_children != 0)
        return RULE_NEXT;
    Container& c = ctx->containers.items[s->n_parents];
    ContainerMark m;
    // After an empty item ended, a mark at or past its content column is
    // still the list's next item.
    if (!is_list_item(c.kind) || !may_start_container_mark(st->ch) ||
        !match_container_mark(ctx, s, &m) || m.mark != c.mark ||
        (m.mark_column > c.content_column && !st->ended_empty_item))
        return RULE_NEXT;
    c.mark_column = m.mark_column;
    c.content_column = m.content_column;
    s->n_brothers = 1;
    s->brother_mark_offset = s->off;
    cur->pivot = &cur->blank;
    s->off = m.after;
    s->col = m.after_col;
    s->indent = m.after_indent;
    st->opened_mark = true;
    return RULE_AGAIN;
}

// Indentation of a code block, unless it continues paragraph text.
[[gnu::always_inline]] inline RuleResult rule_indented_code(ParserContext* ctx, LineScan* s,
                                                            LineState* st) {
    if (s->indent < ctx->code_indent_offset || s->inside_component || st->pivot->kind == LK_TEXT)
        return RULE_NEXT;
    if (st->pivot->kind == LK_INDENTED_CODE && st->all) st->prev_loosening = false;
    st->kind = LK_INDENTED_CODE;
    s->indent -= ctx->code_indent_offset;
    return RULE_DONE;
}

// "::name" opening a component; it does not interrupt paragraph text.
[[gnu::always_inline]] inline RuleResult rule_component_opener(ParserContext* ctx, LineScan* s,
                                                               LineState* st) {
    if (st->pivot->kind == LK_TEXT || st->ch != ':') return RULE_NEXT;
    return from_ext_step(ext_component_opener(ctx, s), &st->kind);
}

// A block quote or list-item mark opening a new container. Paragraph text
// is interrupted only by a quote, or by an item that has content and, when
// ordered, starts at 1.
[[gnu::always_inline]] inline RuleResult rule_container_mark(ParserContext* ctx, LineCursor* cur,
                                                             LineScan* s, LineState* st) {
    if (s->indent >= ctx->code_indent_offset || !may_start_container_mark(st->ch)) return RULE_NEXT;
    ContainerMark m;
    if (!match_container_mark(ctx, s, &m)) return RULE_NEXT;
    bool refused = st->pivot->kind == LK_TEXT && st->all && m.kind != CONTAINER_QUOTE &&
                   (m.empty_rest || (m.kind == CONTAINER_ORDERED_ITEM && m.start != 1));
    if (refused) return RULE_NEXT;
    if (s->n_children == 0) {
        if (s->n_brothers == 0) cur->pivot = &cur->blank;
        if (close_containers(ctx, s->n_parents + s->n_brothers) < 0) return RULE_FAILED;
    }
    Container c = {};
    c.kind = m.kind;
    c.mark = m.mark;
    c.start = m.start;
    c.mark_column = m.mark_column;
    c.content_column = m.content_column;
    c.mark_offset = s->off;
    if (push_container(ctx, &c) < 0) return RULE_FAILED;
    s->n_children++;
    st->opened_mark = true;
    if (m.kind == CONTAINER_QUOTE) {
        consume_quote_mark(ctx->text, s);
    } else {
        s->off = m.after;
        s->col = m.after_col;
        s->indent = m.after_indent;
    }
    return RULE_AGAIN;
}

// Any line continuing every container of an open table is one of its rows,
// unless it starts another block (a heading, a fence, HTML, or one of the
// blocks decided before).
[[gnu::always_inline]] inline RuleResult rule_table_row(LineState* st) {
    if (st->pivot->kind != LK_TABLE_ROW || !st->all) return RULE_NEXT;
    st->kind = LK_TABLE_ROW;
    return RULE_DONE;
}

// One to six "#" followed by whitespace or the line end (or anything with
// PARSE_PERMISSIVE_ATX_HEADINGS).
[[gnu::always_inline]] inline RuleResult rule_atx_heading(ParserContext* ctx, LineScan* s,
                                                          LineState* st) {
    uint32_t run, content;
    if (s->indent >= ctx->code_indent_offset || st->ch != '#' ||
        !atx_heading_open(ctx, s->off, s->line_end, &run, &content))
        return RULE_NEXT;
    st->kind = LK_ATX_HEADING;
    st->data = run;
    s->off = content;
    return RULE_DONE;
}

// "```" or "~~~" opening a fenced code block.
[[gnu::always_inline]] inline RuleResult rule_fence_opener(ParserContext* ctx, LineScan* s,
                                                           LineState* st) {
    uint32_t run;
    if (s->indent >= ctx->code_indent_offset ||
        !is_fence_opener(ctx->text, s->off, s->line_end, &run))
        return RULE_NEXT;
    st->kind = LK_FENCED_CODE;
    st->data = CODE_FENCED;
    st->new_block = 1;
    ctx->fence_length = run;
    return RULE_DONE;
}

// "<" starting an HTML block; HTML_START_ANY_TAG does not interrupt
// paragraph text. A block whose end condition holds on its first line is
// finished at once.
[[gnu::always_inline]] inline RuleResult rule_html_start(ParserContext* ctx, LineScan* s,
                                                         LineState* st) {
    // Four columns of indentation make paragraph continuation text (when
    // not indented code), never an HTML block.
    if ((ctx->callbacks.flags & PARSE_NO_HTML_BLOCKS) || st->ch != '<' ||
        s->indent >= ctx->code_indent_offset)
        return RULE_NEXT;
    int type = html_block_start(ctx, s->off);
    if (type == HTML_START_ANY_TAG && st->pivot->kind == LK_TEXT) type = HTML_START_NONE;
    if (type == HTML_START_NONE) return RULE_NEXT;
    st->kind = LK_HTML;
    st->new_block = 1;
    uint32_t stop;
    ctx->html_block_type = html_block_end(ctx, type, s->off, s->line_end, &stop)
                               ? uint8_t(HTML_START_NONE)
                               : uint8_t(type);
    return RULE_DONE;
}

// The delimiter row under a paragraph makes a table of the paragraph's last
// line (the header row).
[[gnu::always_inline]] inline RuleResult rule_table_delimiter(ParserContext* ctx, LineScan* s,
                                                              LineState* st) {
    if (!(ctx->callbacks.flags & PARSE_TABLES) || st->pivot->kind != LK_TEXT || !st->all ||
        (st->ch != '-' && st->ch != ':' && st->ch != '|') || s->indent >= ctx->code_indent_offset ||
        ctx->current_block == NO_CURRENT_BLOCK)
        return RULE_NEXT;
    uint32_t columns, end;
    if (!match_table_delimiter(ctx, s->off, &columns, &end)) return RULE_NEXT;
    // The header row, the paragraph's last line, has as many cells as the
    // delimiter row.
    const BlockRecord* para = block_at(ctx, ctx->current_block);
    const BlockLine* header = reinterpret_cast<const BlockLine*>(para + 1) + (para->count - 1);
    if (split_table_row(ctx->text, header->beg, header->end, [](uint32_t, uint32_t) {}) != columns)
        return RULE_NEXT;
    st->kind = LK_TABLE_DELIMITER;
    st->data = columns;
    return RULE_DONE;
}

// What no rule claimed is paragraph text, which may open with a task box.
[[gnu::always_inline]] inline RuleResult rule_paragraph_text(ParserContext* ctx, LineScan* s,
                                                             LineState* st) {
    st->kind = LK_TEXT;
    continue_paragraph(ctx, s, st);
    if (ctx->callbacks.flags & PARSE_TASK_LISTS) match_task(ctx, s);
    return RULE_DONE;
}

// One pass of the rules over what is left of the line.
[[gnu::always_inline]] inline RuleResult run_rules(ParserContext* ctx, LineCursor* cur, LineScan* s,
                                                   LineState* st) {
    RuleResult r;
    if ((r = rule_plain_text(ctx, s, st)) != RULE_NEXT) return r;
    if ((r = rule_fenced_code_body(ctx, s, st)) != RULE_NEXT) return r;
    if ((r = rule_frontmatter_body(ctx, s, st)) != RULE_NEXT) return r;
    if ((r = rule_html_body(ctx, s, st)) != RULE_NEXT) return r;
    if ((r = rule_component_lines(ctx, s, st)) != RULE_NEXT) return r;
    if ((r = rule_blank(ctx, s, st)) != RULE_NEXT) return r;
    rule_empty_item_end(ctx, s, st);
    if ((r = rule_alert_marker(ctx, s, st)) != RULE_NEXT) return r;
    if ((r = rule_setext_underline(ctx, s, st)) != RULE_NEXT) return r;
    if ((r = rule_frontmatter_opener(ctx, s, st)) != RULE_NEXT) return r;
    if ((r = rule_thematic_break(ctx, s, st)) != RULE_NEXT) return r;
    if ((r = rule_sibling_item(ctx, cur, s, st)) != RULE_NEXT) return r;
    if ((r = rule_indented_code(ctx, s, st)) != RULE_NEXT) return r;
    if ((r = rule_component_opener(ctx, s, st)) != RULE_NEXT) return r;
    if ((r = rule_container_mark(ctx, cur, s, st)) != RULE_NEXT) return r;
    if ((r = rule_atx_heading(ctx, s, st)) != RULE_NEXT) return r;
    if ((r = rule_fence_opener(ctx, s, st)) != RULE_NEXT) return r;
    if ((r = rule_html_start(ctx, s, st)) != RULE_NEXT) return r;
    if ((r = rule_table_row(st)) != RULE_NEXT) return r;
    if ((r = rule_table_delimiter(ctx, s, st)) != RULE_NEXT) return r;
    return rule_paragraph_text(ctx, s, st);
}

// The commonest line of a list after paragraph text: the next item of the
// first list the line does not continue, a bullet, one space and plain
// text ("- text" under "- text"). On the first pass, it decides the line
// as the rules would: every rule before rule_sibling_item lets it pass
// (it has content, starts with a bullet, no open block claims it, no
// component, empty item or undecided front matter), the thematic-break
// scan stops at the text, and the text after the mark opens no block.
[[gnu::always_inline]] inline bool sibling_item_text(ParserContext* ctx, LineCursor* cur,
                                                     LineScan* s, LineState* st) {
    if (!st->first_pass || s->n_parents >= ctx->containers.count || s->off + 2 >= s->line_end ||
        s->indent >= ctx->code_indent_offset)
        return false;
    const char* t = ctx->text;
    const char ch = t[s->off];
    Container& c = ctx->containers.items[s->n_parents];
    if (c.mark != ch || (ch != '-' && ch != '+' && ch != '*') || t[s->off + 1] != ' ' ||
        s->indent > c.content_column || s->col + 2 > kMaxColumn)
        return false;
    // Text the rules leave to the paragraph: a plain byte, or code (one
    // backtick, not a fence) as in "* `name`".
    const char first = t[s->off + 2];
    if (first == '`' ? s->off + 3 >= s->line_end || t[s->off + 3] == '`'
                     : first == '[' || !PLAIN_START.plain[static_cast<unsigned char>(first)])
        return false;
    const LineKind pk = cur->pivot->kind;
    if ((pk != LK_TEXT && pk != LK_BLANK) || ctx->open_components != 0 || ctx->item_blank_start ||
        ctx->frontmatter_state == FRONTMATTER_UNDECIDED)
        return false;
    // rule_sibling_item with the mark match_container_mark finds.
    c.mark_column = s->indent;
    c.content_column = s->indent + 2;
    s->n_brothers = 1;
    s->brother_mark_offset = s->off;
    cur->pivot = &cur->blank;
    if (ch != '+') s->hr_horizon = s->off + 2;  // where the thematic-break scan stopped
    s->off += 2;
    s->col += 2;
    s->indent = 0;
    st->opened_mark = true;
    // rule_plain_text or rule_paragraph_text on the second pass (the pivot
    // is now blank, and no task box starts with a backtick).
    st->kind = LK_TEXT;
    return true;
}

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
    for (st.first_pass = true; !sibling_item_text(ctx, cur, &s, &st); st.first_pass = false) {
        st.pivot = cur->pivot;
        st.all = s.n_parents == ctx->containers.count;
        st.blank = s.off >= s.line_end;
        st.ch = st.blank ? '\n' : t[s.off];
        RuleResult r = run_rules(ctx, cur, &s, &st);
        if (r == RULE_FAILED) return -1;
        if (r == RULE_DONE) break;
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
