// Inline extensions: components ":name[content]{attrs}" (scan and span),
// bracketed spans "[text]{attrs}" and attribute blocks "{attrs}" after
// inline elements.
#include <cstring>

#include "parser/attr_string.h"
#include "parser/inline/inline_internal.h"

// Nesting of brackets in a component's content and of braces in an
// attribute block is capped: a counting scan then stops within 32 further
// unmatched openers, so no byte is counted by more than 32 scans and a run
// of unclosed "{" or "[" stays linear.
constexpr uint32_t MAX_NESTING = 32;

// Counts `open` and `close` from just after the opener at `off` up to
// `limit`; returns the offset of the closer that brings the count to 0, or
// `limit` when it never does (or the nesting passes the cap).
static uint32_t match_balanced(const char* t, uint32_t off, uint32_t limit, char open, char close) {
    uint32_t depth = 1;
    for (uint32_t p = off + 1; p < limit; p++) {
        if (t[p] == open) {
            if (++depth > MAX_NESTING) return limit;
        } else if (t[p] == close && --depth == 0) {
            return p;
        }
    }
    return limit;
}

// ---- Components ----

int scan_colon(InlineScan* s, uint32_t off, uint32_t* next) {
    ParserContext* ctx = s->ctx;
    const char* t = ctx->text;
    const BlockLine& ln = s->lines[s->line];
    *next = off + 1;
    if (!(ctx->callbacks.flags & PARSE_COMPONENTS) || off + 1 >= ln.end ||
        !is_ascii_alpha(static_cast<unsigned char>(t[off + 1])) ||
        (off > ln.beg && is_ascii_alnum(static_cast<unsigned char>(t[off - 1]))))
        return scan_permissive_url(s, off, next);

    uint32_t name_end = off + 1;
    bool dash = false;
    while (name_end < ln.end) {
        unsigned char c = static_cast<unsigned char>(t[name_end]);
        if (c == '-')
            dash = true;
        else if (!is_ascii_alnum(c))
            break;
        name_end++;
    }
    uint32_t p = name_end;
    uint32_t content_end = 0;  // offset of the content's "]", 0 when none
    if (p + 1 < ln.end && t[p] == '[') {
        uint32_t q = match_balanced(t, p, ln.end, '[', ']');
        if (q < ln.end) {
            content_end = q;
            p = q + 1;
        }
    }
    uint32_t attrs_beg = 0, attrs_end = 0;
    if (p + 1 < ln.end && t[p] == '{') {
        uint32_t q = match_balanced(t, p, ln.end, '{', '}');
        if (q < ln.end) {
            attrs_beg = p + 1;
            attrs_end = q;
            p = q + 1;
        }
    }
    bool has_attrs = attrs_end > 0;
    if (!content_end && !has_attrs && !dash) return scan_permissive_url(s, off, next);

    uint32_t end = p;
    uint32_t open_end = content_end ? name_end + 1 : name_end;
    int32_t o = append_mark(ctx, KIND_COMPONENT, MARK_OPENS | MARK_DONE, off, open_end);
    if (o < 0 || append_mark(ctx, KIND_FILLER, 0, attrs_beg, attrs_end) < 0) return -1;
    if (content_end && s->pending_count < MAX_PENDING_COMPONENTS &&
        s->skip_count < MAX_SKIP_RANGES) {
        s->pending_components[s->pending_count++] = {o, content_end, end};
        s->skip_ranges[s->skip_count][0] = content_end;
        s->skip_ranges[s->skip_count][1] = end;
        s->skip_count++;
        *next = open_end;
        return 0;
    }
    int32_t c = append_mark(ctx, KIND_COMPONENT, MARK_CLOSES | MARK_DONE,
                            content_end ? content_end : name_end, end);
    if (c < 0) return -1;
    ctx->inl.marks.items[o].forward = c;
    ctx->inl.marks.items[c].back = o;
    *next = end;
    return 0;
}

// Turns a resolved pair (or single mark) back into fillers: its bytes
// become text.
static void unmake(InlineMark* m, int32_t j) {
    if (m[j].flags & MARK_OPENS) make_filler(&m[m[j].forward]);
    make_filler(&m[j]);
}

// A construct matched inside a component's content that reaches beyond
// the content's "]" (a code span, raw HTML, an escape, a nested component
// whose attribute block runs on) would cross the component's closer; the
// component started first, so the construct becomes text.
static void clip_content(ParserContext* ctx, int32_t o) {
    InlineMark* m = ctx->inl.marks.items;
    int32_t c = m[o].forward;
    uint32_t content_end = m[c].start;
    for (int32_t j = o + 2; j < c; j++) {
        if (is_filler(m[j]) || !(m[j].flags & MARK_DONE)) continue;
        if (m[j].flags & MARK_OPENS) {
            if (m[j].forward > c || m[m[j].forward].end > content_end)
                unmake(m, j);
            else
                j = m[j].forward;
        } else if (!(m[j].flags & MARK_CLOSES) && m[j].end > content_end) {
            unmake(m, j);
        }
    }
}

// Resolves a component's content on its own, like a link text, so that no
// delimiter or bracket inside pairs with one outside; what stays
// unresolved becomes text. Returns 0 or -1.
static int resolve_content(InlineScan* s, int32_t o) {
    ParserContext* ctx = s->ctx;
    InlineState* st = &ctx->inl;
    uint32_t first = uint32_t(o) + 2, end = uint32_t(st->marks.items[o].forward);
    resolve_pass(ctx, s->lines, s->line_count, first, end, KINDS_BRACKETS);
    int rc = resolve_bracket_pairs(ctx, s->lines, s->line_count);
    st->opener_stacks[STACK_BRACKET] = -1;
    st->bracket_pairs_head = st->bracket_pairs_tail = -1;
    if (rc < 0) return -1;
    resolve_link_text(ctx, s->lines, s->line_count, first, end);
    InlineMark* m = st->marks.items;
    for (uint32_t j = first; j < end; j++) {
        if (!is_filler(m[j]) && !(m[j].flags & MARK_DONE)) make_filler(&m[j]);
    }
    return 0;
}

int finish_pending_components(InlineScan* s) {
    ParserContext* ctx = s->ctx;
    InlineState* st = &ctx->inl;
    uint32_t n = s->pending_count;
    PendingComponent* pc = s->pending_components;
    // Content ends in decreasing order: an insertion then shifts only the
    // openers of entries still to come that lie beyond it.
    uint32_t order[MAX_PENDING_COMPONENTS];
    for (uint32_t k = 0; k < n; k++) order[k] = k;
    for (uint32_t a = 1; a < n; a++)
        for (uint32_t b = a; b > 0 && pc[order[b]].content_end > pc[order[b - 1]].content_end;
             b--) {
            uint32_t x = order[b];
            order[b] = order[b - 1];
            order[b - 1] = x;
        }
    for (uint32_t r = 0; r < n; r++) {
        PendingComponent p = pc[order[r]];
        uint32_t at = uint32_t(p.opener) + 2;
        while (at < st->marks.count && st->marks.items[at].start < p.content_end) at++;
        if (insert_mark(ctx, at, KIND_COMPONENT, MARK_CLOSES | MARK_DONE, p.content_end, p.end) < 0)
            return -1;
        for (uint32_t k = 0; k < n; k++)
            if (pc[k].opener >= int32_t(at)) pc[k].opener++;
        st->marks.items[p.opener].forward = int32_t(at);
        st->marks.items[at].back = p.opener;
    }
    // Outermost first for clipping, innermost first for resolution.
    for (uint32_t r = 0; r < n; r++)
        if (st->marks.items[pc[order[r]].opener].kind == KIND_COMPONENT)
            clip_content(ctx, pc[order[r]].opener);
    for (uint32_t r = n; r-- > 0;)
        if (st->marks.items[pc[order[r]].opener].kind == KIND_COMPONENT &&
            resolve_content(s, pc[order[r]].opener) < 0)
            return -1;
    return 0;
}

// Reports enter or leave of SPAN_COMPONENT. Returns the callback's result or -1.
static int emit_component_span(ParserContext* ctx, int enter, const char* name, uint32_t name_size,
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

int emit_component_mark(EmitWalk* w, int32_t i, uint32_t*) {
    const InlineMark* mk = &w->ctx->inl.marks.items[i];
    bool opens = mk->flags & MARK_OPENS;
    return emit_component(w, opens ? i : mk->back, opens);
}

// ---- Bracketed spans and attribute blocks ----

// "{...}" starting at `off` within the block: the offset of its "}", or 0.
static uint32_t match_attr_block(ParserContext* ctx, uint32_t off, uint32_t block_end) {
    if (off + 1 >= block_end || ctx->text[off] != '{') return 0;
    uint32_t q = match_balanced(ctx->text, off, block_end, '{', '}');
    return q < block_end ? q : 0;
}

// Whether a resolved mark starting in [beg, after) belongs to a span that
// reaches outside that range: the braces would then cut the span, since
// emission skips what lies between them. Marks are looked at from index
// `from` on.
static bool cuts_resolved_span(const InlineState* st, uint32_t from, uint32_t beg, uint32_t after) {
    const InlineMark* m = st->marks.items;
    for (uint32_t j = from; j < st->marks.count; j++) {
        if (is_filler(m[j])) continue;
        if (m[j].start >= after) break;
        if (m[j].start < beg || !(m[j].flags & MARK_DONE)) continue;
        if (m[j].flags & MARK_OPENS) {
            uint32_t c = uint32_t(m[j].forward);
            if (m[c].end > after) return true;
            if (c > j) j = c;
        } else if (m[j].flags & MARK_CLOSES) {
            if (m[m[j].back].start < beg) return true;
        } else if (m[j].end > after) {
            return true;
        }
    }
    return false;
}

bool try_bracketed_span(ParserContext* ctx, const BlockLine* lines, uint32_t line_count,
                        int32_t opener) {
    InlineMark* m = ctx->inl.marks.items;
    int32_t k = m[opener].forward;
    uint32_t brace = m[k].end;
    uint32_t close = match_attr_block(ctx, brace, lines[line_count - 1].end);
    if (!close || cuts_resolved_span(&ctx->inl, uint32_t(k) + 1, brace, close + 1)) return false;
    m[opener + 1].kind = KIND_SPAN_ATTRS;
    m[opener + 1].start = brace + 1;
    m[opener + 1].end = close;
    m[k].end = close + 1;
    drop_openers_inside(ctx, k);
    pair_marks(m, opener, k);
    resolve_link_text(ctx, lines, line_count, uint32_t(opener) + 1, uint32_t(k));
    return true;
}

static int add_attr_record(ParserContext* ctx, int32_t mark, uint32_t beg, uint32_t end,
                           uint32_t after) {
    InlineState* st = &ctx->inl;
    if (ctx_array_reserve(ctx, &st->attr_records) < 0) return -1;
    st->attr_records.items[st->attr_records.count++] = {mark, beg, end, after};
    return 0;
}

int collect_attribute_blocks(ParserContext* ctx, const BlockLine* lines, uint32_t line_count) {
    InlineState* st = &ctx->inl;
    InlineMark* m = st->marks.items;
    uint32_t block_end = lines[line_count - 1].end;
    st->attr_records.count = 0;
    // Every attribute block starts with a "{" inside the block's span of
    // the document; most blocks have none, and one memchr is cheaper than
    // looking at every closer.
    uint32_t beg = lines[0].beg;
    if (block_end <= beg || !memchr(ctx->text + beg, '{', block_end - beg)) return 0;
    for (uint32_t i = 0; i < st->marks.count; i++) {
        if (!is_resolved_closer(m[i])) continue;
        uint8_t kind = m[i].kind;
        if (!kind_in(KINDS_ATTRIBUTED, kind)) continue;
        if (kind == ']') {
            int32_t o = m[i].back;
            if (m[o + 1].kind == KIND_SPAN_ATTRS) continue;
            if (m[o].kind == '[' && m[o].end - m[o].start >= 2 && m[i].end - m[i].start >= 2)
                continue;
        }
        uint32_t close = match_attr_block(ctx, m[i].end, block_end);
        if (!close || cuts_resolved_span(st, i + 1, m[i].end, close + 1)) continue;
        if (add_attr_record(ctx, int32_t(i), m[i].end + 1, close, close + 1) < 0) return -1;
        if (kind != '*' && kind != '_') m[i].end = close + 1;
    }
    return 0;
}
