// Emphasis, strong emphasis and underline ("*", "_") and strikethrough ("~"):
// the rules that pair run marks in the "*_~$" pass.
#include "parser/inline/inline_internal.h"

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
