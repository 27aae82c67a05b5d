// Brackets during collection and emission: "[", "![" and "]" marks with the
// memory of open brackets that keeps bare links out of link texts, the "|"
// of wiki links, and the spans of made pairs. Pairing them and deciding what
// each pair is: inline_links.cpp.
#include "parser/attr_string.h"
#include "parser/inline/inline_internal.h"
#include "parser/refdefs.h"

// A "]" at off meets the innermost open bracket. When "(destination title)"
// follows, what it spans is read before anything after it, so it holds no
// bare link, unless the bracket cannot be a link: a link inside a link's
// text leaves the outer brackets and what follows them as text.
static void close_bracket(InlineScan* s, uint32_t off) {
    ParserContext* ctx = s->ctx;
    uint32_t depth = --s->open_brackets;
    uint8_t memory = depth < MAX_BRACKET_MEMORY ? s->bracket_memory[depth] : 0;
    uint8_t* outer =
        depth > 0 && depth - 1 < MAX_BRACKET_MEMORY ? &s->bracket_memory[depth - 1] : nullptr;
    if (outer) *outer |= memory & BRACKET_HOLDS_LINK;
    const BlockLine& ln = s->lines[s->line];
    if (!(ctx->callbacks.flags & BARE_LINK_FLAGS)) return;
    if (off + 1 >= ln.end || ctx->text[off + 1] != '(') {
        // A "[label]" with a definition will be a link, so the brackets
        // around it will not.
        if (outer && !(memory & BRACKET_IMAGE) && depth < MAX_BRACKET_MEMORY &&
            s->bracket_start[depth] >= ln.beg &&
            off - s->bracket_start[depth] - 1 <= LABEL_MAX_BYTES &&
            find_reference(ctx, ctx->text + s->bracket_start[depth] + 1,
                           off - s->bracket_start[depth] - 1))
            *outer |= BRACKET_HOLDS_LINK;
        return;
    }
    if ((memory & (BRACKET_IMAGE | BRACKET_HOLDS_LINK)) == BRACKET_HOLDS_LINK) return;
    uint32_t e = inline_link_end(ctx, s->lines, s->line_count, s->line, off + 1);
    if (!e) return;
    if (e > s->bare_links_from) s->bare_links_from = e;
    if (!(memory & BRACKET_IMAGE) && outer) *outer |= BRACKET_HOLDS_LINK;
}

// The "[" (size 1) or "![" (size 2, kind "!") at off opens, with two
// fillers for the destination and the title of the link it may make.
template <uint8_t Kind, uint32_t Size, uint8_t Memory>
[[gnu::always_inline]] static inline int open_bracket(InlineScan* s, uint32_t off, uint32_t* next) {
    ParserContext* ctx = s->ctx;
    if (s->open_brackets < MAX_BRACKET_MEMORY) {
        s->bracket_memory[s->open_brackets] = Memory;
        s->bracket_start[s->open_brackets] = off;
    }
    s->open_brackets++;
    uint32_t e = off + Size;
    *next = e;
    InlineState* st = &ctx->inl;
    if (ctx_array_reserve(ctx, &st->marks, 3) < 0) return -1;
    InlineMark* m = st->marks.items + st->marks.count;
    m[0] = unpaired_mark(Kind, MARK_CAN_OPEN, off, e);
    m[1] = m[2] = unpaired_mark(KIND_FILLER, 0, e, e);
    st->marks.count += 3;
    note_kind(st, Kind);
    note_kind(st, KIND_FILLER);
    return 0;
}

int scan_bracket(InlineScan* s, uint32_t off, uint32_t* next) {
    ParserContext* ctx = s->ctx;
    const char* t = ctx->text;
    switch (t[off]) {
        case '!':
            if (off + 1 >= s->lines[s->line].end || t[off + 1] != '[') return 0;
            return open_bracket<'!', 2, BRACKET_IMAGE>(s, off, next);
        case '[':
            return open_bracket<'[', 1, 0>(s, off, next);
        default:
            if (s->open_brackets) close_bracket(s, off);
            return append_mark(ctx, ']', MARK_CAN_CLOSE, off, off + 1) < 0 ? -1 : 0;
    }
}

// "|", a wiki link's separator: the pair walk reads it.
int scan_wiki_separator(InlineScan* s, uint32_t off, uint32_t*) {
    ParserContext* ctx = s->ctx;
    if (!(ctx->callbacks.flags & PARSE_WIKILINKS)) return 0;
    return append_mark(ctx, '|', 0, off, off + 1) < 0 ? -1 : 0;
}

// Link, image, wiki link or bracketed span of the pair (opener, closer).
[[gnu::always_inline]] static inline int emit_bracket_span(EmitWalk* w, int32_t opener,
                                                           int32_t closer, bool enter) {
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

int emit_bracket(EmitWalk* w, int32_t i, uint32_t*) {
    const InlineMark* mk = &w->ctx->inl.marks.items[i];
    if (mk->flags & MARK_OPENS) return emit_bracket_span(w, i, mk->forward, true);
    if (mk->flags & MARK_CLOSES) return emit_bracket_span(w, mk->back, i, false);
    return 0;
}
