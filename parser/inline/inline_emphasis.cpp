// Emphasis, strong emphasis and underline ("*", "_") and strikethrough ("~"):
// the delimiter runs the scan collects, the rules that pair them in the
// emphasis pass, and their spans.
#include "parser/inline/inline_internal.h"

// "*" or "_" run at off: the run mark and a filler per further byte.
int scan_emphasis_run(InlineScan* s, uint32_t off, uint32_t* next) {
    ParserContext* ctx = s->ctx;
    const BlockLine& ln = s->lines[s->line];
    char c = ctx->text[off];
    uint32_t e = run_end(ctx->text, off, ln.end);
    *next = e;
    const CharClass left = class_before(ctx, ln.beg, off);
    const CharClass right = class_after(ctx, e, ln.end);
    uint16_t flags = flanking_flags(left, right);
    // With strikethrough a "~" beside the run is a delimiter, not
    // punctuation: the run may open before it and close after it ("*a~*b"
    // is emphasis).
    if (ctx->callbacks.flags & PARSE_STRIKETHROUGH) {
        if (e < ln.end && ctx->text[e] == '~') flags |= MARK_CAN_OPEN;
        if (off > ln.beg && ctx->text[off - 1] == '~') flags |= MARK_CAN_CLOSE;
    }
    // "_" opens only where it cannot close or after punctuation, and closes
    // only where it cannot open or before punctuation (no "_" inside words).
    if (c == '_') {
        const uint16_t both = flags;
        if ((both & MARK_CAN_OPEN) && left == CHAR_OTHER && (both & MARK_CAN_CLOSE))
            flags &= uint16_t(~MARK_CAN_OPEN);
        if ((both & MARK_CAN_CLOSE) && right == CHAR_OTHER && (both & MARK_CAN_OPEN))
            flags &= uint16_t(~MARK_CAN_CLOSE);
    }
    if (!flags) return 0;
    if (flags == (MARK_CAN_OPEN | MARK_CAN_CLOSE)) flags |= MARK_DUAL;
    // The run's mark and its fillers go in at once.
    const uint32_t n = e - off;
    InlineState* st = &ctx->inl;
    if (ctx_array_reserve(ctx, &st->marks, n) < 0) return -1;
    InlineMark* m = st->marks.items + st->marks.count;
    m[0] = unpaired_mark(uint8_t(c), flags, off, e);
    m[0].run_mod3 = uint8_t(n % EMPHASIS_MODS);
    for (uint32_t k = 1; k < n; k++) m[k] = unpaired_mark(KIND_FILLER, 0, off + k, off + k);
    st->marks.count += n;
    note_kind(st, uint8_t(c));
    if (n > 1) note_kind(st, KIND_FILLER);
    return 0;
}

// "~" run at off: strikethrough delimiters are an emphasis type, so a run
// of one or two opens when left-flanking and closes when right-flanking
// ("H~2~O" strikes the 2, "cp ~/a ~/b" strikes nothing).
int scan_tilde_run(InlineScan* s, uint32_t off, uint32_t* next) {
    ParserContext* ctx = s->ctx;
    const BlockLine& ln = s->lines[s->line];
    uint32_t e = run_end(ctx->text, off, ln.end);
    *next = e;
    if (e - off > 2) return 0;
    uint16_t flags = flanking_flags(class_before(ctx, ln.beg, off), class_after(ctx, e, ln.end));
    if (!flags) return 0;
    return append_mark(ctx, '~', flags, off, e) < 0 ? -1 : 0;
}

// Stacks a "*" or "_" closer may take its opener from, as a bit set over the
// group's stacks (bit emphasis_slot(dual, mod) per stack), by the closer's
// run length mod 3 and whether it can also open. This is the rule that a
// pair where either run can both open and close must not have lengths
// summing to a multiple of 3, unless both lengths are.
static uint32_t admissible_stacks(uint32_t mod, bool dual) {
    constexpr uint32_t P0 = 1u << emphasis_slot(false, 0), P1 = 1u << emphasis_slot(false, 1),
                       P2 = 1u << emphasis_slot(false, 2), D0 = 1u << emphasis_slot(true, 0),
                       D1 = 1u << emphasis_slot(true, 1), D2 = 1u << emphasis_slot(true, 2);
    static_assert(EMPHASIS_MODS == 3, "one case per length mod 3");
    switch (mod) {
        case 0:
            return D0 | D1 | D2 | P0 | P1 | P2;
        case 1:
            return dual ? (D0 | D1 | P0 | P1) : (D0 | D1 | P0 | P1 | P2);
        default:
            return dual ? (D0 | D2 | P0 | P2) : (D0 | D2 | P0 | P1 | P2);
    }
}

void emphasis_rule(ParserContext* ctx, int32_t i) {
    InlineState* st = &ctx->inl;
    InlineMark* m = st->marks.items;
    InlineMark* c = &m[i];
    int32_t* group = &st->opener_stacks[emphasis_group(c->kind)];
    const uint32_t mod = c->run_mod3;
    const bool dual = c->flags & MARK_DUAL;
    if (c->flags & MARK_CAN_CLOSE) {
        uint32_t allowed = admissible_stacks(mod, dual);
        int32_t best = -1;
        for (uint32_t k = 0; k < EMPHASIS_SLOTS; k++) {
            int32_t top = group[k];
            if ((allowed & (1u << k)) && top >= 0 && (best < 0 || m[top].end > m[best].end))
                best = top;
        }
        if (best >= 0) {
            uint32_t lo = m[best].end - m[best].start;
            uint32_t lc = c->end - c->start;
            int32_t opener = best;
            if (lo < lc) {
                // The closer's remaining bytes go to the filler of its byte lo,
                // as a fresh closer the pass reaches later.
                m[i + lo] = *c;
                m[i + lo].start = c->start + lo;
                c->end = c->start + lo;
            } else if (lo > lc) {
                // The opener's bytes next to the text make this pair; the
                // rest stays on the stack.
                uint32_t k = lo - lc;
                opener = best + int32_t(k);
                m[opener] = m[best];
                m[opener].start = m[best].start + k;
                m[best].end = m[best].start + k;
            }
            // Pops the opener and every opener after it: those between the
            // two delimiters can no longer be closed.
            cancel_marks_between(ctx, opener, i, 0);
            pair_marks(m, opener, i);
            return;
        }
    }
    if (c->flags & MARK_CAN_OPEN) {
        int32_t* top = &st->opener_stacks[opener_stack(c->kind, dual, mod)];
        c->forward = *top;
        *top = i;
    }
}

void tilde_rule(ParserContext* ctx, int32_t i) {
    InlineState* st = &ctx->inl;
    InlineMark* m = st->marks.items;
    int32_t* top = &st->opener_stacks[m[i].end - m[i].start == 1 ? STACK_TILDE1 : STACK_TILDE2];
    if ((m[i].flags & MARK_CAN_CLOSE) && *top >= 0) {
        int32_t opener = *top;
        cancel_marks_between(ctx, opener, i, 0);
        pair_marks(m, opener, i);
    } else if (m[i].flags & MARK_CAN_OPEN) {
        m[i].forward = *top;
        *top = i;
    }
}

// Enters or leaves the spans of a "*" or "_" pair; the outermost span gets
// the attribute block, if any. With Positions each span entered is
// preceded by its source range: the outermost takes the outermost
// delimiters and the attribute block.
template <bool Positions>
[[gnu::always_inline]] static inline int emit_emphasis(EmitWalk* w, int32_t opener, int32_t closer,
                                                       bool enter) {
    ParserContext* ctx = w->ctx;
    const InlineMark* o = &ctx->inl.marks.items[opener];
    uint32_t n = o->end - o->start;
    SpanType spans[3];  // outermost first; one kind repeats for the rest
    uint32_t count;
    if (o->kind == '_' && (ctx->callbacks.flags & PARSE_UNDERLINE)) {
        spans[0] = spans[1] = SPAN_U;
        count = n;
    } else if (n % 2) {
        spans[0] = SPAN_EM;
        spans[1] = SPAN_STRONG;
        count = 1 + (n - 1) / 2;
    } else {
        spans[0] = spans[1] = SPAN_STRONG;
        count = n / 2;
    }
    const AttrRecord* rec = find_attr_record(ctx, closer);
    AttrsDetail attrs = {};
    if (rec) attrs = AttrsDetail{ctx->text + rec->beg, rec->end - rec->beg};
    uint32_t inset = 0;  // delimiters of the spans outside this one
    for (uint32_t k = 0; k < count; k++) {
        uint32_t depth = enter ? k : count - 1 - k;  // 0 is the outermost
        SpanType type = depth == 0 ? spans[0] : spans[1];
        const void* detail = depth == 0 && rec ? &attrs : nullptr;
        if constexpr (Positions) {
            if (enter) {
                uint32_t end = ctx->inl.marks.items[closer].end - inset;
                if (depth == 0 && rec && rec->after > end) end = rec->after;
                ctx->callbacks.source_range(o->start + inset, end, ctx->userdata);
                inset += type == SPAN_EM || type == SPAN_U ? 1 : 2;
            }
        }
        int rc = enter ? ctx_enter_span(ctx, type, detail) : ctx_leave_span(ctx, type, detail);
        if (rc) return rc;
    }
    return 0;
}

template <bool Positions>
static inline int emphasis_mark(EmitWalk* w, int32_t i, uint32_t* next) {
    ParserContext* ctx = w->ctx;
    const InlineMark* mk = &ctx->inl.marks.items[i];
    if (mk->flags & MARK_OPENS) return emit_emphasis<Positions>(w, i, mk->forward, true);
    if (!(mk->flags & MARK_CLOSES)) return 0;
    int rc = emit_emphasis<false>(w, mk->back, i, false);
    // The closer keeps its end: the walk goes on after its attribute block.
    const AttrRecord* rec = find_attr_record(ctx, i);
    if (rec && rec->after > *next) *next = rec->after;
    return rc;
}

int emit_emphasis_mark(EmitWalk* w, int32_t i, uint32_t* next) {
    return emphasis_mark<false>(w, i, next);
}

int emit_emphasis_mark_ranged(EmitWalk* w, int32_t i, uint32_t* next) {
    return emphasis_mark<true>(w, i, next);
}

int emit_strikethrough(EmitWalk* w, int32_t i, uint32_t*) {
    const InlineMark* mk = &w->ctx->inl.marks.items[i];
    bool opens = mk->flags & MARK_OPENS;
    return emit_simple_span(w, SPAN_DEL, opens ? mk->forward : i, opens);
}
