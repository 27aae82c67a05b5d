// Inline emission: resolves a block, then walks its done marks in offset
// order reporting texts and line breaks, and handing each mark to its
// construct's emission.
#include <cstdlib>
#include <cstring>

#include "parser/attr_string.h"
#include "parser/inline/inline.h"
#include "parser/inline/inline_internal.h"
#include "parser/inline/inline_smart.h"
#include "parser/tag_filter.h"

// Text of `type` holding NUL bytes: each is reported as TEXT_NULLCHAR.
int emit_run_split(ParserContext* ctx, TextType type, const char* p, uint32_t size) {
    while (size) {
        const char* nul = static_cast<const char*>(memchr(p, 0, size));
        uint32_t n = nul ? uint32_t(nul - p) : size;
        if (n) {
            int rc = ctx_raw_text(ctx, type, p, n);
            if (rc) return rc;
        }
        if (!nul) break;
        int rc = ctx_text(ctx, TEXT_NULLCHAR, nul, 1);
        if (rc) return rc;
        p = nul + 1;
        size -= n + 1;
    }
    return 0;
}

int emit_link_span(ParserContext* ctx, int enter, SpanType type, const char* dest,
                   uint32_t dest_size, int autolink, const char* title, uint32_t title_size,
                   const char* attrs, uint32_t attrs_size, int reference) {
    // Every field is set below (the strings by attr_string_for): zeroing
    // the record first would cost a link more than its fields do.
    LinkDetail d;
    PlainPartSlot href_part, title_part;
    bool href_owned, title_owned;
    if (attr_string_for(ctx, dest, dest_size, autolink, &href_part, &d.href, &href_owned) < 0)
        return -1;
    if (attr_string_for(ctx, title, title_size, 0, &title_part, &d.title, &title_owned) < 0) {
        if (href_owned) attr_string_free(ctx, &d.href);
        return -1;
    }
    d.attrs = attrs;
    d.attrs_size = attrs ? attrs_size : 0;
    d.autolink = autolink != 0;
    d.reference = reference;
    int rc = enter ? ctx_enter_span(ctx, type, &d) : ctx_leave_span(ctx, type, &d);
    if (href_owned) attr_string_free(ctx, &d.href);
    if (title_owned) attr_string_free(ctx, &d.title);
    return rc;
}

const AttrRecord* search_attr_records(ParserContext* ctx, int32_t closer) {
    const InlineState* st = &ctx->inl;
    uint32_t lo = 0, hi = st->attr_records.count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (st->attr_records.items[mid].mark < closer)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < st->attr_records.count && st->attr_records.items[lo].mark == closer)
        return &st->attr_records.items[lo];
    return nullptr;
}

void free_owned_title_list(ParserContext* ctx) {
    InlineState* st = &ctx->inl;
    for (uint32_t k = 0; k < st->titles.count; k++)
        if (st->titles.items[k].owned) free(const_cast<char*>(st->titles.items[k].data));
    st->titles.count = 0;
}

// Reports document bytes [beg, beg + size) as text of the current type;
// with Smart, ordinary text goes through smart punctuation. Inline: every
// text run of the walk.
template <bool Smart>
[[gnu::always_inline]] static inline int emit_run(EmitWalk* w, uint32_t beg, uint32_t size) {
    if constexpr (Smart) {
        if (w->type == TEXT_NORMAL) {
            // A run with nothing to replace is written as it is (the plan
            // walk records only quotes), without the call.
            ParserContext* ctx = w->ctx;
            const char* p = ctx->text + beg;
            const SmartState* f = ctx->smart;
            if (smart_run_is_plain(f, beg, size))
                return f->planning || size == 0 ? 0 : ctx_text(ctx, TEXT_NORMAL, p, size);
            return smart_run(ctx, p, size);
        }
    }
    return emit_typed_run(w, beg, size);
}

// With PARSE_SOURCE_POSITIONS: the range of the span that opens at mark i,
// from its opener to its closer's end or the end of an attribute block
// after the closer.
static void report_open_range(ParserContext* ctx, int32_t i) {
    const InlineMark* m = ctx->inl.marks.items;
    uint32_t end = m[m[i].forward].end;
    const AttrRecord* rec = find_attr_record(ctx, m[i].forward);
    if (rec && rec->after > end) end = rec->after;
    ctx->callbacks.source_range(m[i].start, end, ctx->userdata);
}

// Whether an opener of this construct always enters a span (emphasis
// reports its nested spans' ranges itself).
constexpr bool opens_one_span(uint8_t construct) {
    return construct == CONSTRUCT_CODE || construct == CONSTRUCT_COMPONENT ||
           construct == CONSTRUCT_BARE_URL || construct == CONSTRUCT_BARE_WWW ||
           construct == CONSTRUCT_BARE_EMAIL || construct == CONSTRUCT_BRACKET ||
           construct == CONSTRUCT_STRIKETHROUGH || construct == CONSTRUCT_MATH;
}

// Hands done mark i to its construct's emission; moves w->pos past what it
// covers. Returns 0, a callback's result or -1. With Positions each span
// entered is preceded by its source range.
template <bool Positions>
[[gnu::always_inline]] static inline int emit_mark(EmitWalk* w, int32_t i) {
    const InlineMark* mk = &w->ctx->inl.marks.items[i];
    uint32_t next = mk->end;
    int rc = 0;
    if constexpr (Positions) {
        const uint8_t construct = CONSTRUCT_MAPS.by_kind[mk->kind];
        if ((mk->flags & MARK_OPENS) &&
            (opens_one_span(construct) ||
             (construct == CONSTRUCT_ANGLE && (mk->flags & MARK_AUTOLINK))))
            report_open_range(w->ctx, i);
        if (construct == CONSTRUCT_EMPHASIS) {
            rc = emit_emphasis_mark_ranged(w, i, &next);
            if (next > w->pos) w->pos = next;
            return rc;
        }
    }
    switch (CONSTRUCT_MAPS.by_kind[mk->kind]) {
        case CONSTRUCT_NUL:
            rc = emit_nul_run(w, i, &next);
            break;
        case CONSTRUCT_BLANKS:
            rc = emit_blank_run(w, i, &next);
            break;
        case CONSTRUCT_ESCAPE:
            rc = emit_escape(w, i, &next);
            break;
        case CONSTRUCT_ENTITY:
            rc = emit_entity(w, i, &next);
            break;
        case CONSTRUCT_CODE:
            rc = emit_code_span(w, i, &next);
            break;
        case CONSTRUCT_ANGLE:
            rc = emit_angle(w, i, &next);
            break;
        case CONSTRUCT_COMPONENT:
            rc = emit_component_mark(w, i, &next);
            break;
        case CONSTRUCT_BARE_URL:
        case CONSTRUCT_BARE_WWW:
        case CONSTRUCT_BARE_EMAIL:
            rc = emit_bare_link(w, i, &next);
            break;
        case CONSTRUCT_BRACKET:
            rc = emit_bracket(w, i, &next);
            break;
        case CONSTRUCT_EMPHASIS:
            rc = emit_emphasis_mark(w, i, &next);
            break;
        case CONSTRUCT_STRIKETHROUGH:
            rc = emit_strikethrough(w, i, &next);
            break;
        case CONSTRUCT_MATH:
            rc = emit_math_span(w, i, &next);
            break;
        case CONSTRUCT_FOOTNOTE_REF:
            rc = emit_footnote_ref(w->ctx, i);
            break;
        case CONSTRUCT_WIKI_SEPARATOR:  // read by the pair walk; nothing to report
        case CONSTRUCT_NONE:
            break;
    }
    if (next > w->pos) w->pos = next;
    return rc;
}

// Reports the end of the current line (not the block's last); `next_mark`
// is the start of the next done mark.
[[gnu::always_inline]] static inline int emit_line_end(EmitWalk* w, uint32_t next_mark) {
    ParserContext* ctx = w->ctx;
    const char* t = ctx->text;
    uint32_t end = w->lines[w->line].end;
    uint32_t blank = end;
    while (blank < ctx->size && (t[blank] == ' ' || t[blank] == '\t')) blank++;
    switch (w->type) {
        case TEXT_CODE:
        case TEXT_MATH: {
            // The blanks stay (but for one an opener stripped) and the line
            // ending counts as one space, unless it is the space a code span
            // closer stripped.
            uint32_t from = w->pos > end ? w->pos : end;
            if (blank > from) {
                int rc = ctx_text(ctx, w->type, t + from, blank - from);
                if (rc) return rc;
            }
            if (next_mark <= blank) return 0;
            return ctx_text(ctx, w->type, " ", 1);
        }
        case TEXT_HTML:
            if (blank > end) {
                int rc = ctx_text(ctx, TEXT_HTML, t + end, blank - end);
                if (rc) return rc;
            }
            return ctx_text(ctx, TEXT_HTML, "\n", 1);
        default: {
            bool hard = w->hard_break || (ctx->callbacks.flags & PARSE_HARD_SOFT_BREAKS);
            if (!hard && blank - end >= 2 && t[blank - 1] == ' ' && t[blank - 2] == ' ' &&
                blank < ctx->size && (t[blank] == '\n' || t[blank] == '\r'))
                hard = true;
            return ctx_text(ctx, hard ? TEXT_BR : TEXT_SOFTBR, "\n", 1);
        }
    }
}

template <bool Smart, bool Positions>
[[gnu::always_inline]] static inline int walk_marks(EmitWalk* w) {
    ParserContext* ctx = w->ctx;
    InlineMark* m = ctx->inl.marks.items;
    uint32_t n = ctx->inl.marks.count;
    w->smart = Smart;
    uint32_t mi = 0;
    while (!(m[mi].flags & MARK_DONE)) mi++;  // the end sentinel is done
    for (;;) {
        uint32_t end = w->lines[w->line].end;
        uint32_t stop = m[mi].start < end ? m[mi].start : end;
        if (stop > w->pos) {
            int rc = emit_run<Smart>(w, w->pos, stop - w->pos);
            if (rc) return rc;
            w->pos = stop;
        }
        if (w->pos >= m[mi].start) {
            if (m[mi].kind == KIND_END) return 0;
            int rc = emit_mark<Positions>(w, int32_t(mi));
            if (rc) return rc;
            for (mi++; mi < n && (!(m[mi].flags & MARK_DONE) || m[mi].start < w->pos); mi++) {
                // An opener passed over was never entered: its closer must
                // not be left either, so that spans stay balanced.
                if (is_resolved_opener(m[mi])) m[m[mi].forward].flags &= uint16_t(~MARK_DONE);
            }
            if (w->pos > end && w->line + 1 < w->line_count) {
                // A construct took in line endings: they are not reported.
                uint32_t l = find_line(w->lines, w->line_count, w->pos);
                if (l > w->line) {
                    w->line = l;
                    w->hard_break = false;
                    if (w->pos < w->lines[l].beg) w->pos = w->lines[l].beg;
                }
            }
            continue;
        }
        if (w->line + 1 >= w->line_count) return 0;
        int rc = emit_line_end(w, m[mi].start);
        if (rc) return rc;
        w->line++;
        w->pos = w->lines[w->line].beg;
        w->hard_break = false;
    }
}

// emit_inlines under smart punctuation or source positions. Under smart
// punctuation a quote's glyph may depend on a later one, so a block with
// such quotes is walked silently first to plan them (no ranges reported).
template <bool Positions>
[[gnu::always_inline]] static inline int emit_special(ParserContext* ctx, const BlockLine* lines,
                                                      uint32_t count) {
    if (resolve_inlines(ctx, lines, count) < 0) {
        free_owned_titles(ctx);
        return -1;
    }
    // Without positions this is the smart punctuation walk of a block that
    // has work (emit_inlines walks the others as it does without it).
    const bool smart = !Positions || ctx->smart != nullptr;
    if (!smart || (Positions && !smart_block_has_work(ctx, lines, count))) {
        EmitWalk w = {ctx, lines, count, 0, lines[0].beg, TEXT_NORMAL, false, false};
        int rc = walk_marks<false, Positions>(&w);
        free_owned_titles(ctx);
        return rc;
    }
    bool plan = smart_block_needs_plan(ctx, lines, count);
    if (plan) smart_plan_begin(ctx);
    int rc;
    for (;;) {
        EmitWalk w = {ctx, lines, count, 0, lines[0].beg, TEXT_NORMAL, false, false};
        if constexpr (Positions)
            rc = plan ? walk_marks<true, false>(&w) : walk_marks<true, true>(&w);
        else
            rc = walk_marks<true, false>(&w);
        if (!plan || rc != 0) break;
        plan = false;
        smart_plan_end(ctx);
    }
    if (plan) smart_plan_end(ctx);  // a failed plan walk still gives the callbacks back
    smart_block_done(ctx);
    free_owned_titles(ctx);
    return rc;
}

[[gnu::noinline]] static int emit_inlines_ranged(ParserContext* ctx, const BlockLine* lines,
                                                 uint32_t count) {
    return emit_special<true>(ctx, lines, count);
}

// The walk without smart punctuation or positions.
[[gnu::noinline]] static int emit_plain(ParserContext* ctx, const BlockLine* lines,
                                        uint32_t count) {
    if (resolve_inlines(ctx, lines, count) < 0) {
        free_owned_titles(ctx);
        return -1;
    }
    EmitWalk w = {ctx, lines, count, 0, lines[0].beg, TEXT_NORMAL, false, false};
    int rc = walk_marks<false, false>(&w);
    free_owned_titles(ctx);
    return rc;
}

[[gnu::noinline]] static int emit_inlines_smart(ParserContext* ctx, const BlockLine* lines,
                                                uint32_t count) {
    return emit_special<false>(ctx, lines, count);
}

// The choice of walk takes no stack frame: each walk is a function of its
// own, entered by a jump. A block without anything smart punctuation
// replaces takes the plain walk.
int emit_inlines(ParserContext* ctx, const BlockLine* lines, uint32_t count) {
    if (__builtin_expect(ctx->special_walk, 0)) {
        if (ctx->callbacks.flags & PARSE_SOURCE_POSITIONS)
            return emit_inlines_ranged(ctx, lines, count);
        if (smart_block_has_work(ctx, lines, count)) return emit_inlines_smart(ctx, lines, count);
    }
    return emit_plain(ctx, lines, count);
}
