// Inline emission: resolves a block, then walks its done marks in offset
// order reporting texts, spans and line breaks to the callbacks.
#include <cstdlib>
#include <cstring>

#include "parser/attr_string.h"
#include "parser/inline/inline.h"
#include "parser/inline/inline_internal.h"
#include "parser/inline/inline_smart.h"
#include "parser/tag_filter.h"

// Fills *out with [beg, beg + n): a view with its part in `slot` when it can
// be one (*owned false), else a built copy to free (*owned true). 0 or -1.
static int attr_string_for(ParserContext* ctx, const char* beg, uint32_t n, int raw,
                           PlainPartSlot* slot, AttrString* out, bool* owned) {
    *owned = !attr_string_view(ctx, beg, n, slot, out);
    return *owned ? attr_string_build(ctx, beg, beg + n, raw, out) : 0;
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

int emit_component_span(ParserContext* ctx, int enter, const char* name, uint32_t name_size,
                        const char* attrs, uint32_t attrs_size) {
    ComponentSpanDetail d = {};
    PlainPartSlot name_part;
    bool name_owned;
    if (attr_string_for(ctx, name, name_size, 0, &name_part, &d.name, &name_owned) < 0) return -1;
    d.attrs = attrs;
    d.attrs_size = attrs ? attrs_size : 0;
    int rc =
        enter ? ctx_enter_span(ctx, SPAN_COMPONENT, &d) : ctx_leave_span(ctx, SPAN_COMPONENT, &d);
    if (name_owned) attr_string_free(ctx, &d.name);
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

struct EmitWalk {
    ParserContext* ctx;
    const BlockLine* lines;
    uint32_t line_count;
    uint32_t line;    // index of the current line
    uint32_t pos;     // byte offset reached
    TextType type;    // TEXT_NORMAL, or the type inside code, math or raw HTML
    bool hard_break;  // a backslash ended the current line
};

// Enters or leaves the spans of a "*" or "_" pair; the outermost span gets
// the attribute block, if any.
// With PARSE_SOURCE_POSITIONS: the document range of the span entered next.
static inline void report_span_range(ParserContext* ctx, uint32_t beg, uint32_t end) {
    ctx->callbacks.source_range(beg, end, ctx->userdata);
}

// With Positions, each span entered is preceded by its source range: the
// outermost takes the outermost delimiters (and an attribute block after
// them).
template <bool Positions>
static int emit_emphasis(EmitWalk* w, int32_t opener, int32_t closer, bool enter) {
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
                const InlineMark* c = &ctx->inl.marks.items[closer];
                // The outermost takes the attribute block after it too.
                uint32_t end = c->end - inset;
                if (depth == 0 && rec && rec->after > end) end = rec->after;
                report_span_range(ctx, o->start + inset, end);
                inset += type == SPAN_EM || type == SPAN_U ? 1 : 2;
            }
        }
        int rc = enter ? ctx_enter_span(ctx, type, detail) : ctx_leave_span(ctx, type, detail);
        if (rc) return rc;
    }
    return 0;
}

[[gnu::always_inline]] static inline int emit_simple_span(EmitWalk* w, SpanType type,
                                                          int32_t closer, bool enter) {
    ParserContext* ctx = w->ctx;
    const AttrRecord* rec = find_attr_record(ctx, closer);
    AttrsDetail attrs = {};
    if (rec) attrs = AttrsDetail{ctx->text + rec->beg, rec->end - rec->beg};
    const void* detail = rec ? &attrs : nullptr;
    return enter ? ctx_enter_span(ctx, type, detail) : ctx_leave_span(ctx, type, detail);
}

// Link, image, wiki link or bracketed span of the pair (opener, closer).
static int emit_bracket_span(EmitWalk* w, int32_t opener, int32_t closer, bool enter) {
    ParserContext* ctx = w->ctx;
    const InlineMark* m = ctx->inl.marks.items;
    const InlineMark* o = &m[opener];
    const InlineMark* k = &m[closer];
    if (o->kind == '[' && o->end - o->start >= 2 && k->end - k->start >= 2) {
        uint32_t beg = o->start + 2;
        uint32_t end = o->end > beg ? o->end : k->start;
        WikilinkDetail d = {};
        PlainPartSlot target_part;
        bool target_owned;
        if (attr_string_for(ctx, ctx->text + beg, end - beg, 0, &target_part, &d.target,
                            &target_owned) < 0)
            return -1;
        int rc =
            enter ? ctx_enter_span(ctx, SPAN_WIKILINK, &d) : ctx_leave_span(ctx, SPAN_WIKILINK, &d);
        if (target_owned) attr_string_free(ctx, &d.target);
        return rc;
    }
    const InlineMark* dest = &m[opener + 1];
    if (dest->kind == KIND_SPAN_ATTRS) {
        AttrsDetail d = {ctx->text + dest->start, dest->end - dest->start};
        return enter ? ctx_enter_span(ctx, SPAN_SPAN, &d) : ctx_leave_span(ctx, SPAN_SPAN, &d);
    }
    uint32_t title_size;
    const char* title = link_title(ctx, &m[opener + 2], &title_size);
    const AttrRecord* rec = find_attr_record(ctx, closer);
    return emit_link_span(ctx, enter, o->kind == '!' ? SPAN_IMG : SPAN_A, ctx->text + dest->start,
                          dest->end - dest->start, 0, title, title_size,
                          rec ? ctx->text + rec->beg : nullptr, rec ? rec->end - rec->beg : 0,
                          (o->flags & MARK_REFERENCE) != 0);
}

static int emit_component(EmitWalk* w, int32_t opener, bool enter) {
    ParserContext* ctx = w->ctx;
    const InlineMark* o = &ctx->inl.marks.items[opener];
    const InlineMark* attrs = &ctx->inl.marks.items[opener + 1];
    uint32_t beg = o->start + 1, end = beg;
    while (end < o->end &&
           (is_ascii_alnum(static_cast<unsigned char>(ctx->text[end])) || ctx->text[end] == '-'))
        end++;
    bool has_attrs = attrs->end > attrs->start;
    return emit_component_span(ctx, enter, ctx->text + beg, end - beg,
                               has_attrs ? ctx->text + attrs->start : nullptr,
                               has_attrs ? attrs->end - attrs->start : 0);
}

// Text of `type` holding NUL bytes: each is reported as TEXT_NULLCHAR.
static int emit_run_split(ParserContext* ctx, TextType type, const char* p, uint32_t size) {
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

// Reports document bytes [beg, beg + size) as text of the current type.
// Inside code, math and raw HTML no NUL mark was collected (or it became a
// filler), so NUL bytes are split out here as they are in verbatim blocks.
// Inline: every text run of the walk and every code span's content.
// With Smart, ordinary text goes through smart punctuation.
template <bool Smart>
[[gnu::always_inline]] static inline int emit_run(EmitWalk* w, uint32_t beg, uint32_t size) {
    ParserContext* ctx = w->ctx;
    const char* p = ctx->text + beg;
    if constexpr (Smart) {
        if (w->type == TEXT_NORMAL) {
            // A run with nothing to replace is written as it is (the plan
            // walk records only quotes), without the call.
            const SmartState* f = ctx->smart;
            if (smart_run_is_plain(f, beg, size))
                return f->planning || size == 0 ? 0 : ctx_text(ctx, TEXT_NORMAL, p, size);
            return smart_run(ctx, p, size);
        }
    }
    if (w->type == TEXT_NORMAL || !ctx->text_has_nul) return ctx_raw_text(ctx, w->type, p, size);
    return emit_run_split(ctx, w->type, p, size);
}

// Reports done mark i; moves w->pos past what it covers. Returns 0, a
// callback's result or -1. With Positions every span entered is preceded
// by its source range.
template <bool Smart, bool Positions>
[[gnu::always_inline]] static inline int emit_mark(EmitWalk* w, int32_t i) {
    ParserContext* ctx = w->ctx;
    InlineMark* m = ctx->inl.marks.items;
    InlineMark* mk = &m[i];
    const char* t = ctx->text;
    bool opens = mk->flags & MARK_OPENS;
    bool closes = mk->flags & MARK_CLOSES;
    uint32_t next = mk->end;
    int rc = 0;
    // The range of a span that opens here: from its opener to its closer's
    // end, or the end of an attribute block after the closer.
    auto range = [&]() {
        if constexpr (Positions) {
            uint32_t end = m[mk->forward].end;
            const AttrRecord* rec = find_attr_record(ctx, mk->forward);
            if (rec && rec->after > end) end = rec->after;
            report_span_range(ctx, mk->start, end);
        }
    };
    switch (CONSTRUCT_MAPS.by_kind[mk->kind]) {
        case CONSTRUCT_NUL:
            // A run of NUL bytes; each is its own TEXT_NULLCHAR.
            for (uint32_t p = mk->start; p < mk->end && rc == 0; p++)
                rc = ctx_text(ctx, TEXT_NULLCHAR, t + p, 1);
            break;
        case CONSTRUCT_BLANKS:
            rc = ctx_text(ctx, w->type, " ", 1);
            break;
        case CONSTRUCT_ESCAPE:
            if (t[mk->start + 1] == '\n' || t[mk->start + 1] == '\r') {
                w->hard_break = true;
                next = mk->start + 1;  // the line end is reported as a hard break
            } else {
                rc = ctx_text(ctx, w->type, t + mk->start + 1, 1);
            }
            break;
        case CONSTRUCT_ENTITY:
            if (opens) rc = ctx_text(ctx, TEXT_ENTITY, t + mk->start, mk->end - mk->start);
            break;
        case CONSTRUCT_EMPHASIS:
            if (opens) {
                rc = emit_emphasis<Positions>(w, i, mk->forward, true);
            } else if (closes) {
                rc = emit_emphasis<false>(w, mk->back, i, false);
                const AttrRecord* rec = find_attr_record(ctx, i);
                if (rec && rec->after > next) next = rec->after;
            }
            break;
        case CONSTRUCT_STRIKETHROUGH:
            if (opens) range();
            rc = emit_simple_span(w, SPAN_DEL, opens ? mk->forward : i, opens);
            break;
        case CONSTRUCT_CODE:
            if (opens && mk->forward == i + 1 && m[mk->forward].start < w->lines[w->line].end) {
                // The closer lies on this line (as nearly every one does;
                // one that starts where a line ends is on the next) and
                // nothing inside is marked (escaped pipes of a table cell
                // are): the content and the closer are reported here at once.
                const InlineMark* k = &m[mk->forward];
                range();
                rc = emit_simple_span(w, SPAN_CODE, mk->forward, true);
                if (!rc && k->start > mk->end) {
                    w->type = TEXT_CODE;
                    rc = emit_run<Smart>(w, mk->end, k->start - mk->end);
                    w->type = TEXT_NORMAL;
                }
                if (!rc) rc = emit_simple_span(w, SPAN_CODE, mk->forward, false);
                next = k->end;  // the walk passes over the closer
                break;
            }
            if (opens) range();
            rc = emit_simple_span(w, SPAN_CODE, opens ? mk->forward : i, opens);
            w->type = opens ? TEXT_CODE : TEXT_NORMAL;
            break;
        case CONSTRUCT_MATH: {
            const InlineMark* o = opens ? mk : &m[mk->back];
            SpanType type = o->end - o->start == 1 ? SPAN_MATH : SPAN_MATH_DISPLAY;
            if (opens) range();
            rc = opens ? ctx_enter_span(ctx, type, nullptr) : ctx_leave_span(ctx, type, nullptr);
            w->type = opens ? TEXT_MATH : TEXT_NORMAL;
            break;
        }
        case CONSTRUCT_ANGLE:
            if (mk->flags & MARK_AUTOLINK) {
                if (opens) range();
                rc = emit_autolink_span(ctx, opens ? i : mk->back, opens);
                if constexpr (Smart) smart_verbatim(ctx, opens);  // a URL keeps its bytes
            } else
                w->type = opens ? TEXT_HTML : TEXT_NORMAL;
            break;
        case CONSTRUCT_BARE_URL:
        case CONSTRUCT_BARE_WWW:
        case CONSTRUCT_BARE_EMAIL:
            if (opens) {
                range();
                rc = emit_autolink_span(ctx, i, 1);
                m[mk->forward].flags |= MARK_ENTERED;
                if constexpr (Smart) smart_verbatim(ctx, true);
            } else if (closes && (mk->flags & MARK_ENTERED)) {
                rc = emit_autolink_span(ctx, mk->back, 0);
                if constexpr (Smart) smart_verbatim(ctx, false);
            }
            break;
        case CONSTRUCT_BRACKET:
            if (opens) {
                range();
                rc = emit_bracket_span(w, i, mk->forward, true);
            } else if (closes) {
                rc = emit_bracket_span(w, mk->back, i, false);
            }
            break;
        case CONSTRUCT_COMPONENT:
            if (opens) range();
            rc = emit_component(w, opens ? i : mk->back, opens);
            break;
        case CONSTRUCT_FOOTNOTE_REF:
            rc = emit_footnote_ref(ctx, i);
            break;
        case CONSTRUCT_WIKI_SEPARATOR:  // a wiki link's "|": nothing to report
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
            int rc = emit_mark<Smart, Positions>(w, int32_t(mi));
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
    // Without positions this is the smart punctuation walk.
    const bool smart = !Positions || ctx->smart != nullptr;
    if (!smart || !smart_block_has_work(ctx, lines, count)) {
        EmitWalk w = {ctx, lines, count, 0, lines[0].beg, TEXT_NORMAL, false};
        int rc = walk_marks<false, Positions>(&w);
        free_owned_titles(ctx);
        return rc;
    }
    bool plan = smart_block_needs_plan(ctx, lines, count);
    if (plan) smart_plan_begin(ctx);
    int rc;
    for (;;) {
        EmitWalk w = {ctx, lines, count, 0, lines[0].beg, TEXT_NORMAL, false};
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

// Apart, so that the common path stays as it is.
[[gnu::noinline]] static int emit_inlines_special(ParserContext* ctx, const BlockLine* lines,
                                                  uint32_t count) {
    if (ctx->callbacks.flags & PARSE_SOURCE_POSITIONS)
        return emit_inlines_ranged(ctx, lines, count);
    return emit_special<false>(ctx, lines, count);
}

int emit_inlines(ParserContext* ctx, const BlockLine* lines, uint32_t count) {
    if (__builtin_expect(ctx->special_walk, 0)) return emit_inlines_special(ctx, lines, count);
    if (resolve_inlines(ctx, lines, count) < 0) {
        free_owned_titles(ctx);
        return -1;
    }
    EmitWalk w = {ctx, lines, count, 0, lines[0].beg, TEXT_NORMAL, false};
    int rc = walk_marks<false, false>(&w);
    free_owned_titles(ctx);
    return rc;
}
