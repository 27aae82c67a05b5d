// Code spans, matched whole during collection with a memory of the backtick
// runs already seen, and math spans, paired in the emphasis pass: their
// scans, the math rule and their spans.
#include <cstring>

#include "parser/inline/inline_internal.h"

// Start of the first backtick run of length n after `from`, searching the
// rest of line `line` and the following lines; updates the memory of runs
// seen. Returns false when the block has no such run.
static bool find_closing_run(InlineScan* s, uint32_t line, uint32_t from, uint32_t n, uint32_t* at,
                             uint32_t* at_line) {
    const char* t = s->ctx->text;
    uint32_t* seen = s->ctx->inl.backtick_seen;
    uint32_t pos = from;
    for (;;) {
        uint32_t end = s->lines[line].end;
        while (pos < end) {
            pos = find_byte(t, pos, end, s->ctx->size, '`');
            if (pos >= end) break;
            uint32_t e = pos + 1;
            while (e < end && t[e] == '`') e++;
            if (e - pos == n) {
                *at = pos;
                *at_line = line;
                return true;
            }
            if (e - pos <= MAX_BACKTICK_RUN && seen[e - pos - 1] < pos) seen[e - pos - 1] = pos;
            pos = e;
        }
        if (++line >= s->line_count) return false;
        pos = s->lines[line].beg;
    }
}

// Whether the content of a code span, from `from` on line `line` to `to` on
// line `to_line`, holds only spaces (line endings apart). The blanks the
// line analysis trimmed off a line's end are content too: a tab among them
// makes the content more than spaces.
static bool only_spaces_between(const InlineScan* s, uint32_t line, uint32_t from, uint32_t to_line,
                                uint32_t to) {
    const char* t = s->ctx->text;
    for (;; line++) {
        uint32_t end = line == to_line ? to : s->lines[line].end;
        for (; from < end; from++)
            if (t[from] != ' ') return false;
        if (line == to_line) return true;
        for (; from < s->ctx->size && (t[from] == ' ' || t[from] == '\t'); from++)
            if (t[from] == '\t') return false;
        from = s->lines[line + 1].beg;
    }
}

int scan_backticks(InlineScan* s, uint32_t off, uint32_t* next) {
    ParserContext* ctx = s->ctx;
    const char* t = ctx->text;
    const BlockLine* lines = s->lines;
    uint32_t line = s->line;
    uint32_t line_end = lines[line].end;
    uint32_t e = off + 1;  // t[off] is the run's first backtick
    while (e < line_end && t[e] == '`') e++;
    uint32_t n = e - off;
    *next = e;
    if (n > MAX_BACKTICK_RUN) return 0;
    // After a search ran to the block end, a length with no run seen after
    // this one cannot close.
    if (s->backtick_exhausted && ctx->inl.backtick_seen[n - 1] < e) return 0;
    uint32_t c, cl;
    if (!find_closing_run(s, line, e, n, &c, &cl)) {
        s->backtick_exhausted = 1;
        return 0;
    }
    // A space the line analysis trimmed off the opener's line is still the
    // first byte of the content: that space, not the line ending, is stripped.
    bool open_ends_line = e == line_end && (e >= ctx->size || (t[e] != ' ' && t[e] != '\t'));
    bool close_starts_line = c == lines[cl].beg;
    bool strip = (open_ends_line || t[e] == ' ') && (close_starts_line || t[c - 1] == ' ') &&
                 !only_spaces_between(s, line, e, cl, c);
    uint32_t open_end = e, close_start = c;
    if (strip) {
        open_end = open_ends_line ? lines[line + 1].beg : e + 1;
        if (close_starts_line) {
            // The line ending is the stripped space; blanks before it stay.
            close_start = lines[cl - 1].end;
            while (close_start < ctx->size && (t[close_start] == ' ' || t[close_start] == '\t'))
                close_start++;
        } else {
            close_start = c - 1;
        }
    }
    // Opener and closer go in together, already paired.
    InlineState* st = &ctx->inl;
    if (ctx_array_reserve(ctx, &st->marks, 2) < 0) return -1;
    int32_t o = int32_t(st->marks.count);
    st->marks.items[o] = InlineMark{.start = off,
                                    .end = open_end,
                                    .back = -1,
                                    .forward = o + 1,
                                    .kind = '`',
                                    .run_mod3 = 0,
                                    .flags = MARK_CAN_OPEN | MARK_OPENS | MARK_DONE};
    st->marks.count++;
    // In a table cell an escaped pipe is a pipe in code too: the row was cut
    // at the unescaped ones before the cell's inlines were read.
    if (st->in_table_cell) {
        for (uint32_t p = open_end; p + 1 < close_start; p++) {
            if (t[p] != '\\' || t[p + 1] != '|') continue;
            if (append_mark(ctx, '\\', MARK_DONE, p, p + 2) < 0) return -1;
            p++;
        }
        st->marks.items[o].forward = int32_t(st->marks.count);
        if (ctx_array_reserve(ctx, &st->marks, 1) < 0) return -1;
    }
    st->marks.items[st->marks.count] =
        InlineMark{.start = close_start,
                   .end = c + n,
                   .back = o,
                   .forward = -1,
                   .kind = '`',
                   .run_mod3 = 0,
                   .flags = MARK_CAN_CLOSE | MARK_CLOSES | MARK_DONE};
    st->marks.count++;
    note_kind(st, '`');
    *next = c + n;
    return 0;
}

// "$" run at off: one or two bytes opening at a word start and closing at
// a word end.
int scan_math_run(InlineScan* s, uint32_t off, uint32_t* next) {
    ParserContext* ctx = s->ctx;
    const BlockLine& ln = s->lines[s->line];
    uint32_t e = run_end(ctx->text, off, ln.end);
    *next = e;
    if (e - off > 2) return 0;
    uint16_t flags = 0;
    if (class_before(ctx, ln.beg, off) != CHAR_OTHER) flags |= MARK_CAN_OPEN;
    if (class_after(ctx, e, ln.end) != CHAR_OTHER) flags |= MARK_CAN_CLOSE;
    if (!flags) return 0;
    return append_mark(ctx, '$', flags, off, e) < 0 ? -1 : 0;
}

void math_rule(ParserContext* ctx, int32_t i) {
    InlineState* st = &ctx->inl;
    InlineMark* m = st->marks.items;
    int32_t* top = &st->opener_stacks[STACK_DOLLAR];
    if ((m[i].flags & MARK_CAN_CLOSE) && *top >= 0 &&
        m[*top].end - m[*top].start == m[i].end - m[i].start) {
        int32_t opener = *top;
        // Everything inside is plain math text.
        cancel_marks_between(ctx, opener, i, 1);
        pair_marks(m, opener, i);
        *top = -1;
    } else if (m[i].flags & MARK_CAN_OPEN) {
        m[i].forward = *top;
        *top = i;
    }
}

int emit_code_span(EmitWalk* w, int32_t i, uint32_t* next) {
    ParserContext* ctx = w->ctx;
    const InlineMark* m = ctx->inl.marks.items;
    const InlineMark* mk = &m[i];
    bool opens = mk->flags & MARK_OPENS;
    if (opens && mk->forward == i + 1 && m[mk->forward].start < w->lines[w->line].end) {
        // The closer lies on this line (as nearly every one does; one that
        // starts where a line ends is on the next) and nothing inside is
        // marked (escaped pipes of a table cell are): the content and the
        // closer are reported here at once.
        const InlineMark* k = &m[mk->forward];
        int rc = emit_simple_span(w, SPAN_CODE, mk->forward, true);
        if (!rc && k->start > mk->end) {
            w->type = TEXT_CODE;
            rc = emit_typed_run(w, mk->end, k->start - mk->end);
            w->type = TEXT_NORMAL;
        }
        if (!rc) rc = emit_simple_span(w, SPAN_CODE, mk->forward, false);
        *next = k->end;  // the walk passes over the closer
        return rc;
    }
    w->type = opens ? TEXT_CODE : TEXT_NORMAL;
    return emit_simple_span(w, SPAN_CODE, opens ? mk->forward : i, opens);
}

int emit_math_span(EmitWalk* w, int32_t i, uint32_t*) {
    ParserContext* ctx = w->ctx;
    const InlineMark* mk = &ctx->inl.marks.items[i];
    bool opens = mk->flags & MARK_OPENS;
    const InlineMark* o = opens ? mk : &ctx->inl.marks.items[mk->back];
    SpanType type = o->end - o->start == 1 ? SPAN_MATH : SPAN_MATH_DISPLAY;
    w->type = opens ? TEXT_MATH : TEXT_NORMAL;
    return opens ? ctx_enter_span(ctx, type, nullptr) : ctx_leave_span(ctx, type, nullptr);
}
